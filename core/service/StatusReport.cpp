#include "core/service/StatusReport.h"

#include "core/calibration/AuditReport.h"
#include "core/service/TodayCounts.h"
#include "core/support/Clock.h"
#include "core/support/DateValues.h"

#include <QJsonObject>
#include <algorithm>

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

QJsonObject terminal(const StationSnapshot::Terminal& link)
{
    QJsonArray inputs;
    QJsonArray sabotage;
    for (const StationSnapshot::Input& input : link.inputs) {
        inputs.append(QJsonObject{{QStringLiteral("name"), input.name}, {QStringLiteral("dayTotal"), input.dayTotal}});
        if (input.sabotage)
            sabotage.append(input.name);
    }
    return {{QStringLiteral("index"), link.index},
            {QStringLiteral("name"), link.name},
            {QStringLiteral("address"), link.address},
            {QStringLiteral("state"), stateName(link.state)},
            {QStringLiteral("lastSeen"),
             link.lastSeen.isValid() ? QJsonValue(link.lastSeen.toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null)},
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

// null until the floor has a factor.
template <typename Value> QJsonValue valueOrNull(const std::optional<Value>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// The minutes of the hour that have passed: the current hour's rate is what came so far.
double minutesOf(const TodayCounts::Hour& hour, const QDateTime& now)
{
    if (hour.date != now.date() || hour.hour != now.time().hour())
        return 60;
    return std::max(1.0, now.time().minute() + now.time().second() / 60.0);
}

// Input k's hours with the total and, where an audit gave the input a factor, each hour corrected at
// the door's rate of that hour (its partner input's count added) and the corrected total.
QJsonObject inputToday(const StationSnapshot::Terminal& link, int k,
                       const std::vector<QVector<TodayCounts::Hour>>& inputHours, const CorrectionFactor* factor,
                       const QDateTime& now)
{
    const QVector<TodayCounts::Hour>* partner = nullptr;
    for (int other = 0; factor && other < inputsPerTerminal; ++other) {
        if (other != k && link.inputs[other].name.compare(factor->partner, Qt::CaseInsensitive) == 0)
            partner = &inputHours[size_t(other)];
    }
    QJsonArray hours;
    qint64 total = 0;
    qint64 correctedTotal = 0;
    const QVector<TodayCounts::Hour>& own = inputHours[size_t(k)];
    for (int h = 0; h < own.size(); ++h) {
        const TodayCounts::Hour& hour = own[h];
        QJsonObject entry{{QStringLiteral("date"), dayValue(hour.date)},
                          {QStringLiteral("hour"), hour.hour},
                          {QStringLiteral("count"), hour.count}};
        total += hour.count;
        if (factor) {
            const qint64 partnerCount = partner ? partner->value(h).count : 0;
            const qint64 corrected = factor->correctedPeople(hour.count, partnerCount, minutesOf(hour, now));
            entry.insert(QStringLiteral("corrected"), corrected);
            correctedTotal += corrected;
        }
        hours.append(entry);
    }
    return {{QStringLiteral("terminal"), link.name},
            {QStringLiteral("input"), link.inputs[k].name},
            {QStringLiteral("hours"), hours},
            {QStringLiteral("total"), total},
            {QStringLiteral("correctedTotal"), factor ? QJsonValue(correctedTotal) : QJsonValue(QJsonValue::Null)}};
}

} // namespace

namespace StatusReport {

QJsonArray terminals(const StationSnapshot& station)
{
    QJsonArray result;
    for (const StationSnapshot::Terminal& link : station.terminals)
        result.append(terminal(link));
    return result;
}

QJsonArray floors(const StationSnapshot& station)
{
    QJsonArray result;
    for (int f = 0; f < station.floors.size(); ++f) {
        const StationSnapshot::Floor& floor = station.floors[f];
        QJsonObject object{{QStringLiteral("floor"), f + 1},
                           {QStringLiteral("name"), QStringLiteral("Etage %1").arg(f + 1)},
                           {QStringLiteral("occupancy"), floor.occupancy},
                           {QStringLiteral("capacity"), floor.capacity}};
        // Only shops that asked for the balance see its fields.
        if (floor.balancing) {
            object.insert(QStringLiteral("balancedOccupancy"), valueOrNull(floor.balanced));
            object.insert(QStringLiteral("balanceFactor"), valueOrNull(floor.balanceFactor));
            object.insert(QStringLiteral("balanceDays"), floor.balanceDays);
        }
        result.append(object);
    }
    return result;
}

QJsonArray today(const StationSnapshot& station, TodayCounts& counts)
{
    QJsonArray result;
    const QDateTime now = Clock::now();
    const std::vector<CorrectionFactor> factors = counts.factors();
    for (const StationSnapshot::Terminal& link : station.terminals) {
        std::vector<QVector<TodayCounts::Hour>> inputHours;
        for (const StationSnapshot::Input& input : link.inputs)
            inputHours.push_back(counts.hours(link.name, input.name, station.countingDay, now));
        for (int k = 0; k < inputsPerTerminal; ++k)
            result.append(
                inputToday(link, k, inputHours, AuditReport::factorOf(factors, link.name, link.inputs[k].name), now));
    }
    return result;
}

QByteArray metrics(const StationSnapshot& station)
{
    MetricsText out;
    const auto eachInput = [&](const char* name, const auto& value) {
        for (const StationSnapshot::Terminal& link : station.terminals) {
            for (const StationSnapshot::Input& input : link.inputs)
                out.sample(name, {{"terminal", link.name}, {"input", input.name}}, value(input));
        }
    };
    const auto eachTerminal = [&](const char* name, const auto& value) {
        for (const StationSnapshot::Terminal& link : station.terminals) {
            if (const auto v = value(link))
                out.sample(name, {{"terminal", link.name}, {"address", link.address}}, *v);
        }
    };
    const StationSnapshot::Counters& counters = station.counters;

    out.family("tallero_passages_today", "gauge", "Passages counted on the current counting day.");
    eachInput("tallero_passages_today", [](const StationSnapshot::Input& input) { return double(input.dayTotal); });
    out.family("tallero_terminal_up", "gauge", "1 while both connections to the terminal are established.");
    eachTerminal("tallero_terminal_up",
                 [](const StationSnapshot::Terminal& link) { return std::optional<double>(link.online ? 1 : 0); });
    out.family("tallero_last_answer_age_seconds", "gauge", "Seconds since the terminal last answered.");
    const QDateTime now = Clock::now();
    eachTerminal("tallero_last_answer_age_seconds", [&now](const StationSnapshot::Terminal& link) {
        return link.lastSeen.isValid() ? std::optional<double>(link.lastSeen.msecsTo(now) / 1000.0) : std::nullopt;
    });
    out.family("tallero_terminal_offline_seconds", "gauge",
               "Seconds since the terminal stopped counting; 0 while it counts or was disconnected on purpose.");
    eachTerminal("tallero_terminal_offline_seconds", [&now](const StationSnapshot::Terminal& link) {
        return std::optional<double>(link.offlineSince.isValid() ? link.offlineSince.msecsTo(now) / 1000.0 : 0.0);
    });
    out.family("tallero_sabotage_active", "gauge", "1 while a sabotage attempt on the input lasts.");
    eachInput("tallero_sabotage_active",
              [](const StationSnapshot::Input& input) { return input.sabotage ? 1.0 : 0.0; });
    out.family("tallero_offline_lines_booked_total", "counter", "Offline log records booked since the start.");
    out.sample("tallero_offline_lines_booked_total", {}, double(counters.offlineLinesBooked));
    out.family("tallero_database_errors_total", "counter", "Failed database statements since the start.");
    out.sample("tallero_database_errors_total", {}, double(counters.databaseErrors));
    out.family("tallero_passages_waiting", "gauge", "Passages counted and not yet written to the database.");
    out.sample("tallero_passages_waiting", {}, double(counters.passagesWaiting));
    out.family("tallero_database_write_failures_total", "counter",
               "Attempts to write waiting passages that failed since the start (a lock held by others, a full disk).");
    out.sample("tallero_database_write_failures_total", {}, double(counters.failedWrites));
    const auto timestamp = [&](const char* name, const char* help, const QDateTime& time) {
        out.family(name, "gauge", help);
        if (time.isValid())
            out.sample(name, {}, double(time.toMSecsSinceEpoch()) / 1000.0);
    };
    timestamp("tallero_last_backup_timestamp_seconds", "When the newest checked copy of the database was taken.",
              counters.lastBackup);
    timestamp("tallero_last_upload_timestamp_seconds", "When the central server last confirmed an upload.",
              counters.lastUpload);
    const auto perChannel = [&](const char* name, const char* help, qint64 mail, qint64 webhook) {
        out.family(name, "counter", help);
        out.sample(name, {{"channel", QStringLiteral("email")}}, double(mail));
        out.sample(name, {{"channel", QStringLiteral("webhook")}}, double(webhook));
    };
    perChannel("tallero_alerts_sent_total", "Alert messages sent since the start.", counters.alerts.mailSent,
               counters.alerts.webhookSent);
    perChannel("tallero_alerts_failed_total", "Attempts to send an alert message that failed since the start.",
               counters.alerts.mailFailed, counters.alerts.webhookFailed);
    return out.text();
}

} // namespace StatusReport
