/*
 * Saves the shown result to a file the user picks. The format decides dialog title, suggested
 * name, filter and writer together, so a new format has to be added at each of these choices. Both
 * writers return an error text that is empty on success, which lets one path report either
 * outcome.
 */
#include "evaluation/ResultExport.h"

#include "core/evaluation/CsvWriter.h"
#include "core/evaluation/EvaluationLog.h"
#include "core/evaluation/XlsxWriter.h"
#include "core/support/ProgramDir.h"
#include "evaluation/EvaluationStatusBar.h"
#include "ui/SaveFileDialog.h"

#include <QDir>

ResultExport::ResultExport(QWidget* dialogParent, EvaluationStatusBar* status, const EvaluationLog* log)
    : m_dialogParent(dialogParent), m_status(status), m_log(log)
{
}

void ResultExport::write(const std::optional<ExportSheet>& sheet, Format format) const
{
    if (!sheet) {
        m_status->setHeading(QStringLiteral("Export angehalten: Nichts zu exportieren !"));
        return;
    }
    const bool xlsx = format == Format::Xlsx;
    const QString path = SaveFileDialog::ask(
        m_dialogParent,
        xlsx ? QStringLiteral("Als Excel-Arbeitsmappe exportieren") : QStringLiteral("Als CSV exportieren"),
        programFile(xlsx ? QStringLiteral("auswertung.xlsx") : QStringLiteral("auswertung.csv")),
        xlsx ? QStringLiteral("Excel-Arbeitsmappe (*.xlsx)") : QStringLiteral("CSV-Datei (*.csv)"));
    // An empty path ends the export silently: the status bar keeps its text and nothing is logged.
    if (path.isEmpty())
        return;
    const QString error = xlsx ? XlsxWriter::write(*sheet, path) : CsvWriter::write(*sheet, path);
    if (!error.isEmpty()) {
        m_status->showError(error);
        // The log gets the same text as the status bar, with a prefix that tells where it arose.
        m_log->write(QStringLiteral("statistik.Export: ") + error);
        return;
    }
    m_status->setNotice(QStringLiteral("Exportiert nach ") + QDir::toNativeSeparators(path));
}
