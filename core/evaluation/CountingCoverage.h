#pragma once

#include "core/counting/CountingDay.h"
#include "core/evaluation/EvaluationQueries.h"

#include <QDateTime>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

class EvaluationSource;

// How an incomplete hour or day is marked in tables and exports: a last column and its text.
inline const QString incompleteColumn = QStringLiteral("Hinweis");
inline const QString incompleteMarkText = QStringLiteral("unvollständig");

// When an hour or a day counts as "unvollständig": a terminal did not count for more than this
// share of its opening time, the counting day of [Zeiten].
struct CompletenessRule {
    CountingDay openingTime{QStringLiteral("00:00"), QStringLiteral("23:59"), QStringLiteral("0")};
    double allowedShare = 0.1;
    // The terminals the station counts at now (names as the hour rows carry them): judged up to
    // now. Any other terminal (a removed one, or one of another store) only up to its last span.
    QStringList stationTerminals;
};

// A stretch of time in which a terminal counted (a row of tblZaehlzeit or of the server's
// zaehlzeiten); store is empty for the local file.
struct CountingSpan {
    QString store;
    QString terminal;
    QDateTime from;
    QDateTime to;
};

// Which hours and days a terminal of the evaluated source did not count in for too long; on the
// server each store's terminals are judged on their own, so one store's outage marks the sum of
// all stores too. Only the time after a terminal's recording began and before now is judged, so
// a database from before the recording (or a server without spans) marks nothing.
class CountingCoverage {
public:
    CountingCoverage() = default;
    // When a terminal's recording began (its first span) and, for one the station no longer
    // counts at, when it ended (its last span's end; invalid: it goes on).
    struct Recording {
        QDateTime began;
        QDateTime ended;
    };
    // recordings: per terminalKey().
    CountingCoverage(const QVector<CountingSpan>& spans, const QHash<QString, Recording>& recordings,
                     const CompletenessRule& rule, const QDateTime& now);

    // The spans of the source's stores that touch the days from..to. An empty coverage when the
    // file or the server has no spans yet.
    static std::optional<Failure> read(const QSqlDatabase& db, const EvaluationSource& source, const QDate& from,
                                       const QDate& to, const CompletenessRule& rule, CountingCoverage* coverage);
    // A terminal of a store; names compare without regard to case as the file's column does.
    static QString terminalKey(const QString& store, const QString& terminal);

    bool hourIncomplete(const QDate& day, int hour) const;
    bool dayIncomplete(const QDate& day) const;
    double allowedShare() const { return m_rule.allowedShare; }

private:
    // Seconds since the epoch, [from, to).
    struct Interval {
        qint64 from;
        qint64 to;
    };
    struct Terminal {
        Interval recorded;         // the time judged at all
        QVector<Interval> counted; // merged, in order
    };
    bool incompleteWithin(const QDate& day, const Interval& window) const;
    static qint64 coveredSeconds(const QVector<Interval>& counted, const Interval& judged);

    QVector<Terminal> m_terminals;
    CompletenessRule m_rule;
    qint64 m_now = 0;
};
