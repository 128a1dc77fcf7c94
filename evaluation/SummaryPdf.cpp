/*
 * Writes a period's summary as a PDF by drawing its blocks one below the other. Page owns the
 * painter and a vertical position that each line, gap and map moves down, so the order of the draw
 * calls is the order on paper. Nothing starts a second page, so whatever is added has to fit in
 * the room left. Lengths are in printer units, converted from millimetres at the shared
 * resolution.
 */
#include "evaluation/SummaryPdf.h"

#include "core/evaluation/SummaryText.h"
#include "evaluation/HeatMapPainter.h"
#include "evaluation/ReportPdf.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>

namespace {

constexpr qreal marginMm = 15;
constexpr qreal gapMm = 4;
// More doors than these go into one line "Übrige Türen", so the page always holds them.
constexpr int listedDoors = 12;

// Draws lines down the page from the top margin.
class Page {
public:
    // At 300 dpi a millimetre is about 11.8 units, so the margin of 15 mm is about 177. It is
    // taken off the width on both sides, because setUpA4() leaves the page without margins.
    explicit Page(QPdfWriter& writer)
        : m_painter(&writer), m_unitsPerMm(ReportPdf::resolution / 25.4), m_left(marginMm * m_unitsPerMm),
          m_width(writer.width() - 2 * m_left), m_y(m_left)
    {
    }

    bool isActive() const { return m_painter.isActive(); }
    QPainter& painter() { return m_painter; }
    qreal unitsPerMm() const { return m_unitsPerMm; }

    void line(const QString& text, qreal points, bool bold = false)
    {
        QFont font = m_painter.font();
        font.setPointSizeF(points);
        font.setBold(bold);
        m_painter.setFont(font);
        m_painter.setPen(Qt::black);
        // Measured for the PDF device; screen metrics would give a height for another resolution.
        // The factor adds 15 % as line spacing.
        const qreal height = QFontMetricsF(font, m_painter.device()).height() * 1.15;
        // No word wrap is asked for, so each text has to fit the width in one line.
        m_painter.drawText(QRectF(m_left, m_y, m_width, height), Qt::AlignLeft | Qt::AlignVCenter, text);
        m_y += height;
    }

    void heading(const QString& text)
    {
        gap();
        line(text, 12, true);
    }

    void gap() { m_y += gapMm * m_unitsPerMm; }

    void heatMap(const HeatMapPainter& map)
    {
        const qreal height = map.height(m_unitsPerMm);
        map.paint(m_painter, QRectF(m_left, m_y, m_width, height), m_unitsPerMm);
        m_y += height;
    }

private:
    QPainter m_painter;
    // Members are initialised in the order declared here: m_left needs m_unitsPerMm, and m_width
    // and m_y need m_left.
    qreal m_unitsPerMm;
    qreal m_left;
    qreal m_width;
    qreal m_y;
};

void drawHeadline(Page& page, const PeriodSummary& summary)
{
    page.line(SummaryText::title(summary), 18, true);
    page.gap();
    const QStringList lines = SummaryText::headline(summary);
    // The headline has to hold at least one line; the first is set larger than the rest.
    page.line(lines.constFirst(), 14, true);
    for (qsizetype i = 1; i < lines.size(); ++i)
        page.line(lines.at(i), 11);
}

void drawHeatMap(Page& page, const PeriodSummary& summary)
{
    page.heading(QStringLiteral("Besucher nach Wochentag und Stunde"));
    const HeatMapPainter map(summary);
    if (!summary.heatHours()) {
        page.line(QStringLiteral("Keine Besucher im Zeitraum."), 10);
        return;
    }
    page.heatMap(map);
    page.line(QStringLiteral("Summe des Zeitraums je Wochentag und Stunde (Stunde 15: 15–16 Uhr); je dunkler, "
                             "desto mehr Besucher."),
              8);
}

void drawDoors(Page& page, const PeriodSummary& summary)
{
    page.heading(QStringLiteral("Anteile der Türen"));
    if (summary.doors.isEmpty()) {
        page.line(QStringLiteral("Keine Besucher im Zeitraum."), 10);
        return;
    }
    // 13 doors are all listed, since a remainder of one door would take up a line just the same.
    // With 14, twelve are listed and two are summed up.
    const qsizetype shown = summary.doors.size() > listedDoors + 1 ? listedDoors : summary.doors.size();
    for (qsizetype i = 0; i < shown; ++i)
        page.line(SummaryText::door(summary, summary.doors.at(i)), 10);
    if (shown == summary.doors.size())
        return;
    // The remainder is built as a door of its own, so SummaryText::door() words it like the
    // others.
    DoorShare others{QStringLiteral("Übrige Türen (%1)").arg(summary.doors.size() - shown), 0};
    for (qsizetype i = shown; i < summary.doors.size(); ++i)
        others.visitors += summary.doors.at(i).visitors;
    page.line(SummaryText::door(summary, others), 10);
}

void drawFloors(Page& page, const PeriodSummary& summary)
{
    // Without floors the heading is left out too, unlike the blocks above, which say that there
    // were no visitors.
    if (summary.floors.isEmpty())
        return;
    page.heading(QStringLiteral("Höchste Belegung der Etagen (jeweils zum Ende einer Stunde)"));
    for (const FloorPeak& peak : summary.floors)
        page.line(SummaryText::floor(peak), 10);
}

} // namespace

namespace SummaryPdf {

QString write(const PeriodSummary& summary, const QString& path)
{
    QPdfWriter writer(path);
    ReportPdf::setUpA4(writer, SummaryText::title(summary));
    Page page(writer);
    // The painter does not become active when the writer cannot open its file, so this is checked
    // before any drawing.
    if (!page.isActive())
        return ReportPdf::notWritten(path);
    drawHeadline(page, summary);
    drawHeatMap(page, summary);
    drawDoors(page, summary);
    drawFloors(page, summary);
    page.gap();
    page.line(QStringLiteral("Besucher sind Eintritte: gezählt werden die Eingänge der Türen, nicht die Ausgänge."), 8);
    // Ended explicitly because the destructor would drop the result, and a failure to finish the
    // file would go unnoticed.
    return page.painter().end() ? QString() : ReportPdf::notWritten(path);
}

} // namespace SummaryPdf
