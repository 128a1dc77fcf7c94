/*
 * Tests the parts of the evaluation that work without its window: reading dates and hours as
 * typed, the scale of the value axis, totals, the result grid, the print texts, and the step from
 * the query tab's options to a job. Each test builds its own objects and shares nothing with the
 * others, so their order does not matter. The error texts expected here are the words the user
 * gets, and an empty text means success.
 */
#include "core/evaluation/EvaluationQueries.h"
#include "core/evaluation/EvaluationQuery.h"
#include "core/evaluation/ShownResult.h"
#include "core/evaluation/ValueScale.h"
#include "core/support/LocalIP.h"
#include "evaluation/PrintJob.h"
#include "evaluation/ResultGrid.h"
#include "ui/FlexGrid.h"

#include <QtTest>

namespace {

// values holds one inner list per input, with one number per row of the chart. The row labels are
// counted from the first input, so the lists should be equally long; without inputs, value(0) is
// an empty list and there are no rows.
ChartMatrix matrixOf(const QStringList& inputs, const QVector<QVector<qint64>>& values)
{
    ChartMatrix matrix;
    matrix.columnLabels = inputs;
    for (int row = 0; row < values.value(0).size(); ++row)
        matrix.rowLabels << QString::number(row);
    matrix.values = values;
    return matrix;
}

// Starts at row 1, as row 0 holds the titles and rows() counts it too.
QStringList column(const FlexGrid& grid, int index)
{
    QStringList cells;
    for (int row = 1; row < grid.rows(); ++row)
        cells << grid.textMatrix(row, index);
    return cells;
}

} // namespace

