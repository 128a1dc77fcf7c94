#pragma once

#include <QWidget>
#include <functional>

class QProgressBar;
class QPushButton;
class QTimer;

// Below the tabs while an evaluation is read: the progress bar "ProgressBar", busy until the
// reading knows how far it has to go, and "Abbrechen" ("Abbrechen_btn").
class RunProgress : public QWidget {
    Q_OBJECT

public:
    // progress: per mille of the reading, 0 or less while unknown; asked ten times a second.
    RunProgress(std::function<int()> progress, QWidget* parent = nullptr);

    void showRunning(bool running);

Q_SIGNALS:
    void cancelRequested();

private:
    void showProgress();

    std::function<int()> m_progressOf;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
    QTimer* m_timer;
};
