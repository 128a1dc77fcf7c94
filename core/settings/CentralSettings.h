#pragma once

#include <QString>

// Section [Zentrale] of einstellung.ini: where the store uploads its counts. The password is
// kept out of the settings file: the dialog writes it into a libpq password file of the
// program directory (owner-only), which the connection names; a Passwort entry that an
// administrator put into the file by hand is still honoured.
struct CentralSettings {
    bool active = false;
    QString server;
    int port = 5432;
    QString database;
    QString user;
    QString password;
    QString sslMode = QStringLiteral("prefer");
    QString store; // Filiale: the store's name at the central server

    static CentralSettings load(const QString& settingsFile);
    // Writes every key but the password; a password given is stored in the password file and
    // the Passwort entry is emptied. False when a file could not be written.
    bool save(const QString& settingsFile) const;

    // What makes uploads go somewhere else: a change means everything is sent again.
    QString target() const;
    // Why the settings cannot be used for uploads; empty when they can.
    QString problem() const;
    // Why they cannot be used to read from the server, where no store's name is needed.
    QString readingProblem() const;
};

// The libpq password file of the program directory.
QString centralPasswordFile();
