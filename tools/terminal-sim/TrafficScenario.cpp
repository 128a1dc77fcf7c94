/*
 * Turns scenario names and key=value text into the traffic parameters of one door, and back into
 * text for reports. preset() starts from the struct's defaults and changes a few values per name.
 * apply() then overwrites single fields and ends with check(), so its caller hears of unreadable
 * text and of impossible values through the same returned string. One table of keys and member
 * pointers serves both reading and writing, which keeps the two in step.
 */
#include "tools/terminal-sim/TrafficScenario.h"

#include <utility>
#include <vector>

namespace {

// The keys describe() and apply() know, bound to their fields.
std::vector<std::pair<QString, double TrafficScenario::*>> fields()
{
    // A key added here is at once known to apply(), describe() and the key list in the error text;
    // the order is the one describe() prints. Fields without a key, such as speedMin and speedMax,
    // keep the preset's value and do not appear in describe().
    return {{QStringLiteral("rate"), &TrafficScenario::peoplePerMinute},
            {QStringLiteral("minutes"), &TrafficScenario::minutes},
            {QStringLiteral("in"), &TrafficScenario::inShare},
            {QStringLiteral("beams"), &TrafficScenario::beamDistance},
            {QStringLiteral("speed"), &TrafficScenario::speedMean},
            {QStringLiteral("spread"), &TrafficScenario::speedSpread},
            {QStringLiteral("adult-min"), &TrafficScenario::adultDepthMin},
            {QStringLiteral("adult-max"), &TrafficScenario::adultDepthMax},
            {QStringLiteral("child-min"), &TrafficScenario::childDepthMin},
            {QStringLiteral("child-max"), &TrafficScenario::childDepthMax},
            {QStringLiteral("headway"), &TrafficScenario::headwayMs},
            {QStringLiteral("lane-gap"), &TrafficScenario::laneGap},
            {QStringLiteral("group"), &TrafficScenario::groupShare},
            {QStringLiteral("close"), &TrafficScenario::closeBehindShare},
            {QStringLiteral("abreast"), &TrafficScenario::twoAbreastShare},
            {QStringLiteral("stop"), &TrafficScenario::stopShare},
            {QStringLiteral("turn"), &TrafficScenario::turnBackShare},
            {QStringLiteral("child"), &TrafficScenario::childShare}};
}

} // namespace

TrafficScenario TrafficScenario::preset(const QString& name, double peoplePerMinute)
{
    TrafficScenario scenario;
    scenario.name = name;
    scenario.peoplePerMinute = peoplePerMinute;
    if (name == QLatin1String("separated")) {
        // One person at a time at a walking pace the beams resolve: the reference that must count exactly.
        scenario.beamDistance = 0.2;
        // With the beams 0.2 m apart, even the fastest walker at 1.6 m/s needs 125 ms from one
        // beam to the other. The defaults, 0.12 m and 2.0 m/s, leave 60 ms.
        scenario.speedMin = 1.0;
        scenario.speedMax = 1.6;
        scenario.headwayMs = 1000;
    } else if (name == QLatin1String("close-behind")) {
        scenario.closeBehindShare = 0.4;
    } else if (name == QLatin1String("two-abreast")) {
        scenario.twoAbreastShare = 0.4;
    } else if (name == QLatin1String("stopping")) {
        scenario.stopShare = 0.4;
    } else if (name == QLatin1String("turn-back")) {
        scenario.turnBackShare = 0.4;
    } else if (name == QLatin1String("child")) {
        scenario.childShare = 0.4;
    } else if (name == QLatin1String("groups")) {
        scenario.groupShare = 0.5;
    } else if (name == QLatin1String("shop")) {
        // The five behaviour shares below add up to 0.28, so 72 of 100 people simply walk through.
        // groupShare stays out of that sum because it is a fraction of arrivals, not of people.
        scenario.groupShare = 0.25;
        scenario.closeBehindShare = 0.10;
        scenario.twoAbreastShare = 0.05;
        scenario.stopShare = 0.03;
        scenario.turnBackShare = 0.03;
        scenario.childShare = 0.07;
    } else if (name != QLatin1String("alone")) {
        // "alone" changes nothing and keeps the defaults, where groups and special behaviours are
        // 0. An unknown name ends here with otherwise usable defaults, so callers must test the
        // name.
        scenario.name.clear();
    }
    return scenario;
}

QStringList TrafficScenario::presetNames()
{
    return {QStringLiteral("separated"),   QStringLiteral("alone"),    QStringLiteral("close-behind"),
            QStringLiteral("two-abreast"), QStringLiteral("stopping"), QStringLiteral("turn-back"),
            QStringLiteral("child"),       QStringLiteral("groups"),   QStringLiteral("shop")};
}

// Items take effect from left to right, so the last of two equal keys wins. On an error the items
// before the bad one stay applied; a caller should drop the scenario then. Empty text changes no
// field but still runs check().
QString TrafficScenario::apply(const QString& settings)
{
    const auto known = fields();
    for (const QString& item : settings.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(QLatin1Char('='));
        bool ok = false;
        // Anything but exactly one "=" leaves ok false and is refused below. A decimal comma fails
        // too: "close=0,2" is split into "close=0" and "2", and the "2" has no value.
        const double value = parts.size() == 2 ? parts.at(1).trimmed().toDouble(&ok) : 0;
        const QString key = parts.value(0).trimmed();
        auto field = known.cbegin();
        while (field != known.cend() && field->first != key)
            ++field;
        if (!ok || field == known.cend()) {
            QStringList keys;
            for (const auto& candidate : known)
                keys << candidate.first;
            return QStringLiteral("cannot use \"%1\" (keys: %2)").arg(item, keys.join(QStringLiteral(", ")));
        }
        this->*(field->second) = value;
    }
    return check();
}

// The result can be given to apply() again. Numbers are written with up to six significant digits,
// so finer values come back rounded.
QString TrafficScenario::describe() const
{
    QStringList items;
    for (const auto& [key, field] : fields())
        items << key + QLatin1Char('=') + QString::number(this->*field);
    return items.join(QLatin1Char(','));
}

QString TrafficScenario::check() const
{
    // Only these two behaviours need another person to walk with, hence the separate sum for the
    // last test.
    const double companions = closeBehindShare + twoAbreastShare;
    const double shares = companions + stopShare + turnBackShare + childShare;
    if (peoplePerMinute <= 0 || minutes <= 0)
        return QStringLiteral("rate and minutes must be above 0");
    if (beamDistance <= 0 || speedMin <= 0 || speedMin > speedMax || speedSpread < 0)
        return QStringLiteral("beams and speeds must be above 0");
    if (adultDepthMin <= 0 || adultDepthMin > adultDepthMax || childDepthMin <= 0 || childDepthMin > childDepthMax)
        return QStringLiteral("body depths must be above 0, each minimum at most its maximum");
    if (inShare < 0 || inShare > 1 || groupShare < 0 || groupShare > 1)
        return QStringLiteral("in and group are fractions from 0 to 1");
    if (closeBehindShare < 0 || twoAbreastShare < 0 || stopShare < 0 || turnBackShare < 0 || childShare < 0 ||
        shares > 1)
        return QStringLiteral("the behaviour shares must be at least 0 and add up to at most 1");
    // Someone walking alone or a child is needed to walk behind or beside.
    if (companions > 0 && 1 - shares + childShare <= 0)
        return QStringLiteral("close and abreast need people who walk through alone");
    return {};
}
