/*
 * Draws a chart matrix in the chosen type, with a legend list beside it. A new type, matrix or
 * series limit goes through rebuild(), which derives m_plan from the unchanged m_matrix, builds
 * either a pie or axes with a ChartPlot, turns the collected notes into the title and refills the
 * legend. Because m_matrix keeps the full data, a limit can be lifted again without a new query.
 * Resizing only places the legend and the chart anew.
 */
#include "evaluation/EvaluationChart.h"

#include "core/evaluation/ValueScale.h"
#include "evaluation/ChartPlot.h"

#include <QCategoryAxis>
#include <QGraphicsLayout>
#include <QLegendMarker>
#include <QLineSeries>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPieSeries>
#include <QScrollBar>
#include <QValueAxis>
#include <algorithm>

namespace {

// The menu stores these numbers in the settings, so they must keep their meaning. Up to
// Combination3D the even codes are 3D and the odd ones 2D, which is3D() relies on.
enum Type {
    Bars3D = 0,
    Bars2D = 1,
    Lines3D = 2,
    Lines2D = 3,
    Areas3D = 4,
    Areas2D = 5,
    Steps3D = 6,
    Steps2D = 7,
    Combination3D = 8,
    Combination2D = 9,
    Pie2D = 14
};

bool is3D(int type)
{
    // The pie's 14 is even as well; only the upper bound keeps it from counting as 3D.
    return type <= Combination3D && type % 2 == 0;
}

ChartPlot::Shape plotShape(int type)
{
    switch (type) {
    case Bars3D:
    case Bars2D:
        return ChartPlot::Shape::Bars;
    case Lines3D:
    case Lines2D:
        return ChartPlot::Shape::Lines;
    case Areas3D:
    case Areas2D:
        return ChartPlot::Shape::Areas;
    case Steps3D:
    case Steps2D:
        return ChartPlot::Shape::Steps;
    default:
        return ChartPlot::Shape::Combination;
    }
}

qint64 largest(const ChartMatrix& matrix)
{
    // Starting at 0 gives an empty matrix a maximum of 0.
    qint64 top = 0;
    for (const auto& column : matrix.values)
        for (qint64 value : column)
            top = std::max(top, value);
    return top;
}

// Beyond this many bars side by side each is less than 3 pixels wide on a 900-pixel plot, and a
// row of them reads as a texture.
constexpr qint64 maxBarsAcross = 300;

qint64 barsAcross(ChartPlot::Shape shape, bool depth, const ChartMatrix& matrix)
{
    if (shape != ChartPlot::Shape::Bars && shape != ChartPlot::Shape::Combination)
        return 0;
    // In 3D the series stand behind each other; a combination draws every other series as bars.
    const int columns = matrix.columnCount();
    // For 31 days and 10 series, 2D bars need 310 places and a 2D combination 5 * 31 = 155, but in
    // 3D only 31. The + 1 rounds up: of 5 series in a combination, 3 are bars.
    const int perRow = depth ? 1 : (shape == ChartPlot::Shape::Bars ? columns : (columns + 1) / 2);
    return static_cast<qint64>(matrix.rowCount()) * perRow;
}

QIcon swatch(const ChartSeriesPlan::Series& series)
{
    QPixmap picture(14, 14);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setBrush(series.color);
    painter.setPen(QPen(series.color.darker(160), 1.5, series.comparison ? Qt::DashLine : Qt::SolidLine));
    // The inset of 1 keeps the outline, 1.5 wide, inside the picture.
    painter.drawRect(QRectF(1, 1, 12, 12));
    return QIcon(picture);
}

} // namespace

const QList<int>& EvaluationChart::chartTypes()
{
    static const QList<int> types = {Bars3D,  Bars2D,  Lines3D,       Lines2D,       Areas3D, Areas2D,
                                     Steps3D, Steps2D, Combination3D, Combination2D, Pie2D};
    return types;
}

