#pragma once

#include <QString>

// The two passwords of the maintenance tools. Both are settings in einstellung.ini, kept there
// only as a salted digest; an unset key means the built-in password.
enum class Passwort { Korrektur, Export };

// True when the entry, put in upper case, is the password. Blanks count like any other
// character.
bool passwortStimmt(Passwort which, const QString& entry);

// The settings value that stands for a password (its upper-case form, salted and derived).
QString passwortEintrag(const QString& password);

// Stores a new password in the settings file. False when the file could not be written.
bool setPasswort(Passwort which, const QString& password);

enum class PasswordChange { Changed, WrongOldPassword, Empty, Mismatch, NotSaved };

// Sets a new password when the old one is right and the new one was typed twice alike. Neither
// password is logged.
PasswordChange changePassword(Passwort which, const QString& oldPassword, const QString& newPassword,
                              const QString& repeated);
