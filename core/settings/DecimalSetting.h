#pragma once

#include <QString>

// A number of the settings file that may have decimals, written with a comma as German users do
// ("0,5"; a point is read as well). The fallback for a text that is no number or is negative.
double decimalSetting(const QString& text, double fallback);
// The number as the settings file keeps it: "0,5".
QString decimalSettingText(double value);
