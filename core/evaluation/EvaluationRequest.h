#pragma once

#include "core/evaluation/CountingCoverage.h"

#include <QDate>
#include <QString>
#include <optional>

// What a grouped evaluation of a period asks for.

enum class Grouping { Hours, Days, Weeks, Months, Weekdays };
enum class Comparison { None, PreviousYear, PreviousPeriod };

struct EvaluationRequest {
    QDate from;
    QDate to;
    Grouping grouping = Grouping::Days;
    Comparison comparison = Comparison::None;
    bool perTerminal = false; // one series per terminal and input instead of per input name
    bool balance = false;     // a series "Bilanz": entrances minus exits
    // With the balance also "Bilanz ausgeglichen", the exits scaled by the shop's factor
    // (BalanceFactor) once it has one.
    bool balanceAdjusted = false;
    bool hideClosedDays = false;   // days without any count leave the result
    CompletenessRule completeness; // when a category is "unvollständig"
    HourRange hours;               // "Lediglich Daten auswerten zwischen"
};

// The words of the command line: tage, stunden, wochen, monate, wochentage.
std::optional<Grouping> groupingFromWord(const QString& word);
// vorjahr, vorperiode.
std::optional<Comparison> comparisonFromWord(const QString& word);

// How many days the comparison period lies before the period. A year earlier is 52 weeks, so
// every day meets the same weekday, at most two calendar days off (leap years included).
int comparisonShiftDays(const EvaluationRequest& request);

// The column title of the categories: "Stunde", "Datum", "Woche", "Monat", "Wochentag".
QString categoryTitle(Grouping grouping);
// "Vorjahr" or "Vorperiode".
QString comparisonName(Comparison comparison);
// What the heading says of the hours read: ", nur 9 bis 20 Uhr" for the hours 9 to 19.
QString hourRangeWords(const HourRange& hours);
