/*
 * Runs evaluations on a worker thread and hands each outcome back to the thread of the object that
 * started it. A job is queued to the worker, which picks the local or the central database,
 * evaluates by kind, and queues the outcome back, where it is announced only if no newer start or
 * cancel came in between. The local connection stays open between jobs, while a central one is
 * opened and closed for each use. Both belong to the worker thread, so opening, querying and
 * closing all happen there.
 */
#include "core/evaluation/EvaluationRun.h"

#include "core/central/CentralConnection.h"
#include "core/evaluation/CorrectedEvaluation.h"
#include "core/evaluation/RunControl.h"
#include "core/storage/Database.h"

#include <QAtomicInt>

namespace {

QString newConnectionName()
{
    // Qt finds connections by name across the process, so each object needs its own:
    // "auswertung0", "auswertung1" and so on. Relaxed ordering is enough because only the
    // uniqueness of the number matters.
    static QAtomicInt runs;
    return QStringLiteral("auswertung") + QString::number(runs.fetchAndAddRelaxed(1));
}

} // namespace

// Reads the failure of the one result the job's kind and output filled; the other results stay at
// their defaults and say nothing about the run.
const std::optional<Failure>& EvaluationOutcome::failure() const
{
    if (job.kind == EvaluationJob::Kind::Grouped)
        return grouped.failure;
    if (job.kind == EvaluationJob::Kind::Summary)
        return summary.failure;
    return job.output == EvaluationJob::Output::Table ? table.failure : chart.failure;
}

EvaluationRun::EvaluationRun(QString databasePath, QObject* parent)
    : QObject(parent), m_path(std::move(databasePath)), m_connection(newConnectionName())
{
    // Created without a parent, because Qt does not move an object with a parent to another
    // thread; the destructor therefore deletes it by hand.
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("Auswertung"));
    m_thread.start();
}

