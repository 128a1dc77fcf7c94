/*
 * Finds either marker anywhere in the upper-cased name, so "Ausgang" matches.
 */
#include "core/counting/InputDirection.h"

bool isExitName(const QString& name)
{
    const QString upper = name.toUpper();
    return upper.contains(QLatin1String("OUT")) || upper.contains(QLatin1String("AUS"));
}
