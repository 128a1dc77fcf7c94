#pragma once

#include "core/settings/CentralSettings.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>

class QObject;

// Opens a connection to the central PostgreSQL server under its own name, in the calling thread.
// The password goes to libpq only: it is never part of a message.
struct CentralConnection {
    QSqlDatabase db;
    QString error; // the server's or libpq's reason, empty on success
    bool ok() const { return error.isEmpty(); }

    static CentralConnection open(const CentralSettings& settings, const QString& connectionName);
    // A session that only reads (the evaluations, the head office's view); it needs no store's name.
    static CentralConnection openReadOnly(const CentralSettings& settings, const QString& connectionName,
                                          const QString& applicationName = QStringLiteral("statistik"));
    // Opens, creates or upgrades the schema, and closes again: the text "Verbindung testen" shows.
    static QString test(const CentralSettings& settings);

private:
    static CentralConnection connect(const CentralSettings& settings, const QString& connectionName, bool readOnly,
                                     const QString& applicationName);
};

void closeCentralConnection(const QString& connectionName);

// Runs CentralConnection::test on a thread of its own and hands the text to done in the thread
// of receiver; nothing is handed when the receiver is gone by then.
void testCentralConnectionLater(const CentralSettings& settings, QObject* receiver,
                                const std::function<void(const QString&)>& done);
