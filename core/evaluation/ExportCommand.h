#pragma once

#include "core/evaluation/EvaluationRequest.h"
#include "core/evaluation/EvaluationSource.h"
#include "core/evaluation/ExportSheet.h"
#include "core/evaluation/PeriodSummary.h"

#include <QStringList>
#include <functional>
#include <optional>

// The evaluation program without a desktop: statistik --export FILE --von DD.MM.YYYY
// --bis DD.MM.YYYY [--art tage|stunden|wochen|monate|wochentage] [--vergleich vorjahr|vorperiode]
// [--je-terminal] [--bilanz] [--kaufquote] [--korrigiert] [--quelle lokal|zentrale]
// [--filiale NAME|alle|nebeneinander] writes CSV, XLSX or PDF as the file's extension says;
// statistik --bericht FILE.pdf --von --bis [--korrigiert] [--quelle] [--filiale] writes the
// period's one-page summary; statistik --kassendaten FILE.csv imports a till export's receipts
// (ReceiptImporter); --help and --version answer without a display.
namespace ExportCommand {

struct Options {
    QString file;
    bool summary = false;   // --bericht: the one-page summary instead of the evaluation
    bool corrected = false; // --korrigiert: beside the counts the counts times the audits' factors
    QString receiptFile;    // --kassendaten: the till export to import instead
    EvaluationRequest request;
    EvaluationSource source;
};

struct Parsed {
    std::optional<Options> options;
    QString error; // one line, when the arguments are no export
};

// True when the arguments are meant for the command line rather than the window (any "--"
// option), before any application object exists.
bool requested(int argc, const char* const* argv);
// What --help prints, and --version, when the arguments ask for it; empty otherwise.
QString informationRequested(int argc, const char* const* argv);
// True when the export's file is a PDF (a summary always is), whose drawing needs fonts: CSV and XLSX need no more than
// a core application, which starts in a fraction of the time.
bool writesPdf(int argc, const char* const* argv);

Parsed parse(const QStringList& arguments);

// Draws the sheet into a PDF file; the error description or an empty text.
using PdfWriter = std::function<QString(const ExportSheet& sheet, const QString& path)>;
// Draws the period's summary into a PDF file; the error description or an empty text.
using SummaryWriter = std::function<QString(const PeriodSummary& summary, const QString& path)>;

// Reads the program directory's database or the central server and writes the file; the error description or an empty
// text.
QString run(const Options& options, const PdfWriter& writePdf, const SummaryWriter& writeSummary);

} // namespace ExportCommand
