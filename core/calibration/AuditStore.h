#pragma once

#include "core/calibration/AuditResult.h"
#include "core/calibration/CorrectionFactor.h"

#include <QSqlDatabase>
#include <optional>
#include <vector>

// The audits of tallero.mdb (tblZaehlpruefung) and the correction factors fitted from them
// (tblKorrekturfaktor). Every change of the audits fits the factors afresh in the same transaction,
// so the two tables always agree. A file without the tables reads as no audits and no factors.
namespace AuditStore {

// Stores the audit and refits the factors; its Nr, or nothing when it could not be written.
std::optional<qint64> save(QSqlDatabase& db, const AuditResult& audit);
// Removes the audit of that Nr and refits the factors.
bool remove(QSqlDatabase& db, qint64 id);
// Every audit, the latest first; nothing when the table cannot be read.
std::optional<std::vector<AuditResult>> audits(const QSqlDatabase& db);
std::optional<std::vector<CorrectionFactor>> factors(const QSqlDatabase& db);

} // namespace AuditStore
