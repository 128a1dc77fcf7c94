/*
 * Runs event loop passes over one epoll set that holds the watched descriptors and an eventfd for
 * wake-ups. processEvents() delivers posted events, waits no longer than the nearest timer
 * deadline, then activates ready sockets and finally due timers. Timers live twice, in a table by
 * id and in a set ordered by deadline, and both must change together; a due timer leaves the set
 * until its handler has returned. Handlers may add or remove notifiers and timers, so map entries
 * are looked up again after a handler has run.
 */
#include "core/support/EpollEventDispatcher.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimerEvent>
#include <cerrno>
#include <chrono>
#include <climits>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace {

// Descriptors beyond this number stay ready and are reported by the next pass, as the
// registrations are level-triggered.
constexpr int maxEvents = 128;
constexpr qint64 nsPerMs = 1000000;

qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The slot numbers index Watched::notifiers and the wakes array in activateSockets(); the three
// must keep the same order.
int slotOf(QSocketNotifier::Type type)
{
    return type == QSocketNotifier::Read ? 0 : type == QSocketNotifier::Write ? 1 : 2;
}

// What wakes each kind of notifier, as poll(2)-based dispatchers do it.
constexpr unsigned int wakesRead = EPOLLIN | EPOLLHUP | EPOLLERR | EPOLLRDHUP;
constexpr unsigned int wakesWrite = EPOLLOUT | EPOLLERR;
constexpr unsigned int wakesException = EPOLLPRI;

} // namespace

EpollEventDispatcher::EpollEventDispatcher(QObject* parent) : QAbstractEventDispatcher(parent)
{
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    m_wakeUp = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = m_wakeUp;
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wakeUp, &event);
}

EpollEventDispatcher::~EpollEventDispatcher()
{
    close(m_wakeUp);
    close(m_epoll);
}

void EpollEventDispatcher::registerSocketNotifier(QSocketNotifier* notifier)
{
    const int fd = int(notifier->socket());
    m_watched[fd].notifiers[slotOf(notifier->type())] = notifier;
    updateWatch(fd);
}

void EpollEventDispatcher::unregisterSocketNotifier(QSocketNotifier* notifier)
{
    const int fd = int(notifier->socket());
    const auto watched = m_watched.find(fd);
    if (watched == m_watched.end())
        return;
    QSocketNotifier*& slot = watched->second.notifiers[slotOf(notifier->type())];
    // Another notifier of the same kind may have taken over this descriptor number; removing the
    // old one must not unhook it.
    if (slot == notifier)
        slot = nullptr;
    updateWatch(fd);
}

// One epoll registration per descriptor for all its notifiers. A descriptor closed while watched
// has left the epoll set by itself, and its number may come back for a new socket.
void EpollEventDispatcher::updateWatch(int fd)
{
    const Watched& watched = m_watched[fd];
    epoll_event event{};
    event.data.fd = fd;
    event.events = (watched.notifiers[0] ? unsigned(EPOLLIN | EPOLLRDHUP) : 0u) |
                   (watched.notifiers[1] ? unsigned(EPOLLOUT) : 0u) | (watched.notifiers[2] ? unsigned(EPOLLPRI) : 0u);
    if (event.events == 0) {
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        m_watched.erase(fd);
        return;
    }
    // ENOENT means the set does not hold the descriptor, because it is new or was closed
    // meanwhile, so it is added.
    if (epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &event) != 0 && errno == ENOENT)
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event);
}

void EpollEventDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object)
{
    const qint64 deadline = steadyNs() + interval * nsPerMs;
    m_timers[timerId] = Timer{interval, timerType, object, deadline};
    m_deadlines.emplace(deadline, timerId);
}

bool EpollEventDispatcher::unregisterTimer(int timerId)
{
    const auto timer = m_timers.find(timerId);
    if (timer == m_timers.end())
        return false;
    // Finds the entry by its exact deadline, so this must precede the erase from m_timers; for a
    // timer being fired there is no entry and nothing happens.
    m_deadlines.erase({timer->second.deadlineNs, timerId});
    m_timers.erase(timer);
    return true;
}

bool EpollEventDispatcher::unregisterTimers(QObject* object)
{
    // Ids are collected first because unregisterTimer() erases from the map this loop walks.
    std::vector<int> owned;
    for (const auto& [id, timer] : m_timers) {
        if (timer.object == object)
            owned.push_back(id);
    }
    for (const int id : owned)
        unregisterTimer(id);
    return !owned.empty();
}

QList<QAbstractEventDispatcher::TimerInfo> EpollEventDispatcher::registeredTimers(QObject* object) const
{
    QList<TimerInfo> timers;
    for (const auto& [id, timer] : m_timers) {
        if (timer.object == object)
            timers.append(TimerInfo(id, int(timer.intervalMs), timer.type));
    }
    return timers;
}

