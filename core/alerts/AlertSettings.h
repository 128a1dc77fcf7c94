#pragma once

#include <QString>
#include <QStringList>

// Section [Benachrichtigung] of einstellung.ini: who is told when counting stops or degrades,
// and after how long. The SMTP password and the webhook's token are kept out of the settings
// file, in an owner-only file of the program directory. Durations may be decimals ("0,5").
struct AlertSettings {
    QString store; // Filiale: named in every message; [Zentrale] Filiale or the host name by default
    QString smtpServer;
    int smtpPort = 587;
    bool smtpTls = true; // STARTTLS required (port 465: TLS from the start)
    QString smtpUser;
    QString smtpPassword;
    QString smtpCaFile; // a CA certificate file for a server whose certificate no public CA signed
    QString sender;
    QStringList recipients;
    QString webhookUrl;
    QString webhookToken;

    double offlineMinutes = 10;      // a terminal not counting for longer
    double writeFailureSeconds = 60; // passages waiting for the database for longer
    double freeSpaceMegabytes = 500; // free space of the program directory below
    double uploadMinutes = 30;       // the central upload behind for longer
    double calmMinutes = 2;          // an incident ends once all was well for this long
    int dailyLimit = 50;             // start messages a day; further ones only go to error.log

    static AlertSettings load(const QString& settingsFile);
    // Writes every key but the secrets, which go into their own file. False when a file could not
    // be written or a value cannot be stored.
    bool save(const QString& settingsFile) const;

    bool mailConfigured() const { return !smtpServer.isEmpty() && !recipients.isEmpty(); }
    bool webhookConfigured() const { return !webhookUrl.isEmpty(); }
    bool enabled() const { return mailConfigured() || webhookConfigured(); }
};

// A duration of the settings in milliseconds.
inline qint64 minutesToMs(double minutes)
{
    return qint64(minutes * 60 * 1000);
}

// The owner-only file with the SMTP password and the webhook's token.
QString alertSecretsFile();
