#pragma once

#include "core/calibration/AuditResult.h"

#include <QString>
#include <vector>

// How much a door's input undercounts, from its audits: counted × factor is the corrected count.
// The factor may depend on the door's traffic (people per minute, both ways, as the station counts
// them): base + slope × rate, the rate held within the audits' rates, so it never extrapolates.
struct CorrectionFactor {
    QString terminal;
    QString input;
    QString partner; // the door's other input, whose passages count into the rate
    double base = 1;
    double slope = 0;
    double rateFrom = 0;
    double rateTo = 0;
    int audits = 0;

    bool dependsOnRate() const { return slope != 0; }
    // Whether its audits were made at clearly different traffic.
    bool spansRates() const;
    // How many more 15-minute audits it takes until the factor holds a day's total within about
    // ±2 %: at least three audits, at clearly different traffic. A single audit sees too few people,
    // and the undercount grows with the traffic.
    int furtherAuditsAdvised() const;
    double at(double rate) const;
    // A count of the input in a period of minutes, the door's partner input having counted partnerCount.
    double corrected(double count, double partnerCount, double minutes) const;
    // The same in whole people, as the evaluations show an hour row corrected.
    qint64 correctedPeople(qint64 count, qint64 partnerCount, double minutes) const;
};

// Audits at rates this far apart (both: the higher at least 1.5 times the lower, and 2 people per
// minute more) give a rate-dependent factor; closer ones a constant.
constexpr double rateSpreadRatio = 1.5;
constexpr double rateSpreadPerMinute = 2;
constexpr int auditsAdvised = 3;

// One factor per door and direction that has audits with both counts above 0: hand / station summed
// over those audits, or a line fitted through their factors against their rates (weighted by what the
// station counted) when they lie clearly apart. An audit where the station or the person counted
// nobody that way gives no factor (no division by zero, no factor 0 from a forgotten key). A door is its terminal and
// its two inputs (names compared without regard to case).
std::vector<CorrectionFactor> fitCorrectionFactors(const std::vector<AuditResult>& audits);
