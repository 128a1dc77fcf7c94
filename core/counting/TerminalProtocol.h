#pragma once

#include <QByteArray>
#include <array>
#include <optional>

// Bytes exchanged with a counting terminal on its input channel (TCP 3004).
namespace TerminalProtocol {

constexpr quint16 inputPort = 3004;
constexpr quint16 secondPort = 3001;
constexpr char pollRequest = 'T';
constexpr char sabotageRequest = 'A';

// The partner of an input in its direction pair: 0<->1, 2<->3; anything else gives 0.
int getInverseInput(int k);

// Flash command for output 1..4 (taken modulo 4), times 0..7 (more is sent as 7): two bytes, low first.
QByteArray flashCommand(int output, int times);

// The four input bits of the first byte of a block; no value for an empty block.
std::optional<std::array<int, 4>> stateBits(const QByteArray& block);

// The input number 1..4 that leads a pulse block; 0 when it leads with no such number.
int pulseInputNumber(const QByteArray& block);

} // namespace TerminalProtocol
