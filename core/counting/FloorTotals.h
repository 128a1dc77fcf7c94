#pragma once

#include <functional>
#include <vector>

#include <QString>

class StationSettings;

constexpr int maxFloors = 10;

// True when one of the first slots (one per terminal) of the floor holds the address.
bool isFloorMember(const StationSettings& settings, const QString& address, int floor);

// How many people are on floors 1..count now (index 0 is floor 1), from the day totals
// dayTotal(terminal, input). One-unit terminals add or subtract input 0 by its name; two-unit
// terminals add one input and subtract the other as input 1's name decides; others add nothing.
std::vector<qint64> floorTotals(const StationSettings& settings, const std::function<qint32(int, int)>& dayTotal);
