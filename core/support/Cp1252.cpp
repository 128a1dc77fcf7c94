/*
 * Maps bytes and characters through a table for 0x80..0x9F and by equal value elsewhere; both
 * directions share the table, so they stay inverse to each other.
 */
#include "core/support/Cp1252.h"

#include <array>

namespace {

// 0x80..0x9F; the five unassigned bytes map to the control characters of the same value,
// as Windows does, so every byte survives a round trip.
constexpr std::array<char16_t, 32> upperControlRange = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// In the table's range the byte is the index plus 0x80: 0x20AC stands at index 0 and gives 0x80.
char encodeChar(char16_t unicode)
{
    if (unicode < 0x80 || (unicode >= 0xA0 && unicode <= 0xFF))
        return static_cast<char>(unicode);
    for (std::size_t i = 0; i < upperControlRange.size(); ++i) {
        if (upperControlRange[i] == unicode)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

} // namespace

namespace Cp1252 {

QString decode(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        // Where char is signed, 0xE4 would be negative and miss its character without this cast.
        const auto value = static_cast<unsigned char>(byte);
        const char16_t unicode = (value >= 0x80 && value < 0xA0) ? upperControlRange[value - 0x80] : value;
        text.append(QChar(unicode));
    }
    return text;
}

QByteArray encode(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    // Runs over UTF-16 units, so a surrogate pair becomes two question marks.
    for (const QChar ch : text)
        bytes.append(encodeChar(ch.unicode()));
    return bytes;
}

} // namespace Cp1252
