/*
 * Prints what the result page shows, as a chart or as a table. print() readies one QPrinter from
 * the settings and passes it to the matching method, which collects its text from the page and the
 * status bar. Both methods treat an empty error text as success and otherwise put the error into
 * the status bar's heading and a log.
 */
#include "evaluation/ResultPrinter.h"

#include "core/evaluation/EvaluationLog.h"
#include "core/settings/EvaluationSettings.h"
#include "core/support/LocalIP.h"
#include "core/support/Logs.h"
#include "evaluation/EvaluationChart.h"
#include "evaluation/EvaluationStatusBar.h"
#include "evaluation/EvaluationTable.h"
#include "evaluation/PrintJob.h"
#include "evaluation/ResultPage.h"
#include "ui/PrintGrid.h"
#include "ui/PrinterChoice.h"

#include <QPrinter>

ResultPrinter::ResultPrinter(const ResultPage* page, EvaluationStatusBar* status, const EvaluationLog* log)
    : m_page(page), m_status(status), m_log(log)
{
}

ResultPrinter::Outcome ResultPrinter::print(EvaluationJob::Output output) const
{
    QPrinter printer(QPrinter::HighResolution);
    Outcome outcome;
    // The printer has to be set up before anything is drawn on it. The PDF path is recorded here,
    // ahead of the printing, so it can be filled although printed turns out false; callers have to
    // look at both.
    outcome.pdf = PrinterChoice::setUp(printer, EvaluationSettings::drucker());
    outcome.printed = output == EvaluationJob::Output::Chart ? printChart(printer) : printTable(printer);
    return outcome;
}

bool ResultPrinter::printChart(QPrinter& printer) const
{
    const ShownResult& shown = m_page->shown();
    EvaluationChart* chart = m_page->chart();
    PrintJob::ChartPrintout printout;
    printout.text = PrintJob::chartPrintText(m_status->source(), GetLocalIP(), m_status->heading(),
                                             shown.chartMatrix().columnLabels, shown.totals());
    printout.period = shown.periodText();
    // The note becomes a line of its own in the text block, while printTable() appends it to its
    // single header line after two spaces.
    if (!shown.incompleteNote().isEmpty())
        printout.text += QStringLiteral("\r\n") + shown.incompleteNote();
    // The chart is handed over as a function, so the print job decides where and how large it is
    // drawn. The captured pointer belongs to the page and has to outlive the call.
    printout.drawChart = [chart](QPainter& painter, const QRectF& target) { chart->render(painter, target); };
    printout.legend = chart->legendEntries();
    const QString error = PrintJob::printChart(printer, printout);
    if (error.isEmpty())
        return true;
    // Chart errors go through WriteLog, table errors through m_log.
    WriteLog(QStringLiteral("statistik.mnuprint ") + error + QStringLiteral(" 0"));
    m_status->setHeading(error);
    return false;
}

bool ResultPrinter::printTable(QPrinter& printer) const
{
    const ShownResult& shown = m_page->shown();
    QString header = PrintJob::gridHeaderLine(m_status->source(), GetLocalIP(), m_status->heading());
    if (!shown.incompleteNote().isEmpty())
        header += QStringLiteral("  ") + shown.incompleteNote();
    const QString error = PrintGrid(printer, *m_page->table(), PageMargins{10, 20, 10, 10}, header, shown.periodText());
    if (error.isEmpty())
        return true;
    m_status->setHeading(QStringLiteral("Fehler: ") + error);
    m_log->write(QStringLiteral("statistik.PrintGrid: ") + error);
    return false;
}
