#pragma once

#include "core/alerts/AlertQueue.h"
#include "core/alerts/AlertSettings.h"
#include "core/alerts/IncidentWatch.h"

#include <QString>
#include <memory>
#include <mutex>

// Tells the people of [Benachrichtigung] about incidents: watches their conditions and sends each
// message by e-mail and webhook as configured. The program that counts keeps the incidents
// announced in a small file of the program directory, so a restart neither repeats their start
// nor forgets their end.
class AlertDispatch {
public:
    struct Counters {
        qint64 mailSent = 0;
        qint64 mailFailed = 0;
        qint64 webhookSent = 0;
        qint64 webhookFailed = 0;
    };

    explicit AlertDispatch(const AlertSettings& settings);
    ~AlertDispatch();

    // Takes over the incidents announced in the file and keeps them there from now on.
    void keepAnnouncedIn(const QString& file);
    // New settings; incidents under way go on.
    void setSettings(const AlertSettings& settings);
    AlertSettings settings() const;

    void raise(const Incident& incident, qint64 delayMs);
    void clear(const QString& key);
    // Sends what is due now.
    void advance();
    // Sends the incident's start at once and waits up to timeoutMs for every message to leave:
    // for a program that stops counting.
    void announceNow(const Incident& incident, int timeoutMs);

    Counters counters() const;

private:
    void send(const std::vector<AlertMessage>& messages);
    void saveAnnounced() const;
    void restoreAnnounced();

    QString m_announcedFile; // empty: kept in memory only

    mutable std::mutex m_settingsMutex;
    AlertSettings m_settings;
    IncidentWatch m_watch;
    std::unique_ptr<AlertQueue> m_mail;
    std::unique_ptr<AlertQueue> m_webhook;
};

// The file that keeps the incidents announced and not yet ended.
QString announcedIncidentsFile();
