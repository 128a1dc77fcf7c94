/*
 * Judges from the recorded counting spans whether a terminal missed more of an hour's or a day's
 * opening time than the rule allows. read fetches the beginning and end of each terminal's
 * recording and, apart from that, the spans touching the asked days; terminalKey joins the two.
 * The constructor turns them into one judged interval and a sorted, merged list of spans per
 * terminal. The hour and the day question differ only in their window and share incompleteWithin,
 * which cuts the window to the opening time and then to the terminal's judged time.
 */
#include "core/evaluation/CountingCoverage.h"

#include "core/evaluation/EvaluationSource.h"
#include "core/storage/Database.h"
#include "core/support/Clock.h"
#include "core/support/DateValues.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

namespace {

constexpr qint64 secondsPerHour = 60 * 60;

qint64 secondsOf(const QDateTime& moment)
{
    return moment.toSecsSinceEpoch();
}

// The format has to match what momentText selects. A NULL or any other text gives an invalid
// moment, which the constructor tests for.
QDateTime momentOf(const QVariant& stored)
{
    return QDateTime::fromString(stored.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Intervals that do not meet would give a negative length, hence the 0: 10 to 20 and 15 to 30
// share 5 seconds, 10 to 20 and 30 to 40 none.
qint64 overlap(qint64 from, qint64 to, qint64 otherFrom, qint64 otherTo)
{
    return std::max<qint64>(0, std::min(to, otherTo) - std::max(from, otherFrom));
}

std::optional<Failure> readRecordings(const QSqlDatabase& db, const EvaluationSource& source,
                                      const QStringList& stationTerminals,
                                      QHash<QString, CountingCoverage::Recording>* recordings)
{
    // Keys of the terminals judged up to now. For a central source the set stays empty, so there
    // each terminal is judged only up to the end of its last span.
    QSet<QString> counting;
    if (!source.isCentral()) {
        for (const QString& name : stationTerminals)
            counting.insert(CountingCoverage::terminalKey(QString(), name));
    }
    // No restriction to the asked days: the first and last span of the whole recording are needed
    // to tell time before or after it from an outage.
    const QString statement =
        QStringLiteral("SELECT %1, %2, MIN(%3), MAX(%4) FROM %5 GROUP BY %1, %6")
            .arg(source.spanStore(), source.groupedName(QStringLiteral("IP")), source.momentText(QStringLiteral("Von")),
                 source.momentText(QStringLiteral("Bis")), source.spanRows(), source.nameKey(QStringLiteral("IP")));
    return readRows(db, source, statement, {}, [&](const QSqlQuery& query) {
        const QString key = CountingCoverage::terminalKey(query.value(0).toString(), query.value(1).toString());
        recordings->insert(key,
                           {momentOf(query.value(2)), counting.contains(key) ? QDateTime() : momentOf(query.value(3))});
    });
}

std::optional<Failure> readSpans(const QSqlDatabase& db, const EvaluationSource& source, const QDate& from,
                                 const QDate& to, QVector<CountingSpan>* spans)
{
    // Also takes spans that reach across the edge of the period: they end at or after its first
    // midnight and begin before the midnight following its last day.
    const QString statement = QStringLiteral("SELECT %1, IP, %2, %3 FROM %4 WHERE Bis >= ? AND Von < ?")
                                  .arg(source.spanStore(), source.momentText(QStringLiteral("Von")),
                                       source.momentText(QStringLiteral("Bis")), source.spanRows());
    const QVariantList values{timestampValue(QDateTime(from, QTime(0, 0))),
                              timestampValue(QDateTime(to.addDays(1), QTime(0, 0)))};
    return readRows(db, source, statement, values, [spans](const QSqlQuery& query) {
        spans->append(CountingSpan{query.value(0).toString(), query.value(1).toString(), momentOf(query.value(2)),
                                   momentOf(query.value(3))});
    });
}

} // namespace

CountingCoverage::CountingCoverage(const QVector<CountingSpan>& spans, const QHash<QString, Recording>& recordings,
                                   const CompletenessRule& rule, const QDateTime& now)
    : m_rule(rule), m_now(secondsOf(now))
{
    QHash<QString, QVector<Interval>> counted;
    for (const CountingSpan& span : spans)
        if (span.from.isValid() && span.to.isValid())
            counted[terminalKey(span.store, span.terminal)].append(Interval{secondsOf(span.from), secondsOf(span.to)});
    // Goes by the recordings, not the spans, so a terminal without a span in the asked days is
    // still judged, with an empty list, and its time counts as missing.
    for (auto recording = recordings.cbegin(); recording != recordings.cend(); ++recording) {
        if (!recording->began.isValid())
            continue;
        QVector<Interval> intervals = counted.value(recording.key());
        std::sort(intervals.begin(), intervals.end(),
                  [](const Interval& left, const Interval& right) { return left.from < right.from; });
        QVector<Interval> merged;
        for (const Interval& interval : intervals) {
            // With the spans sorted by start, only the last merged one can still be touched. 8:00
            // to 9:00 and 8:30 to 10:00 become 8:00 to 10:00; kept apart, the shared half hour
            // would count twice as covered. The maximum matters when one span lies inside another.
            if (!merged.isEmpty() && interval.from <= merged.last().to)
                merged.last().to = std::max(merged.last().to, interval.to);
            else
                merged.append(interval);
        }
        const qint64 ended = recording->ended.isValid() ? secondsOf(recording->ended) : m_now;
        m_terminals.append(Terminal{Interval{secondsOf(recording->began), std::min(ended, m_now)}, merged});
    }
}

std::optional<Failure> CountingCoverage::read(const QSqlDatabase& db, const EvaluationSource& source, const QDate& from,
                                              const QDate& to, const CompletenessRule& rule, CountingCoverage* coverage)
{
    *coverage = CountingCoverage();
    if (!hasTable(db, source.spanTable()))
        return std::nullopt;
    QHash<QString, Recording> recordings;
    QVector<CountingSpan> spans;
    if (auto failure = readRecordings(db, source, rule.stationTerminals, &recordings))
        return failure;
    if (auto failure = readSpans(db, source, from, to, &spans))
        return failure;
    *coverage = CountingCoverage(spans, recordings, rule, Clock::now());
    return std::nullopt;
}

QString CountingCoverage::terminalKey(const QString& store, const QString& terminal)
{
    // The separator keeps pairs apart that would read the same when joined: store "A1" with
    // terminal "2" and store "A" with terminal "12".
    return store + QChar(0x1f) + terminal.toLower();
}

bool CountingCoverage::hourIncomplete(const QDate& day, int hour) const
{
    const qint64 from = secondsOf(QDateTime(day, QTime(hour, 0)));
    return incompleteWithin(day, Interval{from, from + secondsPerHour});
}

bool CountingCoverage::dayIncomplete(const QDate& day) const
{
    // Runs to the next midnight instead of adding 24 hours, so a day on which the clocks change
    // keeps its real length.
    return incompleteWithin(
        day, Interval{secondsOf(QDateTime(day, QTime(0, 0))), secondsOf(QDateTime(day.addDays(1), QTime(0, 0)))});
}

bool CountingCoverage::incompleteWithin(const QDate& day, const Interval& window) const
{
    if (m_terminals.isEmpty())
        return false;
    QVector<Interval> opening;
    qint64 openSeconds = 0;
    for (const CountingDay::Opening& part : m_rule.openingTime.openingTimes(day)) {
        const Interval open{std::max(window.from, secondsOf(part.from)), std::min(window.to, secondsOf(part.to))};
        if (open.from < open.to) {
            opening.append(open);
            openSeconds += open.to - open.from;
        }
    }
    // Measured by the whole opening time within the window, even if a terminal is judged for only
    // part of it. With a share of 0.1, ten open hours (36000 s) allow 3600 s missing; exactly 3600
    // s is still complete. In a window outside the opening time both sides are 0 and nothing is
    // marked.
    const double allowed = m_rule.allowedShare * static_cast<double>(openSeconds);
    for (const Terminal& terminal : m_terminals) {
        qint64 missing = 0;
        for (const Interval& open : opening) {
            const Interval judged{std::max(open.from, terminal.recorded.from), std::min(open.to, terminal.recorded.to)};
            if (judged.from < judged.to)
                missing += judged.to - judged.from - coveredSeconds(terminal.counted, judged);
        }
        if (static_cast<double>(missing) > allowed)
            return true;
    }
    return false;
}

qint64 CountingCoverage::coveredSeconds(const QVector<Interval>& counted, const Interval& judged)
{
    // The first span that ends after the judged time begins.
    auto span = std::lower_bound(counted.cbegin(), counted.cend(), judged.from,
                                 [](const Interval& interval, qint64 moment) { return interval.to <= moment; });
    // The search above and this sum rely on the spans being sorted and free of overlap: their ends
    // then ascend too, and no second is added twice.
    qint64 covered = 0;
    for (; span != counted.cend() && span->from < judged.to; ++span)
        covered += overlap(span->from, span->to, judged.from, judged.to);
    return covered;
}
