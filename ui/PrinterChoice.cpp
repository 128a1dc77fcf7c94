/*
 * Turns a chosen entry into settings on a QPrinter, asking Qt for the installed printers and the
 * default anew on each call.
 */
#include "ui/PrinterChoice.h"

#include "core/support/Clock.h"
#include "core/support/ProgramDir.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

// A new file in the program directory, named after the moment of printing.
QString newPdfFile()
{
    const QString stem = QStringLiteral("Druck_") + Clock::now().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString path = programFile(stem + QStringLiteral(".pdf"));
    // The stamp resolves only to seconds, so a second file within the same second gets _2, then
    // _3; the name is merely free now, no file is created here.
    for (int number = 2; QFileInfo::exists(path); ++number)
        path = programFile(stem + QLatin1Char('_') + QString::number(number) + QStringLiteral(".pdf"));
    return path;
}

} // namespace

namespace PrinterChoice {

QString pdfTarget()
{
    return QStringLiteral("PDF-Datei");
}

QStringList installedPrinters()
{
    return QPrinterInfo::availablePrinterNames();
}

QStringList choices()
{
    return installedPrinters() << pdfTarget();
}

QString defaultChoice()
{
    const QString name = QPrinterInfo::defaultPrinterName();
    return name.isEmpty() ? pdfTarget() : name;
}

QString setUp(QPrinter& printer, const QString& chosen)
{
    // Tested first, so a device bearing the PDF entry's own name wins over the file.
    if (!chosen.isEmpty() && installedPrinters().contains(chosen)) {
        printer.setPrinterName(chosen);
        return {};
    }
    // An unknown or empty name leaves the printer untouched if there is a default printer, and
    // otherwise falls through to the PDF file.
    if (chosen != pdfTarget() && defaultChoice() != pdfTarget())
        return {};
    const QString path = newPdfFile();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    return path;
}

QString savedAsPdf(const QString& path)
{
    return QStringLiteral("Der Ausdruck wurde als PDF-Datei gespeichert:\r") +
           QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

} // namespace PrinterChoice
