#pragma once

#include "core/evaluation/EvaluationRun.h"

#include <QString>

class EvaluationLog;
class EvaluationStatusBar;
class QPrinter;
class ResultPage;

// "Drucken...": the result shown, on the printer chosen in the settings ([Optionen] Drucker) or
// into a PDF file. A chart prints with its text block (source, address, the evaluation and each
// input's total) and its legend; a table as the grid shows it, its heading on every page. Both
// name the period and what a grouped evaluation found incomplete. A failure goes to the status bar.
class ResultPrinter {
public:
    struct Outcome {
        bool printed = false;
        QString pdf; // the file printed into; empty when a printer printed
    };

    ResultPrinter(const ResultPage* page, EvaluationStatusBar* status, const EvaluationLog* log);

    Outcome print(EvaluationJob::Output output) const;

private:
    bool printChart(QPrinter& printer) const;
    bool printTable(QPrinter& printer) const;

    const ResultPage* m_page;
    EvaluationStatusBar* m_status;
    const EvaluationLog* m_log;
};
