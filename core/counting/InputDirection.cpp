/*
 * Settles whether an input's passages add to an occupancy or take from it, and turns that choice
 * into its settings text and back. A fixed direction wins over the input's name, which decides
 * only for ByName. Both text conversions search one table, so a text written out reads back as the
 * same direction.
 */
#include "core/counting/InputDirection.h"

#include <array>
#include <utility>

namespace {

const std::array<std::pair<InputDirection, const char*>, 4> texts = {{
    {InputDirection::ByName, ""},
    {InputDirection::Entrance, "Eingang"},
    {InputDirection::Exit, "Ausgang"},
    {InputDirection::Neither, "keine"},
}};

} // namespace

bool isExitName(const QString& name)
{
    // The words match anywhere in the name: "Ausgang 2" becomes "AUSGANG 2", holds AUS and makes
    // an exit.
    const QString upper = name.toUpper();
    return upper.contains(QLatin1String("OUT")) || upper.contains(QLatin1String("AUS"));
}

int balanceSign(InputDirection direction, const QString& name)
{
    switch (direction) {
    case InputDirection::ByName:
        return isExitName(name) ? -1 : 1;
    case InputDirection::Entrance:
        return 1;
    case InputDirection::Exit:
        return -1;
    case InputDirection::Neither:
        break;
    }
    return 0;
}

QString directionText(InputDirection direction)
{
    for (const auto& [value, text] : texts) {
        if (value == direction)
            return QLatin1String(text);
    }
    return QString();
}

std::optional<InputDirection> directionFromText(const QString& text)
{
    const QString trimmed = text.trimmed();
    for (const auto& [value, word] : texts) {
        if (trimmed.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}
