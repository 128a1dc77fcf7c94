#pragma once

#include "core/evaluation/CountingCoverage.h"
#include "core/evaluation/EvaluationSource.h"

#include <QString>

// The evaluation program's own keys of einstellung.ini.
namespace EvaluationSettings {

// The query fields as last accepted, with their defaults.
struct QueryFields {
    QString von;
    QString bis;
    QString datum;
    QString s1;
    QString s2;
};

QueryFields readQueryFields();
// The period fields von and bis.
void storePeriodFields(const QString& von, const QString& bis);
// The single-day fields datum_, s1 and s2.
void storeDayFields(const QString& datum, const QString& s1, const QString& s2);

// The evaluation window's "Einteilung" and "Vergleich" choices (entry numbers) and its check boxes.
struct GroupingOptions {
    int einteilung = 0;
    int vergleich = 0;
    bool jeTerminal = false;
    bool bilanz = false;
    bool ruhetage = false;
    bool kaufquote = false;  // Besucher, Bons and Kaufquote from the tills' receipts
    bool korrigiert = false; // the figures times the audits' correction factors beside the counted ones
};

GroupingOptions groupingOptions();
void setGroupingOptions(const GroupingOptions& options);

// [Auswertung] Ausgleich (True/False, off by default): "Bilanz" comes with "Bilanz ausgeglichen",
// the exits scaled by the shop's balance factor (BalanceFactor).
bool balanceAdjusted();
void setBalanceAdjusted(bool on);

// When an hour or day is "unvollständig": the station's counting day ([Zeiten]) and the share of
// it a terminal may miss, [Auswertung] UnvollstaendigAb in percent (default 10).
CompletenessRule completenessRule();

// "Lediglich Daten auswerten zwischen" uhrZeit1 "und" uhrZeit2 "Uhr." ([Optionen] auswertungUhzeit
// checked, "1"): from uhrZeit1 o'clock to uhrZeit2 o'clock, so 09 and 20 read the hours 9 to 19.
// All hours while it is off or its hours make no range.
HourRange hourRestriction();

int chartType();
void setChartType(int code);
// [Chart] Reihen: how many inputs a chart draws by name, the others summed into "Rest"; 0 for all.
int chartTopSeries();
void setChartTopSeries(int top);

bool autoDruck();
void setAutoDruck(bool checked);

// 1 writes error lines to statistik.log.
int logging();

QString drucker();

// Section [Datenquelle]: the local file (default) or the central server with its stores.
EvaluationSource source();
void setSource(const EvaluationSource& source);

QString read(const QString& section, const QString& key, const QString& defaultValue);
void write(const QString& section, const QString& key, const QString& value);

// Whole number of a settings text; the default when it is none.
int wholeNumber(const QString& text, int defaultValue);

} // namespace EvaluationSettings
