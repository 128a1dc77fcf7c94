/*
 * Reads and writes the audits and the factors derived from them. Saving and removing both pass
 * their own statement to inTransaction(), which then reads all audits back, fits the factors and
 * rewrites their table before it commits. A failure at any step rolls the whole change back, so
 * neither table moves on without the other. Reading goes through readAll(), which keeps an absent
 * table apart from a failed read.
 */
#include "core/calibration/AuditStore.h"

#include "core/storage/Database.h"
#include "core/support/DateValues.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

const QString location = QStringLiteral(" AuditStore ");

bool insertAudit(QSqlDatabase& db, const AuditResult& audit, qint64& id)
{
    QSqlQuery insert(db);
    if (!prepareLogged(insert,
                       QStringLiteral("INSERT INTO tblZaehlpruefung(Beginn, Ende, Terminal, Adresse, EingangEin, "
                                      "EingangAus, HandEin, HandAus, StationEin, StationAus, GenauigkeitEin, "
                                      "GenauigkeitAus) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)"),
                       location))
        return false;
    // The values are bound by position and have to keep the order of the columns above. An
    // accuracy that does not exist, for want of a hand count, goes through nullableValue().
    bindValues(insert, {timestampValue(audit.begin), timestampValue(audit.end), audit.terminal, audit.address,
                        audit.inputIn, audit.inputOut, audit.handIn, audit.handOut, audit.stationIn, audit.stationOut,
                        nullableValue(audit.accuracyIn()), nullableValue(audit.accuracyOut())});
    if (!execLogged(insert, location))
        return false;
    // The Nr is given by the database and known only after the insert; save() hands it out only if
    // the commit succeeds too.
    id = insert.lastInsertId().toLongLong();
    return true;
}

// Replaces the whole table instead of updating rows, so a factor whose last usable audit was
// removed disappears as well. It has to run inside a transaction, as a failure midway leaves the
// table emptied or half filled.
bool writeFactors(QSqlDatabase& db, const std::vector<CorrectionFactor>& factors)
{
    if (!execStatement(db, QStringLiteral("DELETE FROM tblKorrekturfaktor"), location))
        return false;
    QSqlQuery insert(db);
    if (!prepareLogged(insert,
                       QStringLiteral("INSERT INTO tblKorrekturfaktor(IP, Eingang, Partner, Basis, Steigung, RateVon, "
                                      "RateBis, Pruefungen) VALUES(?,?,?,?,?,?,?,?)"),
                       location))
        return false;
    QStringList written;
    for (const CorrectionFactor& f : factors) {
        // Two doors naming one input alike would be one key of the hour rows: the first one counts.
        const QString key = f.terminal.toLower() + QLatin1Char('\n') + f.input.toLower();
        if (written.contains(key))
            continue;
        written << key;
        bindValues(insert, {f.terminal, f.input, f.partner, f.base, f.slope, f.rateFrom, f.rateTo, f.audits});
        if (!execLogged(insert, location))
            return false;
    }
    return true;
}

// Reads through the same connection that made the change, so the new or removed audit is already
// taken into account. A failed read stops here instead of being fitted as if there were no audits,
// which would delete every factor.
bool refitFactors(QSqlDatabase& db)
{
    const auto all = AuditStore::audits(db);
    return all && writeFactors(db, fitCorrectionFactors(*all));
}

// Runs change and the refit in one write transaction.
template <typename Change> bool inTransaction(QSqlDatabase& db, Change change)
{
    // The tables are created before the transaction begins, so a later rollback is about the rows
    // alone.
    if (!createAuditTables(db, location) || !beginImmediate(db, location))
        return false;
    // The order matters: the refit has to see the change, and the commit has to cover both. The
    // first step to fail skips the rest.
    if (!change() || !refitFactors(db) || !commit(db, location)) {
        rollback(db);
        return false;
    }
    return true;
}

