#pragma once

#include "core/alerts/AlertMessage.h"
#include "core/support/FailureNote.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// The messages of one channel (e-mail or webhook), sent in order on a thread of their own so that
// counting never waits for them. A message that cannot be sent is tried again, ever less often; a
// failing channel is logged once when it starts failing and once when it works again.
class AlertQueue {
public:
    // Sends one message, giving up as soon as stopping is set; the reason when it failed.
    using Send = std::function<std::optional<QString>(const AlertMessage&, const std::atomic<bool>& stopping)>;

    static constexpr int largestQueue = 200;

    // channelName goes into the error log ("per E-Mail").
    AlertQueue(QString channelName, Send send, std::chrono::milliseconds firstRetry = std::chrono::seconds(15));
    ~AlertQueue();

    void add(const AlertMessage& message);
    // Waits until every message added is sent, or for at most timeout; true when none waits.
    bool flush(std::chrono::milliseconds timeout);

    qint64 sent() const { return m_sent; }
    qint64 failed() const { return m_failed; }

private:
    void run();
    void noteResult(const std::optional<QString>& error);

    QString m_channelName;
    Send m_send;
    std::chrono::milliseconds m_firstRetry;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_emptied;
    std::deque<AlertMessage> m_queue;
    std::atomic<bool> m_stopping{false};
    FailureNote m_failure;
    std::atomic<qint64> m_sent{0};
    std::atomic<qint64> m_failed{0};
    std::thread m_thread;
};
