/*
 * Turns the figures of a PeriodSummary into finished German lines, with one function per line.
 * headline gathers the lines in a fixed order and drops empty ones, so each function decides by
 * its return value what appears: a dash for a figure that cannot be given, an empty text for till
 * figures that do not exist. Amounts, percentages and day names go through one shared German
 * locale, while visitor counts are written as plain digits.
 */
#include "core/evaluation/SummaryText.h"

#include "core/evaluation/ExportSheet.h"
#include "core/support/DateValues.h"

#include <cmath>

namespace {

// Built on the first call and then shared by the functions below.
const QLocale& german()
{
    static const QLocale locale = germanNumbers();
    return locale;
}

QString span(const QDate& from, const QDate& to)
{
    return shortDate(from) + QStringLiteral(" – ") + shortDate(to);
}

QString none(const QString& label)
{
    return label + QStringLiteral(": –");
}

// NaN stands for an amount that cannot be worked out and becomes a dash; 10 becomes "10,00 €".
QString money(double value)
{
    return std::isnan(value) ? QStringLiteral("–") : german().toString(value, 'f', 2) + QStringLiteral(" €");
}

} // namespace

namespace SummaryText {

QString title(const PeriodSummary& summary)
{
    const QString corrected = summary.countedVisitors ? QStringLiteral(" (korrigiert)") : QString();
    return QStringLiteral("Kurzbericht ") + span(summary.from, summary.to) + corrected;
}

QString visitors(const PeriodSummary& summary)
{
    // A set countedVisitors marks corrected figures: visitors is then the corrected count, and the
    // counted one follows in brackets.
    QString text = QStringLiteral("Besucher: ") + QString::number(summary.visitors);
    if (summary.countedVisitors)
        text += QStringLiteral(" (korrigiert; gezählt ") + QString::number(*summary.countedVisitors) + QLatin1Char(')');
    return text;
}

QString comparison(const PeriodSummary& summary)
{
    QString text =
        QStringLiteral("Vorjahr (") + span(summary.comparisonFrom, summary.comparisonTo) + QStringLiteral("): ");
    // Without counts for the comparison period the line ends here, so that missing data does not
    // read as 0 visitors.
    if (!summary.comparisonVisitors)
        return text + QStringLiteral("keine Zählwerte");
    text += QString::number(*summary.comparisonVisitors) + QStringLiteral(" Besucher");
    if (const auto change = summary.changePercent())
        text += QStringLiteral(", ") + percent(*change, true);
    return text;
}

QString openingDays(const PeriodSummary& summary)
{
    return QStringLiteral("Öffnungstage: ") + QString::number(summary.openingDays);
}

QString averagePerOpeningDay(const PeriodSummary& summary)
{
    const QString label = QStringLiteral("Ø je Öffnungstag");
    if (summary.openingDays == 0)
        return none(label);
    return label + QStringLiteral(": ") + numberText(summary.averagePerOpeningDay()) + QStringLiteral(" Besucher");
}

QString peakHour(const PeriodSummary& summary)
{
    const QString label = QStringLiteral("Spitzenstunde");
    const auto hour = summary.peakHour();
    if (!hour)
        return none(label);
    // The hour is named by its start, so 15 prints as "15–16 Uhr".
    return label +
           QStringLiteral(": %1–%2 Uhr (%3 Besucher)").arg(*hour).arg(*hour + 1).arg(summary.hourVisitors(*hour));
}

QString busiestWeekday(const PeriodSummary& summary)
{
    const QString label = QStringLiteral("Stärkster Wochentag");
    const auto weekday = summary.busiestWeekday();
    if (!weekday)
        return none(label);
    return label + QStringLiteral(": ") + german().dayName(*weekday, QLocale::LongFormat) + QStringLiteral(" (Ø ") +
           numberText(summary.weekdayAverage(*weekday)) + QStringLiteral(" Besucher je Öffnungstag)");
}

QString conversion(const PeriodSummary& summary)
{
    // An empty text rather than a dash, so that headline leaves the line out.
    if (!summary.tills)
        return QString();
    const ConversionFigures& tills = *summary.tills;
    const double quote = tills.conversionPercent();
    // The bracket opened here is closed only in the return, which lets last year's rate go in
    // before it when that rate is a number.
    QString text =
        QStringLiteral("Kaufquote: ") + (std::isnan(quote) ? QStringLiteral("–") : percent(quote)) +
        QStringLiteral(" (%1 Bons bei %2 Besuchern").arg(qint64(tills.receipts)).arg(qint64(tills.coveredVisitors));
    if (summary.comparisonTills && !std::isnan(summary.comparisonTills->conversionPercent()))
        text += QStringLiteral("; Vorjahr ") + percent(summary.comparisonTills->conversionPercent());
    return text + QLatin1Char(')');
}

QString turnover(const PeriodSummary& summary)
{
    // Tills may have given receipts but no turnover on any day; conversion then still has a line
    // and this one has none.
    if (!summary.tills || summary.tills->turnoverDays == 0)
        return QString();
    const ConversionFigures& tills = *summary.tills;
    return QStringLiteral("Umsatz: ") + money(tills.turnover) + QStringLiteral(", Durchschnittsbon ") +
           money(tills.averageReceipt()) + QStringLiteral(", Umsatz pro Besucher ") + money(tills.turnoverPerVisitor());
}

QStringList headline(const PeriodSummary& summary)
{
    QStringList lines{visitors(summary), comparison(summary),     openingDays(summary), averagePerOpeningDay(summary),
                      peakHour(summary), busiestWeekday(summary), conversion(summary),  turnover(summary)};
    lines.removeAll(QString());
    return lines;
}

QString door(const PeriodSummary& summary, const DoorShare& door)
{
    // A period without visitors gives 0 % instead of a division by zero; 50 of 200 visitors give
    // 25,0 %.
    const double share = summary.visitors > 0 ? double(door.visitors) * 100.0 / double(summary.visitors) : 0.0;
    return door.door + QStringLiteral(": ") + QString::number(door.visitors) + QStringLiteral(" Besucher (") +
           percent(share) + QLatin1Char(')');
}

QString floor(const FloorPeak& peak)
{
    const QString name = QStringLiteral("Etage %1: ").arg(peak.floor);
    if (!peak.day.isValid())
        return name + QStringLiteral("niemand");
    // The time is the end of the peak hour, padded to two digits: hour 8 prints as "09:00".
    return name + QStringLiteral("%1 Personen am %2 um %3:00 Uhr")
                      .arg(peak.people)
                      .arg(shortDate(peak.day))
                      .arg(peak.hour + 1, 2, 10, QLatin1Char('0'));
}

QString weekdayShort(int weekday)
{
    // Cut to two letters, so that a short name with a dot still gives "Mo".
    return german().dayName(weekday, QLocale::ShortFormat).left(2);
}

QString percent(double value, bool signedValue)
{
    const QString text = german().toString(value, 'f', 1) + QStringLiteral(" %");
    // A negative value brings its own minus, so only the others get a sign here; 0 reads "+0,0 %".
    return signedValue && value >= 0 ? QLatin1Char('+') + text : text;
}

} // namespace SummaryText
