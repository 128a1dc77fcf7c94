/*
 * Carries the outbox of the local file to the central server, pass by pass, driven by one
 * single-shot timer in the worker's thread. A pass opens what is not open yet, then repeats
 * batches: read, make the month partitions, write in one transaction, confirm locally. Once no
 * full batch is left, it adds the live state and the audits and waits for the next poll. A failure
 * within a batch, report or audit closes the server connection and sets the retry time. Entries
 * leave the outbox only after the server's commit, so an interruption repeats work and loses none.
 */
#include "core/central/CentralUploadWorker.h"

#include "core/central/CentralConnection.h"
#include "core/central/CentralSchema.h"
#include "core/storage/Database.h"
#include "core/support/Clock.h"
#include "core/support/DateValues.h"
#include "core/support/Logs.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <optional>

namespace {

// Batches in a row before the thread's events get a turn.
constexpr int batchesPerTurn = 20;

// 2024-03-17 gives 2024-03-01, the form in which m_months remembers a partition. The day must be
// valid.
QDate monthOf(const QDate& day)
{
    return QDate(day.year(), day.month(), 1);
}

// An unreadable day becomes an invalid QDate, which callers test before they use it.
QDate parsedDay(const QString& stored)
{
    return fromDayValue(stored).value_or(QDate());
}

// Event times go as text: a QDateTime bound to the driver could be shifted to UTC.
bool isMoment(const QString& stored)
{
    // The whole text has to fit: a date without a time or a 30 February fails here, before the
    // server's CAST could refuse it and undo the whole batch.
    return QDateTime::fromString(stored, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid();
}

// One kind of outbox entry as the server keeps it: its row while the store still has it, deleted
// once it is gone.
template <typename Entry> struct CentralKind {
    QString upsert; // the store, the key, then the values
    QString remove; // the store and the key
    // What is logged instead of sending an entry whose time cannot be read; empty when it can.
    QString (*unreadable)(const Entry& entry);
    // Chooses between the two statements: true runs upsert, false runs remove.
    bool (*present)(const Entry& entry);
    // In the order of the question marks after the store; upsert and remove share this list, so
    // both must name the key columns in the same order.
    QVariantList (*key)(const Entry& entry);
    QVariantList (*values)(const Entry& entry);
};

// The sum overwrites the server's and is never added to it, so sending an hour twice does no harm.
// The WHERE leaves an equal row alone: 42 sent again over 42 keeps the old geaendert.
const CentralKind<OutboxHour> hourKind{
    QStringLiteral("INSERT INTO zaehlwerte (filiale, terminal, eingang, datum, stunde, anzahl) VALUES (?, ?, ?, "
                   "CAST(? AS date), ?, ?) "
                   "ON CONFLICT (filiale, terminal, eingang, datum, stunde) DO UPDATE SET anzahl = EXCLUDED.anzahl, "
                   "geaendert = clock_timestamp() WHERE zaehlwerte.anzahl IS DISTINCT FROM EXCLUDED.anzahl"),
    QStringLiteral("DELETE FROM zaehlwerte WHERE filiale = ? AND terminal = ? AND eingang = ? "
                   "AND datum = CAST(? AS date) AND stunde = ?"),
    [](const OutboxHour& hour) {
        return parsedDay(hour.datum).isValid()
                   ? QString()
                   : QStringLiteral("Zentrale: Stunde mit ungültigem Datum \"%1\" wird nicht übertragen.")
                         .arg(hour.datum);
    },
    [](const OutboxHour& hour) { return hour.present; },
    [](const OutboxHour& hour) {
        return QVariantList{hour.ip, hour.eingang, dayValue(parsedDay(hour.datum)), hour.stunde};
    },
    [](const OutboxHour& hour) { return QVariantList{hour.total}; }};

// Identical events share one row with their number: three of them give anzahl 3, and a count of 0
// deletes the row. The conflict columns stand in another order than the bound values, which follow
// the VALUES list.
const CentralKind<OutboxEvent> eventKind{
    QStringLiteral("INSERT INTO ereignisse (filiale, terminal, eingang, zeitpunkt, grund, anzahl) VALUES (?, ?, ?, "
                   "CAST(? AS timestamp), ?, ?) "
                   "ON CONFLICT (filiale, zeitpunkt, terminal, eingang, grund) DO UPDATE SET anzahl = EXCLUDED.anzahl"),
    QStringLiteral("DELETE FROM ereignisse WHERE filiale = ? AND terminal = ? AND eingang = ? "
                   "AND zeitpunkt = CAST(? AS timestamp) AND grund = ?"),
    [](const OutboxEvent& event) {
        return isMoment(event.datum)
                   ? QString()
                   : QStringLiteral("Zentrale: Ereignis mit ungültiger Zeit \"%1\" wird nicht übertragen.")
                         .arg(event.datum);
    },
    [](const OutboxEvent& event) { return event.count > 0; },
    [](const OutboxEvent& event) {
        return QVariantList{event.terminal, event.eingang, event.datum, event.grund};
    },
    [](const OutboxEvent& event) { return QVariantList{event.count}; }};

// A growing span stays one row: 08:00 to 08:15, later sent as 08:00 to 08:30, only moves bis.
const CentralKind<OutboxSpan> spanKind{
    QStringLiteral("INSERT INTO zaehlzeiten (filiale, terminal, von, bis) VALUES (?, ?, CAST(? AS timestamp), "
                   "CAST(? AS timestamp)) ON CONFLICT (filiale, terminal, von) DO UPDATE SET bis = EXCLUDED.bis, "
                   "geaendert = clock_timestamp() WHERE zaehlzeiten.bis IS DISTINCT FROM EXCLUDED.bis"),
    QStringLiteral("DELETE FROM zaehlzeiten WHERE filiale = ? AND terminal = ? AND von = CAST(? AS timestamp)"),
    [](const OutboxSpan& span) {
        // A span that is gone has no end to check; its beginning is enough for the delete.
        return isMoment(span.from) && (!span.present || isMoment(span.to))
                   ? QString()
                   : QStringLiteral("Zentrale: Zählzeit mit ungültiger Zeit \"%1\" bis \"%2\" wird nicht übertragen.")
                         .arg(span.from, span.to);
    },
    [](const OutboxSpan& span) { return span.present; },
    [](const OutboxSpan& span) {
        return QVariantList{span.terminal, span.from};
    },
    [](const OutboxSpan& span) { return QVariantList{span.to}; }};

// Compared as a pair with IS DISTINCT FROM, so two null turnovers count as equal, while a turnover
// that appears or disappears is a change. A plain <> would give null there and skip the update.
const CentralKind<OutboxReceipts> receiptsKind{
    QStringLiteral("INSERT INTO kassenbons (filiale, datum, stunde, bons, umsatz) VALUES (?, CAST(? AS date), ?, ?, "
                   "CAST(? AS numeric)) ON CONFLICT (filiale, datum, stunde) DO UPDATE SET bons = EXCLUDED.bons, "
                   "umsatz = EXCLUDED.umsatz, geaendert = clock_timestamp() WHERE (kassenbons.bons, kassenbons.umsatz) "
                   "IS DISTINCT FROM (EXCLUDED.bons, EXCLUDED.umsatz)"),
    QStringLiteral("DELETE FROM kassenbons WHERE filiale = ? AND datum = CAST(? AS date) AND stunde = ?"),
    [](const OutboxReceipts& hour) {
        return parsedDay(hour.datum).isValid()
                   ? QString()
                   : QStringLiteral("Zentrale: Kassenbons mit ungültigem Datum \"%1\" werden nicht übertragen.")
                         .arg(hour.datum);
    },
    [](const OutboxReceipts& hour) { return hour.present; },
    [](const OutboxReceipts& hour) {
        return QVariantList{dayValue(parsedDay(hour.datum)), hour.stunde};
    },
    [](const OutboxReceipts& hour) {
        // As text: the amount in cents stays exact on its way to numeric.
        return QVariantList{hour.bons, hour.umsatz.isNull()
                                           ? QVariant(QMetaType(QMetaType::QString))
                                           : QVariant(QString::number(hour.umsatz.toDouble(), 'f', 2))};
    }};

// Writes the entries of one kind; one that cannot be read is logged and left out. The error of the
// statement that failed, if one did.
template <typename Entry>
std::optional<QSqlError> writeKind(const QSqlDatabase& db, const QString& store, const CentralKind<Entry>& kind,
                                   const QVector<Entry>& entries)
{
    // Both statements are prepared once and reused for the entries of this kind.
    QSqlQuery upsert(db);
    QSqlQuery remove(db);
    if (!upsert.prepare(kind.upsert))
        return upsert.lastError();
    if (!remove.prepare(kind.remove))
        return remove.lastError();
    for (const Entry& entry : entries) {
        if (const QString problem = kind.unreadable(entry); !problem.isEmpty()) {
            writeErrorLog(problem);
            // The entry stays in the batch, so confirm drops it along with those sent; otherwise
            // it would come back with every read and be logged each time.
            continue;
        }
        const bool present = kind.present(entry);
        QSqlQuery& query = present ? upsert : remove;
        // The number of values has to match the statement: an hour still present binds 1 + 4 + 1 =
        // 6, a deleted one 1 + 4 = 5.
        bindValues(query, QVariantList{store} + kind.key(entry) + (present ? kind.values(entry) : QVariantList()));
        if (!query.exec())
            return query.lastError();
    }
    return std::nullopt;
}

} // namespace

// The object's address in the connection names keeps two workers apart, as when an old one has
// outlasted the wait in stop and a new one is already running.
CentralUploadWorker::CentralUploadWorker(const CentralSettings& settings, const QString& databasePath,
                                         const CentralTiming& timing)
    : m_settings(settings), m_databasePath(databasePath), m_timing(timing),
      m_localName(QStringLiteral("zentrale-lokal-%1").arg(quintptr(this))),
      m_centralName(QStringLiteral("zentrale-server-%1").arg(quintptr(this))), m_live(settings.store)
{
}

CentralUploadWorker::~CentralUploadWorker() = default;

// Runs in the worker's thread, so the timer is made there and fires there; one made in the
// constructor would belong to the creating thread.
void CentralUploadWorker::begin()
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &CentralUploadWorker::work);
    report(CentralStatus::State::Connecting, -1);
    schedule(0);
}

