/*
 * Checks and changes two passwords whose entries in the settings file hold a salted PBKDF2 key.
 * passwortEintrag builds an entry and matchesEntry takes it apart, so both must agree on its four
 * parts. passwortStimmt falls back to a built-in word while no entry is stored. changePassword
 * checks the old password through it before setPasswort writes the new one.
 */
#include "core/maintenance/Passwords.h"

#include "core/settings/IniFile.h"
#include "core/support/Logs.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace {

const QString section = QStringLiteral("Passwoerter");
const QString scheme = QStringLiteral("pbkdf2-sha256");
// Written into each new entry and read back from there when checking, so another value here leaves
// existing entries usable.
constexpr int iterations = 100000;
// Must stay a multiple of four, because the salt is filled in 32-bit words: 16 bytes are four
// words.
constexpr int saltBytes = 16;
// Not part of the entry: with another length, derived keys would no longer match the stored ones
// in size.
constexpr int keyBytes = 32;

QString key(Passwort which)
{
    return which == Passwort::Korrektur ? QStringLiteral("korrektur") : QStringLiteral("export");
}

QString builtIn(Passwort which)
{
    return which == Passwort::Korrektur ? QStringLiteral("WALDBIENE") : QStringLiteral("PLUVIO");
}

QByteArray derive(const QString& password, const QByteArray& salt, int rounds)
{
    // Upper case makes the check independent of how letters were typed. Stored keys depend on it,
    // so changing this step would invalidate them.
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUpper().toUtf8(), salt, rounds,
                                              keyBytes);
}

// Compares without stopping at the first difference.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    // Collects the differing bits of all byte pairs and stays 0 only when every pair is equal.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// "pbkdf2-sha256:<rounds>:<salt hex>:<key hex>"
bool matchesEntry(const QString& entry, const QString& password)
{
    const QStringList parts = entry.split(QLatin1Char(':'));
    bool ok = false;
    // value(1) gives an empty text when the part is missing, so ok turns false and the test below
    // rejects the entry.
    const int rounds = parts.value(1).toInt(&ok);
    if (parts.size() != 4 || parts[0] != scheme || !ok || rounds <= 0)
        return false;
    return sameBytes(derive(password, QByteArray::fromHex(parts[2].toLatin1()), rounds),
                     QByteArray::fromHex(parts[3].toLatin1()));
}

} // namespace

bool passwortStimmt(Passwort which, const QString& entry)
{
    const QString stored = ReadINI(settingsFile(), section, key(which), QString());
    if (stored.isEmpty())
        return sameBytes(entry.toUpper().toUtf8(), builtIn(which).toUtf8());
    // Only logs the unknown format; matchesEntry then refuses the entry because its scheme
    // differs.
    if (!stored.startsWith(scheme + QLatin1Char(':')))
        writeErrorLog(QStringLiteral(" Private Sub passwortStimmt ") + section + QLatin1Char('/') + key(which) +
                      QStringLiteral(" ist kein gültiger Passworteintrag : 0"));
    return matchesEntry(stored, entry);
}

QString passwortEintrag(const QString& password)
{
    QByteArray salt(saltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), saltBytes / sizeof(quint32));
    return scheme + QLatin1Char(':') + QString::number(iterations) + QLatin1Char(':') +
           QString::fromLatin1(salt.toHex()) + QLatin1Char(':') +
           QString::fromLatin1(derive(password, salt, iterations).toHex());
}

bool setPasswort(Passwort which, const QString& password)
{
    return WriteINI(settingsFile(), section, key(which), passwortEintrag(password));
}

PasswordChange changePassword(Passwort which, const QString& oldPassword, const QString& newPassword,
                              const QString& repeated)
{
    // Nothing is written until the old password, the empty test and the repetition have all
    // passed.
    if (!passwortStimmt(which, oldPassword))
        return PasswordChange::WrongOldPassword;
    if (newPassword.isEmpty())
        return PasswordChange::Empty;
    // Passwords are compared in upper case, so the repetition is too.
    if (newPassword.toUpper() != repeated.toUpper())
        return PasswordChange::Mismatch;
    if (!setPasswort(which, newPassword)) {
        writeErrorLog(QStringLiteral(" Private Sub changePassword ") + section + QLatin1Char('/') + key(which) +
                      QStringLiteral(" konnte nicht geschrieben werden : 0"));
        return PasswordChange::NotSaved;
    }
    return PasswordChange::Changed;
}
