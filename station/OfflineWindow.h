#pragma once

#include "core/offline/FtpSession.h"
#include "core/offline/OfflineLog.h"
#include "ui/MessageBoxPrompt.h"

#include <QWidget>
#include <memory>

class StationSettings;
class Synchronizer;
class QLabel;
class QTimer;

namespace Ui {
class OfflineWindow;
}

// Cuts a date range out of a terminal's offline log: downloads clog.txt, keeps the lines outside
// the range, and after a confirmation puts the shortened file back on the terminal. While it holds
// a terminal's file, that terminal is not synchronised, so no line is booked twice.
class OfflineWindow : public QWidget {
    Q_OBJECT

public:
    OfflineWindow(StationSettings& settings, Synchronizer& synchronizer, QWidget* parent = nullptr);
    ~OfflineWindow() override;

private:
    StationSettings& m_settings;
    Synchronizer& m_synchronizer;
    void cutRange();
    void downloadLog();
    void askToOverwrite();
    void openSession();
    void ftpFinished(FtpOperation operation, bool ok);
    void showKeptLines();
    void putBack();
    void endRun();

    std::unique_ptr<Ui::OfflineWindow> ui;
    QLabel* statusPanel1;
    QLabel* statusPanel2;
    QTimer* m_downloadTimer;
    QTimer* m_overwriteTimer;
    MessageBoxPrompt m_prompt{this};
    std::unique_ptr<FtpSession> m_session;
    bool m_running = false;
    DateRange m_range;
    QString m_heldAddress;
    quint64 m_bookedRunsAtDownload = 0;
};
