/*
 * Shows a matrix as a chart of a selectable type and renders it to an image or a painter. Setting
 * the type or the matrix runs rebuild(), which discards the old plot and series and creates new
 * ones, while the two axes live on. Except for the pie, a ChartPlot draws the shapes and empty
 * line series only supply the legend; the plot gets its maximum and tick count from the value axis
 * so that both agree. Colours come from color(), so an input looks the same in the plot, the pie
 * and legendEntries().
 */
#include "evaluation/EvaluationChart.h"

#include "core/evaluation/ValueScale.h"
#include "evaluation/ChartPlot.h"

#include <QCategoryAxis>
#include <QGraphicsLayout>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPieSeries>
#include <QValueAxis>
#include <algorithm>

namespace {

// The numbers carry meaning: up to 9, even codes are 3D and odd ones 2D, which is3D() relies on.
// The pie's 14 is even too and is kept out by the upper bound there.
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
    // Reached by the two combination types; rebuild() deals with the pie before it asks for a
    // shape.
    default:
        return ChartPlot::Shape::Combination;
    }
}

qint64 largest(const ChartMatrix& matrix)
{
    qint64 top = 0;
    for (const auto& column : matrix.values)
        for (qint64 value : column)
            top = std::max(top, value);
    return top;
}

// The highest stack of a stacked area chart.
qint64 largestStack(const ChartMatrix& matrix)
{
    // value() yields 0 for a missing row, so a shorter column simply adds nothing to the stack.
    qint64 top = 0;
    for (int row = 0; row < matrix.rowCount(); ++row) {
        qint64 stack = 0;
        for (const auto& column : matrix.values)
            stack += column.value(row);
        top = std::max(top, stack);
    }
    return top;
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
    chart()->legend()->setAlignment(Qt::AlignBottom);
    chart()->setBackgroundRoundness(0);
    m_categories = new QCategoryAxis;
    m_categories->setTruncateLabels(false);
    // Labels stand at the category's value itself, which labelCategories() sets to the row number.
    m_categories->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_values = new QValueAxis;
    m_values->setTitleText(QStringLiteral("Häufigkeit"));
    m_values->setLabelFormat(QStringLiteral("%d"));
    chart()->addAxis(m_categories, Qt::AlignBottom);
    chart()->addAxis(m_values, Qt::AlignLeft);
    m_categories->setVisible(false);
    m_values->setVisible(false);
    // The plot area can also change while there is no plot, as with a pie or an empty matrix.
    connect(chart(), &QChart::plotAreaChanged, this, [this] {
        if (m_plot)
            m_plot->chartResized();
    });
}