// Only ever shortens the wait. If nudgeMs were 500, a timer with 5000 ms left would restart at
// 500, but one with 300 left runs on, so a stream of changes cannot put the upload off. During an
// outage the retry time stands.
void CentralUploadWorker::nudge()
{
    if (m_timer && m_status.state != CentralStatus::State::Failing && m_timer->remainingTime() > m_timing.nudgeMs)
        schedule(m_timing.nudgeMs);
}

// Only stores the state and wakes the timer; reportLiveState sends it once the outbox is through
// and reportMs has passed since the last report.
void CentralUploadWorker::setLiveState(const StoreLiveState& state)
{
    m_live.setState(state);
    nudge();
}

// The outbox goes before its connection is closed because it holds a handle to it. Quitting the
// event loop comes last and lets the wait in CentralUpload::stop return.
void CentralUploadWorker::finish()
{
    if (m_timer)
        m_timer->stop();
    m_outbox.reset();
    closeCentral();
    closeDatabase(m_localName);
    thread()->quit();
}

void CentralUploadWorker::schedule(int ms)
{
    m_timer->start(ms);
}

// Unless a stop was requested, each way out sets the timer again; a return without schedule would
// end the upload for good.
void CentralUploadWorker::work()
{
    if (m_stopping)
        return;
    if (!openLocal() || !openCentral()) {
        schedule(m_timing.retryMs);
        return;
    }
    for (int turn = 0; turn < batchesPerTurn && !m_stopping; ++turn) {
        bool more = false;
        // The live state is tried only after a batch that succeeded and left nothing more to read.
        if (!sendBatch(more) || (!more && !reportLiveState())) {
            // A broken connection is opened afresh at the next try.
            closeCentral();
            schedule(m_timing.retryMs);
            return;
        }
        if (!more) {
            if (!sendAudits()) {
                closeCentral();
                schedule(m_timing.retryMs);
                return;
            }
            schedule(m_timing.pollMs);
            return;
        }
    }
    // Still more to send after the last turn: a timer of 0 ms lets queued calls such as finish,
    // nudge or setLiveState run before the next batches.
    schedule(0);
}

