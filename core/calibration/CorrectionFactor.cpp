/*
 * Fits correction factors from audits and applies them to counts. The audits are grouped by door,
 * and each direction gets a factor that is either a line over the passage rate or, failing that,
 * one constant ratio of hand to station counts. Fitting and applying use the same rate, the
 * station's count of both directions per minute, so a factor only holds with the partner's count
 * beside it.
 */
#include "core/calibration/CorrectionFactor.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <tuple>

double CorrectionFactor::at(double rate) const
{
    // Outside the audited rates the line is not extended: with base 1.1, slope 0.01 and rates 10
    // to 30, a rate of 50 gives 1.4, as 30 does. The inner max keeps the upper bound from falling
    // below the lower one, which std::clamp does not allow.
    return base + slope * std::clamp(rate, rateFrom, std::max(rateFrom, rateTo));
}

double CorrectionFactor::corrected(double count, double partnerCount, double minutes) const
{
    // With that same factor, 100 people and 100 at the partner in 10 minutes make rate 20, factor
    // 1.3 and 130 people. Without a length the rate is 0, which at() lifts to rateFrom.
    const double rate = minutes > 0 ? (count + partnerCount) / minutes : 0;
    return count * at(rate);
}

qint64 CorrectionFactor::correctedPeople(qint64 count, qint64 partnerCount, double minutes) const
{
    return qRound64(corrected(double(count), double(partnerCount), minutes));
}

namespace {

bool clearlyApart(double low, double high)
{
    // Both tests are needed: from a low rate of 0 any ratio is met, and between two high rates a
    // small relative change can still be a large difference.
    return high >= low * rateSpreadRatio && high - low >= rateSpreadPerMinute;
}

} // namespace

bool CorrectionFactor::spansRates() const
{
    return clearlyApart(rateFrom, rateTo);
}

int CorrectionFactor::furtherAuditsAdvised() const
{
    // Enough audits at similar rates still ask for one more. The second value is never negative,
    // so surplus audits cannot push the result below 0.
    return std::max(auditsAdvised - audits, spansRates() ? 0 : 1);
}

namespace {

// One audit of one direction.
struct Sample {
    double rate = 0;
    int hand = 0;
    int station = 0;
};

using DoorKey = std::tuple<QString, QString, QString>;

DoorKey doorKey(const AuditResult& audit)
{
    return {audit.terminal.toLower(), audit.inputIn.toLower(), audit.inputOut.toLower()};
}

// Weighted least squares of the samples' factors against their rates; false when the line would
// turn a count negative within the rates.
bool fitLine(const std::vector<Sample>& samples, CorrectionFactor& factor)
{
    double weights = 0, meanRate = 0, meanFactor = 0;
    for (const Sample& s : samples) {
        weights += s.station;
        meanRate += s.station * s.rate;
        // The station count as weight cancels the division in hand / station, leaving the plain
        // hand count.
        meanFactor += double(s.hand);
    }
    meanRate /= weights;
    meanFactor /= weights;
    double covariance = 0, variance = 0;
    for (const Sample& s : samples) {
        const double f = double(s.hand) / s.station;
        covariance += s.station * (s.rate - meanRate) * (f - meanFactor);
        variance += s.station * (s.rate - meanRate) * (s.rate - meanRate);
    }
    if (variance <= 0)
        return false;
    // Rates 10 and 30 with 120 of 100 and 420 of 300 (hand of station) have means 25 and 1.35; 300
    // / 30000 gives slope 0.01 and base 1.1.
    factor.slope = covariance / variance;
    factor.base = meanFactor - factor.slope * meanRate;
    // A straight line is lowest at one of its ends, so testing both covers all rates between. at()
    // needs rateFrom and rateTo set before this call.
    return factor.at(factor.rateFrom) > 0 && factor.at(factor.rateTo) > 0;
}

std::optional<CorrectionFactor> fitDirection(const QString& terminal, const QString& input, const QString& partner,
                                             const std::vector<Sample>& all)
{
    std::vector<Sample> samples;
    std::copy_if(all.begin(), all.end(), std::back_inserter(samples),
                 [](const Sample& s) { return s.station > 0 && s.hand > 0; });
    if (samples.empty())
        return std::nullopt;
    CorrectionFactor factor;
    factor.terminal = terminal;
    factor.input = input;
    factor.partner = partner;
    factor.audits = int(samples.size());
    const auto [lowest, highest] = std::minmax_element(
        samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.rate < b.rate; });
    factor.rateFrom = lowest->rate;
    factor.rateTo = highest->rate;
    if (clearlyApart(lowest->rate, highest->rate) && fitLine(samples, factor))
        return factor;
    int hand = 0, station = 0;
    for (const Sample& s : samples) {
        hand += s.hand;
        station += s.station;
    }
    // Totals are divided, not ratios averaged, so long audits weigh more: 50 of 40 and 66 of 60
    // give 116 / 100 = 1.16. This also replaces whatever a rejected line left in base and slope.
    factor.base = double(hand) / station;
    factor.slope = 0;
    return factor;
}

} // namespace

std::vector<CorrectionFactor> fitCorrectionFactors(const std::vector<AuditResult>& audits)
{
    // Holds pointers into audits, which outlives the map. Keys are lower case, so a door spelled
    // differently over time stays one door.
    std::map<DoorKey, std::vector<const AuditResult*>> doors;
    for (const AuditResult& audit : audits)
        doors[doorKey(audit)].push_back(&audit);
    std::vector<CorrectionFactor> factors;
    for (const auto& [key, door] : doors) {
        std::vector<Sample> in, out;
        for (const AuditResult* audit : door) {
            // Both directions share the rate of the whole door, but each has its own counts.
            in.push_back({audit->stationRate(), audit->handIn, audit->stationIn});
            out.push_back({audit->stationRate(), audit->handOut, audit->stationOut});
        }
        // The latest audit's spelling names the door.
        const AuditResult& latest = **std::max_element(
            door.begin(), door.end(), [](const AuditResult* a, const AuditResult* b) { return a->begin < b->begin; });
        if (auto factor = fitDirection(latest.terminal, latest.inputIn, latest.inputOut, in))
            factors.push_back(*factor);
        if (auto factor = fitDirection(latest.terminal, latest.inputOut, latest.inputIn, out))
            factors.push_back(*factor);
    }
    return factors;
}