bool EvaluationChart::setChartType(int code)
{
    // An unknown code leaves the type and the chart as they were.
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

QColor EvaluationChart::color(int series) const
{
    static const QList<QColor> palette = {
        QColor(31, 119, 180), QColor(255, 127, 14),  QColor(44, 160, 44),   QColor(214, 39, 40),  QColor(148, 103, 189),
        QColor(140, 86, 75),  QColor(227, 119, 194), QColor(127, 127, 127), QColor(188, 189, 34), QColor(23, 190, 207)};
    if (series < palette.size())
        return palette.at(series);
    // Beyond the ten fixed colours, hue and saturation are stepped: series 10 gets hue 370 % 360 =
    // 10 and saturation 160 + 130 % 80 = 210.
    return QColor::fromHsv((series * 37) % 360, 160 + (series * 13) % 80, 200);
}

void EvaluationChart::rebuild()
{
    QChart* current = chart();
    // Deleted and cleared first, since the changes below can move the plot area and the
    // plotAreaChanged handler uses m_plot.
    delete m_plot;
    m_plot = nullptr;
    current->removeAllSeries();
    current->setMargins(QMargins(10, 10, 10, 10));
    current->legend()->setVisible(m_matrix.columnCount() > 0);
    const bool axes = m_matrix.columnCount() > 0 && m_type != Pie2D;
    // Grid lines follow their own switch even on a hidden axis: they are switched off with it.
    const bool grid = axes && !is3D(m_type);
    m_categories->setGridLineVisible(grid);
    m_values->setGridLineVisible(grid);
    m_categories->setVisible(axes);
    m_values->setVisible(axes);
    if (m_matrix.columnCount() == 0)
        return;
    if (m_type == Pie2D) {
        buildPie();
        return;
    }
    labelCategories();

    QVector<QColor> colors;
    for (int column = 0; column < m_matrix.columnCount(); ++column) {
        colors << color(column);
        // An empty series gives the legend its entry; the plot draws the shapes.
        auto* series = new QLineSeries;
        series->setName(m_matrix.columnLabels.at(column));
        current->addSeries(series);
        series->attachAxis(m_categories);
        series->attachAxis(m_values);
        const auto markers = current->legend()->markers(series);
        for (QLegendMarker* marker : markers) {
            marker->setBrush(colors.last());
            marker->setPen(QPen(colors.last().darker(140)));
        }
    }
    // Only flat areas are stacked, so only they need the scale to reach the sum. Two inputs with 3
    // and 5 in the same row need 8 there, but 5 in the other types.
    const ValueScale scale = valueScale(m_type == Areas2D ? largestStack(m_matrix) : largest(m_matrix));
    m_values->setRange(0, static_cast<double>(scale.max));
    m_values->setTickCount(scale.tickCount);
    ChartPlot::Style style;
    style.shape = plotShape(m_type);
    style.depth = is3D(m_type);
    style.colors = colors;
    style.maxValue = m_values->max();
    style.tickCount = m_values->tickCount();
    if (style.depth) {
        const QPointF depth = ChartPlot::depth();
        // Leaves 70 pixels above and 150 to the right, where the depth and its axis texts are
        // drawn.
        current->setMargins(QMargins(10, 10 + static_cast<int>(depth.y()), 60 + static_cast<int>(depth.x()), 10));
    }
    m_plot = new ChartPlot(current, m_matrix, style);
}

void EvaluationChart::labelCategories()
{
    // Category r sits at r; a long row of days is labelled at every step-th day only.
    const auto labels = m_categories->categoriesLabels();
    // QCategoryAxis accepts only ascending values, so the old labels must go before rows are
    // appended from 0 again.
    for (const QString& label : labels)
        m_categories->remove(label);
    const int rows = m_matrix.rowCount();
    // Each row is one unit wide and centred on its number, which matches the half-row shift in
    // ChartPlot::point().
    m_categories->setRange(-0.5, rows - 0.5);
    // Rounded up so that the number of labels stays within the limit: if that were 30, 31 rows
    // would give step 2 and 16 labels.
    const int step = std::max(1, (rows + maxCategoryLabels - 1) / maxCategoryLabels);
    for (int row = 0; row < rows; row += step)
        m_categories->append(m_matrix.rowLabels.at(row), row);
    // Days need more room than hours: they stand slanted.
    m_categories->setLabelsAngle(m_matrix.rowLabels.value(0).size() > 4 ? -45 : 0);
}

void EvaluationChart::buildPie()
{
    auto* pie = new QPieSeries;
    // The same totals as the status bar's.
    const ZaehlerTotals totals = computeTotals(m_matrix);
    for (int column = 0; column < m_matrix.columnCount(); ++column) {
        const qint64 total = totals.summe.at(column);
        QPieSlice* slice = pie->append(m_matrix.columnLabels.at(column), static_cast<qreal>(total));
        slice->setColor(color(column));
        slice->setLabel(m_matrix.columnLabels.at(column) + QStringLiteral(": ") + QString::number(total));
        slice->setLabelVisible(m_matrix.columnCount() <= 24);
    }
    pie->setPieSize(0.7);
    chart()->addSeries(pie);
}

QImage EvaluationChart::picture()
{
    return grab().toImage();
}

void EvaluationChart::render(QPainter& painter, const QRectF& target)
{
    QChart* current = chart();
    const QSizeF shown = current->size();
    const bool legend = current->legend()->isVisible();
    // The legend is left out of this drawing; legendEntries() offers its names and colours
    // separately. Its visibility and the chart's size are put back at the end.
    current->legend()->setVisible(false);
    // Laid out at a screen-like size of the target's proportions, then scaled onto it.
    const double width = std::max(minimumPrintWidth, shown.width());
    const QSizeF size(width, width * target.height() / std::max(1.0, target.width()));
    current->resize(size);
    // Applies the new size at once instead of with a later event, so that the plot area is in
    // place before the scene is drawn.
    current->layout()->activate();
    scene()->render(&painter, target, QRectF(current->pos(), size));
    current->legend()->setVisible(legend);
    current->resize(shown);
    current->layout()->activate();
}

QVector<PrintJob::LegendEntry> EvaluationChart::legendEntries() const
{
    QVector<PrintJob::LegendEntry> entries;
    for (int column = 0; column < m_matrix.columnCount(); ++column)
        entries.append({m_matrix.columnLabels.at(column), color(column)});
    return entries;
}

void EvaluationChart::mousePressEvent(QMouseEvent* event)
{
    // Right presses stop here and do not reach QChartView; the signal carries the position in
    // screen coordinates.
    if (event->button() == Qt::RightButton) {
        Q_EMIT rightButtonPressed(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}
