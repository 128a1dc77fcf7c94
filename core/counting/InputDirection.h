#pragma once

#include <QString>

// The station's naming of inputs: a name holding "OUT" or "AUS" (any case) counts people
// leaving, every other name people entering.
bool isExitName(const QString& name);
