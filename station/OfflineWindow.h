#pragma once

#include "core/offline/FtpSession.h"
#include "core/offline/OfflineLog.h"
#include "ui/MessageBoxPrompt.h"

#include <QWidget>
#include <memory>

class StationSettings;
class QLabel;
class QTimer;

namespace Ui {
class OfflineWindow;
}

// Cuts a date range out of a terminal's offline log: downloads clog.txt, keeps the lines outside
// the range, and after a confirmation puts the shortened file back on the terminal.
class OfflineWindow : public QWidget {
    Q_OBJECT

public:
    explicit OfflineWindow(StationSettings& settings, QWidget* parent = nullptr);
    ~OfflineWindow() override;

private:
    StationSettings& m_settings;
    void Command1_Click();
    void Timer1_Timer();
    void Timer2_Timer();
    void openSession();
    void ftpFinished(FtpOperation operation, bool ok);
    void showKeptLines();
    void endRun();

    std::unique_ptr<Ui::OfflineWindow> ui;
    QLabel* statusPanel1;
    QLabel* statusPanel2;
    QTimer* Timer1;
    QTimer* Timer2;
    MessageBoxPrompt m_prompt{this};
    std::unique_ptr<FtpSession> m_session;
    bool m_running = false;
    DateRange m_range;
};
