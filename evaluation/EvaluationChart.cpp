#include "evaluation/EvaluationChart.h"

#include "evaluation/ChartPlot.h"

#include <QCategoryAxis>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPieSeries>
#include <QValueAxis>
#include <algorithm>

namespace {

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
        return ChartPlot::Shape::Lines;
    case Areas3D:
    case Areas2D:
        return ChartPlot::Shape::Areas;
    case Steps3D:
        return ChartPlot::Shape::Steps;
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
    qint64 top = 0;
    for (int row = 0; row < matrix.rowCount(); ++row) {
        qint64 stack = 0;
        for (const auto& column : matrix.values)
            stack += column.value(row);
        top = std::max(top, stack);
    }
    return top;
}

// The points of one input, split where a closed row breaks the line.
QList<QList<QPointF>> lineSegments(const QVector<qint64>& values, const QVector<bool>& gaps, bool steps)
{
    QList<QList<QPointF>> segments(1);
    for (int row = 0; row < values.size(); ++row) {
        if (gaps.value(row)) {
            if (!segments.last().isEmpty())
                segments.append(QList<QPointF>());
            continue;
        }
        if (steps) {
            segments.last() << QPointF(row - 0.5, values[row]) << QPointF(row + 0.5, values[row]);
        } else {
            segments.last() << QPointF(row, values[row]);
        }
    }
    if (segments.size() > 1 && segments.last().isEmpty())
        segments.removeLast();
    return segments;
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
    m_categories->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_values = new QValueAxis;
    m_values->setTitleText(QStringLiteral("Häufigkeit"));
    m_values->setLabelFormat(QStringLiteral("%d"));
    chart()->addAxis(m_categories, Qt::AlignBottom);
    chart()->addAxis(m_values, Qt::AlignLeft);
    m_categories->setVisible(false);
    m_values->setVisible(false);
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

QColor EvaluationChart::color(int series) const
{
    static const QList<QColor> palette = {
        QColor(31, 119, 180), QColor(255, 127, 14),  QColor(44, 160, 44),   QColor(214, 39, 40),  QColor(148, 103, 189),
        QColor(140, 86, 75),  QColor(227, 119, 194), QColor(127, 127, 127), QColor(188, 189, 34), QColor(23, 190, 207)};
    if (series < palette.size())
        return palette.at(series);
    return QColor::fromHsv((series * 37) % 360, 160 + (series * 13) % 80, 200);
}

void EvaluationChart::rebuild()
{
    QChart* current = chart();
    delete m_plot;
    m_plot = nullptr;
    current->removeAllSeries();
    current->setMargins(QMargins(10, 10, 10, 10));
    current->legend()->setVisible(m_matrix.columnCount() > 0);
    const bool axes = m_matrix.columnCount() > 0 && m_type != Pie2D;
    m_categories->setVisible(axes);
    m_values->setVisible(axes);
    m_categories->setGridLineVisible(!is3D(m_type));
    m_values->setGridLineVisible(!is3D(m_type));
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
        QLineSeries* series = nullptr;
        if (drawnByChart(column)) {
            const QList<QList<QPointF>> segments =
                lineSegments(m_matrix.values.at(column), m_matrix.gaps.value(column), m_type == Steps2D);
            series = new QLineSeries;
            series->setName(m_matrix.columnLabels.at(column));
            series->replace(segments.first());
            series->setPen(QPen(colors.last(), 2));
            for (int piece = 1; piece < segments.size(); ++piece)
                addLinePiece(segments.at(piece), colors.last());
        } else {
            // An empty series gives the legend its entry; the plot draws the shapes.
            series = new QLineSeries;
            series->setName(m_matrix.columnLabels.at(column));
        }
        current->addSeries(series);
        series->attachAxis(m_categories);
        series->attachAxis(m_values);
        const auto markers = current->legend()->markers(series);
        for (QLegendMarker* marker : markers) {
            marker->setBrush(colors.last());
            marker->setPen(QPen(colors.last().darker(140)));
        }
    }
    const qint64 top = m_type == Areas2D ? largestStack(m_matrix) : largest(m_matrix);
    m_values->setRange(0, static_cast<double>(std::max<qint64>(1, top)));
    m_values->applyNiceNumbers();
    if (m_type == Lines2D || m_type == Steps2D)
        return;
    ChartPlot::Style style;
    style.shape = plotShape(m_type);
    style.depth = is3D(m_type);
    style.colors = colors;
    style.maxValue = m_values->max();
    style.tickCount = m_values->tickCount();
    if (style.depth) {
        const QPointF depth = ChartPlot::depth();
        current->setMargins(QMargins(10, 10 + static_cast<int>(depth.y()), 60 + static_cast<int>(depth.x()), 10));
    }
    m_plot = new ChartPlot(current, m_matrix, style);
}

void EvaluationChart::addLinePiece(const QList<QPointF>& points, const QColor& pieceColor)
{
    auto* piece = new QLineSeries;
    piece->replace(points);
    piece->setPen(QPen(pieceColor, 2));
    chart()->addSeries(piece);
    piece->attachAxis(m_categories);
    piece->attachAxis(m_values);
    // The input's legend entry stands for all its pieces.
    const auto markers = chart()->legend()->markers(piece);
    for (QLegendMarker* marker : markers)
        marker->setVisible(false);
}

void EvaluationChart::labelCategories()
{
    // Category r sits at r; a long row of days is labelled at every step-th day only.
    const auto labels = m_categories->categoriesLabels();
    for (const QString& label : labels)
        m_categories->remove(label);
    const int rows = m_matrix.rowCount();
    m_categories->setRange(-0.5, rows - 0.5);
    const int step = std::max(1, (rows + maxCategoryLabels - 1) / maxCategoryLabels);
    for (int row = 0; row < rows; row += step)
        m_categories->append(m_matrix.rowLabels.at(row), row);
    // Days need more room than hours: they stand slanted.
    m_categories->setLabelsAngle(m_matrix.rowLabels.value(0).size() > 4 ? -45 : 0);
}

bool EvaluationChart::drawnByChart(int column) const
{
    return m_type == Lines2D || m_type == Steps2D || (m_type == Combination2D && column % 2 == 1);
}

void EvaluationChart::buildPie()
{
    auto* pie = new QPieSeries;
    for (int column = 0; column < m_matrix.columnCount(); ++column) {
        qint64 total = 0;
        for (qint64 value : m_matrix.values.at(column))
            total += value;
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

void EvaluationChart::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        Q_EMIT rightButtonPressed(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}
