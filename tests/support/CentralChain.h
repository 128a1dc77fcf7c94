#pragma once

#include "core/settings/CentralSettings.h"
#include "tests/support/CountFixture.h"
#include "tests/support/PostgresTestServer.h"

#include <QTemporaryDir>

// Two stores, "Filiale A" and "Filiale B", with the same terminals and inputs: each counted into
// a file of its own and sent by the station's upload to a throw-away PostgreSQL server; and a
// file with both stores' counts summed hour by hour, the whole chain as one store.
class CentralChain {
public:
    static QString storeName(int store);
    // The counts of store 0 or 1: store B counts more and opens on one Sunday A is closed.
    static QList<CountRow> storeRows(int store);

    // Starts the server, writes the files and uploads both stores; false with error().
    bool build();
    // The server with the chain's role and database, nothing uploaded yet.
    bool startServer();
    // Uploads a store's file as its station does and waits until the server holds its hourRows
    // hour rows and the outbox is empty.
    bool upload(const QString& store, const QString& databaseFile, qint64 hourRows);
    QString error() const { return m_error; }

    PostgresTestServer& server() { return m_server; }
    QString storeFile(int store) const;
    QString chainFile() const;
    // Settings of a head office that reads the server: no store of its own, not uploading.
    CentralSettings readerSettings() const;
    // A file in the chain's own temporary directory.
    QString file(const QString& name) const;

private:
    QTemporaryDir m_dir;
    PostgresTestServer m_server;
    QString m_error;
};
