/*
 * Passes audits between windows and the database: each request goes to the station writer as one
 * function that works on the database and a second that turns its result into a signal. A save
 * that is through, well or badly, and a removal both end in a reload, so listeners get the audits
 * and the refitted factors together. Without a writer, a write answers at once with ok false and a
 * reload emits nothing.
 */
#include "core/calibration/AuditArchive.h"

#include "core/calibration/AuditStore.h"
#include "core/counting/DatabaseWriter.h"

#include <QTimer>

AuditArchive::AuditArchive(QObject* parent) : QObject(parent) {}

void AuditArchive::reload()
{
    DatabaseWriter* writer = stationWriter();
    if (!writer)
        return;
    writer->run(
        [](QSqlDatabase& db) -> QVariant {
            const auto audits = AuditStore::audits(db);
            const auto factors = AuditStore::factors(db);
            // The second function relies on this order: audits at place 0, factors at place 1.
            return QVariantList{QVariant::fromValue(audits.value_or(std::vector<AuditResult>())),
                                QVariant::fromValue(factors.value_or(std::vector<CorrectionFactor>()))};
        },
        this,
        [this](const QVariant& result) {
            const QVariantList values = result.toList();
            Q_EMIT loaded(values[0].value<std::vector<AuditResult>>(),
                          values[1].value<std::vector<CorrectionFactor>>());
        });
}

void AuditArchive::save(const AuditResult& audit)
{
    trySave(audit, 1);
}

void AuditArchive::trySave(const AuditResult& audit, int attempt)
{
    DatabaseWriter* writer = stationWriter();
    if (!writer) {
        Q_EMIT saved(audit, false);
        return;
    }
    writer->run([audit](QSqlDatabase& db) -> QVariant { return AuditStore::save(db, audit).value_or(0); }, this,
                [this, audit, attempt](const QVariant& result) {
                    const qint64 id = result.toLongLong();
                    // Every failed write arrives here as id 0, whatever its reason. With 15
                    // attempts there are at most 14 pauses of 1000 ms before saved reports false.
                    // The timer is bound to this object, so no attempt follows its destruction.
                    if (id == 0 && attempt < saveAttempts) {
                        QTimer::singleShot(retryMs, this, [this, audit, attempt] { trySave(audit, attempt + 1); });
                        return;
                    }
                    AuditResult stored = audit;
                    stored.id = id;
                    Q_EMIT saved(stored, id != 0);
                    reload();
                });
}

void AuditArchive::remove(qint64 id)
{
    DatabaseWriter* writer = stationWriter();
    if (!writer) {
        Q_EMIT removed(id, false);
        return;
    }
    writer->run([id](QSqlDatabase& db) -> QVariant { return AuditStore::remove(db, id); }, this,
                [this, id](const QVariant& result) {
                    Q_EMIT removed(id, result.toBool());
                    reload();
                });
}
