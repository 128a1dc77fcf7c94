#include "core/evaluation/ExportCommand.h"
#include "core/storage/Database.h"
#include "core/tills/ReceiptImporter.h"
#include "evaluation/EvaluationWindow.h"
#include "evaluation/ReportPdf.h"
#include "evaluation/SummaryPdf.h"
#include "ui/GermanUi.h"

#include <QApplication>
#include <cstdio>
#include <memory>

namespace {

// A scheduled report speaks through its exit status and one line of error, not Qt's notes on the
// environment it runs in (no runtime directory under cron, say).
void quietMessages(QtMsgType type, const QMessageLogContext& /*context*/, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "statistik: %s\n", qPrintable(message));
}

// A till export for cron: the summary on standard output, or every bad line on standard error.
int importReceipts(const QString& file)
{
    const ReceiptImportResult result = ReceiptImporter(databaseFile()).importFile(file);
    if (!result.ok()) {
        for (const QString& error : result.errors)
            std::fprintf(stderr, "statistik: %s\n", qPrintable(error));
        std::fprintf(stderr, "statistik: Es wurde nichts importiert.\n");
        return 1;
    }
    std::fprintf(stdout, "%s\n", qPrintable(result.summary()));
    return 0;
}

// A scheduled report: no window, one line on failure, the exit status for the caller.
int exportReport(int argc, char* argv[])
{
    qInstallMessageHandler(quietMessages);
    std::unique_ptr<QCoreApplication> app;
    if (ExportCommand::writesPdf(argc, argv)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("Quenvaro"));
    const ExportCommand::Parsed parsed = ExportCommand::parse(QCoreApplication::arguments());
    if (!parsed.options) {
        std::fprintf(stderr, "statistik: %s\n", qPrintable(parsed.error));
        return 2;
    }
    if (!parsed.options->receiptFile.isEmpty())
        return importReceipts(parsed.options->receiptFile);
    const QString error = ExportCommand::run(*parsed.options, &ReportPdf::write, &SummaryPdf::write);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "statistik: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (const QString information = ExportCommand::informationRequested(argc, argv); !information.isEmpty()) {
        std::fputs(qUtf8Printable(information), stdout);
        return 0;
    }
    if (ExportCommand::requested(argc, argv))
        return exportReport(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenvaro"));
    useGermanUi(app);
    EvaluationWindow window;
    window.show();
    return QApplication::exec();
}
