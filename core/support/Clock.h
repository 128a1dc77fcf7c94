#pragma once

#include <QDateTime>

// The one source of "now". Tests move it to a fixed moment or shift it; the shift keeps
// the clock running, so real timers and the clock stay in step.
namespace Clock {
QDateTime now();
QDate today();
void setNow(const QDateTime& moment);
void setOffsetTo(const QDateTime& moment);
void reset();
} // namespace Clock