class TestStatistikCore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void datePattern_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("short") << "1.8.2011" << true;
        QTest::newRow("padded") << "01.08.2011" << true;
        QTest::newRow("two-digit year") << "1.8.11" << true;
        // Only the shape is checked here, not whether the day exists; 32.13.2011 passes.
        QTest::newRow("no date but digits and dots") << "32.13.2011" << true;
        QTest::newRow("iso") << "2011-08-01" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("letter first") << "x1.8.2011" << false;
        // Two dots are required, so a forgotten one is refused even though the rest are digits.
        QTest::newRow("one dot") << "1.82011" << false;
    }
    void datePattern()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(matchesDatePattern(text), accepted);
    }

    void hourFields_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("hour");
        QTest::addColumn<QString>("error");
        QTest::newRow("whole") << "7" << 7 << "";
        // The comma is the decimal sign, and a half goes to the even neighbour: 7,5 becomes 8, and
        // 8,5 becomes 8 as well, not 9.
        QTest::newRow("half rounds to even up") << "7,5" << 8 << "";
        QTest::newRow("half rounds to even down") << "8,5" << 8 << "";
        QTest::newRow("blanks") << " 23 " << 23 << "";
        QTest::newRow("letters") << "x" << 0 << "Typen unverträglich";
        // The limit is that of a signed 16-bit number, 32767. The overflow has a message of its
        // own, apart from the one for text that is no number.
        QTest::newRow("beyond 16 bits") << "40000" << 0 << "Überlauf";
    }
    void hourFields()
    {
        QFETCH(QString, text);
        QFETCH(int, hour);
        QFETCH(QString, error);
        const HourValue value = hourValue(text);
        QCOMPARE(value.error, error);
        // With an error the hour has no meaning, so it is compared only when the text could be
        // read.
        if (error.isEmpty())
            QCOMPARE(value.hour, hour);
    }

    void valueAxisEndsJustAboveTheLargestValue_data()
    {
        QTest::addColumn<qint64>("largest");
        QTest::addColumn<qint64>("max");
        QTest::addColumn<int>("ticks");
        // Even with nothing counted the axis runs from 0 to 1, so its length is never zero here.
        QTest::newRow("nothing") << qint64(0) << qint64(1) << 2;
        QTest::newRow("one") << qint64(1) << qint64(1) << 2;
        QTest::newRow("seven") << qint64(7) << qint64(7) << 8;
        // The ticks include the one at 0, so 6 ticks up to 100 are steps of 20. 101 needs one step
        // more: 7 ticks up to 120.
        QTest::newRow("ninety-six") << qint64(96) << qint64(100) << 6;
        QTest::newRow("just above a hundred") << qint64(101) << qint64(120) << 7;
        QTest::newRow("just above a thousand") << qint64(1001) << qint64(1200) << 7;
        QTest::newRow("a year's busiest day") << qint64(48217) << qint64(50000) << 6;
    }
    void valueAxisEndsJustAboveTheLargestValue()
    {
        QFETCH(qint64, largest);
        QFETCH(qint64, max);
        QFETCH(int, ticks);
        const ValueScale scale = valueScale(largest);
        QCOMPARE(scale.max, max);
        QCOMPARE(scale.tickCount, ticks);
        // Keeps the largest value from being squeezed into the lower part of the chart: the axis
        // may end about a quarter above it at most. For 101 the bound is 101 * 5 / 4 + 1 = 127 in
        // whole numbers, and 120 is below it. The 2 makes room for the values 0 and 1, where the
        // bound is 3.
        QVERIFY(scale.max < std::max<qint64>(2, largest) * 5 / 4 + 1);
    }

    void totalsCountOnlyCellsAboveOne()
    {
        // A cell of 1 or 0 is left out of the sum and of the number of cells the mean divides by.
        // IN1 therefore has 5 + 7 = 12 from two cells, not 13 from three, and OUT1 with three ones
        // ends at 0 without a division by zero.
        const ChartMatrix matrix =
            matrixOf({QStringLiteral("IN1"), QStringLiteral("OUT1"), QStringLiteral("IN2"), QStringLiteral("OUT2")},
                     {{1, 5, 0, 7}, {1, 1, 0, 1}, {2, 3, 0, 0}, {3, 4, 0, 0}});
        const ZaehlerTotals totals = computeTotals(matrix);
        QCOMPARE(totals.summe, (QVector<qint64>{12, 0, 5, 7}));
        // 12/2 = 6; nothing counted; 2.5 and 3.5 round to the even neighbour.
        QCOMPARE(totals.mittel, (QVector<qint64>{6, 0, 2, 4}));
        QCOMPARE(totalsText(totals), QStringLiteral("Gesamtzahl Kunden: IN1: 12, OUT1: 0, IN2: 5, OUT2: 7"));
    }

    void formatFlexAppliesStoredWidths_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("param1");
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<QString>("error");
        QTest::newRow("none stored, period") << int(ResultGrid::Period) << "" << QList<int>{2000, 2000, 2000} << "";
        // The layout for a single day has four columns, the one for a period three; 2000 twips is
        // the width of a column without a stored one.
        QTest::newRow("none stored, day")
            << int(ResultGrid::SingleDay) << "" << QList<int>{2000, 2000, 2000, 2000} << "";
        // The last of the four columns does not take its stored 2500 but stays at 2000.
        QTest::newRow("four stored, day")
            << int(ResultGrid::SingleDay) << "1200,1500,900,2500" << QList<int>{1200, 1500, 900, 2000} << "";
        QTest::newRow("three stored, period")
            << int(ResultGrid::Period) << "1200,1500,900" << QList<int>{1200, 1500, 900} << "";
        // Too few widths: the first is applied, the second is not, although it is a number, and
        // the error is returned.
        QTest::newRow("two stored") << int(ResultGrid::Period) << "1200,1500" << QList<int>{1200, 2000, 2000}
                                    << "Ungültiger Prozeduraufruf oder ungültiges Argument";
        // A width that can't be read leaves its own column at 2000, and the 900 after it is still
        // applied.
        QTest::newRow("no number") << int(ResultGrid::Period) << "1200,abc,900" << QList<int>{1200, 2000, 900}
                                   << "Typen unverträglich";
    }
    void formatFlexAppliesStoredWidths()
    {
        QFETCH(int, layout);
        QFETCH(QString, param1);
        QFETCH(QList<int>, widths);
        QFETCH(QString, error);
        FlexGrid grid;
        // A row from an earlier result, to show that formatFlex empties the grid: afterwards only
        // the title row is left. This holds in the error cases too, as do the number of columns
        // and the titles.
        grid.addItem(QStringLiteral("old\trow"));
        QCOMPARE(ResultGrid::formatFlex(grid, layout, param1), error);
        QCOMPARE(grid.rows(), 1);
        QCOMPARE(grid.cols(), widths.size());
        QCOMPARE(grid.textMatrix(0, 0), QStringLiteral("Eingang/Ausgang"));
        QCOMPARE(grid.textMatrix(0, grid.cols() - 1), QStringLiteral("Häufigkeit"));
        for (int c = 0; c < widths.size(); ++c)
            QCOMPARE(grid.colWidthTwips(c), widths[c]);
        // One width per column is written out, also after an error, so the text can be stored and
        // read again.
        QCOMPARE(ResultGrid::widthsText(grid).split(QLatin1Char(',')).size(), widths.size());
    }

    void widthChangedByTheUserIsKeptInTwips()
    {
        FlexGrid grid;
        // These widths are whole pixels at 15 twips each: 1995 is 133 pixels, 1500 is 100 and 900
        // is 60, so they come back unchanged.
        ResultGrid::formatFlex(grid, ResultGrid::Period, QStringLiteral("1995,1500,900"));
        QCOMPARE(ResultGrid::widthsText(grid), QStringLiteral("1995,1500,900"));
        // setColumnWidth takes pixels: 200 * 15 = 3000 twips. The other two columns keep their
        // widths.
        grid.setColumnWidth(1, 200);
        QCOMPARE(ResultGrid::widthsText(grid), QStringLiteral("1995,3000,900"));
    }

    void sortOrderFollowsTheColumnNumber()
    {
        FlexGrid grid;
        grid.setSortOrderFor(&ResultGrid::orderForColumn);
        // The four columns have values that a plain text sort would put in another order:
        // "01.09.2011" before "31.08.2011", and "10" before "9".
        grid.resetGrid({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
        grid.addItem(QStringLiteral("IN1\t02.09.2011\t10\t9"));
        grid.addItem(QStringLiteral("OUT1\t31.08.2011\tabc\t10"));
        grid.addItem(QStringLiteral("IN2\t01.09.2011\t9\tx"));

        // Column 0 keeps the rows as they are. This has to be checked first, because the sorts
        // below move the rows and the order they were added in is then gone.
        grid.DoSort(0);
        QCOMPARE(column(grid, 0), (QStringList{"IN1", "OUT1", "IN2"}));
        grid.DoSort(1); // days as days, across the month end
        QCOMPARE(column(grid, 1), (QStringList{"31.08.2011", "01.09.2011", "02.09.2011"}));
        grid.DoSort(2); // numbers before texts, reversed
        QCOMPARE(column(grid, 2), (QStringList{"abc", "10", "9"}));
        grid.DoSort(3); // a cell that is no number counts as 0
        QCOMPARE(column(grid, 3), (QStringList{"x", "9", "10"}));
        // The title row takes no part in the sorting.
        QCOMPARE(grid.textMatrix(0, 0), QStringLiteral("a"));
    }

    void draggingAHeaderMovesTheColumnAndSortsByItsNewPlace()
    {
        FlexGrid grid;
        grid.setSortOrderFor(&ResultGrid::orderForColumn);
        ResultGrid::formatFlex(grid, ResultGrid::Period, QStringLiteral("1000,1500,900"));
        grid.addItem(QStringLiteral("IN1\t01.08.2011\t5"));
        grid.addItem(QStringLiteral("OUT1\t02.08.2011\t50"));
        grid.addItem(QStringLiteral("IN2\t03.08.2011\t7"));
        // Pressing the header sorts and also marks the column that dropOnColumn moves afterwards,
        // so the press has to come first.
        grid.pressHeader(2); // descending by the count
        QCOMPARE(column(grid, 2), (QStringList{"50", "7", "5"}));
        grid.dropOnColumn(0); // the count first, then code 0 keeps the rows
        QCOMPARE(grid.textMatrix(0, 0), QStringLiteral("Häufigkeit"));
        QCOMPARE(grid.textMatrix(0, 1), QStringLiteral("Eingang/Ausgang"));
        QCOMPARE(column(grid, 0), (QStringList{"50", "7", "5"}));
        QCOMPARE(column(grid, 1), (QStringList{"OUT1", "IN2", "IN1"}));
        // The widths follow the columns to their new places: the count's 900 is now first.
        QCOMPARE(ResultGrid::widthsText(grid), QStringLiteral("900,1000,1500"));
    }

    void chartPrintTextNamesEveryInputWithCustomers()
    {
        const QString panel1 = QStringLiteral("Quenvaro für die Periode zwischen dem 1.8.2011 bis 31.8.2011.");
        ZaehlerTotals totals;
        // IN1 has no customers and gets no sentence; only OUT1 with its 40 is named.
        totals.summe = {0, 40};
        totals.mittel = {0, 8};
        const QString text = PrintJob::chartPrintText(QStringLiteral("Tallero"), QStringLiteral("127.0.0.1"), panel1,
                                                      {QStringLiteral("IN1"), QStringLiteral("OUT1")}, totals);
        // The line ends are part of the expected text: "\r\n\r\n" after the title line and
        // "\r\r\n" before an input's sentence. "täglich" fits the heading, which contains "die
        // Periode".
        QCOMPARE(text, QStringLiteral("Tallerostatistik für IP 127.0.0.1\r\n\r\n") + panel1 +
                           QStringLiteral("\r\r\n40 Kunden wurden während dieser Periode am Tallero 'OUT1' gezählt. "
                                          "Mittlerer Durchschnitt von täglich 8 Kunden."));
    }

    void periodWordFollowsTheEvaluation_data()
    {
        QTest::addColumn<QString>("panel1");
        QTest::addColumn<QString>("word");
        QTest::newRow("period") << "Quenvaro für die Periode zwischen dem 1.8.2011 bis 31.8.2011."
                                << "täglich ";
        QTest::newRow("single day") << "Quenvaro für den 2.8.2011, zwischen 0 und 23 Uhr."
                                    << "stündlich ";
        // The words count only when something stands before them; at position 0 they are taken as
        // not found. The headings begin with other words, so this concerns only texts like this
        // one.
        QTest::newRow("at the very start") << "die Periode"
                                           << "stündlich ";
    }
    void periodWordFollowsTheEvaluation()
    {
        QFETCH(QString, panel1);
        QFETCH(QString, word);
        QCOMPARE(PrintJob::periodWord(panel1), word);
    }

    void gridHeaderLine()
    {
        // The line ends in a single "\r" without "\n".
        QCOMPARE(PrintJob::gridHeaderLine(QStringLiteral("Tallero"), QStringLiteral("127.0.0.5"),
                                          QStringLiteral("62 Einträge gefunden.")),
                 QStringLiteral("Tallerostatistik für IP 127.0.0.5 - 62 Einträge gefunden.\r"));
    }

    // The query tab's options as entry numbers of "Einteilung" and "Vergleich" and its check boxes.
    void groupingOptionsMakeTheRequest_data()
    {
        QTest::addColumn<int>("einteilung");
        QTest::addColumn<int>("vergleich");
        QTest::addColumn<bool>("bilanz");
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<int>("grouping");
        QTest::addColumn<int>("comparison");
        QTest::newRow("the plain list") << 0 << 0 << false << false << int(Grouping::Days) << int(Comparison::None);
        // The balance alone is enough to leave the plain list; the evaluation is then grouped by
        // days.
        QTest::newRow("plain list, Bilanz") << 0 << 0 << true << true << int(Grouping::Days) << int(Comparison::None);
        QTest::newRow("Stunden") << 1 << 0 << false << true << int(Grouping::Hours) << int(Comparison::None);
        QTest::newRow("Kalenderwochen, Vorjahr")
            << 3 << 1 << false << true << int(Grouping::Weeks) << int(Comparison::PreviousYear);
        QTest::newRow("Wochentage, Vorperiode")
            << 5 << 2 << false << true << int(Grouping::Weekdays) << int(Comparison::PreviousPeriod);
        // An unknown entry number falls back to days without comparison, but as it is not 0 it
        // still asks for a grouped evaluation.
        QTest::newRow("an entry the list does not have")
            << 9 << 7 << false << true << int(Grouping::Days) << int(Comparison::None);
    }
    void groupingOptionsMakeTheRequest()
    {
        QFETCH(int, einteilung);
        QFETCH(int, vergleich);
        QFETCH(bool, bilanz);
        QFETCH(bool, grouped);
        QFETCH(int, grouping);
        QFETCH(int, comparison);
        // The values are filled in by position: grouping, comparison, then the balance as the
        // fourth. A new member in the middle of GroupingOptions would shift them.
        const EvaluationSettings::GroupingOptions options{einteilung, vergleich, false, bilanz, false};
        QCOMPARE(EvaluationQuery::asksForGrouping(options), grouped);
        const HourRange hours{9, 20};
        // The request is built even for the plain list, where asksForGrouping says no, and then
        // holds days without comparison.
        const EvaluationRequest request =
            EvaluationQuery::groupedRequest(options, QDate(2026, 3, 1), QDate(2026, 3, 31), hours, CompletenessRule());
        QCOMPARE(int(request.grouping), grouping);
        QCOMPARE(int(request.comparison), comparison);
        QCOMPARE(request.balance, bilanz);
        QCOMPARE(request.from, QDate(2026, 3, 1));
        QCOMPARE(request.to, QDate(2026, 3, 31));
        QCOMPARE(request.hours.first, 9);
        QCOMPARE(request.hours.last, 20);
    }

    void periodJobIsTheListOrTheGroupedEvaluation()
    {
        const HourRange hours{9, 20};
        // Empty options give the plain list, whose job carries the dates as text.
        const std::optional<EvaluationJob> list =
            EvaluationQuery::periodJob(QStringLiteral("1.3.2026"), QStringLiteral("31.3.2026"), {}, hours, {});
        QVERIFY(list);
        QCOMPARE(list->kind, EvaluationJob::Kind::Period);
        QCOMPARE(list->von, QStringLiteral("1.3.2026"));
        QCOMPARE(list->bis, QStringLiteral("31.3.2026"));
        QCOMPARE(list->hours.first, 9);
        // The plain list passes the fields on as typed; the database tells a wrong date.
        QVERIFY(EvaluationQuery::periodJob(QStringLiteral("31.2.2026"), QStringLiteral("31.3.2026"), {}, hours, {}));

        // Entry 4 is months and entry 1 the previous year.
        const EvaluationSettings::GroupingOptions monthly{4, 1, false, false, false};
        const std::optional<EvaluationJob> grouped =
            EvaluationQuery::periodJob(QStringLiteral("1.3.2026"), QStringLiteral("31.3.2026"), monthly, hours, {});
        QVERIFY(grouped);
        QCOMPARE(grouped->kind, EvaluationJob::Kind::Grouped);
        QCOMPARE(grouped->grouped.grouping, Grouping::Months);
        QCOMPARE(grouped->grouped.comparison, Comparison::PreviousYear);
        QCOMPARE(grouped->grouped.from, QDate(2026, 3, 1));
        QCOMPARE(grouped->grouped.to, QDate(2026, 3, 31));
        // A grouped evaluation needs real dates to form its periods, so the fields are parsed
        // here. February has no 31st, and the result is empty instead of a job.
        QVERIFY(
            !EvaluationQuery::periodJob(QStringLiteral("31.2.2026"), QStringLiteral("31.3.2026"), monthly, hours, {}));
    }

    void singleDayJobReadsTheHours()
    {
        // The hour fields follow the rules of hourValue: 17,5 rounds to the even 18.
        const EvaluationQuery::SingleDayJob day =
            EvaluationQuery::singleDayJob(QStringLiteral("2.3.2026"), QStringLiteral("8"), QStringLiteral("17,5"));
        QCOMPARE(day.hourError, QString());
        QCOMPARE(day.job.kind, EvaluationJob::Kind::SingleDay);
        QCOMPARE(day.job.datum, QStringLiteral("2.3.2026"));
        QCOMPARE(day.job.h1, 8);
        QCOMPARE(day.job.h2, 18);
        // An error in either hour field is reported, here "x" in the first and 40000 in the
        // second.
        QCOMPARE(EvaluationQuery::singleDayJob(QStringLiteral("2.3.2026"), QStringLiteral("x"), QStringLiteral("9"))
                     .hourError,
                 QStringLiteral("Typen unverträglich"));
        QCOMPARE(EvaluationQuery::singleDayJob(QStringLiteral("2.3.2026"), QStringLiteral("8"), QStringLiteral("40000"))
                     .hourError,
                 QStringLiteral("Überlauf"));
    }

    void headingsNameWhatWasAskedFor()
    {
        // A default HourRange adds no words about hours to the heading.
        QCOMPARE(EvaluationQuery::periodHeading(QStringLiteral("1.3.2026"), QStringLiteral("31.3.2026"), HourRange()),
                 QStringLiteral("Quenvaro für die Periode zwischen dem 1.3.2026 bis 31.3.2026."));
        const HourRange hours{9, 20};
        // The hour words are taken from hourRangeWords itself, so this checks where they stand:
        // directly before the closing full stop.
        QCOMPARE(EvaluationQuery::periodHeading(QStringLiteral("1.3.2026"), QStringLiteral("31.3.2026"), hours),
                 QStringLiteral("Quenvaro für die Periode zwischen dem 1.3.2026 bis 31.3.2026") +
                     hourRangeWords(hours) + QLatin1Char('.'));
        QCOMPARE(
            EvaluationQuery::singleDayHeading(QStringLiteral("2.3.2026"), QStringLiteral("8"), QStringLiteral("18")),
            QStringLiteral("Quenvaro für den 2.3.2026, zwischen 8 und 18 Uhr."));
    }

    void shownResultKeepsTheTotalsOfWhatIsShown()
    {
        ShownResult shown;
        // The values are above 1, so they count in full: 5 + 7 = 12 and 2 + 3 = 5.
        shown.showChart(matrixOf({"IN1", "OUT1"}, {{5, 7}, {2, 3}}));
        QCOMPARE(shown.totals().summe, (QVector<qint64>{12, 5}));
        QVERIFY(!shown.grouped());
        QCOMPARE(shown.incompleteNote(), QString());
        ResultTable grouped;
        grouped.title = QStringLiteral("Tage");
        grouped.categories = {{QStringLiteral("01.03.2026"), QDate(2026, 3, 1)}};
        // Values and flags have one entry per category, here one day.
        grouped.series = {{QStringLiteral("IN1"), ResultSeries::Role::Count, {4}, {false}}};
        // Showing a grouped result replaces the chart's matrix and the totals: the sums 12 and 5
        // are gone and only the 4 remains.
        shown.showGrouped(grouped);
        QVERIFY(shown.grouped());
        QCOMPARE(shown.chartMatrix().columnLabels, QStringList{QStringLiteral("IN1")});
        QCOMPARE(shown.totals().summe, QVector<qint64>{4});
        // Totals and grouped result are dropped by separate calls, so each is checked after its
        // own.
        shown.forgetTotals();
        QVERIFY(shown.totals().summe.isEmpty());
        shown.forgetGrouped();
        QVERIFY(!shown.grouped());
    }

    void localAddressOfANameThatDoesNotResolveIsEmpty()
    {
        QCOMPARE(localIPFor(QString()), QString());
        QCOMPARE(localIPFor(QStringLiteral(" ")), QString());
        // The expected address is the IPv4 loopback, so the machine running the test has to
        // resolve "localhost" that way.
        QCOMPARE(localIPFor(QStringLiteral("localhost")), QStringLiteral("127.0.0.1"));
    }
};

QTEST_MAIN(TestStatistikCore)
#include "tst_EvaluationCore.moc"
