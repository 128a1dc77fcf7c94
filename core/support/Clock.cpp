/*
 * Answers with the current time from shared state: a valid fixed moment wins, otherwise the system
 * clock plus a millisecond offset, which is 0 unless a test shifts it.
 */
#include "core/support/Clock.h"

namespace {
QDateTime fixedMoment;
qint64 fixedMs = 0;
qint64 offsetMs = 0;
} // namespace

namespace Clock {

QDateTime now()
{
    if (fixedMoment.isValid())
        return fixedMoment;
    return QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch() + offsetMs);
}

QDateTime nowAtLocalOffset()
{
    if (fixedMoment.isValid())
        return fixedMoment;
    thread_local qint64 knownMinute = -1;
    thread_local int offsetSeconds = 0;
    const qint64 ms = nowMs();
    // Rounds down for moments before 1970 too: -60001 ms gives (-60001 - 59999) / 60000 = -2,
    // where plain division would give -1.
    const qint64 minute = ms >= 0 ? ms / 60000 : (ms - 59999) / 60000;
    if (minute != knownMinute) {
        offsetSeconds = QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc();
        knownMinute = minute;
    }
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, offsetSeconds);
}

qint64 nowMs()
{
    if (fixedMoment.isValid())
        return fixedMs;
    return QDateTime::currentMSecsSinceEpoch() + offsetMs;
}

QDate today()
{
    return now().date();
}

void setNow(const QDateTime& moment)
{
    fixedMoment = moment;
    fixedMs = moment.toMSecsSinceEpoch();
}

void setOffsetTo(const QDateTime& moment)
{
    // A fixed moment would hide the offset, so it is cleared.
    fixedMoment = QDateTime();
    offsetMs = QDateTime::currentDateTime().msecsTo(moment);
}

void reset()
{
    fixedMoment = QDateTime();
    offsetMs = 0;
}

} // namespace Clock
