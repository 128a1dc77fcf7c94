#pragma once

#include "core/maintenance/CopyDays.h"

#include <QFutureWatcher>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// "Datensätze kopieren": copies the rows of given days of tallero.mdb onto other days. The user
// builds a list of source days and a list of target days of equal length. Copies on a worker
// thread with a database connection of its own.
class CopyDaysWindow : public QWidget {
    Q_OBJECT

public:
    explicit CopyDaysWindow(QWidget* parent = nullptr);
    ~CopyDaysWindow() override;

    // The add actions of the source side and of the target side.
    void addSourceDay();
    void addTargetDay();

private:
    struct Seite {
        QLineEdit* datumText;
        QListWidget* datumListe;
        QPushButton* add;
        QLabel* status;
        std::optional<int> index; // the entry clicked last
        bool (*datumTest)(const QString&);
    };

    Seite createSide(const QString& prefix, const QString& addName, const QString& statusName,
                     bool (*datumTest)(const QString&));
    void wireSide(Seite& seite, void (CopyDaysWindow::*add)());
    void addEntry(Seite& seite);
    void copyDays();
    void copyFinished();

    QFutureWatcher<KopierErgebnis> m_copy;
    Seite m_von;
    Seite m_nach;
    QLabel* m_label1;
    QPushButton* m_command3;
};
