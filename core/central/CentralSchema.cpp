#include "core/central/CentralSchema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace {

// Any number of the server's advisory lock space, the same in every program version.
const QString lockSchema = QStringLiteral("SELECT pg_advisory_xact_lock(7273001)");

// Hour rows per store, partitioned by month so that a date range reads only its months and a
// month's indexes stay small; a month's partition is made when its first row comes.
const QStringList version1 = {
    QStringLiteral("CREATE TABLE zaehlwerte ("
                   "filiale text NOT NULL, terminal text NOT NULL, eingang text NOT NULL, "
                   "datum date NOT NULL, stunde smallint NOT NULL, anzahl bigint NOT NULL, "
                   "geaendert timestamptz NOT NULL DEFAULT clock_timestamp(), "
                   "PRIMARY KEY (filiale, terminal, eingang, datum, stunde)) PARTITION BY RANGE (datum)"),
    QStringLiteral("CREATE INDEX zaehlwerte_datum ON zaehlwerte (datum, filiale)"),
    QStringLiteral("CREATE FUNCTION zaehlwerte_monat(tag date) RETURNS void LANGUAGE plpgsql AS $$\n"
                   "DECLARE\n"
                   "  beginn date := date_trunc('month', tag)::date;\n"
                   "  name text := 'zaehlwerte_' || to_char(beginn, 'YYYY_MM');\n"
                   "BEGIN\n"
                   "  IF to_regclass(name) IS NOT NULL THEN RETURN; END IF;\n"
                   "  PERFORM pg_advisory_xact_lock(7273002);\n"
                   "  IF to_regclass(name) IS NOT NULL THEN RETURN; END IF;\n"
                   "  EXECUTE format('CREATE TABLE %I PARTITION OF zaehlwerte FOR VALUES FROM (%L) TO (%L)',\n"
                   "                 name, beginn, (beginn + interval '1 month')::date);\n"
                   "END $$"),
    QStringLiteral("CREATE TABLE ereignisse ("
                   "filiale text NOT NULL, terminal text NOT NULL, eingang text NOT NULL, "
                   "zeitpunkt timestamp NOT NULL, grund text NOT NULL, anzahl integer NOT NULL, "
                   "PRIMARY KEY (filiale, zeitpunkt, terminal, eingang, grund))"),
    QStringLiteral("CREATE INDEX ereignisse_zeitpunkt ON ereignisse (zeitpunkt)"),
    QStringLiteral("CREATE VIEW stundenwerte AS "
                   "SELECT filiale, terminal, eingang, datum, stunde, anzahl FROM zaehlwerte"),
    QStringLiteral("CREATE VIEW ereignisliste AS "
                   "SELECT e.filiale, e.terminal, e.eingang, e.zeitpunkt, e.grund "
                   "FROM ereignisse e CROSS JOIN LATERAL generate_series(1, e.anzahl)"),
};

// The spans in which each terminal counted, keyed by their beginning: a span whose end moves on
// is the same row again.
const QStringList version2 = {
    QStringLiteral("CREATE TABLE zaehlzeiten ("
                   "filiale text NOT NULL, terminal text NOT NULL, von timestamp NOT NULL, bis timestamp NOT NULL, "
                   "geaendert timestamptz NOT NULL DEFAULT clock_timestamp(), "
                   "PRIMARY KEY (filiale, terminal, von))"),
    QStringLiteral("CREATE INDEX zaehlzeiten_bis ON zaehlzeiten (bis)"),
};

// What each store reports beside its counts, latest state wins: when it last reported (the
// server's clock, so a head office compares without trusting the stores' clocks), its terminals'
// states and its floors' occupancy.
const QStringList storeLiveState = {
    QStringLiteral("CREATE TABLE IF NOT EXISTS filialmeldung ("
                   "filiale text PRIMARY KEY, gemeldet timestamptz NOT NULL, stationszeit timestamp NOT NULL)"),
    QStringLiteral("CREATE TABLE IF NOT EXISTS terminalzustaende ("
                   "filiale text NOT NULL, terminal smallint NOT NULL, name text NOT NULL, adresse text NOT NULL, "
                   "zustand text NOT NULL CHECK (zustand IN ('online', 'offline', 'sabotage')), seit timestamp, "
                   "stand timestamp NOT NULL, PRIMARY KEY (filiale, terminal))"),
    QStringLiteral("CREATE TABLE IF NOT EXISTS etagenbelegung ("
                   "filiale text NOT NULL, etage smallint NOT NULL, name text NOT NULL, belegung bigint NOT NULL, "
                   "kapazitaet integer NOT NULL, stand timestamp NOT NULL, PRIMARY KEY (filiale, etage))"),
};

