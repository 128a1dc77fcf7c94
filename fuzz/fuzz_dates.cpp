// Dates typed by users, stored days and the times of the counting day.
#include "core/counting/CountingDay.h"
#include "core/support/DateValues.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(fuzzBytes(data, size));
    // An accepted date must be valid and survive the way through its short form and back.
    if (const auto day = parseUserDate(text)) {
        if (!day->isValid() || parseUserDate(shortDate(*day)) != day)
            __builtin_trap();
    }
    // Only the first 10 characters must match, so text after the day may follow.
    if (const auto stored = fromDayValue(text)) {
        if (!stored->isValid() || dayValue(*stored) != text.left(10))
            __builtin_trap();
    }
    // The last character serves twice: "abcd" gives "ab", "cd" and "d".
    const qsizetype half = text.size() / 2;
    const CountingDay day(text.left(half), text.mid(half), text.right(1));
    const QDateTime noon(QDate(2024, 3, 15), QTime(12, 0));
    day.contains(noon);
    day.totalRanges(noon);
    return 0;
}
