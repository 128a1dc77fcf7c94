#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The connection of an evaluation on the central server, with the program directory's
// [Zentrale] settings and password file; error in German words when it could not be opened.
struct CentralEvaluationConnection {
    QSqlDatabase db;
    QString error;
    bool ok() const { return error.isEmpty(); }

    static CentralEvaluationConnection open(const QString& connectionName);
};

// The stores the server holds counts of, in the order of names; error when they could not be read.
struct StoreList {
    QStringList stores;
    QString error;
};
StoreList readCentralStores(const QSqlDatabase& db);
