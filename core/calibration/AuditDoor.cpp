/*
 * Turns the configured terminals into doors that can be audited, in the order of the settings and
 * with pair 0 before pair 1. Each door copies its names and address, so later changes to the
 * settings do not reach it.
 */
#include "core/calibration/AuditDoor.h"

#include "core/counting/InputDirection.h"
#include "core/settings/StationSettings.h"

QString AuditDoor::label() const
{
    return terminalName + QStringLiteral(" – ") + inputInName + QStringLiteral(" / ") + inputOutName;
}

namespace {

AuditDoor doorOf(const StationSettings& settings, int terminal, int pair)
{
    const TerminalSettings& t = settings.terminal(terminal);
    AuditDoor door;
    door.terminal = terminal;
    door.pair = pair;
    door.terminalName = t.name;
    door.address = t.address;
    // Pair 0 covers inputs 0 and 1, pair 1 covers inputs 2 and 3.
    door.inputIn = 2 * pair;
    door.inputOut = 2 * pair + 1;
    // The beams' order makes the first input of a pair the entrance, unless the settings say otherwise.
    if (balanceSign(t.directions[door.inputIn], t.inputNames[door.inputIn]) < 0 &&
        balanceSign(t.directions[door.inputOut], t.inputNames[door.inputOut]) > 0)
        std::swap(door.inputIn, door.inputOut);
    // Read only after the swap, so that each name belongs to the index beside it.
    door.inputInName = t.inputNames[door.inputIn];
    door.inputOutName = t.inputNames[door.inputOut];
    return door;
}

} // namespace

std::vector<AuditDoor> auditDoors(const StationSettings& settings)
{
    std::vector<AuditDoor> doors;
    for (int i = 0; i < settings.terminalCount(); ++i) {
        // A terminal with three units still gives one door, as a second needs both inputs 2 and 3.
        const int pairs = settings.terminal(i).units >= inputsPerTerminal ? 2 : 1;
        for (int pair = 0; pair < pairs; ++pair)
            doors.push_back(doorOf(settings, i, pair));
    }
    return doors;
}