bool CentralUploadWorker::openLocal()
{
    if (m_outbox)
        return true;
    OpenedDatabase opened = openDatabase(m_databasePath, m_localName, OpenMode::ReadWrite);
    if (!opened.ok()) {
        // The handle is released first, as the connection is to be removed by name without a copy
        // left in use.
        opened.db = QSqlDatabase();
        closeDatabase(m_localName);
        fail(opened.error);
        return false;
    }
    auto outbox = std::make_unique<CentralOutbox>(opened.db);
    if (!outbox->install(m_settings.target())) {
        fail(QStringLiteral("Der Ausgang für die Zentrale in tallero.mdb ließ sich nicht anlegen."));
        return false;
    }
    // Set only after install has succeeded, so a non-null m_outbox means that triggers and table
    // are in place.
    m_outbox = std::move(outbox);
    return true;
}

// The schema is brought up to date on every new connection, before m_centralOpen lets a batch
// through.
bool CentralUploadWorker::openCentral()
{
    if (m_centralOpen)
        return true;
    CentralConnection connection = CentralConnection::open(m_settings, m_centralName);
    QString error = connection.error;
    if (connection.ok())
        error = upgradeCentralSchema(connection.db);
    // Released on success too: later steps fetch the connection by its name, and closing it needs
    // all copies gone.
    connection.db = QSqlDatabase();
    if (!error.isEmpty()) {
        closeCentralConnection(m_centralName);
        fail(error);
        return false;
    }
    m_centralOpen = true;
    return true;
}