// The receipts of each store's tills per day and hour, as its file holds them after an import.
const QStringList tillReceipts = {
    QStringLiteral("CREATE TABLE kassenbons ("
                   "filiale text NOT NULL, datum date NOT NULL, stunde smallint NOT NULL, bons bigint NOT NULL, "
                   "umsatz numeric(14, 2), geaendert timestamptz NOT NULL DEFAULT clock_timestamp(), "
                   "PRIMARY KEY (filiale, datum, stunde))"),
    QStringLiteral("CREATE INDEX kassenbons_datum ON kassenbons (datum, filiale)"),
};

// The doors' audits ("Zählprüfung") and the correction factors the store fitted from them, each
// store's rows replaced as a whole whenever its audits change.
const QStringList audits = {
    QStringLiteral("CREATE TABLE zaehlpruefungen ("
                   "filiale text NOT NULL, nr bigint NOT NULL, beginn timestamp NOT NULL, ende timestamp NOT NULL, "
                   "terminal text NOT NULL, adresse text, eingang_ein text NOT NULL, eingang_aus text NOT NULL, "
                   "hand_ein integer NOT NULL, hand_aus integer NOT NULL, station_ein integer NOT NULL, "
                   "station_aus integer NOT NULL, genauigkeit_ein double precision, genauigkeit_aus double precision, "
                   "PRIMARY KEY (filiale, nr))"),
    QStringLiteral("CREATE TABLE korrekturfaktoren ("
                   "filiale text NOT NULL, terminal text NOT NULL, eingang text NOT NULL, partner text NOT NULL, "
                   "basis double precision NOT NULL, steigung double precision NOT NULL, "
                   "rate_von double precision NOT NULL, rate_bis double precision NOT NULL, "
                   "pruefungen integer NOT NULL, PRIMARY KEY (filiale, terminal, eingang))"),
};

const std::vector<QStringList> upgrades = {version1, version2, storeLiveState, tillReceipts, audits};

QString failure(const QSqlQuery& query)
{
    return query.lastError().databaseText().trimmed().isEmpty() ? query.lastError().text()
                                                                : query.lastError().databaseText().trimmed();
}

// Runs one statement; on failure the transaction is rolled back and the reason returned.
bool run(QSqlDatabase& db, const QString& statement, QString& error)
{
    QSqlQuery query(db);
    if (query.exec(statement))
        return true;
    error = failure(query);
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    return false;
}

// The version the server holds, read inside the locked transaction. The version table is made
// only when missing: a role that may only read and write rows connects as well.
bool storedVersion(QSqlDatabase& db, int& version, QString& error)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT to_regclass('tallero_schema') IS NOT NULL")) || !query.next()) {
        error = failure(query);
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    version = 0;
    if (!query.value(0).toBool())
        return run(db, QStringLiteral("CREATE TABLE tallero_schema (version integer NOT NULL)"), error);
    if (!query.exec(QStringLiteral("SELECT coalesce(max(version), 0) FROM tallero_schema")) || !query.next()) {
        error = failure(query);
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    version = query.value(0).toInt();
    return true;
}

// One step: false with the reason when it failed, done when nothing was left to do.
bool upgradeOnce(QSqlDatabase& db, bool& done, QString& error)
{
    if (!run(db, QStringLiteral("BEGIN"), error) || !run(db, lockSchema, error))
        return false;
    int version = 0;
    if (!storedVersion(db, version, error))
        return false;
    done = version >= centralSchemaVersion();
    if (!done) {
        for (const QString& statement : upgrades[version]) {
            if (!run(db, statement, error))
                return false;
        }
        QSqlQuery record(db);
        record.prepare(QStringLiteral("INSERT INTO tallero_schema (version) VALUES (?)"));
        record.addBindValue(version + 1);
        if (!record.exec()) {
            error = failure(record);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            return false;
        }
    }
    return run(db, QStringLiteral("COMMIT"), error);
}

} // namespace

int centralSchemaVersion()
{
    return int(upgrades.size());
}

QString upgradeCentralSchema(QSqlDatabase& db)
{
    QString error;
    bool done = false;
    while (!done) {
        if (!upgradeOnce(db, done, error))
            return error;
    }
    return QString();
}
