#pragma once

#include "core/evaluation/ExportSheet.h"

#include <optional>

class EvaluationLog;
class EvaluationStatusBar;
class QWidget;

// "Als CSV exportieren..." and "Als Excel-Arbeitsmappe exportieren...": the result shown, into a
// file the user names (auswertung.csv or auswertung.xlsx in the program directory offered). Where
// it went, or what went wrong, goes to the status bar.
class ResultExport {
public:
    enum class Format { Csv, Xlsx };

    ResultExport(QWidget* dialogParent, EvaluationStatusBar* status, const EvaluationLog* log);

    // sheet: the result shown; none when nothing is.
    void write(const std::optional<ExportSheet>& sheet, Format format) const;

private:
    QWidget* m_dialogParent;
    EvaluationStatusBar* m_status;
    const EvaluationLog* m_log;
};
