#pragma once

#include <QString>
#include <optional>

// The station's naming of inputs: a name holding "OUT" or "AUS" (any case) counts people
// leaving, every other name people entering.
bool isExitName(const QString& name);

// Which way the people an input counts walk, as the settings file can fix it per input. ByName
// is a file without the setting: the name decides as isExitName() does.
enum class InputDirection { ByName, Entrance, Exit, Neither };

// What one passage of the input adds to a balance or an occupancy: 1 in, -1 out, 0 neither.
int balanceSign(InputDirection direction, const QString& name);

// Passages split by the way they count: entrances add to a balance or an occupancy, exits take
// from it.
struct PassageCounts {
    qint64 entrances = 0;
    qint64 exits = 0;

    qint64 balance() const { return entrances - exits; }
    void add(int sign, qint64 passages)
    {
        if (sign > 0)
            entrances += passages;
        else if (sign < 0)
            exits += passages;
    }
};

// The texts of the settings file: "Eingang", "Ausgang", "keine", "" for ByName; read without
// regard to case or surrounding blanks, nothing for another text.
QString directionText(InputDirection direction);
std::optional<InputDirection> directionFromText(const QString& text);
