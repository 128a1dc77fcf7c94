#pragma once

#include <QString>
#include <QStringList>

class QPrinter;

// Printouts go to an installed printer or into a PDF file, so a machine without a printer can
// still print.
namespace PrinterChoice {

// The entry that stands for the PDF file target.
QString pdfTarget();

// Device names of the installed printers, in the system's order.
QStringList installedPrinters();

// The installed printers followed by the PDF file target.
QStringList choices();

// The system's default printer, or the PDF file target when no printer is installed.
QString defaultChoice();

// Points the printer at the chosen entry: an installed printer of exactly that name; the PDF file
// target; any other name leaves the system's default printer, or the PDF file target when no
// printer is installed. Returns the PDF file's path, or an empty text when a printer prints.
QString setUp(QPrinter& printer, const QString& chosen);

// What a printout into a PDF file tells the user: where the file is, by its full path.
QString savedAsPdf(const QString& path);

} // namespace PrinterChoice
