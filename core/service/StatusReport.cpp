#include "core/service/StatusReport.h"

#include "core/counting/CountingStation.h"
#include "core/counting/FloorTotals.h"
#include "core/service/TodayCounts.h"
#include "core/settings/StationSettings.h"
#include "core/support/Clock.h"
#include "core/support/DateValues.h"

#include <QJsonObject>

namespace {

QString stateName(TerminalLink::State state)
{
    switch (state) {
    case TerminalLink::State::Online:
        return QStringLiteral("online");
    case TerminalLink::State::Unreachable:
        return QStringLiteral("unreachable");
    case TerminalLink::State::Inactive:
        return QStringLiteral("inactive");
    case TerminalLink::State::Connecting:
        return QStringLiteral("connecting");
    case TerminalLink::State::Offline:
    case TerminalLink::State::Disconnected:
        break;
    }
    return QStringLiteral("offline");
}

template <typename Visit> void forEachLink(const CountingStation& station, Visit visit)
{
    for (int i = 0; i < station.linkCount(); ++i)
        visit(*station.link(i));
}

QJsonObject terminal(const TerminalLink& link)
{
    QJsonArray inputs;
    QJsonArray sabotage;
    for (int k = 0; k < inputsPerTerminal; ++k) {
        inputs.append(
            QJsonObject{{QStringLiteral("name"), link.inputName(k)}, {QStringLiteral("dayTotal"), link.dayTotal(k)}});
        if (link.sabotageRunning(k))
            sabotage.append(link.inputName(k));
    }
    const QDateTime lastSeen = link.lastAnswer();
    return {{QStringLiteral("index"), link.index()},
            {QStringLiteral("name"), link.terminalName()},
            {QStringLiteral("address"), link.settingsAddress()},
            {QStringLiteral("state"), stateName(link.state())},
            {QStringLiteral("lastSeen"),
             lastSeen.isValid() ? QJsonValue(lastSeen.toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("inputs"), inputs},
            {QStringLiteral("sabotage"), sabotage}};
}

// A label value of the text format: backslash, quote and line break escaped.
QByteArray labelValue(const QString& text)
{
    QByteArray escaped;
    for (const char c : text.toUtf8()) {
        if (c == '\\' || c == '"')
            escaped += '\\';
        if (c == '\n') {
            escaped += "\\n";
            continue;
        }
        escaped += c;
    }
    return '"' + escaped + '"';
}

class MetricsText {
public:
    void family(const char* name, const char* type, const char* help)
    {
        m_text += QByteArray("# HELP ") + name + ' ' + help + "\n# TYPE " + name + ' ' + type + '\n';
    }
    void sample(const char* name, const QList<QPair<const char*, QString>>& labels, double value)
    {
        m_text += name;
        if (!labels.isEmpty()) {
            QByteArrayList parts;
            for (const auto& [label, text] : labels)
                parts << QByteArray(label) + '=' + labelValue(text);
            m_text += '{' + parts.join(',') + '}';
        }
        m_text += ' ' + QByteArray::number(value, 'g', 15) + '\n';
    }
    QByteArray text() const { return m_text; }

private:
    QByteArray m_text;
};

} // namespace

namespace StatusReport {

QJsonArray terminals(const CountingStation& station)
{
    QJsonArray result;
    forEachLink(station, [&](const TerminalLink& link) { result.append(terminal(link)); });
    return result;
}

QJsonArray floors(const CountingStation& station)
{
    QJsonArray result;
    if (!station.settings().floors().enabled)
        return result;
    const std::vector<FloorReading>& totals = station.floorTotals();
    for (int f = 0; f < int(totals.size()); ++f)
        result.append(QJsonObject{{QStringLiteral("floor"), f + 1},
                                  {QStringLiteral("name"), QStringLiteral("Etage %1").arg(f + 1)},
                                  {QStringLiteral("occupancy"), totals[f].shown},
                                  {QStringLiteral("capacity"), totals[f].capacity}});
    return result;
}

QJsonArray today(const CountingStation& station, TodayCounts& counts)
{
    QJsonArray result;
    const CountingDay day = station.settings().countingDay();
    const QDateTime now = Clock::now();
    forEachLink(station, [&](const TerminalLink& link) {
        for (int k = 0; k < inputsPerTerminal; ++k) {
            QJsonArray hours;
            for (const TodayCounts::Hour& hour : counts.hours(link.terminalName(), link.inputName(k), day, now))
                hours.append(QJsonObject{{QStringLiteral("date"), dayValue(hour.date)},
                                         {QStringLiteral("hour"), hour.hour},
                                         {QStringLiteral("count"), hour.count}});
            result.append(QJsonObject{{QStringLiteral("terminal"), link.terminalName()},
                                      {QStringLiteral("input"), link.inputName(k)},
                                      {QStringLiteral("hours"), hours}});
        }
    });
    return result;
}

QByteArray metrics(const CountingStation& station, const ServiceCounters& counters)
{
    MetricsText out;
    const auto eachInput = [&](const char* name, const auto& value) {
        forEachLink(station, [&](const TerminalLink& link) {
            for (int k = 0; k < inputsPerTerminal; ++k)
                out.sample(name, {{"terminal", link.terminalName()}, {"input", link.inputName(k)}}, value(link, k));
        });
    };
    const auto eachTerminal = [&](const char* name, const auto& value) {
        forEachLink(station, [&](const TerminalLink& link) {
            if (const auto v = value(link))
                out.sample(name, {{"terminal", link.terminalName()}, {"address", link.settingsAddress()}}, *v);
        });
    };

    out.family("tallero_passages_today", "gauge", "Passages counted on the current counting day.");
    eachInput("tallero_passages_today", [](const TerminalLink& link, int k) { return double(link.dayTotal(k)); });
    out.family("tallero_terminal_up", "gauge", "1 while both connections to the terminal are established.");
    eachTerminal("tallero_terminal_up",
                 [](const TerminalLink& link) { return std::optional<double>(link.isOnline() ? 1 : 0); });
    out.family("tallero_last_answer_age_seconds", "gauge", "Seconds since the terminal last answered.");
    const QDateTime now = Clock::now();
    eachTerminal("tallero_last_answer_age_seconds", [&now](const TerminalLink& link) -> std::optional<double> {
        if (!link.lastAnswer().isValid())
            return std::nullopt;
        return link.lastAnswer().msecsTo(now) / 1000.0;
    });
    out.family("tallero_sabotage_active", "gauge", "1 while a sabotage attempt on the input lasts.");
    eachInput("tallero_sabotage_active",
              [](const TerminalLink& link, int k) { return link.sabotageRunning(k) ? 1.0 : 0.0; });
    out.family("tallero_offline_lines_booked_total", "counter", "Offline log records booked since the start.");
    out.sample("tallero_offline_lines_booked_total", {}, double(counters.offlineLinesBooked));
    out.family("tallero_database_errors_total", "counter", "Failed database statements since the start.");
    out.sample("tallero_database_errors_total", {}, double(counters.databaseErrors));
    out.family("tallero_passages_waiting", "gauge", "Passages counted and not yet written to the database.");
    out.sample("tallero_passages_waiting", {}, double(counters.passagesWaiting));
    out.family("tallero_database_write_failures_total", "counter",
               "Attempts to write waiting passages that failed since the start (a lock held by others, a full disk).");
    out.sample("tallero_database_write_failures_total", {}, double(counters.failedWrites));
    return out.text();
}

} // namespace StatusReport
