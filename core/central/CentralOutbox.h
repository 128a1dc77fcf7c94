#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVector>

// What tallero.mdb has not yet confirmed to the central server. Triggers on tblstatistik,
// tblSabotage, tblZaehlzeit and tblKassenbons note every changed key (hour, event, counting span or
// the tills' hour) in an outbox table, whatever wrote it: counting, corrections, deletions, copied
// days, merges, booked offline lines, imported receipts. An entry carries a
// version that every further change raises, so an entry changed while it was being sent stays.
// Keys keep their exact spelling: rows that differ only in case are sent as separate keys, so the
// central sums equal the local ones.

struct OutboxHour {
    QString ip;
    QString eingang;
    QString datum;
    int stunde = 0;
    qint64 version = 0;
    qint64 total = 0;     // the hour's current local sum
    bool present = false; // false: the hour has no local row any more
};

struct OutboxEvent {
    QString terminal;
    QString eingang;
    QString datum;
    QString grund;
    qint64 version = 0;
    qint64 count = 0; // identical local events; 0 when they are gone
};

// A span of tblZaehlzeit, keyed by its terminal and beginning.
struct OutboxSpan {
    QString terminal;
    QString from;
    qint64 version = 0;
    QString to{};         // the span's current local end
    bool present = false; // false: the span has no local row any more
};

// An hour of tblKassenbons, keyed by its day and hour.
struct OutboxReceipts {
    QString datum;
    int stunde = 0;
    qint64 version = 0;
    qint64 bons = 0;
    QVariant umsatz{};    // null where the tills gave no turnover
    bool present = false; // false: the hour has no local row any more
};

struct OutboxBatch {
    QVector<OutboxHour> hours;
    QVector<OutboxEvent> events;
    QVector<OutboxSpan> spans;
    QVector<OutboxReceipts> receipts;
    bool isEmpty() const { return hours.isEmpty() && events.isEmpty() && spans.isEmpty() && receipts.isEmpty(); }
};

class CentralOutbox {
public:
    explicit CentralOutbox(const QSqlDatabase& db);

    // Creates outbox and triggers where missing and, when they were missing or the uploads go
    // to another target than before, notes every key the file holds, all in one transaction.
    bool install(const QString& target);
    // Removes triggers and outbox (uploads switched off): counting pays nothing for them.
    static bool remove(QSqlDatabase& db);

    // Up to limit entries of each kind with their current local values, read in one snapshot.
    bool read(int limit, OutboxBatch& batch);
    // Drops the entries sent, unless they changed since they were read.
    bool confirm(const OutboxBatch& batch);
    // Entries waiting; -1 when the outbox cannot be read.
    qint64 pendingCount();

private:
    QSqlDatabase m_db;
};