// Forgets whatever held for this connection only. The months are asked for again on the next one,
// and the invalid timer makes its first report due at once.
void CentralUploadWorker::closeCentral()
{
    if (!m_centralOpen)
        return;
    m_centralOpen = false;
    m_months.clear();
    m_live.connectionLost();
    m_sinceReport.invalidate();
    closeCentralConnection(m_centralName);
}

bool CentralUploadWorker::sendBatch(bool& more)
{
    OutboxBatch batch;
    if (!m_outbox->read(m_timing.batchSize, batch)) {
        fail(QStringLiteral("Der Ausgang für die Zentrale in tallero.mdb ist nicht lesbar."));
        return false;
    }
    if (batch.isEmpty()) {
        more = false;
        report(CentralStatus::State::UpToDate, 0);
        return true;
    }
    // Partitions first, then the data, and confirm only after the commit: confirming earlier could
    // lose entries if the server's transaction failed.
    if (!ensureMonths(batch) || !writeCentral(batch))
        return false;
    // Should this fail, the entries are sent once more: the totals are the same.
    if (!m_outbox->confirm(batch)) {
        fail(QStringLiteral("Gesendete Einträge ließen sich in tallero.mdb nicht austragen."));
        return false;
    }
    // A kind that filled its limit may have more waiting. With a batchSize of 500, 500 hours and 3
    // events mean another round, 499 of each do not. If exactly 500 were waiting, the next read
    // finds nothing and ends the run.
    more = batch.hours.size() >= m_timing.batchSize || batch.events.size() >= m_timing.batchSize ||
           batch.spans.size() >= m_timing.batchSize || batch.receipts.size() >= m_timing.batchSize;
    const qint64 pending = m_outbox->pendingCount();
    m_status.lastSent = QDateTime::currentDateTime();
    report(pending == 0 ? CentralStatus::State::UpToDate : CentralStatus::State::Sending, pending);
    return true;
}

bool CentralUploadWorker::sendAudits()
{
    // The false keeps Qt from opening a closed connection by itself; opening is left to
    // openCentral and openLocal.
    QSqlDatabase central = QSqlDatabase::database(m_centralName, false);
    QString error;
    if (m_audits.send(QSqlDatabase::database(m_localName, false), central, m_settings.store, error))
        return true;
    fail(error);
    return false;
}

