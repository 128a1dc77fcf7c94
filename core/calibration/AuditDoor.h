#pragma once

#include <QString>
#include <vector>

class StationSettings;

// A door of the station: one terminal and the pair of inputs its two beams count on, the input
// counting people coming in ("Ein") and the one counting people going out ("Aus").
struct AuditDoor {
    int terminal = 0; // index of the terminal in the settings
    int pair = 0;     // inputs 2·pair and 2·pair + 1
    QString terminalName;
    QString address;
    int inputIn = 0; // input index 0..3
    int inputOut = 1;
    QString inputInName;
    QString inputOutName;

    // "Haupteingang – IN1 / OUT1"
    QString label() const;
};

// Every door of the configured terminals: the first input pair of each, the second where the
// terminal has four units. Within a pair, the input set (or named) as the exit is "Aus".
std::vector<AuditDoor> auditDoors(const StationSettings& settings);
