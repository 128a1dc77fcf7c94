/*
 * Shows the key figures of a period as lines of text and a heat map of weekday by hour. The button
 * only emits requested; the figures come back later through showSummary(), or showFailure() when
 * they could not be read. The wording comes from SummaryText and the shades from HeatMapPainter,
 * so this code decides just what is visible and where it stands. The labels and the table are
 * built once and refilled for each summary.
 */
#include "evaluation/HeadlinePanel.h"

#include "core/evaluation/SummaryText.h"
#include "evaluation/HeatMapPainter.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

HeadlinePanel::HeadlinePanel(QWidget* parent) : QGroupBox(QStringLiteral("Kennzahlen"), parent)
{
    setObjectName(QStringLiteral("frameKennzahlen"));
    auto* layout = new QVBoxLayout(this);
    m_show = new QPushButton(QStringLiteral("Kennzahlen anzeigen"), this);
    m_show->setObjectName(QStringLiteral("btnKennzahlen"));
    layout->addWidget(m_show, 0, Qt::AlignLeft);
    m_title = label("lblKurzbericht");
    m_visitors = label("lblBesucher");
    m_comparison = label("lblVorjahr");
    m_openingDays = label("lblOeffnungstage");
    m_average = label("lblMittelwert");
    m_peakHour = label("lblSpitzenstunde");
    m_weekday = label("lblWochentag");
    m_conversion = label("lblKaufquote");
    m_turnover = label("lblUmsatz");
    // These two lines stay hidden until a summary has text for them.
    m_conversion->hide();
    m_turnover->hide();
    m_heatMap = new QTableWidget(this);
    m_heatMap->setObjectName(QStringLiteral("tblHeatmap"));
    m_heatMap->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_heatMap->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_heatMap->hide();
    m_doors = label("lblTueren");
    m_floors = label("lblEtagen");
    // The order of this list is the order from top to bottom. The casts give the labels and the
    // table one common type, which the braced list needs.
    for (QWidget* shown :
         {static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_visitors), static_cast<QWidget*>(m_comparison),
          static_cast<QWidget*>(m_openingDays), static_cast<QWidget*>(m_average), static_cast<QWidget*>(m_peakHour),
          static_cast<QWidget*>(m_weekday), static_cast<QWidget*>(m_conversion), static_cast<QWidget*>(m_turnover),
          static_cast<QWidget*>(m_heatMap), static_cast<QWidget*>(m_doors), static_cast<QWidget*>(m_floors)})
        layout->addWidget(shown);
    QFont bold = m_visitors->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_visitors->setFont(bold);
    connect(m_show, &QPushButton::clicked, this, &HeadlinePanel::requested);
}

// Creates the label without placing it; the constructor adds it to the layout afterwards. Its text
// can be selected with the mouse for copying.
QLabel* HeadlinePanel::label(const char* name)
{
    auto* shown = new QLabel(this);
    shown->setObjectName(QLatin1String(name));
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return shown;
}

void HeadlinePanel::showSummary(const PeriodSummary& summary)
{
    m_title->setText(SummaryText::title(summary));
    m_visitors->setText(SummaryText::visitors(summary));
    m_comparison->setText(SummaryText::comparison(summary));
    m_openingDays->setText(SummaryText::openingDays(summary));
    m_average->setText(SummaryText::averagePerOpeningDay(summary));
    m_peakHour->setText(SummaryText::peakHour(summary));
    m_weekday->setText(SummaryText::busiestWeekday(summary));
    m_conversion->setText(SummaryText::conversion(summary));
    // An empty text means the summary has nothing to say here, and hiding the label avoids a blank
    // line.
    m_conversion->setVisible(!m_conversion->text().isEmpty());
    m_turnover->setText(SummaryText::turnover(summary));
    m_turnover->setVisible(!m_turnover->text().isEmpty());
    QStringList doors;
    for (const DoorShare& door : summary.doors)
        doors.append(SummaryText::door(summary, door));
    // One line per door; without doors the label becomes empty, which also removes the lines of
    // the previous summary.
    m_doors->setText(doors.join(QLatin1Char('\n')));
    QStringList floors;
    for (const FloorPeak& peak : summary.floors)
        floors.append(SummaryText::floor(peak));
    m_floors->setText(floors.join(QLatin1Char('\n')));
    showHeatMap(summary);
}

void HeadlinePanel::showHeatMap(const PeriodSummary& summary)
{
    const auto hours = summary.heatHours();
    // Without hours there is nothing to draw, and a map left from an earlier summary must not stay
    // visible.
    m_heatMap->setVisible(hours.has_value());
    if (!hours)
        return;
    const int first = hours->first;
    m_heatMap->setRowCount(summaryWeekdays);
    // Both ends are included: hours 8 to 18 give 18 - 8 + 1 = 11 columns, with hour 8 in column 0.
    m_heatMap->setColumnCount(hours->second - first + 1);
    // One maximum for the whole map, so shades can be compared across weekdays and hours.
    const qint64 maximum = summary.heatMaximum();
    for (int column = 0; column < m_heatMap->columnCount(); ++column)
        m_heatMap->setHorizontalHeaderItem(column, new QTableWidgetItem(QString::number(first + column)));
    for (int weekday = 1; weekday <= summaryWeekdays; ++weekday) {
        m_heatMap->setVerticalHeaderItem(weekday - 1, new QTableWidgetItem(SummaryText::weekdayShort(weekday)));
        for (int column = 0; column < m_heatMap->columnCount(); ++column) {
            // Weekdays count from 1 but the array from 0, while hours index it directly. With
            // first = 8, weekday 3 and column 2 read heat[2][10].
            const qint64 value = summary.heat[size_t(weekday - 1)][size_t(first + column)];
            auto* cell = new QTableWidgetItem(QString::number(value));
            const QColor grey = HeatMapPainter::cellGrey(value, maximum);
            cell->setBackground(grey);
            // The text colour is chosen from the cell's own grey so that the number stays readable
            // on it.
            cell->setForeground(HeatMapPainter::textColour(grey));
            cell->setTextAlignment(Qt::AlignCenter);
            // The table takes ownership of the cell and deletes the one it replaces, so repeated
            // summaries do not pile up items.
            m_heatMap->setItem(weekday - 1, column, cell);
        }
    }
}

void HeadlinePanel::showFailure(const QString& text)
{
    for (QLabel* shown : {m_title, m_comparison, m_openingDays, m_average, m_peakHour, m_weekday, m_doors, m_floors})
        shown->clear();
    // The message takes the place of the visitors line, which is set in bold.
    m_visitors->setText(QStringLiteral("Fehler: ") + text);
    m_heatMap->hide();
}
