/*
 * Connects the incident watch with the two delivery queues, one for mail and one for the webhook.
 * Raised and cleared incidents go to the watch; advance collects the messages that are due and
 * hands them to the queues of the configured channels. The queues' threads fetch the settings
 * through a mutex, so these can be replaced while messages are being sent. Announced incidents are
 * kept in a JSON file, once keepAnnouncedIn has named it, and are handed back to the watch after a
 * restart.
 */
#include "core/alerts/AlertDispatch.h"

#include "core/alerts/AlertChannels.h"
#include "core/support/Clock.h"
#include "core/support/ProgramDir.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

QString announcedIncidentsFile()
{
    return programFile(QStringLiteral("benachrichtigung.offen"));
}

AlertDispatch::AlertDispatch(const AlertSettings& settings)
    : m_settings(settings), m_watch(settings.store, minutesToMs(settings.calmMinutes), settings.dailyLimit),
      m_mail(std::make_unique<AlertQueue>(QStringLiteral("per E-Mail"),
                                          [this](const AlertMessage& message, const std::atomic<bool>& stopping) {
                                              // Fetched anew for each delivery, so a message still
                                              // waiting goes out with the settings valid at that
                                              // time. this-> is needed because the constructor's
                                              // parameter has the same name.
                                              return sendMail(this->settings(), message, stopping);
                                          })),
      m_webhook(std::make_unique<AlertQueue>(QStringLiteral("per Webhook"),
                                             [this](const AlertMessage& message, const std::atomic<bool>& stopping) {
                                                 return postWebhook(this->settings(), message, stopping);
                                             }))
{
}

// The path is set before reading, as restoreAnnounced takes it from the member. Until this is
// called nothing is written to disk.
void AlertDispatch::keepAnnouncedIn(const QString& file)
{
    m_announcedFile = file;
    restoreAnnounced();
}

AlertDispatch::~AlertDispatch()
{
    // The queues' threads read the settings until they end.
    m_mail.reset();
    m_webhook.reset();
}

void AlertDispatch::setSettings(const AlertSettings& settings)
{
    std::lock_guard lock(m_settingsMutex);
    m_settings = settings;
    m_watch.setRules(settings.store, minutesToMs(settings.calmMinutes), settings.dailyLimit);
}

// Returns a copy, so the lock is held only while copying and not during a slow transfer.
AlertSettings AlertDispatch::settings() const
{
    std::lock_guard lock(m_settingsMutex);
    return m_settings;
}

// Only records the incident; messages leave with the next advance.
void AlertDispatch::raise(const Incident& incident, qint64 delayMs)
{
    m_watch.raise(incident, delayMs, Clock::now());
}

void AlertDispatch::clear(const QString& key)
{
    // Called for everything that is well, every second: no clock reading for those.
    if (m_watch.tracks(key))
        m_watch.clear(key, Clock::now());
}

void AlertDispatch::advance()
{
    send(m_watch.advance(Clock::now()));
}

// Reports without delay and waits for both queues, within one shared time limit. With 5000 ms, of
// which the mail takes 3000, the webhook gets the remaining 2000.
void AlertDispatch::announceNow(const Incident& incident, int timeoutMs)
{
    raise(incident, 0);
    advance();
    const auto timeout = std::chrono::milliseconds(timeoutMs);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    m_mail->flush(timeout);
    // Never below 0, even when the mail used up more than the whole time.
    m_webhook->flush(std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                deadline - std::chrono::steady_clock::now())));
}

void AlertDispatch::send(const std::vector<AlertMessage>& messages)
{
    // Also spares rewriting the file on each advance that has nothing to report.
    if (messages.empty())
        return;
    // One copy for the whole batch, so a change of settings in between cannot split it.
    const AlertSettings current = settings();
    for (const AlertMessage& message : messages) {
        if (current.mailConfigured())
            m_mail->add(message);
        if (current.webhookConfigured())
            m_webhook->add(message);
    }
    saveAnnounced();
}

AlertDispatch::Counters AlertDispatch::counters() const
{
    return {m_mail->sent(), m_mail->failed(), m_webhook->sent(), m_webhook->failed()};
}

void AlertDispatch::saveAnnounced() const
{
    QJsonArray incidents;
    for (const IncidentWatch::Announced& one : m_watch.announced())
        incidents.append(QJsonObject{{QStringLiteral("key"), one.incident.key},
                                     {QStringLiteral("title"), one.incident.title},
                                     {QStringLiteral("check"), one.incident.check},
                                     {QStringLiteral("since"), one.since.toString(Qt::ISODateWithMs)}});
    if (m_announcedFile.isEmpty())
        return;
    // QSaveFile writes to a temporary file that replaces the old one at commit, so an interrupted
    // write leaves the previous list intact.
    QSaveFile file(m_announcedFile);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(incidents).toJson());
        file.commit();
    }
}

// Reads what saveAnnounced wrote; key names and time format must match there. If the file cannot
// be opened, as before the first save, the watch is left as it is.
void AlertDispatch::restoreAnnounced()
{
    QFile file(m_announcedFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    std::vector<IncidentWatch::Announced> incidents;
    for (const QJsonValue& value : QJsonDocument::fromJson(file.readAll()).array()) {
        const QJsonObject one = value.toObject();
        const QDateTime since = QDateTime::fromString(one.value(QStringLiteral("since")).toString(), Qt::ISODateWithMs);
        const QString key = one.value(QStringLiteral("key")).toString();
        // An entry without key or valid time is skipped, and the others are still restored.
        if (key.isEmpty() || !since.isValid())
            continue;
        incidents.push_back(
            {{key, one.value(QStringLiteral("title")).toString(), one.value(QStringLiteral("check")).toString()},
             since});
    }
    m_watch.restore(incidents, Clock::now());
}
