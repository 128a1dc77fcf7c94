#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <optional>

// One finished audit ("Zählprüfung") of a door: a person counted the people passing by hand while
// the station counted them too.
struct AuditResult {
    qint64 id = 0; // Nr of tblZaehlpruefung; 0 before it is stored
    QDateTime begin;
    QDateTime end;
    QString terminal; // the name the door's hour rows carry
    QString address;
    QString inputIn; // the input counting people coming in
    QString inputOut;
    int handIn = 0;
    int handOut = 0;
    int stationIn = 0;
    int stationOut = 0;

    double minutes() const;
    // What the station counted through the door (both ways) per minute: the rate a factor is fitted
    // against, as hour rows give it.
    double stationRate() const;
    // 100 % less the station's deviation from the hand count; nothing without a hand count.
    std::optional<double> accuracyIn() const { return accuracy(stationIn, handIn); }
    std::optional<double> accuracyOut() const { return accuracy(stationOut, handOut); }
    // (station − hand) / hand in percent; nothing without a hand count.
    static std::optional<double> deviation(int station, int hand);
    static std::optional<double> accuracy(int station, int hand);
};

Q_DECLARE_METATYPE(AuditResult)

// "97,5 %", or "–" for nothing.
QString percentText(const std::optional<double>& percent);
// "+2,5 %", signed, or "–".
QString signedPercentText(const std::optional<double>& percent);
