#include "evaluation/PrintJob.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <algorithm>

namespace PrintJob {

namespace {

constexpr double twipsPerInch = 1440.0;
constexpr int pictureTopTwips = 1100;
constexpr int textLeftTwips = 5700;
constexpr int gapTwips = 120;

double twips(double value, const QPrinter& printer)
{
    return value / twipsPerInch * printer.resolution();
}

} // namespace

QString periodWord(const QString& panel1)
{
    return panel1.indexOf(QStringLiteral("die Periode"), 1) >= 0 ? QStringLiteral("täglich ")
                                                                 : QStringLiteral("stündlich ");
}

QString chartPrintText(const QString& panel2, const QString& localIP, const QString& panel1, const QStringList& inputs,
                       const ZaehlerTotals& totals)
{
    const QString crlf = QStringLiteral("\r\n");
    QString text = panel2 + QStringLiteral("statistik für IP ") + localIP + crlf + crlf + panel1 + QLatin1Char('\r');
    const QString word = periodWord(panel1);
    for (int column = 0; column < totals.summe.size(); ++column) {
        if (totals.summe.at(column) <= 0)
            continue;
        if (column > 0)
            text += crlf;
        text += QString::number(totals.summe.at(column)) +
                QStringLiteral(" Kunden wurden während dieser Periode am Tallero '") + inputs.value(column) +
                QStringLiteral("' gezählt.") + QStringLiteral(" Mittlerer Durchschnitt von ") + word +
                QString::number(totals.mittel.at(column)) + QStringLiteral(" Kunden.");
    }
    return text;
}

QString gridHeaderLine(const QString& panel2, const QString& localIP, const QString& panel1)
{
    return panel2 + QStringLiteral("statistik für IP ") + localIP + QStringLiteral(" - ") + panel1 + QLatin1Char('\r');
}

QString PrintPictureToFitPage(QPrinter& printer, const QImage& picture, const QString& text)
{
    if (picture.isNull())
        return QStringLiteral("Kein Bild zum Drucken vorhanden.");
    printer.setPageOrientation(picture.height() >= picture.width() ? QPageLayout::Portrait : QPageLayout::Landscape);
    printer.setFullPage(false);
    QPainter painter;
    if (!painter.begin(&printer))
        return QStringLiteral("Der Drucker konnte nicht geöffnet werden.");
    const QRectF printable(QPointF(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());

    QFont font = painter.font();
    font.setPointSizeF(11);
    painter.setFont(font);
    // The first line starts at its own position; every further line at the left edge.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = text.split(lineBreak);
    double top = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const double left = i == 0 ? std::min(twips(textLeftTwips, printer), printable.width() / 2) : 0;
        QRectF used;
        const QString line = lines.at(i).isEmpty() ? QStringLiteral(" ") : lines.at(i);
        painter.drawText(QRectF(left, top, printable.width() - left, printable.height() - top),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, line, &used);
        top += used.height();
    }

    const double pictureTop = std::max(twips(pictureTopTwips, printer), top + twips(gapTwips, printer));
    const QSizeF room(printable.width(), std::max(1.0, printable.height() - pictureTop));
    const double pictureRatio = static_cast<double>(picture.width()) / picture.height();
    QSizeF size(room.width(), room.width() / pictureRatio);
    if (pictureRatio < room.width() / room.height())
        size = QSizeF(room.height() * pictureRatio, room.height());
    painter.drawImage(QRectF(QPointF(0, pictureTop), size), picture);
    painter.end();
    return {};
}

} // namespace PrintJob
