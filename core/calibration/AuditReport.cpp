/*
 * Builds the German texts for one audit's report, for the list of past audits and for the
 * correction factors. Headers and rows are separate lists matched only by position, so a column
 * added or moved in one has to be added or moved in the other. The functions keep no state and
 * read nothing but their arguments; the factors are looked up by terminal and input name.
 */
#include "core/calibration/AuditReport.h"

#include "core/support/DateValues.h"

#include <QLocale>
#include <cmath>

namespace {

// The fixed German locale gives a decimal comma whatever the computer's own language is: 1.13 with
// three decimals becomes "1,130".
QString number(double value, int decimals)
{
    return QLocale(QLocale::German).toString(value, 'f', decimals);
}

QString minutesText(const AuditResult& audit)
{
    return number(audit.minutes(), 1) + QStringLiteral(" Minuten");
}

// The seven cells follow the order of headers(). A hand count of 0 leaves deviation and accuracy
// as a dash, and a null factor does the same for the last cell.
QStringList directionRow(const QString& direction, const QString& input, int hand, int station,
                         const CorrectionFactor* factor)
{
    return {direction,
            input,
            QString::number(hand),
            QString::number(station),
            signedPercentText(AuditResult::deviation(station, hand)),
            percentText(AuditResult::accuracy(station, hand)),
            factor ? AuditReport::factorText(*factor) : QStringLiteral("–")};
}

} // namespace

namespace AuditReport {

QString title()
{
    return QStringLiteral("Prüfbericht Zählprüfung");
}

QString momentText(const QDateTime& moment)
{
    return shortDate(moment.date()) + QLatin1Char(' ') + moment.toString(QStringLiteral("HH:mm:ss"));
}

QStringList heading(const AuditResult& audit)
{
    return {QStringLiteral("Tür: ") + audit.terminal + QStringLiteral(" – ") + audit.inputIn + QStringLiteral(" / ") +
                audit.inputOut,
            QStringLiteral("Adresse: ") + audit.address,
            QStringLiteral("Beginn: ") + momentText(audit.begin) + QStringLiteral(", Ende: ") + momentText(audit.end) +
                QStringLiteral(" (") + minutesText(audit) + QLatin1Char(')'),
            QStringLiteral("Von Hand gezählt und von der Station gezählt in derselben Zeit; Genauigkeit = 100 % "
                           "weniger die Abweichung der Station von der Handzählung.")};
}

QStringList headers()
{
    return {QStringLiteral("Richtung"),       QStringLiteral("Eingang"),    QStringLiteral("Handzählung"),
            QStringLiteral("Station"),        QStringLiteral("Abweichung"), QStringLiteral("Genauigkeit"),
            QStringLiteral("Korrekturfaktor")};
}

// Each direction looks up its own input, so the two rows may show different factors, or one of
// them none.
QVector<QStringList> rows(const AuditResult& audit, const std::vector<CorrectionFactor>& factors)
{
    return {directionRow(QStringLiteral("Ein"), audit.inputIn, audit.handIn, audit.stationIn,
                         factorOf(factors, audit.terminal, audit.inputIn)),
            directionRow(QStringLiteral("Aus"), audit.inputOut, audit.handOut, audit.stationOut,
                         factorOf(factors, audit.terminal, audit.inputOut))};
}

QString factorText(const CorrectionFactor& factor)
{
    if (!factor.dependsOnRate())
        return number(factor.base, 3);
    // The sign is written as an operator and the slope without it, so a base of 1.1 with a slope
    // of -0.01 reads "1,100 − 0,0100 × Personen/min" rather than showing a plus followed by a
    // minus.
    const QString sign = factor.slope < 0 ? QStringLiteral(" − ") : QStringLiteral(" + ");
    return number(factor.base, 3) + sign + number(std::abs(factor.slope), 4) + QStringLiteral(" × Personen/min (") +
           number(factor.rateFrom, 1) + QStringLiteral(" bis ") + number(factor.rateTo, 1) +
           QStringLiteral(" je Minute)");
}

// Words the number from furtherAuditsAdvised() in singular or plural, and adds the wish for other
// traffic only while the audits' rates lie too close together.
QString adviceText(const CorrectionFactor& factor)
{
    const int further = factor.furtherAuditsAdvised();
    // Zero also means that the rates are spread widely enough, since furtherAuditsAdvised()
    // returns at least 1 otherwise.
    if (further == 0)
        return QStringLiteral("ausreichend");
    if (factor.spansRates())
        return further == 1 ? QStringLiteral("noch 1 Prüfung") : QStringLiteral("noch %1 Prüfungen").arg(further);
    if (further == 1)
        return QStringLiteral("noch 1 Prüfung bei ruhigerem oder lebhafterem Betrieb");
    return QStringLiteral("noch %1 Prüfungen, auch bei ruhigem und bei lebhaftem Betrieb").arg(further);
}

// Names are compared without regard to case, as the fit groups doors that way too. The result
// points into the caller's vector and is valid only as long as that vector is neither changed nor
// destroyed; null means no factor.
const CorrectionFactor* factorOf(const std::vector<CorrectionFactor>& factors, const QString& terminal,
                                 const QString& input)
{
    for (const CorrectionFactor& f : factors) {
        if (f.terminal.compare(terminal, Qt::CaseInsensitive) == 0 && f.input.compare(input, Qt::CaseInsensitive) == 0)
            return &f;
    }
    return nullptr;
}

QStringList listHeaders()
{
    return {QStringLiteral("Beginn"),   QStringLiteral("Dauer"),       QStringLiteral("Tür"),
            QStringLiteral("Hand Ein"), QStringLiteral("Station Ein"), QStringLiteral("Genauigkeit Ein"),
            QStringLiteral("Hand Aus"), QStringLiteral("Station Aus"), QStringLiteral("Genauigkeit Aus")};
}

// The nine cells follow listHeaders(): first the audit itself, then hand count, station count and
// accuracy for each direction.
QStringList listRow(const AuditResult& audit)
{
    return {momentText(audit.begin),
            minutesText(audit),
            audit.terminal + QStringLiteral(" – ") + audit.inputIn + QStringLiteral(" / ") + audit.inputOut,
            QString::number(audit.handIn),
            QString::number(audit.stationIn),
            percentText(audit.accuracyIn()),
            QString::number(audit.handOut),
            QString::number(audit.stationOut),
            percentText(audit.accuracyOut())};
}

} // namespace AuditReport
