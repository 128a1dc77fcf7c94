/*
 * Reads and writes the evaluation's keys in the settings file. Nothing is cached here: a getter
 * reads the file again, so a change made by another program shows at the next call. Single keys go
 * through read() and write(), while functions that need several keys at once load one IniDocument
 * and take them all from it. Text that is missing or does not convert ends in a default.
 */
#include "core/settings/EvaluationSettings.h"

#include "core/settings/IniDocument.h"
#include "core/settings/IniFile.h"
#include "core/settings/StationSettings.h"
#include "core/support/Clock.h"
#include "core/support/DateValues.h"

#include <algorithm>
#include <cmath>

namespace EvaluationSettings {

namespace {
const QString daten = QStringLiteral("Daten");
const QString optionen = QStringLiteral("Optionen");
const QString auswertung = QStringLiteral("Auswertung");
// Long enough that the default period covers a full year even across a leap day.
constexpr int daysBeforeToday = 366;

// Only the word counts, in either case: "1" and a missing entry are both false. autoDruck() has a
// wider rule of its own.
bool isTrue(const QString& text)
{
    return text.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0;
}

QString trueOrFalse(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

QString read(const QString& section, const QString& key, const QString& defaultValue)
{
    return ReadINI(settingsFile(), section, key, defaultValue);
}

void write(const QString& section, const QString& key, const QString& value)
{
    WriteINI(settingsFile(), section, key, value);
}

// Reads the text as a decimal number and rounds, so "7.6" gives 8. A decimal comma is not
// understood: "7,6" gives the default.
int wholeNumber(const QString& text, int defaultValue)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? static_cast<int>(std::nearbyint(value)) : defaultValue;
}

// The defaults follow today's date, so fields that were never stored move along with the calendar.
QueryFields readQueryFields()
{
    const QDate today = Clock::today();
    QueryFields fields;
    fields.datum = read(daten, QStringLiteral("amDatum"), shortDate(today));
    fields.s1 = read(daten, QStringLiteral("vonStunde"), QStringLiteral("0"));
    fields.s2 = read(daten, QStringLiteral("zuStunde"), QStringLiteral("23"));
    fields.von = read(daten, QStringLiteral("vonDatum"), shortDate(today.addDays(-daysBeforeToday)));
    fields.bis = read(daten, QStringLiteral("zuDatum"), shortDate(today));
    return fields;
}

void storePeriodFields(const QString& von, const QString& bis)
{
    write(daten, QStringLiteral("vonDatum"), von);
    write(daten, QStringLiteral("zuDatum"), bis);
}

void storeDayFields(const QString& datum, const QString& s1, const QString& s2)
{
    write(daten, QStringLiteral("amDatum"), datum);
    write(daten, QStringLiteral("vonStunde"), s1);
    write(daten, QStringLiteral("zuStunde"), s2);
}

GroupingOptions groupingOptions()
{
    // One read for all the options, so they belong to the same state of the file.
    const IniDocument ini = IniDocument::read(settingsFile());
    const auto value = [&ini](const char* key) { return ini.value(auswertung, QString::fromLatin1(key), QString()); };
    GroupingOptions options;
    // A missing key arrives as empty text, which is no number and so gives 0.
    options.einteilung = wholeNumber(value("Einteilung"), 0);
    options.vergleich = wholeNumber(value("Vergleich"), 0);
    options.jeTerminal = isTrue(value("JeTerminal"));
    options.bilanz = isTrue(value("Bilanz"));
    options.ruhetage = isTrue(value("RuhetageAusblenden"));
    options.kaufquote = isTrue(value("Kaufquote"));
    options.korrigiert = isTrue(value("Korrigiert"));
    return options;
}

void setGroupingOptions(const GroupingOptions& options)
{
    // Starts from the present file so that its other lines survive, and replaces it once instead
    // of once per key.
    IniDocument ini = IniDocument::read(settingsFile());
    const auto set = [&ini](const char* key, const QString& value) {
        ini.setValue(auswertung, QString::fromLatin1(key), value);
    };
    set("Einteilung", QString::number(options.einteilung));
    set("Vergleich", QString::number(options.vergleich));
    set("JeTerminal", trueOrFalse(options.jeTerminal));
    set("Bilanz", trueOrFalse(options.bilanz));
    set("RuhetageAusblenden", trueOrFalse(options.ruhetage));
    set("Kaufquote", trueOrFalse(options.kaufquote));
    set("Korrigiert", trueOrFalse(options.korrigiert));
    ini.write(settingsFile());
}

bool balanceAdjusted()
{
    return isTrue(read(auswertung, QStringLiteral("Ausgleich"), QString()));
}

void setBalanceAdjusted(bool on)
{
    write(auswertung, QStringLiteral("Ausgleich"), trueOrFalse(on));
}

CompletenessRule completenessRule()
{
    const IniDocument ini = IniDocument::read(settingsFile());
    const QString zeiten = QStringLiteral("Zeiten");
    const int percent = wholeNumber(ini.value(auswertung, QStringLiteral("UnvollstaendigAb"), QString()), 10);
    CompletenessRule rule;
    rule.openingTime = CountingDay(ini.value(zeiten, QStringLiteral("uhrzeitTagBeginn"), QStringLiteral("00:00")),
                                   ini.value(zeiten, QStringLiteral("uhrzeitTagEnde"), QStringLiteral("23:59")),
                                   ini.value(zeiten, QStringLiteral("tagesUebergreifend"), QStringLiteral("0")));
    // Percent to share: 10 becomes 0.1, and 150 is held at 1.0.
    rule.allowedShare = std::clamp(percent, 0, 100) / 100.0;
    // Without a readable count there are no names; a larger one stops at the size of the terminal
    // table.
    const int terminals = std::clamp(
        wholeNumber(ini.value(QStringLiteral("Verbindung"), QStringLiteral("Anzahl"), QString()), 0), 0, maxTerminals);
    // A missing name is appended as empty text, so a position in the list stays the terminal's
    // number.
    for (int i = 0; i < terminals; ++i)
        rule.stationTerminals.append(
            ini.value(QStringLiteral("Namenszuweisungen"), QStringLiteral("IPName%1").arg(i), QString()).trimmed());
    return rule;
}

// The upper entry is an end time and the result holds the last hour read, hence the minus one: 22
// and 24 give the hours 22 and 23.
HourRange hourRestriction()
{
    const IniDocument ini = IniDocument::read(settingsFile());
    const auto text = [&](const char* key) { return ini.value(optionen, QLatin1String(key), QString()).trimmed(); };
    bool fromOk = false;
    bool toOk = false;
    const int from = text("uhrZeit1").toInt(&fromOk);
    const int to = text("uhrZeit2").toInt(&toOk);
    // The start must lie before the end, so a span over midnight such as 20 to 6 counts as no
    // range and leaves all hours in.
    if (text("auswertungUhzeit") != QLatin1String("1") || !fromOk || !toOk || from < 0 || to > 24 || from >= to)
        return HourRange();
    return HourRange{from, to - 1};
}

int chartType()
{
    return wholeNumber(read(QStringLiteral("Chart"), QStringLiteral("Typ"), QStringLiteral("1")), 1);
}

void setChartType(int code)
{
    write(QStringLiteral("Chart"), QStringLiteral("Typ"), QString::number(code));
}

int chartTopSeries()
{
    // A negative number is taken as 0, which stands for all inputs.
    return std::max(0, wholeNumber(read(QStringLiteral("Chart"), QStringLiteral("Reihen"), QStringLiteral("0")), 0));
}

void setChartTopSeries(int top)
{
    write(QStringLiteral("Chart"), QStringLiteral("Reihen"), QString::number(top));
}

// On unless the text says otherwise: "False", "Falsch" and "0" switch it off, any other text
// leaves it on. This is the reverse of isTrue(), where unknown text means off.
bool autoDruck()
{
    const QString text = read(optionen, QStringLiteral("autoDruck"), QStringLiteral("True"));
    return text.compare(QStringLiteral("False"), Qt::CaseInsensitive) != 0 &&
           text.compare(QStringLiteral("Falsch"), Qt::CaseInsensitive) != 0 && text.trimmed() != QStringLiteral("0");
}

void setAutoDruck(bool checked)
{
    write(optionen, QStringLiteral("autoDruck"), trueOrFalse(checked));
}

// A missing entry gives 1, but text that is no number gives 0.
int logging()
{
    return wholeNumber(read(optionen, QStringLiteral("logging"), QStringLiteral("1")), 0);
}

QString drucker()
{
    return read(optionen, QStringLiteral("Drucker"), QString());
}

EvaluationSource source()
{
    const QString section = QStringLiteral("Datenquelle");
    // Words that make no valid source fall back to the local file instead of failing.
    return EvaluationSource::fromWords(read(section, QStringLiteral("Quelle"), QStringLiteral("lokal")).trimmed(),
                                       read(section, QStringLiteral("Filialen"), QStringLiteral("alle")).trimmed(),
                                       read(section, QStringLiteral("Filiale"), QString()))
        .value_or(EvaluationSource::local());
}

void setSource(const EvaluationSource& source)
{
    const QString section = QStringLiteral("Datenquelle");
    write(section, QStringLiteral("Quelle"), source.originWord());
    // The store keys stay as they are for a local source, so the last choice of stores is still
    // there on a return to the central server.
    if (!source.isCentral())
        return;
    write(section, QStringLiteral("Filialen"), source.storesWord());
    // The name is written only for a single store; choosing another scope keeps the one last used.
    if (source.stores() == EvaluationSource::Stores::One)
        write(section, QStringLiteral("Filiale"), source.store());
}

} // namespace EvaluationSettings
