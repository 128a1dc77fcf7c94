/*
 * Runs ChartSeriesPlan on small made-up count matrices and compares the planned series (legends,
 * colours, order and sums) with values worked out from the fixture. A plan gets the matrix, a
 * limit on how many inputs keep their own series, and a switch for the pie. Each test builds its
 * matrix and plan afresh, so no state passes from one to the next.
 */
#include "evaluation/ChartSeriesPlan.h"
#include "tests/support/MatrixSum.h"

#include <QSet>
#include <QtTest>

namespace {

// inputs series over three rows, each followed by its comparison when compared; input i counts
// (i + 1) * 10 + row, its comparison half of that.
ChartMatrix matrixOf(int inputs, bool compared)
{
    ChartMatrix matrix;
    matrix.rowLabels = {QStringLiteral("01.03.2026"), QStringLiteral("02.03.2026"), QStringLiteral("03.03.2026")};
    if (compared) {
        matrix.periodName = QStringLiteral("2026");
        matrix.comparisonPeriodName = QStringLiteral("2025");
    }
    for (int input = 0; input < inputs; ++input) {
        const QString name = QStringLiteral("Haupteingang Ein %1").arg(input + 1);
        // Read before this input's columns are appended, so it is the index of its own column.
        // comparisonOf then gets -1 for that column and this index for the comparison: three
        // compared inputs give -1, 0, -1, 2, -1, 4. Without a comparison the list stays empty.
        const int own = matrix.columnCount();
        matrix.columnLabels << name;
        // The totals rise strictly (33, 63, 93 and so on), so ranking the inputs by size has no
        // ties.
        matrix.values << QVector<qint64>{(input + 1) * 10, (input + 1) * 10 + 1, (input + 1) * 10 + 2};
        if (!compared)
            continue;
        matrix.comparisonOf << -1 << own;
        matrix.columnLabels << name + QStringLiteral(" Vorjahr");
        matrix.values << QVector<qint64>{(input + 1) * 5, (input + 1) * 5, (input + 1) * 5};
    }
    return matrix;
}

} // namespace

class TestChartSeriesPlan : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void comparisonSharesTheHueOfItsInputAndNamesBothPeriods()
    {
        const ChartSeriesPlan plan(matrixOf(7, true), ChartSeriesPlan::allSeries, false);
        QCOMPARE(plan.series().size(), 14);
        QSet<QRgb> own;
        for (int input = 0; input < 7; ++input) {
            // Own series and comparison alternate: input index 3 has its pair at 6 and 7.
            const ChartSeriesPlan::Series& now = plan.series().at(2 * input);
            const ChartSeriesPlan::Series& before = plan.series().at(2 * input + 1);
            const QString name = QStringLiteral("Haupteingang Ein %1").arg(input + 1);
            QCOMPARE(now.legend, name + QStringLiteral(" – 2026"));
            QCOMPARE(before.legend, name + QStringLiteral(" – 2025"));
            QVERIFY(!now.comparison);
            QVERIFY(before.comparison);
            // Hues are whole degrees here, so a difference of two is allowed for rounding.
            QVERIFY2(std::abs(now.color.hsvHue() - before.color.hsvHue()) <= 2, qPrintable(name));
            QVERIFY(before.color.lightness() > now.color.lightness());
            own.insert(now.color.rgb());
        }
        // A set drops duplicates, so seven entries mean that no two inputs share a colour.
        QCOMPARE(own.size(), 7);
        QCOMPARE(plan.matrix().columnLabels.first(), QStringLiteral("Haupteingang Ein 1 – 2026"));
    }

    void withoutComparisonTheNamesStayAsTheyAre()
    {
        const ChartSeriesPlan plan(matrixOf(3, false), ChartSeriesPlan::allSeries, false);
        QCOMPARE(plan.matrix().columnLabels,
                 (QStringList{"Haupteingang Ein 1", "Haupteingang Ein 2", "Haupteingang Ein 3"}));
        QCOMPARE(plan.summedInputs(), 0);
    }

    void aPieShowsTheOwnPeriodOnly()
    {
        // Eight columns go in and four series come out; the legends show that the comparisons were
        // the ones dropped.
        const ChartSeriesPlan plan(matrixOf(4, true), ChartSeriesPlan::allSeries, true);
        QCOMPARE(plan.series().size(), 4);
        for (const ChartSeriesPlan::Series& series : plan.series())
            QVERIFY2(series.legend.endsWith(QStringLiteral(" – 2026")), qPrintable(series.legend));
    }

    void largestInputsAndTheRestKeepTheTotal_data()
    {
        QTest::addColumn<int>("inputs");
        QTest::addColumn<bool>("compared");
        QTest::addColumn<int>("top");
        // Expected number of series: the limit plus one for the rest, doubled when compared, so "3
        // of 7, compared" gives (3 + 1) × 2 = 8.
        QTest::addColumn<int>("series");
        QTest::newRow("5 of 7") << 7 << false << 5 << 6;
        QTest::newRow("10 of 40") << 40 << false << 10 << 11;
        QTest::newRow("3 of 7, compared") << 7 << true << 3 << 8;
        // One input over the limit keeps its own name: a "Rest" of one says nothing.
        QTest::newRow("5 of 6") << 6 << false << 5 << 6;
        QTest::newRow("fewer than the limit") << 4 << false << 5 << 4;
    }
    void largestInputsAndTheRestKeepTheTotal()
    {
        QFETCH(int, inputs);
        QFETCH(bool, compared);
        QFETCH(int, top);
        QFETCH(int, series);
        const ChartMatrix matrix = matrixOf(inputs, compared);
        const ChartSeriesPlan plan(matrix, top, false);
        QCOMPARE(plan.series().size(), series);
        // Checked ahead of the early return, so the total is compared for the rows without a
        // "Rest" too.
        QCOMPARE(sumOf(plan.matrix()), sumOf(matrix));
        // With a limit of 5, seven inputs are summed (7 > 6) and 7 - 5 = 2 of them go into the
        // rest; six are not, as 6 > 6 is false.
        const bool summed = inputs > top + 1;
        QCOMPARE(plan.summedInputs(), summed ? inputs - top : 0);
        if (!summed)
            return;
        // The largest inputs are the last ones; they keep their order, "Rest" comes last in grey.
        const int first = inputs - top + 1;
        QVERIFY2(plan.series().first().legend.startsWith(QStringLiteral("Haupteingang Ein %1").arg(first)),
                 qPrintable(plan.series().first().legend));
        // When compared, the rest is a pair as well, so its own period is second to last and its
        // comparison last.
        const ChartSeriesPlan::Series& rest = plan.series().at(compared ? series - 2 : series - 1);
        QCOMPARE(rest.legend, compared ? QStringLiteral("Rest – 2026") : QStringLiteral("Rest"));
        QCOMPARE(rest.color, ChartSeriesPlan::restColor());
        if (compared)
            QCOMPARE(plan.series().last().legend, QStringLiteral("Rest – 2025"));
    }
};

// Colours and matrices need no GUI application, so the test runs without a display.
QTEST_GUILESS_MAIN(TestChartSeriesPlan)
#include "tst_ChartSeriesPlan.moc"
