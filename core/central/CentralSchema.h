#pragma once

#include <QSqlDatabase>
#include <QString>

// The central server's tables, created and upgraded by the program on connection: a version
// table, each upgrade in one transaction, concurrent first connections of many stores serialised
// by an advisory lock. Returns the server's reason on failure, else an empty text.
QString upgradeCentralSchema(QSqlDatabase& db);

// The version this program creates.
int centralSchemaVersion();
