#pragma once

#include "core/settings/ModVars.h"

#include <QPoint>
#include <optional>

// Text conversions of the settings file; no value when the text does not convert.
std::optional<qint16> toInt16(const QString& text);
bool flagValue(const QString& text);
std::optional<bool> booleanValue(const QString& text);

// Fills vars from the settings file; a value that does not convert leaves its variable as it was.
void LoadSettings(ModVars& vars, const QString& file);

// Writes terminal count, addresses, pairing flags, counting day and the status window position.
void SaveSettings(const ModVars& vars, const QString& file, QPoint statusWindowTwips);
