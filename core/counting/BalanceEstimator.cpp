/*
 * Runs one estimate at a time on a worker thread and hands the result back to the object's own
 * thread. estimate() starts the worker, which posts its result to finished(); that cleans up,
 * emits the factors and starts a waiting request. m_thread doubles as the "busy" mark, and
 * m_pending holds at most one waiting day.
 */
#include "core/counting/BalanceEstimator.h"

#include "core/evaluation/BalanceEstimate.h"
#include "core/maintenance/OwnConnection.h"
#include "core/settings/StationSettings.h"

#include <QThread>

namespace {

struct Estimate {
    BalanceFactors factors;
    QString problem;
};

// Runs on the worker thread and opens its connection there. A non-empty problem means that the
// factors are not to be used.
Estimate estimateFromFiles(const QString& settingsFile, const QString& databaseFile, const QDate& today)
{
    const OwnConnection connection(databaseFile, OpenMode::ReadOnly, QStringLiteral("Ausgleich"));
    if (!connection.ok())
        return {{}, connection.error()};
    // A copy of the settings of its own: the station's may change while this thread reads.
    const StationSettings settings(settingsFile);
    const FloorBalanceResult result = estimateFloorBalance(connection.db(), settings, today);
    if (result.failure)
        return {{}, result.failure->description};
    return {result.factors, QString()};
}

} // namespace

BalanceEstimator::BalanceEstimator(QString settingsFile, QString databaseFile, QObject* parent)
    : QObject(parent), m_settingsFile(std::move(settingsFile)), m_databaseFile(std::move(databaseFile))
{
}

BalanceEstimator::~BalanceEstimator()
{
    stop();
}

void BalanceEstimator::estimate(const QDate& today)
{
    if (m_thread) {
        // A later request replaces the waiting one, so only the newest day is estimated next.
        m_pending = today;
        return;
    }
    m_thread.reset(QThread::create([this, settingsFile = m_settingsFile, databaseFile = m_databaseFile, today] {
        const Estimate estimate = estimateFromFiles(settingsFile, databaseFile, today);
        QMetaObject::invokeMethod(
            this, [this, estimate] { finished(estimate.factors, estimate.problem); }, Qt::QueuedConnection);
    }));
    m_thread->start();
}

void BalanceEstimator::stop()
{
    // Cleared first, so no waiting request starts after the stop.
    m_pending = QDate();
    if (m_thread)
        m_thread->wait();
    m_thread.reset();
}

void BalanceEstimator::finished(const BalanceFactors& factors, const QString& problem)
{
    // After a stop the thread is gone already and its result is not wanted.
    if (!m_thread)
        return;
    // The result is posted from inside the worker, which may not have ended yet; a QThread must
    // not be destroyed while running.
    m_thread->wait();
    m_thread.reset();
    const bool ok = problem.isEmpty();
    m_failure.note(ok, QStringLiteral("Ausgleich der Etagenbelegung nicht möglich: ") + problem,
                   QStringLiteral("Ausgleich der Etagenbelegung wieder möglich."));
    if (ok)
        Q_EMIT estimated(factors);
    if (m_pending.isValid()) {
        // Taken out before the call, or the same day would be estimated again after each result.
        const QDate next = m_pending;
        m_pending = QDate();
        estimate(next);
    }
}
