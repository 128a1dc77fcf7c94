/*
 * Replaces one store's audits and correction factors in two central tables whenever the local
 * lists differ from what was last sent. send reads both lists, serialises them into one byte array
 * and compares it with m_sent. A difference leads to a central transaction in which replace
 * deletes and reinserts the store's rows. m_sent changes after a successful commit and nowhere
 * else, so a failed attempt is repeated by the next call.
 */
#include "core/central/CentralAuditUpload.h"

#include "core/calibration/AuditStore.h"
#include "core/storage/Database.h"
#include "core/support/DateValues.h"

#include <QDataStream>
#include <QIODevice>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Holds the written fields themselves, not a hash, so equal bytes mean equal content. A field
// newly added to the INSERTs in replace has to be added here too, or a change in it alone would
// not be sent.
QByteArray fingerprint(const std::vector<AuditResult>& audits, const std::vector<CorrectionFactor>& factors)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    for (const AuditResult& a : audits)
        out << a.id << a.begin << a.end << a.terminal << a.address << a.inputIn << a.inputOut << a.handIn << a.handOut
            << a.stationIn << a.stationOut;
    // Separates the two lists, neither of which writes its length.
    out << qint32(-1);
    for (const CorrectionFactor& f : factors)
        out << f.terminal << f.input << f.partner << f.base << f.slope << f.rateFrom << f.rateTo << f.audits;
    return bytes;
}

// Returns false in every case, so that callers can write "return failed(...)" or "exec() ||
// failed(...)" and fill the error in the same step.
bool failed(const QSqlQuery& query, QString& error)
{
    const QString reason = query.lastError().databaseText().trimmed();
    error = reason.isEmpty() ? query.lastError().text().trimmed() : reason;
    return false;
}

bool run(QSqlDatabase& db, const QString& statement, const QVariantList& values, QString& error)
{
    QSqlQuery query(db);
    if (!query.prepare(statement))
        return failed(query, error);
    bindValues(query, values);
    return query.exec() || failed(query, error);
}

} // namespace

bool CentralAuditUpload::send(const QSqlDatabase& local, QSqlDatabase& central, const QString& store, QString& error)
{
    const auto audits = AuditStore::audits(local);
    const auto factors = AuditStore::factors(local);
    if (!audits || !factors) {
        error = QStringLiteral("Die Zählprüfungen in tallero.mdb sind nicht lesbar.");
        return false;
    }
    const QByteArray now = fingerprint(*audits, *factors);
    // m_sent starts empty, while the fingerprint of two empty lists still has the four bytes of
    // the separator. The first call therefore goes on to the server even for a store without
    // audits and clears old rows there.
    if (now == m_sent)
        return true;
    if (!central.transaction()) {
        error = central.lastError().text();
        return false;
    }
    if (!replace(central, store, *audits, *factors, error)) {
        central.rollback();
        return false;
    }
    if (!central.commit()) {
        error = central.lastError().text();
        return false;
    }
    // Set after the commit: set earlier, a refused send would count as done and be skipped next
    // time.
    m_sent = now;
    return true;
}

// Needs the caller's open transaction: a false return can leave rows deleted and half of the new
// ones inserted, which the rollback in send undoes. Empty lists leave the store without rows.
bool CentralAuditUpload::replace(QSqlDatabase& central, const QString& store, const std::vector<AuditResult>& audits,
                                 const std::vector<CorrectionFactor>& factors, QString& error)
{
    if (!run(central, QStringLiteral("DELETE FROM zaehlpruefungen WHERE filiale = ?"), {store}, error) ||
        !run(central, QStringLiteral("DELETE FROM korrekturfaktoren WHERE filiale = ?"), {store}, error))
        return false;
    for (const AuditResult& a : audits) {
        // The values stand in the order of the 14 columns, so a new column needs its place in the
        // list, the placeholders and the values alike.
        if (!run(central,
                 QStringLiteral("INSERT INTO zaehlpruefungen (filiale, nr, beginn, ende, terminal, adresse, "
                                "eingang_ein, eingang_aus, hand_ein, hand_aus, station_ein, station_aus, "
                                "genauigkeit_ein, genauigkeit_aus) VALUES (?, ?, CAST(? AS timestamp), "
                                "CAST(? AS timestamp), ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {store, a.id, timestampValue(a.begin), timestampValue(a.end), a.terminal, a.address, a.inputIn,
                  a.inputOut, a.handIn, a.handOut, a.stationIn, a.stationOut, nullableValue(a.accuracyIn()),
                  nullableValue(a.accuracyOut())},
                 error))
            return false;
    }
    for (const CorrectionFactor& f : factors) {
        if (!run(central,
                 QStringLiteral("INSERT INTO korrekturfaktoren (filiale, terminal, eingang, partner, basis, steigung, "
                                "rate_von, rate_bis, pruefungen) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {store, f.terminal, f.input, f.partner, f.base, f.slope, f.rateFrom, f.rateTo, f.audits}, error))
            return false;
    }
    return true;
}
