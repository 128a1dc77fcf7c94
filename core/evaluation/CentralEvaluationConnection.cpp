/*
 * Opens the read-only connection of an evaluation to the central server and lists the stores found
 * there. Both functions report failure through a German error text beside an empty result, so
 * callers test the error before they use the database or the list.
 */
#include "core/evaluation/CentralEvaluationConnection.h"

#include "core/central/CentralConnection.h"
#include "core/evaluation/EvaluationQueries.h"
#include "core/settings/CentralSettings.h"
#include "core/settings/IniFile.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

namespace {

QString errorText(const QSqlError& error)
{
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}

} // namespace

CentralEvaluationConnection CentralEvaluationConnection::open(const QString& connectionName)
{
    CentralEvaluationConnection opened;
    CentralConnection connection =
        CentralConnection::openReadOnly(CentralSettings::load(settingsFile()), connectionName);
    if (connection.ok()) {
        opened.db = connection.db;
        return opened;
    }
    // Drops this handle before the connection is closed by its name; Qt complains about a
    // connection that is removed while a handle still refers to it.
    connection.db = QSqlDatabase();
    closeCentralConnection(connectionName);
    opened.error = QStringLiteral("Die Zentrale ist nicht erreichbar: ") + connection.error;
    return opened;
}

StoreList readCentralStores(const QSqlDatabase& db)
{
    StoreList list;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // One index probe per store instead of reading every row: the primary key leads with filiale.
    if (query.exec(QStringLiteral("WITH RECURSIVE f AS (SELECT min(filiale) AS filiale FROM stundenwerte "
                                  "UNION ALL SELECT (SELECT min(filiale) FROM stundenwerte "
                                  "WHERE filiale > f.filiale) FROM f WHERE f.filiale IS NOT NULL) "
                                  "SELECT filiale FROM f WHERE filiale IS NOT NULL"))) {
        while (query.next())
            list.stores.append(query.value(0).toString());
    }
    // Catches a failed exec as well as a read that broke off between rows. The stores read until
    // then are dropped, so a partial list is never returned. An empty table is no error and gives
    // an empty list.
    if (query.lastError().isValid()) {
        list.stores.clear();
        list.error =
            QStringLiteral("Die Filialen der Zentrale konnten nicht gelesen werden: ") + errorText(query.lastError());
    }
    std::sort(list.stores.begin(), list.stores.end(), caseInsensitiveLess);
    return list;
}
