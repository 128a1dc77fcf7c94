#pragma once

#include <QtGlobal>

// The value axis of a chart: from 0 to max in tickCount - 1 equal steps of 1, 2 or 5 times a
// power of ten, reaching just above the largest value rather than rounding it up to the next
// power of ten.
struct ValueScale {
    qint64 max = 1;
    int tickCount = 2;
};

ValueScale valueScale(qint64 largest);
