/*
 * Delivers the messages of one channel from a worker thread. Callers append under the mutex and
 * wake run(), which sends the front message with the mutex released, so add() never waits for a
 * mail or web server. A failed message stays in front and holds back those behind it until it goes
 * out.
 */
#include "core/alerts/AlertQueue.h"

#include "core/support/Logs.h"

namespace {

constexpr std::chrono::minutes longestRetry{5};

} // namespace

AlertQueue::AlertQueue(QString channelName, Send send, std::chrono::milliseconds firstRetry)
    : m_channelName(std::move(channelName)), m_send(std::move(send)), m_firstRetry(firstRetry),
      m_thread([this] { run(); })
{
}

// Messages still waiting are dropped, and join() lasts until a send in progress returns. The flag
// is set under the mutex so that run() cannot miss it between testing its condition and falling
// asleep.
AlertQueue::~AlertQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_emptied.notify_all();
    m_thread.join();
}

void AlertQueue::add(const AlertMessage& message)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_queue.size() >= size_t(largestQueue)) {
            writeErrorLog(QStringLiteral("Benachrichtigung %1 verworfen (zu viele warten): %2")
                              .arg(m_channelName, m_queue.front().subject));
            m_queue.pop_front();
        }
        m_queue.push_back(message);
    }
    m_wake.notify_all();
}

bool AlertQueue::flush(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_emptied.wait_for(lock, timeout, [this] { return m_queue.empty(); });
}

void AlertQueue::run()
{
    std::chrono::milliseconds retry = m_firstRetry;
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        // A copy, because add() may change the queue while the mutex is released for sending.
        const AlertMessage message = m_queue.front();
        lock.unlock();
        const std::optional<QString> error = m_send(message, m_stopping);
        noteResult(error);
        lock.lock();
        if (!error) {
            m_queue.pop_front();
            retry = m_firstRetry;
            if (m_queue.empty())
                m_emptied.notify_all();
            continue;
        }
        // Only stopping cuts this wait short; a new message does not. From 15 s the waits grow to
        // 30, 60, 120 and 240 s, then stay at 300 s.
        m_wake.wait_for(lock, retry, [this] { return m_stopping.load(); });
        retry = std::min<std::chrono::milliseconds>(retry * 2, longestRetry);
    }
}

// Counts attempts, not messages: two failures and then a success give failed 2, sent 1.
void AlertQueue::noteResult(const std::optional<QString>& error)
{
    (error ? m_failed : m_sent) += 1;
    m_failure.note(!error,
                   QStringLiteral("Benachrichtigung %1 nicht möglich: %2. Sie wird wiederholt.")
                       .arg(m_channelName, error.value_or(QString())),
                   QStringLiteral("Benachrichtigung %1 wieder möglich.").arg(m_channelName));
}
