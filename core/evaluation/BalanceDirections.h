#pragma once

#include "core/counting/InputDirection.h"
#include "core/evaluation/EvaluationSource.h"

#include <QHash>
#include <QString>
#include <vector>

struct TerminalSettings;

// Which way the inputs of the hour rows count in "Bilanz". A row knows its input by the
// terminal's name (IP) and the input's name (Eingang); the directions the station's settings set
// for them are looked up without regard to case, as the file compares these columns. Inputs
// without a direction, and names no terminal of the settings carries, go by their name. Terminals
// sharing a name share their rows, so for them the first terminal that sets an input's direction
// decides it.
class BalanceDirections {
public:
    // Every input by its name.
    BalanceDirections() = default;
    static BalanceDirections fromTable(const std::vector<TerminalSettings>& table);
    // The local file by the program directory's einstellung.ini; the central server by the names,
    // since the directions of its stores are not known here.
    static BalanceDirections forSource(const EvaluationSource& source);

    // Some direction is set, so the balance needs each row's terminal.
    bool anySet() const { return !m_set.isEmpty(); }
    // What a passage of the input adds to the balance: 1, -1 or 0.
    int sign(const QString& terminal, const QString& input) const;

private:
    static QString key(const QString& terminal, const QString& input);

    QHash<QString, InputDirection> m_set;
};