int EpollEventDispatcher::remainingTime(int timerId)
{
    const auto timer = m_timers.find(timerId);
    if (timer == m_timers.end())
        return -1;
    return int(std::max<qint64>(0, (timer->second.deadlineNs - steadyNs() + nsPerMs - 1) / nsPerMs));
}

void EpollEventDispatcher::wakeUp()
{
    // The eventfd adds up its writes, so several wake-ups before a pass end as one and a single
    // read clears them.
    const quint64 one = 1;
    [[maybe_unused]] const auto written = write(m_wakeUp, &one, sizeof one);
}

void EpollEventDispatcher::interrupt()
{
    m_interrupted = true;
    wakeUp();
}

void EpollEventDispatcher::drainWakeUps()
{
    quint64 count = 0;
    [[maybe_unused]] const auto drained = read(m_wakeUp, &count, sizeof count);
}

// -1 without timers; a timer whose handler runs does not count.
int EpollEventDispatcher::msToNextTimer(qint64 nowNs) const
{
    if (m_deadlines.empty())
        return -1;
    // Rounding up keeps epoll_wait() from returning just before the deadline. The clamp matters
    // for overdue timers: 5 ms late gives -4 here, and a negative timeout would wait without end.
    return int(std::clamp<qint64>((m_deadlines.begin()->first - nowNs + nsPerMs - 1) / nsPerMs, 0, INT_MAX));
}

bool EpollEventDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags)
{
    // An interrupt counts for the current pass only; a handler of a posted event can set it again
    // and so prevent the wait below.
    m_interrupted = false;
    Q_EMIT awake();
    QCoreApplication::sendPostedEvents();
    if (m_interrupted)
        return false;

    const bool wait = flags.testFlag(QEventLoop::WaitForMoreEvents);
    const int timeoutMs = wait ? msToNextTimer(steadyNs()) : 0;
    if (wait)
        Q_EMIT aboutToBlock();
    epoll_event events[maxEvents];
    // A signal makes this -1; then no socket is handled, but due timers still run.
    const int ready = epoll_wait(m_epoll, events, maxEvents, timeoutMs);
    if (wait)
        Q_EMIT awake();

    bool activated = false;
    for (int i = 0; i < ready && !m_interrupted; ++i) {
        if (events[i].data.fd == m_wakeUp)
            drainWakeUps();
        else if (!flags.testFlag(QEventLoop::ExcludeSocketNotifiers))
            activated = activateSockets(events[i].data.fd, events[i].events) || activated;
    }
    if (!m_interrupted)
        activated = activateTimers() || activated;
    return activated;
}

// The notifiers are looked up afresh: an earlier handler of this pass may have removed them.
bool EpollEventDispatcher::activateSockets(int fd, unsigned int events)
{
    bool activated = false;
    const unsigned int wakes[3] = {wakesRead, wakesWrite, wakesException};
    for (int slot = 0; slot < 3; ++slot) {
        const auto watched = m_watched.find(fd);
        if (watched == m_watched.end())
            return activated;
        QSocketNotifier* notifier = watched->second.notifiers[slot];
        if (notifier && (events & wakes[slot])) {
            QEvent event(QEvent::SockAct);
            QCoreApplication::sendEvent(notifier, &event);
            activated = true;
        }
    }
    return activated;
}

bool EpollEventDispatcher::activateTimers()
{
    const qint64 now = steadyNs();
    std::vector<int> due;
    // The due ids are taken before the first handler runs, so a timer with interval 0 fires once
    // per pass instead of holding the loop.
    while (!m_deadlines.empty() && m_deadlines.begin()->first <= now) {
        due.push_back(m_deadlines.begin()->second);
        m_deadlines.erase(m_deadlines.begin());
    }
    for (const int id : due) {
        // Stopped by an earlier handler of this pass, or started anew (perhaps under this very id):
        // then it waits for its own deadline.
        auto timer = m_timers.find(id);
        if (timer == m_timers.end() || timer->second.deadlineNs > now)
            continue;
        // The next deadline keeps the slot; slots missed meanwhile are skipped, not made up.
        const qint64 intervalNs = std::max<qint64>(timer->second.intervalMs * nsPerMs, 1);
        // With a deadline at 100 ms, an interval of 10 ms and now at 125 ms this adds (25 / 10 +
        // 1) * 10 = 30, so the next slot is 130 and those at 110 and 120 lapse.
        timer->second.deadlineNs += ((now - timer->second.deadlineNs) / intervalNs + 1) * intervalNs;
        timer->second.firing = true;
        QTimerEvent event(id);
        QCoreApplication::sendEvent(timer->second.object, &event);
        // Still firing only when the handler neither stopped it nor started one under the same id.
        timer = m_timers.find(id);
        if (timer != m_timers.end() && timer->second.firing) {
            timer->second.firing = false;
            m_deadlines.emplace(timer->second.deadlineNs, id);
        }
    }
    return !due.empty();
}
