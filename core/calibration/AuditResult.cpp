/*
 * Works out the figures derived from an audit's times and counts, and writes percentages in
 * German. An empty optional stands for a missing hand count and passes through accuracy up to the
 * text, where it becomes a dash.
 */
#include "core/calibration/AuditResult.h"

#include <QLocale>
#include <cmath>

double AuditResult::minutes() const
{
    return begin.msecsTo(end) / 60000.0;
}

double AuditResult::stationRate() const
{
    const double length = minutes();
    // An audit without length gets rate 0 instead of a division by zero.
    return length > 0 ? (stationIn + stationOut) / length : 0;
}

std::optional<double> AuditResult::deviation(int station, int hand)
{
    if (hand <= 0)
        return std::nullopt;
    return 100.0 * (station - hand) / hand;
}

std::optional<double> AuditResult::accuracy(int station, int hand)
{
    const auto off = deviation(station, hand);
    if (!off)
        return std::nullopt;
    // 39 counted against 40 by hand is off by -2.5, giving 97.5; 90 against 40 is off by 125 and
    // stops at 0.
    return std::max(0.0, 100.0 - std::abs(*off));
}

QString percentText(const std::optional<double>& percent)
{
    if (!percent)
        return QStringLiteral("–");
    return QLocale(QLocale::German).toString(*percent, 'f', 1) + QStringLiteral(" %");
}

QString signedPercentText(const std::optional<double>& percent)
{
    if (!percent)
        return QStringLiteral("–");
    const QString sign = *percent > 0 ? QStringLiteral("+") : QString();
    return sign + percentText(percent);
}
