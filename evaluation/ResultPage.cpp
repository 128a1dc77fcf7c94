/*
 * Shows the outcome of an evaluation as a table, a chart or the label for an empty result, and
 * remembers it for printing and export. Each show method deals with a failure first, then with an
 * empty result, and only then fills m_shown or the table and reveals one widget. The widgets'
 * hidden state doubles as the record of what is shown: shownSheet() reads it to choose its source.
 * A grouped result kept in m_shown takes precedence there, so beginEvaluation() has to drop it
 * before a new run.
 */
#include "evaluation/ResultPage.h"

#include "core/evaluation/EvaluationLog.h"
#include "evaluation/ChartTypeMenu.h"
#include "evaluation/EvaluationChart.h"
#include "evaluation/EvaluationStatusBar.h"
#include "evaluation/EvaluationTable.h"
#include "evaluation/ResultGrid.h"

#include <QGridLayout>
#include <QLabel>

ResultPage::ResultPage(EvaluationStatusBar* status, const EvaluationLog* log, QWidget* parent)
    : QWidget(parent), m_status(status), m_log(log), m_table(new EvaluationTable(this)),
      m_chart(new EvaluationChart(this)), m_chartTypes(new ChartTypeMenu(m_chart, this)),
      m_leer(new QLabel(QStringLiteral("Kein Eintrag"), this))
{
    m_leer->setObjectName(QStringLiteral("leer"));
    m_leer->setAlignment(Qt::AlignCenter);
    QFont leerFont = m_leer->font();
    leerFont.setPointSize(16);
    m_leer->setFont(leerFont);
    auto* layout = new QGridLayout(this);
    // All three share one cell, so reveal() can swap them without moving anything.
    for (QWidget* shown :
         {static_cast<QWidget*>(m_table), static_cast<QWidget*>(m_chart), static_cast<QWidget*>(m_leer)})
        layout->addWidget(shown, 0, 0);
}

bool ResultPage::restoreChartType()
{
    return m_chartTypes->restore();
}

void ResultPage::beginEvaluation()
{
    // Left in place, the old grouped table would be exported instead of the next list or chart,
    // and keepTableWidths() would skip the list.
    m_shown.forgetGrouped();
    m_table->sortAsList();
}

void ResultPage::setPeriodText(const QString& text)
{
    m_shown.setPeriodText(text);
}

void ResultPage::formatList(int layout, bool withIncompleteColumn)
{
    const QString error = m_table->formatList(layout, withIncompleteColumn);
    if (error.isEmpty())
        return;
    m_status->showError(error);
    m_log->write(QStringLiteral("statistik.formatFlex(1,") + QString::number(layout) + QLatin1Char(')') + error);
}

void ResultPage::showTable(int layout, const TableResult& result)
{
    // The columns are set up before the result is examined, so a failed or empty evaluation also
    // leaves the grid in the new layout.
    formatList(layout, result.incomplete);
    if (result.failure) {
        showFailure(*result.failure, QStringLiteral("statistik.FehlerKzT: "), false);
        return;
    }
    if (result.rows.isEmpty()) {
        showNothingFound();
        return;
    }
    m_table->showList(result.rows);
    m_status->setHeading(QString::number(m_table->listEntries()) + QStringLiteral(" Einträge gefunden."));
    reveal(m_table);
}

void ResultPage::showChart(const ChartResult& result)
{
    if (result.failure) {
        showFailure(*result.failure, QStringLiteral("FehlerKzG: "), true);
        return;
    }
    if (result.matrix.rowCount() == 0) {
        showNothingFound();
        return;
    }
    // The matrix has to be in m_shown first: the totals and the chart's matrix are both read back
    // from it.
    m_shown.showChart(result.matrix);
    m_status->setNotice(totalsText(m_shown.totals()));
    m_chart->setMatrix(m_shown.chartMatrix());
    reveal(m_chart);
}

void ResultPage::showGrouped(const GroupedResult& result, EvaluationJob::Output output)
{
    if (result.failure) {
        showFailure(*result.failure, QStringLiteral("statistik.Einteilung: "), false);
        return;
    }
    if (result.table.rowCount() == 0 || result.table.seriesCount() == 0) {
        showNothingFound();
        return;
    }
    // Stored for both outputs, so a grouped result drawn as a chart is still exported as its full
    // sheet.
    m_shown.showGrouped(result.table);
    m_status->setHeading(result.table.title);
    m_status->setNotice(totalsText(m_shown.totals()));
    if (output == EvaluationJob::Output::Chart) {
        m_chart->setCategoryTitle(categoryTitle(result.table.grouping));
        m_chart->setMatrix(m_shown.chartMatrix());
        reveal(m_chart);
    } else {
        m_table->showSheet(result.table.sheet());
        reveal(m_table);
    }
}

void ResultPage::showFailure(const Failure& failure, const QString& logPrefix, bool withNumber)
{
    m_chart->hide();
    m_table->hide();
    // A rejected date is shown as it is, without the "Fehler: " prefix, and is not logged.
    if (failure.dateRejected) {
        m_status->showError(failure.description);
        return;
    }
    QString text = QStringLiteral("Fehler: ") + failure.description;
    // The number goes to the status bar only, and only for charts: the log line carries the
    // description alone.
    if (withNumber && !failure.number.isEmpty())
        text += QLatin1Char(' ') + failure.number;
    m_status->setNotice(text);
    m_log->write(logPrefix + failure.description);
}

void ResultPage::showNothingFound()
{
    m_shown.forgetTotals();
    reveal(m_leer);
}

void ResultPage::reveal(QWidget* shown)
{
    // Emitted before any widget changes, so a directly connected slot runs while the previous one
    // is still in place.
    Q_EMIT revealed();
    for (QWidget* place :
         {static_cast<QWidget*>(m_table), static_cast<QWidget*>(m_chart), static_cast<QWidget*>(m_leer)})
        place->setVisible(place == shown);
}

void ResultPage::hideAll()
{
    m_table->hide();
    m_chart->hide();
    m_leer->hide();
}

bool ResultPage::showsNothingFound() const
{
    // isHidden() asks about the label itself. isVisible() would also be false whenever the page
    // lies behind another tab.
    return !m_leer->isHidden();
}

std::optional<ExportSheet> ResultPage::shownSheet() const
{
    if (showsNothingFound())
        return std::nullopt;
    // Asked before the widgets, because a grouped result may stand in either the chart or the
    // table.
    if (m_shown.grouped())
        return m_shown.grouped()->sheet();
    if (!m_chart->isHidden())
        return matrixSheet(m_status->heading(), m_chart->categoryTitle(), m_shown.chartMatrix());
    if (!m_table->isHidden())
        return m_table->listSheet(m_status->heading());
    return std::nullopt;
}

void ResultPage::keepTableWidths() const
{
    // While a grouped sheet is shown the columns are not the list's, and keeping their widths
    // would overwrite those of the list.
    if (m_table->cols() > 0 && !m_shown.grouped())
        m_table->keepListWidths();
}
