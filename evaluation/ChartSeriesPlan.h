#pragma once

#include "core/evaluation/EvaluationQueries.h"

#include <QColor>
#include <QVector>

// What a chart draws of a chart matrix: the series with their legend texts and colours. A
// comparison shares its input's colour, lighter and dashed, and its legend names both periods.
// With a limit, only the largest inputs are drawn and the others summed into "Rest".
class ChartSeriesPlan {
public:
    struct Series {
        QString legend;
        QColor color;
        bool comparison = false; // drawn lighter and dashed
    };

    static constexpr int allSeries = 0;

    // top: the number of inputs drawn by name, the others summed; allSeries for every one.
    // ownPeriodOnly: leaves out the comparison, as a pie shows one period.
    ChartSeriesPlan(const ChartMatrix& matrix, int top, bool ownPeriodOnly);

    // The drawn series as columns, labelled with their legend texts.
    const ChartMatrix& matrix() const { return m_matrix; }
    const QVector<Series>& series() const { return m_series; }
    // How many inputs went into "Rest"; 0 when none did.
    int summedInputs() const { return m_summed; }

    // The colour of the n-th input; the colour of "Rest" is grey, which no input has.
    static QColor inputColor(int input);
    static QColor restColor();
    static QColor comparisonColor(const QColor& own);
    static QString restName();

private:
    // An input: its own column and its comparison columns.
    struct Input {
        int own = -1;
        QVector<int> comparisons;
        qint64 total = 0;
    };

    QVector<Input> inputs(const ChartMatrix& source, bool ownPeriodOnly) const;
    QVector<Input> largest(const QVector<Input>& all, int top) const;
    void addColumn(const ChartMatrix& source, const QVector<int>& columns, const QString& name, bool comparison,
                   const QColor& ownColor);
    QString legendOf(const ChartMatrix& source, const QString& name, bool comparison) const;

    ChartMatrix m_matrix;
    QVector<Series> m_series;
    int m_summed = 0;
};