EvaluationChart::EvaluationChart(QWidget* parent) : QChartView(parent)
{
    setObjectName(QStringLiteral("MSChart"));
    setRenderHint(QPainter::Antialiasing);
    chart()->setAnimationOptions(QChart::NoAnimation);
    // The chart's own legend cuts long names short; the list beside it does not.
    chart()->legend()->hide();
    m_legend = new QListWidget(this);
    m_legend->setObjectName(QStringLiteral("lstLegende"));
    m_legend->setTextElideMode(Qt::ElideNone);
    m_legend->setSelectionMode(QAbstractItemView::NoSelection);
    m_legend->setFocusPolicy(Qt::NoFocus);
    m_legend->setFrameShape(QFrame::NoFrame);
    m_legend->hide();
    chart()->setBackgroundRoundness(0);
    // Both axes pass to the chart and live as long as it does; rebuild() only shows, hides and
    // relabels them.
    m_categories = new QCategoryAxis;
    m_categories->setTruncateLabels(false);
    // Puts each label at its value instead of in the middle of the interval before it, so it
    // stands at its row.
    m_categories->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_values = new QValueAxis;
    m_values->setTitleText(QStringLiteral("Häufigkeit"));
    m_values->setLabelFormat(QStringLiteral("%d"));
    chart()->addAxis(m_categories, Qt::AlignBottom);
    chart()->addAxis(m_values, Qt::AlignLeft);
    m_categories->setVisible(false);
    m_values->setVisible(false);
    // Without this the shapes would keep their old place when the plot area moves. m_plot is null
    // for a pie, for an empty matrix and while rebuild() is at work.
    connect(chart(), &QChart::plotAreaChanged, this, [this] {
        if (m_plot)
            m_plot->chartResized();
    });
}

bool EvaluationChart::setChartType(int code)
{
    if (!chartTypes().contains(code))
        return false;
    m_type = code;
    rebuild();
    return true;
}

void EvaluationChart::setCategoryTitle(const QString& title)
{
    m_categoryTitle = title;
    m_categories->setTitleText(title);
}

void EvaluationChart::setMatrix(const ChartMatrix& matrix)
{
    m_matrix = matrix;
    rebuild();
}

bool EvaluationChart::drawsDepth() const
{
    return is3D(m_type) && m_plot != nullptr;
}

void EvaluationChart::setTopSeries(int top)
{
    // A negative limit counts as 0, which means all series.
    m_top = std::max(0, top);
    rebuild();
}

QString EvaluationChart::note() const
{
    return chart()->title();
}

void EvaluationChart::rebuild()
{
    QChart* current = chart();
    // The plot goes first and the pointer is cleared at once, because the steps below can change
    // the plot area and so call the handler that uses m_plot.
    delete m_plot;
    m_plot = nullptr;
    current->removeAllSeries();
    // Takes back the wider margins buildPlot() sets for depth; otherwise a change from 3D to 2D
    // would leave empty space.
    current->setMargins(QMargins(10, 10, 10, 10));
    m_notes.clear();
    m_plan = ChartSeriesPlan(m_matrix, m_top, m_type == Pie2D);
    const bool axes = m_matrix.columnCount() > 0 && m_type != Pie2D;
    // Grid lines follow their own switch even on a hidden axis: they are switched off with it.
    const bool grid = axes && !is3D(m_type);
    m_categories->setGridLineVisible(grid);
    m_values->setGridLineVisible(grid);
    m_categories->setVisible(axes);
    m_values->setVisible(axes);
    if (m_plan.summedInputs() > 0)
        m_notes << QStringLiteral("Die %1 größten Reihen, %2 weitere als „Rest“ zusammengezählt")
                       .arg(m_top)
                       .arg(m_plan.summedInputs());
    if (m_matrix.columnCount() > 0 && m_type == Pie2D)
        buildPie();
    else if (m_matrix.columnCount() > 0)
        buildPlot();
    // Has to follow the builders, since both can add notes.
    current->setTitle(m_notes.join(QStringLiteral(" · ")));
    fillLegend();
}

