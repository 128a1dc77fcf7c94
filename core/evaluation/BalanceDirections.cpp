/*
 * Keeps a hash from a terminal and input name pair to the direction set for it, and turns a row's
 * names into a sign through it. Filling and lookup both build their keys with key(), so they fold
 * names alike, and a miss falls back to ByName.
 */
#include "core/evaluation/BalanceDirections.h"

#include "core/settings/IniDocument.h"
#include "core/settings/IniFile.h"
#include "core/settings/StationSettings.h"

BalanceDirections BalanceDirections::fromTable(const std::vector<TerminalSettings>& table)
{
    BalanceDirections directions;
    for (const TerminalSettings& terminal : table) {
        for (int k = 0; k < inputsPerTerminal; ++k) {
            const QString found = key(terminal.name, terminal.inputNames[k]);
            // ByName is not stored: it would keep a later terminal of the same name from setting
            // the direction, and make anySet() true with nothing set.
            if (terminal.directions[k] != InputDirection::ByName && !directions.m_set.contains(found))
                directions.m_set.insert(found, terminal.directions[k]);
        }
    }
    return directions;
}

BalanceDirections BalanceDirections::forSource(const EvaluationSource& source)
{
    if (source.isCentral())
        return BalanceDirections();
    return fromTable(terminalTable(IniDocument::read(settingsFile())));
}

int BalanceDirections::sign(const QString& terminal, const QString& input) const
{
    return balanceSign(m_set.value(key(terminal, input), InputDirection::ByName), input);
}

QString BalanceDirections::key(const QString& terminal, const QString& input)
{
    // The null character separates the parts; without it "ab" with "c" and "a" with "bc" would
    // share one key.
    return terminal.toCaseFolded() + QChar(0) + input.toCaseFolded();
}
