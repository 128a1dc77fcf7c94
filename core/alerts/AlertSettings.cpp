/*
 * Loads and saves the notification settings, split over two files: the general keys in the
 * settings file, the password and token in a file of their own. Loading starts from the defaults
 * of the struct and replaces what the files supply. Saving writes the secrets first and touches
 * the settings file only if that worked.
 */
#include "core/alerts/AlertSettings.h"

#include "core/settings/DecimalSetting.h"
#include "core/settings/IniDocument.h"
#include "core/support/ProgramDir.h"

#include <QFile>
#include <QSaveFile>
#include <QSysInfo>

namespace {

const QString section = QStringLiteral("Benachrichtigung");
const QString smtpPasswordKey = QStringLiteral("SmtpPasswort");
const QString webhookTokenKey = QStringLiteral("WebhookToken");

// Runs on every load, even when the section names a store itself, since it is evaluated as an
// argument.
QString defaultStore(const QString& settingsFile)
{
    const QString central = IniDocument::read(settingsFile)
                                .value(QStringLiteral("Zentrale"), QStringLiteral("Filiale"), QString())
                                .trimmed();
    return central.isEmpty() ? QSysInfo::machineHostName() : central;
}

// Without a readable file both secrets stay empty. Values are not trimmed, so spaces at either end
// belong to the password or token.
void readSecrets(AlertSettings& settings)
{
    QFile file(alertSecretsFile());
    if (!file.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        // Split at the first equals sign only, so a value may contain more of them:
        // "WebhookToken=a=b" yields "a=b".
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString key = line.left(equals);
        if (key == smtpPasswordKey)
            settings.smtpPassword = line.mid(equals + 1);
        else if (key == webhookTokenKey)
            settings.webhookToken = line.mid(equals + 1);
    }
}

// QSaveFile replaces the old file only in commit(), which also fails if an earlier write failed;
// until then the previous secrets stay in place.
bool writeSecrets(const AlertSettings& settings)
{
    if (!IniDocument::isStorable(settings.smtpPassword) || !IniDocument::isStorable(settings.webhookToken))
        return false;
    QSaveFile file(alertSecretsFile());
    // The permissions are narrowed before the first secret is written, so the content is never in
    // a file with wider ones.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    file.write((smtpPasswordKey + QLatin1Char('=') + settings.smtpPassword + QLatin1Char('\n')).toUtf8());
    file.write((webhookTokenKey + QLatin1Char('=') + settings.webhookToken + QLatin1Char('\n')).toUtf8());
    return file.commit();
}

} // namespace

QString alertSecretsFile()
{
    return programFile(QStringLiteral("benachrichtigung.geheim"));
}

AlertSettings AlertSettings::load(const QString& settingsFile)
{
    const IniDocument ini = IniDocument::read(settingsFile);
    const auto text = [&](const char* key, const QString& fallback = QString()) {
        return ini.value(section, QLatin1String(key), fallback).trimmed();
    };
    AlertSettings settings;
    settings.store = text("Filiale", defaultStore(settingsFile));
    settings.smtpServer = text("SmtpServer");
    bool ok = false;
    // An empty or unreadable number, 0 or 65536 leaves the default port 587 in place.
    const int port = text("SmtpPort").toInt(&ok);
    if (ok && port > 0 && port < 65536)
        settings.smtpPort = port;
    // Only an explicit "0" turns TLS off; any other text leaves it on.
    settings.smtpTls = text("SmtpTls", QStringLiteral("1")) != QLatin1String("0");
    settings.smtpUser = text("SmtpBenutzer");
    settings.smtpCaFile = text("SmtpZertifikat");
    settings.sender = text("Absender");
    // SkipEmptyParts drops empty pieces but not blank ones, hence the second test: "a, ,b," gives
    // the two recipients a and b.
    for (const QString& recipient : text("Empfaenger").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!recipient.trimmed().isEmpty())
            settings.recipients.append(recipient.trimmed());
    }
    settings.webhookUrl = text("WebhookUrl");
    settings.offlineMinutes = decimalSetting(text("OfflineMinuten"), settings.offlineMinutes);
    settings.writeFailureSeconds = decimalSetting(text("SchreibfehlerSekunden"), settings.writeFailureSeconds);
    settings.freeSpaceMegabytes = decimalSetting(text("FreierSpeicherMB"), settings.freeSpaceMegabytes);
    settings.uploadMinutes = decimalSetting(text("ZentraleMinuten"), settings.uploadMinutes);
    settings.calmMinutes = decimalSetting(text("RuheMinuten"), settings.calmMinutes);
    // Zero, a negative number or unreadable text keeps the default limit.
    const int limit = text("HoechstzahlProTag").toInt(&ok);
    if (ok && limit > 0)
        settings.dailyLimit = limit;
    readSecrets(settings);
    return settings;
}

bool AlertSettings::save(const QString& settingsFile) const
{
    if (!writeSecrets(*this))
        return false;
    // Read again right before the change, so the keys of this section are set in the file's
    // current content.
    IniDocument ini = IniDocument::read(settingsFile);
    const std::pair<const char*, QString> values[] = {
        {"Filiale", store},
        {"SmtpServer", smtpServer},
        {"SmtpPort", QString::number(smtpPort)},
        {"SmtpTls", smtpTls ? QStringLiteral("1") : QStringLiteral("0")},
        {"SmtpBenutzer", smtpUser},
        {"SmtpZertifikat", smtpCaFile},
        {"Absender", sender},
        {"Empfaenger", recipients.join(QLatin1Char(','))},
        {"WebhookUrl", webhookUrl},
        {"OfflineMinuten", decimalSettingText(offlineMinutes)},
        {"SchreibfehlerSekunden", decimalSettingText(writeFailureSeconds)},
        {"FreierSpeicherMB", decimalSettingText(freeSpaceMegabytes)},
        {"ZentraleMinuten", decimalSettingText(uploadMinutes)},
        {"RuheMinuten", decimalSettingText(calmMinutes)},
        {"HoechstzahlProTag", QString::number(dailyLimit)},
    };
    bool ok = true;
    // setValue() stands before "&& ok" so that it runs for every key even after one was refused. A
    // single refusal still keeps the whole settings file from being written.
    for (const auto& [key, value] : values)
        ok = ini.setValue(section, QLatin1String(key), value) && ok;
    return ok && ini.write(settingsFile);
}