void EvaluationChart::buildPlot()
{
    QChart* current = chart();
    const ChartMatrix& drawn = m_plan.matrix();
    labelCategories();
    ChartPlot::Style style;
    // Columns of the plan's matrix and entries of its series list run in parallel, so one index
    // serves both.
    for (int column = 0; column < drawn.columnCount(); ++column) {
        const ChartSeriesPlan::Series& planned = m_plan.series().at(column);
        style.colors << planned.color;
        style.dashed << planned.comparison;
        // An empty series gives the axes and the markers; the plot draws the shapes.
        auto* series = new QLineSeries;
        series->setName(planned.legend);
        series->setPen(QPen(planned.color, 2, planned.comparison ? Qt::DashLine : Qt::SolidLine));
        current->addSeries(series);
        series->attachAxis(m_categories);
        series->attachAxis(m_values);
        const auto markers = current->legend()->markers(series);
        for (QLegendMarker* marker : markers) {
            marker->setBrush(planned.color);
            marker->setPen(series->pen());
        }
    }
    const ValueScale scale = valueScale(largest(drawn));
    m_values->setRange(0, static_cast<double>(scale.max));
    m_values->setTickCount(scale.tickCount);
    style.shape = plotShape(m_type);
    style.depth = is3D(m_type);
    // Range and ticks are read back from the axis, so the shapes are drawn to the same scale as
    // the labels show.
    style.maxValue = m_values->max();
    style.tickCount = m_values->tickCount();
    const qint64 bars = barsAcross(style.shape, style.depth, drawn);
    // Counts the columns after summing, so a limit on the series can bring the bars back. The type
    // itself stays as chosen; only the shape drawn this time changes, and a combination turns into
    // lines too.
    if (bars > maxBarsAcross) {
        style.shape = ChartPlot::Shape::Lines;
        m_notes << QStringLiteral("Als Linien gezeigt: %1 Balken wären zu schmal").arg(bars);
    }
    if (style.shape == ChartPlot::Shape::Areas)
        m_notes << QStringLiteral("Flächen nicht gestapelt: jede Reihe zählt von 0");
    // Depth needs extra room at the top and on the right. The margins are set before the plot is
    // created, so it starts with the final plot area.
    if (style.depth) {
        const QPointF depth = ChartPlot::depth();
        current->setMargins(QMargins(10, 10 + static_cast<int>(depth.y()), 60 + static_cast<int>(depth.x()), 10));
    }
    m_plot = new ChartPlot(current, drawn, style);
}

void EvaluationChart::fillLegend()
{
    m_legend->clear();
    for (const ChartSeriesPlan::Series& series : m_plan.series()) {
        auto* item = new QListWidgetItem(swatch(series), series.legend, m_legend);
        item->setToolTip(series.legend);
    }
    m_legend->setVisible(m_legend->count() > 0);
    placeLegend();
}

// Beside the chart, as wide as its longest name up to half the view; a longer name scrolls.
void EvaluationChart::placeLegend()
{
    // With no entries this stays 0, and the chart gets the full width. In a view 1000 wide, a
    // legend that wants 700 gets 500.
    int wanted = 0;
    if (m_legend->count() > 0) {
        const QFontMetrics metrics(m_legend->font());
        for (int row = 0; row < m_legend->count(); ++row)
            wanted = std::max(wanted, metrics.horizontalAdvance(m_legend->item(row)->text()));
        wanted += m_legend->iconSize().width() + 24 + m_legend->verticalScrollBar()->sizeHint().width();
    }
    const int room = std::min(wanted, width() / 2);
    setViewportMargins(0, 0, room, 0);
    const QRect shown = contentsRect();
    // QRect::right() is the last column inside, hence the + 1: with contents from 0 to 799 and a
    // room of 200 the list starts at 600.
    m_legend->setGeometry(shown.right() + 1 - room, shown.top(), room, shown.height());
    fitChart();
}

// The view lays the chart out over its whole width; the legend's part is not the chart's.
void EvaluationChart::fitChart()
{
    const QSizeF room = viewport()->size();
    chart()->resize(room);
    setSceneRect(QRectF(QPointF(), room));
}

