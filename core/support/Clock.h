#pragma once

#include <QDateTime>

// The one source of "now". Tests move it to a fixed moment or shift it; the shift keeps
// the clock running, so real timers and the clock stay in step.
namespace Clock {
QDateTime now();
// now() at the local zone's UTC offset, which is looked up once a minute per thread (zones change
// their offset only on a whole minute): the same wall time without a time-zone lookup per call.
QDateTime nowAtLocalOffset();
// Milliseconds since the epoch (UTC) of now(): without the local-time conversion that now() costs.
qint64 nowMs();
QDate today();
void setNow(const QDateTime& moment);
void setOffsetTo(const QDateTime& moment);
void reset();
} // namespace Clock
