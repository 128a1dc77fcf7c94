// A terminal's answers as they arrive, block by block, through the protocol and the pairing.
#include "core/counting/PassageDetector.h"
#include "core/counting/TerminalProtocol.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    PassageDetector::Options options;
    options.holdWhileCovered = data[0] & 1;
    options.orderByClearing = data[0] & 2;
    const bool independent = data[0] & 4;
    if (data[0] & 8)
        options.method = PassageDetector::Method::Sequence;
    PassageDetector detector(options);
    qint64 nowMs = 0;
    size_t at = 1;
    // Each block: one byte of elapsed time and block length, then the block's bytes.
    while (at < size) {
        const uint8_t head = data[at++];
        const size_t length = std::min<size_t>(head & 7, size - at);
        const QByteArray block(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(length));
        at += length;
        nowMs += (head >> 3) * 20;
        TerminalProtocol::pulseInputNumber(block);
        if (const auto states = TerminalProtocol::stateBits(block))
            detector.report(*states, (head & 0x80) == 0, independent, nowMs);
    }
    return 0;
}
