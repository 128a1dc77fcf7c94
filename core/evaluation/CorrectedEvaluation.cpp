/*
 * Runs the same evaluation twice, on the rows as counted and on the corrected ones, and joins the
 * two results. Both entry points first ask missingFactors and hand its text back as a failure,
 * then stop at the first run that fails. The grouped result keeps the counted table as its frame
 * and places a corrected twin behind each series. The summary is the corrected one, into which
 * only the counted visitors are carried over.
 */
#include "core/evaluation/CorrectedEvaluation.h"

#include "core/calibration/AuditStore.h"

#include <QHash>

namespace {

// corrected's series of that name and role, its values in raw's categories (0 where it has none).
ResultSeries twinOf(const ResultSeries& series, const ResultTable& raw, const ResultTable& corrected)
{
    // The copy brings the role and the number of values along. The values are then zeroed, so a
    // series that corrected lacks becomes a row of zeros.
    ResultSeries twin = series;
    twin.name = series.name + CorrectedEvaluation::suffix();
    twin.values.fill(0);
    for (const ResultSeries& candidate : corrected.series) {
        if (candidate.name != series.name || candidate.role != series.role)
            continue;
        // Values are matched by label, not by row number, so they stay right where corrected has
        // other categories or another order.
        QHash<QString, double> byLabel;
        for (int row = 0; row < corrected.rowCount(); ++row)
            byLabel.insert(corrected.categories[row].label, candidate.values.value(row));
        for (int row = 0; row < raw.rowCount(); ++row)
            twin.values[row] = byLabel.value(raw.categories[row].label, 0);
        break;
    }
    return twin;
}

} // namespace

namespace CorrectedEvaluation {

QString suffix()
{
    return QStringLiteral(" korrigiert");
}

QString missingFactors(const QSqlDatabase& db)
{
    const auto factors = AuditStore::factors(db);
    if (!factors)
        return QStringLiteral("Die Korrekturfaktoren der Datenbank konnten nicht gelesen werden.");
    if (factors->empty())
        return QStringLiteral("Es gibt noch keine Korrekturfaktoren: an der Station wurde noch keine Zählprüfung "
                              "gespeichert.");
    return QString();
}

ResultTable besideCorrected(const ResultTable& raw, const ResultTable& corrected)
{
    ResultTable both = raw;
    both.title += QStringLiteral(" Daneben korrigiert mit den Faktoren der Zählprüfungen.");
    both.series.clear();
    // Each raw series takes two places, so index i becomes 2i for the counted series and 2i + 1
    // for its twin. A reference to series 2 thus points to 4 in the counted one and to 5 in the
    // twin; a negative index passes through unchanged.
    const auto counted = [](int index) { return index < 0 ? index : 2 * index; };
    const auto twin = [](int index) { return index < 0 ? index : 2 * index + 1; };
    for (const ResultSeries& series : raw.series) {
        ResultSeries first = series;
        first.current = counted(series.current);
        first.previous = counted(series.previous);
        ResultSeries second = twinOf(series, raw, corrected);
        second.current = twin(series.current);
        second.previous = twin(series.previous);
        both.series.push_back(first);
        both.series.push_back(second);
    }
    return both;
}

GroupedResult grouped(const QSqlDatabase& db, const BalanceDirections& directions, const EvaluationRequest& request)
{
    if (const QString missing = missingFactors(db); !missing.isEmpty())
        return {ResultTable(), Failure{false, missing, QString()}};
    GroupedResult raw = GroupedEvaluation(db, EvaluationSource::local(), directions).run(request);
    if (raw.failure)
        return raw;
    GroupedResult corrected = GroupedEvaluation(db, EvaluationSource::correctedLocal(), directions).run(request);
    if (corrected.failure)
        return corrected;
    raw.table = besideCorrected(raw.table, corrected.table);
    return raw;
}

SummaryResult summary(const QSqlDatabase& db, const QDate& from, const QDate& to)
{
    if (const QString missing = missingFactors(db); !missing.isEmpty())
        return {PeriodSummary(), Failure{false, missing, QString()}};
    const SummaryResult raw = summarizePeriod(db, EvaluationSource::local(), from, to);
    if (raw.failure)
        return raw;
    SummaryResult corrected = summarizePeriod(db, EvaluationSource::correctedLocal(), from, to);
    // Set only on success, since a failed run has no summary worth completing.
    if (!corrected.failure)
        corrected.summary.countedVisitors = raw.summary.visitors;
    return corrected;
}

} // namespace CorrectedEvaluation
