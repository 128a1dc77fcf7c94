/*
 * Packs and unpacks the small byte messages of a counting terminal; the functions share no state,
 * so they can be called in any order.
 */
#include "core/counting/TerminalProtocol.h"

namespace TerminalProtocol {

int getInverseInput(int k)
{
    switch (k) {
    case 0:
        return 1;
    case 2:
        return 3;
    case 3:
        return 2;
    default:
        return 0;
    }
}

QByteArray flashCommand(int output, int times)
{
    // Output 3 flashed 9 times: the count becomes 7, the output bits are 2 * 8 = 16, and 23 + 96
    // gives the bytes 119 and 0.
    const int count = times > 7 ? 7 : times;
    const int outputBits = ((output - 1) & 3) * 8;
    const int command = (outputBits | count) + 96;
    QByteArray bytes;
    bytes.append(static_cast<char>(command & 0xFF));
    bytes.append(static_cast<char>((command >> 8) & 0xFF));
    return bytes;
}

std::optional<std::array<int, 4>> stateBits(const QByteArray& block)
{
    if (block.isEmpty())
        return std::nullopt;
    const auto first = static_cast<unsigned char>(block.at(0));
    std::array<int, 4> bits{};
    for (int k = 0; k < 4; ++k)
        bits[k] = (first >> k) & 1;
    return bits;
}

int pulseInputNumber(const QByteArray& block)
{
    int number = 0;
    for (const char ch : block) {
        if (ch < '0' || ch > '9')
            break;
        number = number * 10 + (ch - '0');
        // Leaving here keeps long digit runs from overflowing; "12" gives 0, "3x" gives 3.
        if (number > 4)
            return 0;
    }
    return number;
}

} // namespace TerminalProtocol
