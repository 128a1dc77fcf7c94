/*
 * Converts decimal settings between number and text with a decimal comma: "0,5" reads as 0.5, and
 * "-1" gives the fallback.
 */
#include "core/settings/DecimalSetting.h"

double decimalSetting(const QString& text, double fallback)
{
    bool ok = false;
    const double value = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok && value >= 0 ? value : fallback;
}

QString decimalSettingText(double value)
{
    // Six significant digits: 0.1234567 becomes "0,123457".
    return QString::number(value, 'g', 6).replace(QLatin1Char('.'), QLatin1Char(','));
}
