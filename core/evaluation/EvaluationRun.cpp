#include "core/evaluation/EvaluationRun.h"

#include "core/evaluation/RunControl.h"
#include "core/storage/Database.h"

#include <QAtomicInt>

namespace {

QString newConnectionName()
{
    static QAtomicInt runs;
    return QStringLiteral("auswertung") + QString::number(runs.fetchAndAddRelaxed(1));
}

} // namespace

const std::optional<Failure>& EvaluationOutcome::failure() const
{
    return request.output == EvaluationRequest::Output::Table ? table.failure : chart.failure;
}

EvaluationRun::EvaluationRun(QString databasePath, QObject* parent)
    : QObject(parent), m_path(std::move(databasePath)), m_connection(newConnectionName())
{
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("Auswertung"));
    m_thread.start();
}

EvaluationRun::~EvaluationRun()
{
    cancel();
    QMetaObject::invokeMethod(
        m_worker, [this] { closeDatabase(m_connection); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

void EvaluationRun::start(const EvaluationRequest& request)
{
    cancel();
    auto control = std::make_shared<RunControl>();
    m_control = control;
    m_running = true;
    const int ticket = m_ticket;
    QMetaObject::invokeMethod(
        m_worker,
        [this, request, control, ticket] {
            const EvaluationOutcome outcome = evaluate(request, control.get());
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
    ++m_ticket;
}

int EvaluationRun::progress() const
{
    return m_control ? m_control->progress() : 0;
}

void EvaluationRun::deliver(int ticket, const EvaluationOutcome& outcome)
{
    if (ticket != m_ticket)
        return;
    m_running = false;
    m_control.reset();
    Q_EMIT finished(outcome);
}

QSqlDatabase EvaluationRun::openedDatabase(QString* unavailable)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (db.isOpen())
        return db;
    db = QSqlDatabase();
    OpenedDatabase opened = openDatabase(m_path, m_connection, OpenMode::ReadOnly);
    if (opened.ok()) {
        QMetaObject::invokeMethod(this, &EvaluationRun::databaseOpened, Qt::QueuedConnection);
        return opened.db;
    }
    *unavailable = opened.error;
    opened.db = QSqlDatabase();
    closeDatabase(m_connection);
    return QSqlDatabase();
}

EvaluationOutcome EvaluationRun::evaluate(const EvaluationRequest& request, RunControl* control)
{
    EvaluationOutcome outcome;
    outcome.request = request;
    if (control->cancelled())
        return outcome;
    QString unavailable;
    QSqlDatabase db = openedDatabase(&unavailable);
    EvaluationQueries queries(db, unavailable);
    queries.setControl(control);
    const bool period = request.kind == EvaluationRequest::Kind::Period;
    if (request.output == EvaluationRequest::Output::Table)
        outcome.table = period ? queries.periodTable(request.von, request.bis)
                               : queries.dayTable(request.datum, request.h1, request.h2);
    else
        outcome.chart = period ? queries.periodChart(request.von, request.bis)
                               : queries.dayChart(request.datum, request.h1, request.h2);
    return outcome;
}
