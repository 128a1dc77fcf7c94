#include "core/support/Clock.h"

namespace {
QDateTime fixedMoment;
qint64 offsetMs = 0;
} // namespace

namespace Clock {

QDateTime now()
{
    if (fixedMoment.isValid())
        return fixedMoment;
    return QDateTime::currentDateTime().addMSecs(offsetMs);
}

QDate today()
{
    return now().date();
}

void setNow(const QDateTime& moment)
{
    fixedMoment = moment;
}

void setOffsetTo(const QDateTime& moment)
{
    fixedMoment = QDateTime();
    offsetMs = QDateTime::currentDateTime().msecsTo(moment);
}

void reset()
{
    fixedMoment = QDateTime();
    offsetMs = 0;
}

} // namespace Clock
