#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

class Synchronizer;

namespace Ui {
class SynchronizeWindow;
}

// Shows a synchronizer's runs: it appears while a terminal is being synchronised and hides when
// nothing is left to do, unless a run failed: then it shows that failure until the terminal's
// next run.
class SynchronizeWindow : public QWidget {
    Q_OBJECT

public:
    explicit SynchronizeWindow(Synchronizer& synchronizer, QWidget* parent = nullptr);
    ~SynchronizeWindow() override;

    void connect_ip(const QString& ip);

    bool isRunning() const;
    QString runningAddress() const;
    QStringList waitingAddresses() const;

Q_SIGNALS:
    // The synchronisation of this address has ended, successfully or not: its terminal may poll again.
    void finished(const QString& address);

private:
    void showRun(const QString& address);
    void showIdle();
    QWidget* frame();

    std::unique_ptr<Ui::SynchronizeWindow> ui;
    Synchronizer& m_synchronizer;
    // The status text of each terminal whose last run failed.
    QHash<QString, QString> m_failures;
    QString m_lastFailure;
};
