#pragma once

#include "core/evaluation/PeriodSummary.h"

#include <QString>
#include <QStringList>

// The German lines of a period's headline figures, the same in the window and the printed
// summary: "Besucher: 1234", "Vorjahr (…): 1100 Besucher, +12,2 %", "Spitzenstunde: 15–16 Uhr (…)".
namespace SummaryText {

// "Kurzbericht 01.03.2026 – 31.03.2026"
QString title(const PeriodSummary& summary);
QString visitors(const PeriodSummary& summary);
QString comparison(const PeriodSummary& summary);
QString openingDays(const PeriodSummary& summary);
QString averagePerOpeningDay(const PeriodSummary& summary);
QString peakHour(const PeriodSummary& summary);
QString busiestWeekday(const PeriodSummary& summary);
// "Kaufquote: 23,4 % (1234 Bons bei 5273 Besuchern; Vorjahr 21,0 %)"; empty without receipts.
QString conversion(const PeriodSummary& summary);
// "Umsatz: 12345,67 €, Durchschnittsbon 10,00 €, Umsatz pro Besucher 2,34 €"; empty without turnover.
QString turnover(const PeriodSummary& summary);
// The figures above but the title, in that order; those of the tills only where they gave any.
QStringList headline(const PeriodSummary& summary);
// "Haupteingang: 1234 Besucher (61,5 %)"
QString door(const PeriodSummary& summary, const DoorShare& door);
// "Etage 1: 57 Personen am 03.03.2026 um 16:00 Uhr"
QString floor(const FloorPeak& peak);
// "Mo" .. "So" for 1..7.
QString weekdayShort(int weekday);
// A percentage with one decimal, "61,5 %"; signed ("+12,2 %") when asked.
QString percent(double value, bool signedValue = false);

} // namespace SummaryText
