#pragma once

#include <QAbstractEventDispatcher>
#include <atomic>
#include <set>
#include <unordered_map>
#include <utility>

class QSocketNotifier;

// An event dispatcher for a thread without windows that waits with epoll: a pass of the event loop
// costs what is ready, not what is open. With a hundred terminal connections open and a poll
// every half millisecond, poll(2) over all of them was most of the service's idle cost.
// Timers keep their slot (next deadline = last deadline + interval); a timer is not fired again
// while its own handler runs.
class EpollEventDispatcher : public QAbstractEventDispatcher {
    Q_OBJECT

public:
    explicit EpollEventDispatcher(QObject* parent = nullptr);
    ~EpollEventDispatcher() override;

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;

    void registerSocketNotifier(QSocketNotifier* notifier) override;
    void unregisterSocketNotifier(QSocketNotifier* notifier) override;

    void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object) override;
    bool unregisterTimer(int timerId) override;
    bool unregisterTimers(QObject* object) override;
    QList<TimerInfo> registeredTimers(QObject* object) const override;
    int remainingTime(int timerId) override;

    void wakeUp() override;
    void interrupt() override;

private:
    struct Timer {
        qint64 intervalMs;
        Qt::TimerType type;
        QObject* object;
        qint64 deadlineNs;
        bool firing = false;
    };
    // The notifiers of one descriptor: read, write, exception.
    struct Watched {
        QSocketNotifier* notifiers[3] = {nullptr, nullptr, nullptr};
    };

    void updateWatch(int fd);
    int msToNextTimer(qint64 nowNs) const;
    bool activateSockets(int fd, unsigned int events);
    bool activateTimers();
    void drainWakeUps();

    int m_epoll = -1;
    int m_wakeUp = -1;
    std::atomic<bool> m_interrupted{false};
    std::unordered_map<int, Watched> m_watched;
    std::unordered_map<int, Timer> m_timers;
    // (deadline, id) of every timer whose handler does not run at the moment.
    std::set<std::pair<qint64, int>> m_deadlines;
};
