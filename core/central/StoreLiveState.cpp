/*
 * Compares terminals and floors field by field, so a change in any one field makes two
 * StoreLiveState values unequal.
 */
#include "core/central/StoreLiveState.h"

bool StoreLiveState::Terminal::operator==(const Terminal& other) const
{
    return number == other.number && name == other.name && address == other.address && state == other.state &&
           since == other.since;
}

bool StoreLiveState::Floor::operator==(const Floor& other) const
{
    return number == other.number && name == other.name && occupancy == other.occupancy && capacity == other.capacity;
}
