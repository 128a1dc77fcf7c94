#pragma once

#include "core/evaluation/EvaluationQueries.h"
#include "evaluation/ChartSeriesPlan.h"
#include "evaluation/PrintJob.h"

#include <QChartView>
#include <QImage>
#include <QList>

class ChartPlot;
class QListWidget;

// The result chart: one series per input, one category per day or hour, in one of eleven types.
// The legend "lstLegende" stands beside it and names every series in full; a note above the
// chart says where it shows the counts otherwise than asked (areas not stacked, bars as lines).
class EvaluationChart : public QChartView {
    Q_OBJECT

public:
    // The type codes: 0 3D bars, 1 2D bars, 2 3D lines, 3 2D lines, 4 3D areas, 5 2D areas,
    // 6 3D steps, 7 2D steps, 8 3D combination, 9 2D combination, 14 2D pie.
    static const QList<int>& chartTypes();

    explicit EvaluationChart(QWidget* parent = nullptr);

    // False, and the type stays, for a code that is no chart type.
    bool setChartType(int code);
    int chartType() const { return m_type; }

    void setCategoryTitle(const QString& title);
    QString categoryTitle() const { return m_categoryTitle; }

    void setMatrix(const ChartMatrix& matrix);
    const ChartMatrix& matrix() const { return m_matrix; }

    // Draws the top largest inputs and sums the others into "Rest"; ChartSeriesPlan::allSeries for all.
    void setTopSeries(int top);
    int topSeries() const { return m_top; }
    // The series drawn, as the legend names them.
    const ChartSeriesPlan& plan() const { return m_plan; }
    // The note above the chart; empty when there is none.
    QString note() const;

    bool drawsDepth() const;

    QImage picture();
    // The chart without its legend drawn as vectors into target, laid out for target's proportions.
    void render(QPainter& painter, const QRectF& target);
    // Each drawn series' name, colour and whether it is a comparison, as the legend shows them.
    QVector<PrintJob::LegendEntry> legendEntries() const;

Q_SIGNALS:
    void rightButtonPressed(const QPoint& globalPosition);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void labelCategories();
    void buildPie();
    void buildPlot();
    void fillLegend();
    void placeLegend();
    void fitChart();

    static constexpr int maxCategoryLabels = 31;
    static constexpr double minimumPrintWidth = 900;

    ChartMatrix m_matrix;
    int m_type = 1;
    int m_top = ChartSeriesPlan::allSeries;
    ChartSeriesPlan m_plan{ChartMatrix(), ChartSeriesPlan::allSeries, false};
    QStringList m_notes;
    QListWidget* m_legend = nullptr;
    QString m_categoryTitle;
    ChartPlot* m_plot = nullptr;
    class QCategoryAxis* m_categories = nullptr;
    class QValueAxis* m_values = nullptr;
};
