#include "EvaluationChart.h"

#include "ChartDepth.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPieSeries>
#include <QValueAxis>
#include <algorithm>

namespace {

enum Type { Bars3D = 0, Bars2D = 1, Lines3D = 2, Lines2D = 3, Areas3D = 4, Areas2D = 5, Steps3D = 6, Steps2D = 7,
            Combination3D = 8, Combination2D = 9, Pie2D = 14 };

bool is3D(int type)
{
    return type <= Combination3D && type % 2 == 0;
}

ChartDepth::Shape depthShape(int type)
{
    switch (type) {
    case Bars3D:
        return ChartDepth::Shape::Bars;
    case Lines3D:
        return ChartDepth::Shape::Lines;
    case Areas3D:
        return ChartDepth::Shape::Areas;
    case Steps3D:
        return ChartDepth::Shape::Steps;
    default:
        return ChartDepth::Shape::Combination;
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

QLineSeries* lineSeries(const QString& name, const QVector<qint64>& values, bool steps)
{
    auto* series = new QLineSeries;
    series->setName(name);
    QList<QPointF> points;
    for (int row = 0; row < values.size(); ++row) {
        if (steps) {
            points << QPointF(row - 0.5, values[row]) << QPointF(row + 0.5, values[row]);
        } else {
            points << QPointF(row, values[row]);
        }
    }
    series->replace(points);
    return series;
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
    connect(chart(), &QChart::plotAreaChanged, this, [this] {
        if (m_depth)
            m_depth->chartResized();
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
    const auto axes = chart()->axes(Qt::Horizontal);
    for (QAbstractAxis* axis : axes)
        axis->setTitleText(title);
}

void EvaluationChart::setMatrix(const ChartMatrix& matrix)
{
    m_matrix = matrix;
    rebuild();
}

int EvaluationChart::seriesCount() const
{
    return static_cast<int>(chart()->series().size());
}

QColor EvaluationChart::color(int series) const
{
    static const QList<QColor> palette = {QColor(31, 119, 180), QColor(255, 127, 14), QColor(44, 160, 44),
                                          QColor(214, 39, 40),  QColor(148, 103, 189), QColor(140, 86, 75),
                                          QColor(227, 119, 194), QColor(127, 127, 127), QColor(188, 189, 34),
                                          QColor(23, 190, 207)};
    if (series < palette.size())
        return palette.at(series);
    return QColor::fromHsv((series * 37) % 360, 160 + (series * 13) % 80, 200);
}

void EvaluationChart::rebuild()
{
    QChart* current = chart();
    delete m_depth;
    m_depth = nullptr;
    current->removeAllSeries();
    const auto axes = current->axes();
    for (QAbstractAxis* axis : axes) {
        current->removeAxis(axis);
        delete axis;
    }
    current->setMargins(QMargins(10, 10, 10, 10));
    current->legend()->setVisible(m_matrix.columnCount() > 0);
    if (m_matrix.columnCount() == 0)
        return;
    if (m_type == Pie2D) {
        buildPie();
        return;
    }
    auto* categories = new QBarCategoryAxis;
    categories->setCategories(m_matrix.rowLabels);
    categories->setTitleText(m_categoryTitle);
    auto* values = new QValueAxis;
    values->setTitleText(QStringLiteral("Häufigkeit"));
    values->setLabelFormat(QStringLiteral("%d"));
    current->addAxis(categories, Qt::AlignBottom);
    current->addAxis(values, Qt::AlignLeft);
    if (is3D(m_type))
        build3D(categories, values);
    else
        build2D(categories, values);
}

void EvaluationChart::build2D(QAbstractAxis* categories, QValueAxis* values)
{
    QChart* current = chart();
    const bool bars = m_type == Bars2D || m_type == Combination2D;
    auto* barSeries = bars ? new QBarSeries : nullptr;
    QAreaSeries* below = nullptr;
    QVector<qint64> stacked(m_matrix.rowCount(), 0);
    QList<QAbstractSeries*> added;
    for (int column = 0; column < m_matrix.columnCount(); ++column) {
        const QString& name = m_matrix.columnLabels.at(column);
        const QVector<qint64>& cells = m_matrix.values.at(column);
        if (m_type == Bars2D || (m_type == Combination2D && column % 2 == 0)) {
            auto* set = new QBarSet(name);
            QList<qreal> numbers;
            for (qint64 value : cells)
                numbers << static_cast<qreal>(value);
            set->append(numbers);
            set->setColor(color(column));
            barSeries->append(set);
            continue;
        }
        QAbstractSeries* series = nullptr;
        if (m_type == Areas2D) {
            for (int row = 0; row < cells.size(); ++row)
                stacked[row] += cells[row];
            auto* area = new QAreaSeries(lineSeries(name, stacked, false), below ? below->upperSeries() : nullptr);
            area->setName(name);
            area->setColor(color(column));
            area->setBorderColor(color(column).darker(140));
            below = area;
            series = area;
        } else {
            auto* line = lineSeries(name, cells, m_type == Steps2D);
            line->setPen(QPen(color(column), 2));
            series = line;
        }
        added << series;
    }
    if (barSeries) {
        barSeries->setBarWidth(0.8);
        added.prepend(barSeries);
    }
    // Stacked areas are added top first, so each lower area is drawn over the one above it.
    if (m_type == Areas2D)
        std::reverse(added.begin(), added.end());
    for (QAbstractSeries* series : std::as_const(added)) {
        current->addSeries(series);
        series->attachAxis(categories);
        series->attachAxis(values);
    }
    values->setRange(0, static_cast<double>(std::max<qint64>(1, m_type == Areas2D ? largestStack(m_matrix)
                                                                                  : largest(m_matrix))));
    values->applyNiceNumbers();
}

void EvaluationChart::build3D(QAbstractAxis* categories, QValueAxis* values)
{
    QChart* current = chart();
    // Invisible carriers give the legend its entries and the axes their series.
    QVector<QColor> colors;
    for (int column = 0; column < m_matrix.columnCount(); ++column) {
        auto* carrier = lineSeries(m_matrix.columnLabels.at(column), m_matrix.values.at(column), false);
        carrier->setPen(Qt::NoPen);
        current->addSeries(carrier);
        carrier->attachAxis(categories);
        carrier->attachAxis(values);
        colors << color(column);
        for (QLegendMarker* marker : current->legend()->markers(carrier)) {
            marker->setBrush(colors.last());
            marker->setPen(QPen(colors.last().darker(140)));
        }
    }
    values->setRange(0, static_cast<double>(std::max<qint64>(1, largest(m_matrix))));
    values->applyNiceNumbers();
    values->setGridLineVisible(false);
    if (auto* axis = qobject_cast<QBarCategoryAxis*>(categories))
        axis->setGridLineVisible(false);
    const QPointF depth = ChartDepth::depth();
    current->setMargins(QMargins(10, 10 + static_cast<int>(depth.y()), 10 + static_cast<int>(depth.x()) + 50, 10));
    m_depth = new ChartDepth(current, m_matrix, depthShape(m_type), colors, values->max(), values->tickCount());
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