void EvaluationChart::resizeEvent(QResizeEvent* event)
{
    // The margins must be right before the base class handles the event. Since the base class then
    // sizes the chart itself, fitChart() has to run once more after it.
    placeLegend();
    QChartView::resizeEvent(event);
    fitChart();
}

void EvaluationChart::labelCategories()
{
    // Category r sits at r; a long row of days is labelled at every step-th day only.
    const auto labels = m_categories->categoriesLabels();
    // Works on a copy of the labels, so removing from the axis does not disturb the loop.
    for (const QString& label : labels)
        m_categories->remove(label);
    const int rows = m_matrix.rowCount();
    m_categories->setRange(-0.5, rows - 0.5);
    // Rounds up so that at most 31 labels appear: 31 rows give step 1, 32 give step 2 and 16
    // labels, 90 give step 3 and 30 labels.
    const int step = std::max(1, (rows + maxCategoryLabels - 1) / maxCategoryLabels);
    // QCategoryAxis needs distinct labels with rising end values; the rows supply the rising
    // values.
    for (int row = 0; row < rows; row += step)
        m_categories->append(m_matrix.rowLabels.at(row), row);
    // Days need more room than hours: they stand slanted.
    m_categories->setLabelsAngle(m_matrix.rowLabels.value(0).size() > 4 ? -45 : 0);
}

void EvaluationChart::buildPie()
{
    auto* pie = new QPieSeries;
    const ChartMatrix& drawn = m_plan.matrix();
    // The same totals as the status bar's.
    const ZaehlerTotals totals = computeTotals(drawn);
    for (int column = 0; column < drawn.columnCount(); ++column) {
        const qint64 total = totals.summe.at(column);
        const ChartSeriesPlan::Series& planned = m_plan.series().at(column);
        QPieSlice* slice = pie->append(planned.legend, static_cast<qreal>(total));
        slice->setColor(planned.color);
        slice->setLabel(planned.legend + QStringLiteral(": ") + QString::number(total));
        // With more than 24 slices the labels on the pie are dropped, and the legend list alone
        // names them.
        slice->setLabelVisible(drawn.columnCount() <= 24);
    }
    pie->setPieSize(0.7);
    chart()->addSeries(pie);
    // Asks the original matrix, because the plan's matrix does not carry comparisonOf over. The
    // note tells which of the two periods the pie shows.
    if (!m_matrix.comparisonOf.isEmpty())
        m_notes << QStringLiteral("Anteile ") + m_matrix.periodName;
}

QImage EvaluationChart::picture()
{
    // Grabs the whole widget, so unlike render() the picture includes the legend list.
    return grab().toImage();
}

void EvaluationChart::render(QPainter& painter, const QRectF& target)
{
    QChart* current = chart();
    const QSizeF shown = current->size();
    const bool legend = current->legend()->isVisible();
    current->legend()->setVisible(false);
    // Laid out at a screen-like size of the target's proportions, then scaled onto it.
    const double width = std::max(minimumPrintWidth, shown.width());
    // A target of 2000 by 1000 and a chart 800 wide give a layout of 900 by 450. The lower bound
    // of 1 avoids a division by zero for a target without width.
    const QSizeF size(width, width * target.height() / std::max(1.0, target.width()));
    current->resize(size);
    // Applies the new size at once; otherwise the scene would be drawn in the old layout. The
    // chart on screen is itself resized for this, so its size and legend state are put back below.
    current->layout()->activate();
    scene()->render(&painter, target, QRectF(current->pos(), size));
    current->legend()->setVisible(legend);
    current->resize(shown);
    current->layout()->activate();
}

QVector<PrintJob::LegendEntry> EvaluationChart::legendEntries() const
{
    QVector<PrintJob::LegendEntry> entries;
    for (const ChartSeriesPlan::Series& series : m_plan.series())
        entries.append({series.legend, series.color, series.comparison});
    // The list is no part of the scene that render() draws, so a printout needs these entries to
    // show a legend.
    return entries;
}

void EvaluationChart::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // Sends global coordinates because the menu passes them straight to QMenu::popup().
        Q_EMIT rightButtonPressed(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}