// Expects exactly this form, to the second; other text gives an invalid QDateTime.
QDateTime momentOf(const QVariant& value)
{
    return QDateTime::fromString(value.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Every row of the statement, each made by make; none of a table the file lacks (an older file), nothing
// when the read fails.
template <typename Row, typename Make>
std::optional<std::vector<Row>> readAll(const QSqlDatabase& db, const QString& table, const QString& statement,
                                        Make make)
{
    std::vector<Row> rows;
    // An empty vector here is a valid answer, while nullopt below means the read failed; callers
    // such as refitFactors() depend on the difference.
    if (!hasTable(db, table))
        return rows;
    QSqlQuery query(db);
    // Rows are read once from first to last, so the query need not keep earlier ones. It has to be
    // set before the statement is executed.
    query.setForwardOnly(true);
    if (!prepareLogged(query, statement, location) || !execLogged(query, location))
        return std::nullopt;
    while (query.next())
        rows.push_back(make(query));
    return rows;
}

} // namespace

// The id is filled in by the insert within the transaction, through the reference the lambda
// captures.
std::optional<qint64> AuditStore::save(QSqlDatabase& db, const AuditResult& audit)
{
    qint64 id = 0;
    if (!inTransaction(db, [&] { return insertAudit(db, audit, id); }))
        return std::nullopt;
    return id;
}

// The factors are refitted from the audits that remain, in the same transaction as the deletion.
bool AuditStore::remove(QSqlDatabase& db, qint64 id)
{
    return inTransaction(db, [&] {
        QSqlQuery remove(db);
        if (!prepareLogged(remove, QStringLiteral("DELETE FROM tblZaehlpruefung WHERE Nr = ?"), location))
            return false;
        bindValues(remove, {id});
        return execLogged(remove, location);
    });
}

std::optional<std::vector<AuditResult>> AuditStore::audits(const QSqlDatabase& db)
{
    // The value numbers below follow the order of this SELECT. The stored accuracies are not read,
    // as AuditResult works them out from the counts.
    return readAll<AuditResult>(db, QStringLiteral("tblZaehlpruefung"),
                                QStringLiteral("SELECT Nr, Beginn, Ende, Terminal, Adresse, EingangEin, EingangAus, "
                                               "HandEin, HandAus, StationEin, StationAus FROM tblZaehlpruefung "
                                               "ORDER BY Beginn DESC, Nr DESC"),
                                [](const QSqlQuery& query) {
                                    AuditResult audit;
                                    audit.id = query.value(0).toLongLong();
                                    audit.begin = momentOf(query.value(1));
                                    audit.end = momentOf(query.value(2));
                                    audit.terminal = query.value(3).toString();
                                    audit.address = query.value(4).toString();
                                    audit.inputIn = query.value(5).toString();
                                    audit.inputOut = query.value(6).toString();
                                    audit.handIn = query.value(7).toInt();
                                    audit.handOut = query.value(8).toInt();
                                    audit.stationIn = query.value(9).toInt();
                                    audit.stationOut = query.value(10).toInt();
                                    return audit;
                                });
}

std::optional<std::vector<CorrectionFactor>> AuditStore::factors(const QSqlDatabase& db)
{
    // Here too the places in the SELECT and the value numbers below belong together.
    return readAll<CorrectionFactor>(
        db, QStringLiteral("tblKorrekturfaktor"),
        QStringLiteral("SELECT IP, Eingang, Partner, Basis, Steigung, RateVon, RateBis, Pruefungen "
                       "FROM tblKorrekturfaktor ORDER BY IP, Eingang"),
        [](const QSqlQuery& query) {
            CorrectionFactor f;
            f.terminal = query.value(0).toString();
            f.input = query.value(1).toString();
            f.partner = query.value(2).toString();
            f.base = query.value(3).toDouble();
            f.slope = query.value(4).toDouble();
            f.rateFrom = query.value(5).toDouble();
            f.rateTo = query.value(6).toDouble();
            f.audits = query.value(7).toInt();
            return f;
        });
}