EvaluationRun::~EvaluationRun()
{
    cancel();
    // The connection has to be closed on the thread that uses it. The blocking call also waits for
    // jobs queued earlier, whose lambdas still use this object, so it must come before quit() ends
    // the event loop that runs them.
    QMetaObject::invokeMethod(
        m_worker, [this] { closeDatabase(m_connection); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    // Deleted only after wait(), when no thread can be running code on the worker's behalf any
    // more.
    delete m_worker;
}

void EvaluationRun::start(const EvaluationJob& job)
{
    // Stops the previous run and advances the ticket, so at most one run counts as current.
    cancel();
    // Shared with the lambda below, since cancel() drops m_control while the worker may still be
    // reading the object.
    auto control = std::make_shared<RunControl>();
    m_control = control;
    m_running = true;
    // Copied now, to be compared on delivery. If this run has ticket 5 and another start follows,
    // m_ticket becomes 6 and the outcome with 5 is dropped.
    const int ticket = m_ticket;
    QMetaObject::invokeMethod(
        m_worker,
        [this, job, control, ticket] {
            const EvaluationOutcome outcome = evaluate(job, control.get());
            QMetaObject::invokeMethod(
                this, [this, ticket, outcome] { deliver(ticket, outcome); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void EvaluationRun::cancel()
{
    if (m_control)
        m_control->cancel();
    m_control.reset();
    m_running = false;
    // Advancing the ticket also discards an outcome that was already on its way back when the stop
    // request came too late.
    ++m_ticket;
}

int EvaluationRun::progress() const
{
    return m_control ? m_control->progress() : 0;
}

// Shares the worker with the evaluations, so the list waits until jobs queued before it are done.
// It carries no ticket, so cancel() does not hold it back.
void EvaluationRun::listStores()
{
    QMetaObject::invokeMethod(
        m_worker,
        [this] {
            const StoreList list = readStores();
            QMetaObject::invokeMethod(
                this, [this, list] { Q_EMIT storesRead(list); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void EvaluationRun::deliver(int ticket, const EvaluationOutcome& outcome)
{
    if (ticket != m_ticket)
        return;
    // The state is cleared before the signal, so that a slot may call start() at once without its
    // new control being reset here.
    m_running = false;
    m_control.reset();
    Q_EMIT finished(outcome);
}

// Runs on the worker thread. Reuses the open connection or opens it read-only; on failure it
// returns a handle that is not open and writes the reason to unavailable.
QSqlDatabase EvaluationRun::openedDatabase(QString* unavailable)
{
    // The false keeps Qt from opening the connection by itself, so a missing or closed one is
    // noticed below.
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (db.isOpen())
        return db;
    // Lets go of the old handle before the name is opened again; Qt expects no handle to a
    // connection in use when it is replaced or removed.
    db = QSqlDatabase();
    OpenedDatabase opened = openDatabase(m_path, m_connection, OpenMode::ReadOnly);
    if (opened.ok()) {
        QMetaObject::invokeMethod(this, &EvaluationRun::databaseOpened, Qt::QueuedConnection);
        return opened.db;
    }
    *unavailable = opened.error;
    // The handle goes first here too, ahead of closing the connection.
    opened.db = QSqlDatabase();
    closeDatabase(m_connection);
    return QSqlDatabase();
}

StoreList EvaluationRun::readStores()
{
    const QString name = m_connection + QStringLiteral("_zentrale");
    // The list is declared outside the block so that it survives it, while the connection object
    // is destroyed at its end, before the connection is closed by name.
    StoreList list;
    {
        const CentralEvaluationConnection central = CentralEvaluationConnection::open(name);
        if (central.ok())
            list = readCentralStores(central.db);
        else
            list.error = central.error;
    }
    closeCentralConnection(name);
    return list;
}

EvaluationOutcome EvaluationRun::evaluate(const EvaluationJob& job, RunControl* control)
{
    // A job cancelled while still queued ends here without opening a database. Its empty outcome
    // is not shown, because cancel() has already advanced the ticket.
    if (control->cancelled()) {
        EvaluationOutcome outcome;
        outcome.job = job;
        return outcome;
    }
    if (!job.source.isCentral()) {
        QString unavailable;
        // evaluateOn takes the text by reference and reads it only in its body, so it sees what
        // openedDatabase wrote, in whatever order the arguments are evaluated.
        return evaluateOn(openedDatabase(&unavailable), unavailable, job, control);
    }
    const QString name = m_connection + QStringLiteral("_zentrale");
    EvaluationOutcome outcome;
    {
        const CentralEvaluationConnection central = CentralEvaluationConnection::open(name);
        outcome = evaluateOn(central.db, central.error, job, control);
    }
    closeCentralConnection(name);
    return outcome;
}

EvaluationOutcome EvaluationRun::evaluateOn(QSqlDatabase db, const QString& unavailable, const EvaluationJob& job,
                                            RunControl* control)
{
    EvaluationOutcome outcome;
    outcome.job = job;
    // Checked before the kind, because corrected values have a path of their own for each kind.
    if (job.corrected)
        return evaluateCorrected(db, unavailable, job, control);
    if (job.kind == EvaluationJob::Kind::Grouped) {
        outcome.grouped =
            db.isOpen() ? GroupedEvaluation(db, job.source, BalanceDirections::forSource(job.source)).run(job.grouped)
                        : GroupedResult{ResultTable(), Failure{false, unavailable, QString()}};
        return outcome;
    }
    if (job.kind == EvaluationJob::Kind::Summary) {
        outcome.summary = db.isOpen() ? summarizePeriod(db, job.source, job.grouped.from, job.grouped.to)
                                      : SummaryResult{PeriodSummary(), Failure{false, unavailable, QString()}};
        return outcome;
    }
    // The lists get the handle even when it is not open; the queries receive the reason along with
    // it.
    return listed(db, unavailable, job, job.source, control);
}

// The source is passed separately from the job, so corrected lists can read another source while
// the outcome still carries the job as requested.
EvaluationOutcome EvaluationRun::listed(QSqlDatabase db, const QString& unavailable, const EvaluationJob& job,
                                        const EvaluationSource& source, RunControl* control)
{
    EvaluationOutcome outcome;
    outcome.job = job;
    EvaluationQueries queries(db, unavailable, source);
    queries.setControl(control);
    // Only a pointer is kept; the job outlives the local queries object, as the rule must.
    queries.setCompleteness(&job.completeness);
    queries.setHours(job.hours);
    const bool period = job.kind == EvaluationJob::Kind::Period;
    if (job.output == EvaluationJob::Output::Table)
        outcome.table = period ? queries.periodTable(job.von, job.bis) : queries.dayTable(job.datum, job.h1, job.h2);
    else
        outcome.chart = period ? queries.periodChart(job.von, job.bis) : queries.dayChart(job.datum, job.h1, job.h2);
    return outcome;
}

EvaluationOutcome EvaluationRun::evaluateCorrected(QSqlDatabase db, const QString& unavailable,
                                                   const EvaluationJob& job, RunControl* control)
{
    EvaluationOutcome outcome;
    outcome.job = job;
    std::optional<Failure> failure;
    // The order matters: the factors are looked up in the database, so it must be open and local
    // before they are asked for. The first reason found is the one reported.
    if (!db.isOpen())
        failure = Failure{false, unavailable, QString()};
    else if (job.source.isCentral())
        failure = Failure{false, QStringLiteral("Korrigierte Werte gibt es nur für die lokale Datenbank."), QString()};
    else if (const QString missing = CorrectedEvaluation::missingFactors(db); !missing.isEmpty())
        failure = Failure{false, missing, QString()};
    switch (job.kind) {
    case EvaluationJob::Kind::Grouped:
        outcome.grouped = failure
                              ? GroupedResult{ResultTable(), failure}
                              : CorrectedEvaluation::grouped(db, BalanceDirections::forSource(job.source), job.grouped);
        return outcome;
    case EvaluationJob::Kind::Summary:
        outcome.summary = failure ? SummaryResult{PeriodSummary(), failure}
                                  : CorrectedEvaluation::summary(db, job.grouped.from, job.grouped.to);
        return outcome;
    case EvaluationJob::Kind::Period:
    case EvaluationJob::Kind::SingleDay:
        break;
    }
    if (!failure)
        return listed(db, unavailable, job, EvaluationSource::correctedLocal(), control);
    // Set on both results, since failure() reads the table's or the chart's depending on the
    // output.
    outcome.table.failure = failure;
    outcome.chart.failure = failure;
    return outcome;
}
