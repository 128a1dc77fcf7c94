#pragma once

#include "core/calibration/AuditResult.h"
#include "core/calibration/CorrectionFactor.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <vector>

// The German texts of an audit: its verification report ("Prüfbericht") and its line in the list
// of past audits.
namespace AuditReport {

// "Prüfbericht Zählprüfung"
QString title();
// Door, address, begin, end and length, one line each.
QStringList heading(const AuditResult& audit);
// "Richtung", "Eingang", "Handzählung", "Station", "Abweichung", "Genauigkeit", "Korrekturfaktor".
QStringList headers();
// "Ein" and "Aus": input, hand count, station count, deviation, accuracy and the factor the door's
// audits give that input now ("–" without one).
QVector<QStringList> rows(const AuditResult& audit, const std::vector<CorrectionFactor>& factors);

// "1,130", or "1,100 + 0,0100 × Personen/min (10,0 bis 30,0 je Minute)" when it depends on the rate.
QString factorText(const CorrectionFactor& factor);
// "ausreichend", or how many more audits the factor needs, and at what traffic ("noch 2 Prüfungen,
// auch bei ruhigem und bei lebhaftem Betrieb").
QString adviceText(const CorrectionFactor& factor);
// The factor of that terminal's input, if any.
const CorrectionFactor* factorOf(const std::vector<CorrectionFactor>& factors, const QString& terminal,
                                 const QString& input);

// The list of past audits.
QStringList listHeaders();
QStringList listRow(const AuditResult& audit);
// "04.01.2027 10:00:00"
QString momentText(const QDateTime& moment);

} // namespace AuditReport
