#include "core/evaluation/EvaluationSource.h"

#include "core/central/CentralConnection.h"
#include "core/evaluation/EvaluationQueries.h"
#include "core/settings/CentralSettings.h"
#include "core/settings/IniFile.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

namespace {

// The server's columns under the names of tblstatistik.
const QString centralColumns = QStringLiteral("terminal AS IP, eingang AS Eingang, datum AS Datum, stunde AS Stunde");

QString errorText(const QSqlError& error)
{
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}

} // namespace

EvaluationSource EvaluationSource::local()
{
    return EvaluationSource();
}

EvaluationSource EvaluationSource::central(Stores stores, const QString& store)
{
    EvaluationSource source;
    source.m_origin = Origin::Central;
    source.m_stores = stores;
    if (stores == Stores::One)
        source.m_store = store;
    return source;
}

std::optional<EvaluationSource> EvaluationSource::fromWords(const QString& origin, const QString& stores,
                                                            const QString& store)
{
    if (origin.compare(QLatin1String("lokal"), Qt::CaseInsensitive) == 0)
        return local();
    if (origin.compare(QLatin1String("zentrale"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    for (Stores choice : {Stores::One, Stores::All, Stores::SideBySide}) {
        if (stores.compare(central(choice).storesWord(), Qt::CaseInsensitive) != 0)
            continue;
        if (choice == Stores::One && store.isEmpty())
            return std::nullopt;
        return central(choice, store);
    }
    return std::nullopt;
}

QString EvaluationSource::originWord() const
{
    return isCentral() ? QStringLiteral("zentrale") : QStringLiteral("lokal");
}

QString EvaluationSource::storesWord() const
{
    switch (m_stores) {
    case Stores::One:
        return QStringLiteral("eine");
    case Stores::All:
        break;
    case Stores::SideBySide:
        return QStringLiteral("nebeneinander");
    }
    return QStringLiteral("alle");
}

QString EvaluationSource::rows() const
{
    if (!isCentral())
        return QStringLiteral("tblstatistik");
    const QString filter = m_stores == Stores::One ? QStringLiteral(" WHERE filiale = ?") : QString();
    return QStringLiteral("(SELECT filiale, ") + centralColumns +
           QStringLiteral(", anzahl AS Haeufigkeit FROM stundenwerte") + filter + QStringLiteral(") AS werte");
}

QString EvaluationSource::hourRows() const
{
    // One store's rows are one per key already; all stores are summed key by key.
    if (!isCentral() || m_stores != Stores::All)
        return rows();
    return QStringLiteral("(SELECT ") + centralColumns +
           QStringLiteral(", SUM(anzahl) AS Haeufigkeit FROM stundenwerte "
                          "GROUP BY terminal, eingang, datum, stunde) AS werte");
}

// The local columns compare with NOCASE, which folds ASCII letters only; so does lower() under
// the "C" collation.
QString EvaluationSource::nameKey(const QString& column) const
{
    if (!isCentral())
        return column;
    return QStringLiteral("lower(") + column + QStringLiteral(" COLLATE \"C\")");
}

QString EvaluationSource::groupedName(const QString& column) const
{
    if (!isCentral())
        return column;
    return QStringLiteral("min(") + column + QStringLiteral(" COLLATE \"C\")");
}

QString EvaluationSource::storeColumn() const
{
    return sideBySide() ? QStringLiteral("filiale") : QStringLiteral("NULL");
}

QString EvaluationSource::storeKey() const
{
    return sideBySide() ? QStringLiteral("filiale, ") : QString();
}

QString EvaluationSource::dayText() const
{
    return isCentral() ? QStringLiteral("to_char(Datum, 'YYYY-MM-DD')") : QStringLiteral("Datum");
}

bool EvaluationSource::prepare(QSqlQuery& query, const QString& sql) const
{
    if (!query.prepare(sql))
        return false;
    if (isCentral() && m_stores == Stores::One)
        query.addBindValue(m_store);
    return true;
}

QVariant EvaluationSource::seriesName(const QVariant& store, const QVariant& name)
{
    if (name.isNull() || store.isNull())
        return name;
    return QString(store.toString() + QStringLiteral(": ") + name.toString());
}

QString EvaluationSource::caption() const
{
    if (!isCentral())
        return QStringLiteral("Tallero");
    switch (m_stores) {
    case Stores::One:
        return QStringLiteral("Zentrale, Filiale ") + m_store;
    case Stores::All:
        break;
    case Stores::SideBySide:
        return QStringLiteral("Zentrale, Filialen nebeneinander");
    }
    return QStringLiteral("Zentrale, alle Filialen");
}

CentralEvaluationConnection CentralEvaluationConnection::open(const QString& connectionName)
{
    CentralEvaluationConnection opened;
    CentralConnection connection =
        CentralConnection::openReadOnly(CentralSettings::load(settingsFile()), connectionName);
    if (connection.ok()) {
        opened.db = connection.db;
        return opened;
    }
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
    if (query.lastError().isValid()) {
        list.stores.clear();
        list.error =
            QStringLiteral("Die Filialen der Zentrale konnten nicht gelesen werden: ") + errorText(query.lastError());
    }
    std::sort(list.stores.begin(), list.stores.end(), caseInsensitiveLess);
    return list;
}