// zaehlwerte has no default partition, so an hour whose month is missing could not be inserted.
// m_months spares the server a question about a month already dealt with on this connection.
bool CentralUploadWorker::ensureMonths(const OutboxBatch& batch)
{
    QSqlDatabase db = QSqlDatabase::database(m_centralName, false);
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("SELECT zaehlwerte_monat(CAST(? AS date))")))
        return centralFailure(query.lastError());
    // Each month in a transaction of its own, so that it never waits inside the data transaction.
    for (const OutboxHour& hour : batch.hours) {
        const QDate day = parsedDay(hour.datum);
        // Unreadable days are passed over silently here; writeKind logs them.
        if (!day.isValid() || m_months.contains(monthOf(day)))
            continue;
        query.bindValue(0, dayValue(day));
        // Stores making the same month at once: the function's own check can miss a partition
        // another session has just committed, and its CREATE then finds it (duplicate_table).
        if (!query.exec() && query.lastError().nativeErrorCode() != QLatin1String("42P07"))
            return centralFailure(query.lastError());
        // Also reached after duplicate_table, since the partition then exists.
        m_months.insert(monthOf(day));
    }
    return true;
}

// All four kinds go in one transaction, and the first error skips the kinds after it. After a
// rollback nothing is confirmed, so the next pass reads these entries again with their then
// current values.
bool CentralUploadWorker::writeCentral(const OutboxBatch& batch)
{
    QSqlDatabase db = QSqlDatabase::database(m_centralName, false);
    if (!db.transaction())
        return centralFailure(db.lastError());
    std::optional<QSqlError> failure = writeKind(db, m_settings.store, hourKind, batch.hours);
    if (!failure)
        failure = writeKind(db, m_settings.store, eventKind, batch.events);
    if (!failure)
        failure = writeKind(db, m_settings.store, spanKind, batch.spans);
    if (!failure)
        failure = writeKind(db, m_settings.store, receiptsKind, batch.receipts);
    if (failure) {
        centralFailure(*failure);
        db.rollback();
        return false;
    }
    if (!db.commit())
        return centralFailure(db.lastError());
    return true;
}

// Once the outbox is through, so the report's time says that the counts sent are current.
bool CentralUploadWorker::reportLiveState()
{
    if (m_sinceReport.isValid() && m_sinceReport.elapsed() < m_timing.reportMs)
        return true;
    QSqlDatabase db = QSqlDatabase::database(m_centralName, false);
    if (const QString error = m_live.send(db, Clock::now()); !error.isEmpty()) {
        fail(error);
        return false;
    }
    // Started only after a successful report, so a failed one is due again at the next try.
    m_sinceReport.start();
    return true;
}

// Prefers the server's own message and falls back to the general error text. Returns false so that
// callers can pass it straight on.
bool CentralUploadWorker::centralFailure(const QSqlError& error)
{
    const QString reason = error.databaseText().trimmed();
    fail(reason.isEmpty() ? error.text().trimmed() : reason);
    return false;
}

// Only the first failure of an outage is logged and sets failingSince; later ones replace the
// error text, so a long outage does not fill the log with a line per retry.
void CentralUploadWorker::fail(const QString& error)
{
    if (m_status.state != CentralStatus::State::Failing) {
        writeErrorLog(QStringLiteral("Zentrale: Übertragung gestört, es wird lokal weitergezählt: ") + error);
        m_status.failingSince = QDateTime::currentDateTime();
    }
    m_status.error = error;
    // Without an open outbox the number waiting is unknown, hence -1.
    report(CentralStatus::State::Failing, m_outbox ? m_outbox->pendingCount() : -1);
}

void CentralUploadWorker::report(CentralStatus::State state, qint64 pending)
{
    // The first state other than Failing ends the outage, so the recovery is logged once.
    if (m_status.state == CentralStatus::State::Failing && state != CentralStatus::State::Failing) {
        writeErrorLog(QStringLiteral("Zentrale: Übertragung läuft wieder."));
        m_status.error.clear();
    }
    // Compared before the fields are overwritten. An idle poll that finds UpToDate and 0 again
    // emits nothing, while a fall from 120 to 80 waiting does.
    const bool changed = m_status.state != state || m_status.pending != pending;
    m_status.state = state;
    m_status.pending = pending;
    if (changed)
        Q_EMIT statusChanged(m_status);
}
