/*
 * Loads, checks and saves the settings for the central database. They live in two places: the INI
 * file holds everything but the password, which save() writes to a separate file in libpq's
 * format. Loading replaces bad values by defaults and reports nothing; whether the settings
 * suffice is asked through problem() or readingProblem().
 */
#include "core/settings/CentralSettings.h"

#include "core/settings/IniDocument.h"
#include "core/support/ProgramDir.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace {

const QString zentrale = QStringLiteral("Zentrale");
const QStringList sslModes = {QStringLiteral("disable"), QStringLiteral("allow"),     QStringLiteral("prefer"),
                              QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")};

// A field of a password file line: ':' and '\' are escaped with '\'.
QString passFileField(QString text)
{
    // Backslashes come first, or those added for the colons would be doubled too. The text a:b\c
    // becomes a\:b\\c.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char(':'), QStringLiteral("\\:"));
    return text;
}

bool writePasswordFile(const CentralSettings& settings)
{
    QSaveFile file(centralPasswordFile());
    // libpq ignores a password file that others may read.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    const QString line =
        QStringList{passFileField(settings.server), QString::number(settings.port), passFileField(settings.database),
                    passFileField(settings.user), passFileField(settings.password)}
            .join(QLatin1Char(':')) +
        QLatin1Char('\n');
    file.write(line.toUtf8());
    // QSaveFile replaces the old file only here, and commit() also fails if an earlier write did,
    // so the old file survives an error.
    return file.commit();
}

} // namespace

QString centralPasswordFile()
{
    return programFile(QStringLiteral("zentrale.pgpass"));
}

CentralSettings CentralSettings::load(const QString& settingsFile)
{
    const IniDocument ini = IniDocument::read(settingsFile);
    CentralSettings settings;
    const auto text = [&](const char* key, const QString& fallback) {
        return ini.value(zentrale, QLatin1String(key), fallback).trimmed();
    };
    settings.active = text("Aktiv", QStringLiteral("0")) == QLatin1String("1");
    settings.server = text("Server", QString());
    bool ok = false;
    const int port = text("Port", QStringLiteral("5432")).toInt(&ok);
    // Text that is no number, or a port out of range such as 70000, gives 5432.
    settings.port = ok && port > 0 && port < 65536 ? port : 5432;
    settings.database = text("Datenbank", QString());
    settings.user = text("Benutzer", QString());
    // Not trimmed like the others, since spaces can belong to a password.
    settings.password = ini.value(zentrale, QStringLiteral("Passwort"), QString());
    const QString ssl = text("SSL", QStringLiteral("prefer")).toLower();
    settings.sslMode = sslModes.contains(ssl) ? ssl : QStringLiteral("prefer");
    settings.store = text("Filiale", QString());
    return settings;
}

bool CentralSettings::save(const QString& settingsFile) const
{
    // An empty password leaves the password file as it is, so settings loaded without one can be
    // saved again. A failure here returns before the INI file is touched.
    if (!password.isEmpty() && !writePasswordFile(*this))
        return false;
    IniDocument ini = IniDocument::read(settingsFile);
    bool ok = ini.setValue(zentrale, QStringLiteral("Aktiv"), active ? QStringLiteral("1") : QStringLiteral("0"));
    // The call stands before "&& ok", so each value is set even after an earlier one failed.
    ok = ini.setValue(zentrale, QStringLiteral("Server"), server) && ok;
    ok = ini.setValue(zentrale, QStringLiteral("Port"), QString::number(port)) && ok;
    ok = ini.setValue(zentrale, QStringLiteral("Datenbank"), database) && ok;
    ok = ini.setValue(zentrale, QStringLiteral("Benutzer"), user) && ok;
    // Clears a password that an INI file may still hold in plain text.
    ok = ini.setValue(zentrale, QStringLiteral("Passwort"), QString()) && ok;
    ok = ini.setValue(zentrale, QStringLiteral("SSL"), sslMode) && ok;
    ok = ini.setValue(zentrale, QStringLiteral("Filiale"), store) && ok;
    return ini.write(settingsFile) && ok;
}

QString CentralSettings::target() const
{
    // Gives text such as host|5432|db|01. User, password and SSL mode are left out, so changing
    // them keeps the target the same.
    return QStringList{server, QString::number(port), database, store}.join(QLatin1Char('|'));
}

QString CentralSettings::problem() const
{
    if (const QString reading = readingProblem(); !reading.isEmpty())
        return reading;
    if (store.isEmpty())
        return QStringLiteral("Es ist keine Filiale eingetragen.");
    return QString();
}

// The part of the check that reading needs: a server and a database, but no store.
QString CentralSettings::readingProblem() const
{
    if (server.isEmpty())
        return QStringLiteral("Es ist kein Server eingetragen.");
    if (database.isEmpty())
        return QStringLiteral("Es ist keine Datenbank eingetragen.");
    return QString();
}
