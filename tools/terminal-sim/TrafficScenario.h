#pragma once

#include <QString>
#include <QStringList>

// The people at one door: how many, how fast, how they behave. Distances in metres, times in
// milliseconds, shares as fractions of all people (groupShare: of arrivals).
struct TrafficScenario {
    QString name = QStringLiteral("shop");
    double peoplePerMinute = 10;
    double minutes = 5;
    double inShare = 0.5;
    double beamDistance = 0.12;

    double speedMean = 1.3; // m/s, normally distributed, clamped to the range below
    double speedSpread = 0.25;
    double speedMin = 0.6;
    double speedMax = 2.0;
    double adultDepthMin = 0.22; // body depth along the walking direction, uniform
    double adultDepthMax = 0.34;
    double childDepthMin = 0.12;
    double childDepthMax = 0.18;

    double laneGap = 0.4;     // nobody walks closer than this behind someone going the same way, unless close behind
    double headwayMs = 0;     // an arrival waits until the one before has been clear of the beams this long
    double groupShare = 0;    // arrivals that are a group of 2 to 4 walking one behind the other
    double groupGapMin = 0.4; // free space between group members
    double groupGapMax = 1.2;
    double closeBehindShare = 0; // walks behind someone with a gap under a body length
    double twoAbreastShare = 0;  // walks beside someone
    double stopShare = 0;        // halts inside the beams for a while
    double stopMinMs = 1000;
    double stopMaxMs = 4000;
    double turnBackShare = 0; // enters the first beam, hesitates, walks back
    double turnBackPauseMinMs = 200;
    double turnBackPauseMaxMs = 1000;
    double childShare = 0;

    // Named scenarios: separated, alone, close-behind, two-abreast, stopping, turn-back, child,
    // groups, shop. Unknown names give an empty name.
    static TrafficScenario preset(const QString& name, double peoplePerMinute);
    static QStringList presetNames();

    // Applies "key=value,key=value" (keys as in describe()); an error text when it cannot.
    QString apply(const QString& settings);
    // The parameters as "key=value,…", for reports.
    QString describe() const;
    // Empty when the parameters make sense, else what is wrong.
    QString check() const;
};
