/*
 * Compares the results of GroupedEvaluation with independent plain SQL over the same rows, so an
 * error in its grouping shows up as a difference. initTestCase fills the database and opens one
 * read-only connection, which the tests share by name until cleanupTestCase closes it. plainSql()
 * computes the expected cells, sqlKey() spells the categories of a result the way sqlCategory()
 * spells them in SQL, and compareWithSql() matches the two in both directions. The later tests
 * cover closed days, set directions and the comparison periods, mostly with daySum() as the
 * yardstick. The tests only read, so they can run in any order.
 */
#include "core/evaluation/GroupedEvaluation.h"
#include "core/settings/StationSettings.h"
#include "core/storage/Database.h"
#include "tests/support/CountFixture.h"
#include "tests/support/TestSupport.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <cmath>
#include <memory>

namespace {

const QString reader = QStringLiteral("grouped_reader");

// The key of a category as the plain queries below spell it.
QString sqlKey(const ResultCategory& category, Grouping grouping)
{
    // The type held in the key depends on the grouping: a date with time for hours, a number for
    // weekdays and a date for the rest, where weeks go by their Monday and months by their first
    // day. These spellings must stay in step with sqlCategory(), or no cell finds its partner.
    switch (grouping) {
    case Grouping::Hours:
        return category.key.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH"));
    case Grouping::Weekdays:
        return QString::number(category.key.toInt());
    default:
        return category.key.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    }
}

// The category column of the plain query for each grouping; SQLite's own date functions.
QString sqlCategory(Grouping grouping)
{
    switch (grouping) {
    case Grouping::Hours:
        // The hour is padded to two digits to match the HH in sqlKey(): hour 9 becomes 09.
        return QStringLiteral("Datum || ' ' || printf('%02d', Stunde)");
    case Grouping::Days:
        return QStringLiteral("Datum");
    case Grouping::Weeks:
        // Moves on to the Sunday of the week, or stays if the day is one, and goes back six days
        // to the Monday. 2025-01-01 goes to 2025-01-05 and from there to 2024-12-30, so a week
        // over new year stays in one piece.
        return QStringLiteral("date(Datum, 'weekday 0', '-6 days')");
    case Grouping::Months:
        return QStringLiteral("strftime('%Y-%m-01', Datum)");
    case Grouping::Weekdays:
        break;
    }
    // SQLite numbers Sunday as 0 while Qt's weekdays run from 1 for Monday to 7 for Sunday.
    return QStringLiteral("CASE strftime('%w', Datum) WHEN '0' THEN '7' ELSE strftime('%w', Datum) END");
}

using Cells = QHash<QString, QHash<QString, double>>; // series → category key → value

// Gives the expected cells for one grouping. The series argument is an SQL expression and not a
// value: it is pasted into the query, so that a test can split the rows by input, by terminal and
// input, or by direction. Both dates are included in the period.
Cells plainSql(QSqlDatabase db, Grouping grouping, const QString& series, const QDate& from, const QDate& to)
{
    Cells cells;
    QSqlQuery query(db);
    const QString category = sqlCategory(grouping);
    // The check macros leave the function with a plain return, which does not compile in one that
    // returns cells, hence the lambda. After a failure the code below still runs, finds no rows
    // and returns empty cells, while the test is already marked as failed.
    [&] {
        QVERIFY2(query.prepare(QStringLiteral("SELECT ") + category + QStringLiteral(", ") + series +
                               QStringLiteral(", SUM(Haeufigkeit) FROM tblstatistik WHERE Datum BETWEEN ? AND ? "
                                              "GROUP BY 1, 2")),
                 qPrintable(query.lastError().text()));
        query.addBindValue(from.toString(Qt::ISODate));
        query.addBindValue(to.toString(Qt::ISODate));
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
    }();
    while (query.next())
        cells[query.value(1).toString()][query.value(0).toString()] = query.value(2).toDouble();
    if (grouping != Grouping::Weekdays)
        return cells;
    // Average per weekday: divided by the days of that weekday with counts.
    QSqlQuery days(db);
    // The divisor counts the days on which any input has rows, not the days of the single series,
    // so an input that was silent on an open Monday still has that Monday in its average.
    days.prepare(QStringLiteral("SELECT ") + category +
                 QStringLiteral(", COUNT(DISTINCT Datum) FROM tblstatistik WHERE Datum BETWEEN ? AND ? GROUP BY 1"));
    days.addBindValue(from.toString(Qt::ISODate));
    days.addBindValue(to.toString(Qt::ISODate));
    days.exec();
    QHash<QString, double> open;
    while (days.next())
        open[days.value(0).toString()] = days.value(1).toDouble();
    for (auto& perCategory : cells)
        for (auto it = perCategory.begin(); it != perCategory.end(); ++it)
            it.value() /= open.value(it.key());
    return cells;
}

// Finds a series by its exact name, or gives nullptr. The pointer leads into the table's own list:
// it is valid as long as the table lives unchanged, and subtracting constData() from it gives the
// index of the series.
const ResultSeries* findSeries(const ResultTable& table, const QString& name)
{
    for (const ResultSeries& series : table.series)
        if (series.name == name)
            return &series;
    return nullptr;
}

// The count of one input name on one day, over all terminals that have an input of that name. A
// day without rows gives 0, because SUM then returns a single row holding NULL.
double daySum(QSqlDatabase db, const QDate& day, const QString& eingang)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT SUM(Haeufigkeit) FROM tblstatistik WHERE Datum = ? AND Eingang = ?"));
    query.addBindValue(day.toString(Qt::ISODate));
    query.addBindValue(eingang);
    query.exec();
    return query.next() ? query.value(0).toDouble() : 0;
}

} // namespace

// Lets Grouping be used as a column of test data. It has to stand outside the unnamed namespace,
// since the macro specialises a Qt template.
Q_DECLARE_METATYPE(Grouping)

class TestGroupedEvaluation : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempProgramDir> m_dir;

    // Fetches the handle by name at each use. A handle kept as a member would still be in use when
    // cleanupTestCase() closes the connection.
    QSqlDatabase db() { return QSqlDatabase::database(reader); }
    GroupedResult run(const EvaluationRequest& request) { return GroupedEvaluation(db()).run(request); }

    // Every cell of the result against the plain query; categories without a row hold 0.
    void compareWithSql(const ResultTable& table, const Cells& expected, int expectedSeries)
    {
        // These checks only leave this helper when they fail; the calling test goes on with its
        // next line, though it is already marked as failed.
        QCOMPARE(table.seriesCount(), expectedSeries);
        QCOMPARE(table.seriesCount(), expected.size());
        for (const ResultSeries& series : table.series) {
            QVERIFY2(expected.contains(series.name), qPrintable(series.name));
            const QHash<QString, double>& cells = expected.value(series.name);
            // Counts the categories that exist on both sides. Without it, a category of the plain
            // query that is missing from the table would go unnoticed, because the loop only walks
            // the rows of the table.
            int matched = 0;
            for (int row = 0; row < table.rowCount(); ++row) {
                const QString key = sqlKey(table.categories.at(row), table.grouping);
                matched += cells.contains(key) ? 1 : 0;
                // The tolerance is for the weekday averages, where the two sides may divide and
                // add in a different order.
                QVERIFY2(std::abs(series.values.at(row) - cells.value(key)) < 1e-9,
                         qPrintable(series.name + QLatin1Char(' ') + key + QLatin1Char(' ') +
                                    QString::number(series.values.at(row)) + QStringLiteral(" != ") +
                                    QString::number(cells.value(key))));
            }
            QCOMPARE(matched, cells.size()); // no row of the plain query left out
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_dir = std::make_unique<TempProgramDir>();
        // The rows start in 2023 because the comparison for February 2024 reaches back 364 days.
        // They are written before the read-only connection is opened.
        writeCountRows(shopRows(QDate(2023, 1, 2), QDate(2025, 3, 31)));
        OpenedDatabase opened = openDatabase(databaseFile(), reader, OpenMode::ReadOnly);
        QVERIFY2(opened.ok(), qPrintable(opened.error));
    }

    void cleanupTestCase() { closeDatabase(reader); }

    void groupingsMatchPlainSql_data()
    {
        QTest::addColumn<Grouping>("grouping");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<int>("rows");
        // 14 days of 11 hours each. The two Sundays in the period have their rows as well, filled
        // with 0.
        QTest::newRow("hours of two weeks") << Grouping::Hours << QDate(2024, 2, 19) << QDate(2024, 3, 3) << 14 * 11;
        QTest::newRow("days over new year") << Grouping::Days << QDate(2024, 12, 20) << QDate(2025, 1, 10) << 22;
        // 1 December 2024 is a Sunday, so it belongs to the week from 25 November; with the nine
        // weeks from 2 December to 2 February that makes ten rows.
        QTest::newRow("ISO weeks over new year") << Grouping::Weeks << QDate(2024, 12, 1) << QDate(2025, 2, 2) << 10;
        QTest::newRow("months of a leap year") << Grouping::Months << QDate(2024, 1, 1) << QDate(2024, 12, 31) << 12;
        QTest::newRow("weekdays of a quarter") << Grouping::Weekdays << QDate(2024, 1, 1) << QDate(2024, 3, 31) << 7;
    }

    void groupingsMatchPlainSql()
    {
        QFETCH(Grouping, grouping);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(int, rows);
        EvaluationRequest request;
        request.from = from;
        request.to = to;
        request.grouping = grouping;
        const GroupedResult result = run(request);
        QVERIFY(!result.failure);
        QCOMPARE(result.table.rowCount(), rows);
        // Three series, because IN1 exists at both terminals and is added up under one name, next
        // to OUT1 and Ausgang Süd.
        compareWithSql(result.table, plainSql(db(), grouping, QStringLiteral("Eingang"), from, to), 3);
        // Same-named inputs of two terminals are one series by name.
        QVERIFY(findSeries(result.table, QStringLiteral("IN1")));
    }

    void perTerminalAndBalanceMatchPlainSql()
    {
        EvaluationRequest request;
        request.from = QDate(2024, 6, 1);
        request.to = QDate(2024, 6, 30);
        // The series are now named by terminal and input, so the two IN1 inputs stay apart. The
        // grouping is left at its default, which the expected cells take to be days.
        request.perTerminal = true;
        request.balance = true;
        const GroupedResult result = run(request);
        QVERIFY(!result.failure);
        Cells expected =
            plainSql(db(), Grouping::Days, QStringLiteral("IP || ': ' || Eingang"), request.from, request.to);
        // Entrances minus exits, by the names the station uses ("OUT", "AUS" leave).
        const Cells signedSums =
            plainSql(db(), Grouping::Days,
                     QStringLiteral("CASE WHEN upper(Eingang) LIKE '%OUT%' OR upper(Eingang) LIKE '%AUS%' "
                                    "THEN 'out' ELSE 'in' END"),
                     request.from, request.to);
        const QHash<QString, double> in = signedSums.value(QStringLiteral("in"));
        const QHash<QString, double> out = signedSums.value(QStringLiteral("out"));
        // Adds the balance as one more expected series, so that compareWithSql() checks it like
        // the others: four inputs and the balance make the five.
        QHash<QString, double>& balance = expected[QStringLiteral("Bilanz")];
        // Goes through the days of both directions, so a day with exits alone would get its
        // negative balance. A day found in both lists is merely written twice with the same value.
        for (const QString& day : in.keys() + out.keys())
            balance[day] = in.value(day) - out.value(day);
        compareWithSql(result.table, expected, 5);
        QVERIFY(findSeries(result.table, QStringLiteral("T2: Ausgang Süd")));
    }

    void directionsSetPerTerminalDecideTheBalance_data()
    {
        QTest::addColumn<bool>("perTerminal");
        QTest::newRow("per input name") << false;
        QTest::newRow("per terminal") << true;
    }
    void directionsSetPerTerminalDecideTheBalance()
    {
        QFETCH(bool, perTerminal);
        // T2's IN1 counts inside the shop; T1's IN1 of the same name is still an entrance. A later
        // terminal of T2's name shares its rows and does not override it.
        std::vector<TerminalSettings> table(2);
        table[0].name = QStringLiteral("T2");
        // Written in lower case on purpose: the setting has to reach the rows stored as IN1. The
        // second input has no direction set and is expected to leave, going by its name.
        table[0].inputNames = {QStringLiteral("in1"), QStringLiteral("Ausgang Süd")};
        table[0].directions[0] = InputDirection::Neither;
        // The same terminal name in another case, with the opposite direction for IN1. The
        // expected query still leaves T2's IN1 out, so the first entry of a name has to win.
        table[1].name = QStringLiteral("t2");
        table[1].inputNames = {QStringLiteral("IN1")};
        table[1].directions[0] = InputDirection::Entrance;
        EvaluationRequest request;
        request.from = QDate(2024, 6, 1);
        request.to = QDate(2024, 6, 30);
        request.perTerminal = perTerminal;
        request.balance = true;
        const GroupedResult result =
            GroupedEvaluation(db(), EvaluationSource::local(), BalanceDirections::fromTable(table)).run(request);
        QVERIFY(!result.failure);

        // Sorts the rows into three groups by the settings above. The balance must come out the
        // same whether or not the series are split by terminal.
        const Cells signedSums = plainSql(db(), Grouping::Days,
                                          QStringLiteral("CASE WHEN IP = 'T2' AND Eingang = 'IN1' THEN 'none' "
                                                         "WHEN Eingang IN ('OUT1', 'Ausgang Süd') THEN 'out' "
                                                         "ELSE 'in' END"),
                                          request.from, request.to);
        // Without rows in this group the test would pass even if the direction set for T2 were
        // ignored.
        QVERIFY(!signedSums.value(QStringLiteral("none")).isEmpty());
        const ResultSeries* balance = findSeries(result.table, QStringLiteral("Bilanz"));
        QVERIFY(balance);
        for (int row = 0; row < result.table.rowCount(); ++row) {
            const QString day = sqlKey(result.table.categories.at(row), Grouping::Days);
            QCOMPARE(balance->values.at(row), signedSums.value(QStringLiteral("in")).value(day) -
                                                  signedSums.value(QStringLiteral("out")).value(day));
        }
        // The series themselves still hold every count of their input.
        if (!perTerminal) {
            const Cells names = plainSql(db(), Grouping::Days, QStringLiteral("Eingang"), request.from, request.to);
            // The direction affects the balance alone: this series still adds T2's IN1 to that of
            // T1.
            const ResultSeries* in1 = findSeries(result.table, QStringLiteral("IN1"));
            QVERIFY(in1);
            // The three input names and the balance.
            QCOMPARE(result.table.seriesCount(), 4);
            for (int row = 0; row < result.table.rowCount(); ++row)
                QCOMPARE(
                    in1->values.at(row),
                    names.value(QStringLiteral("IN1")).value(sqlKey(result.table.categories.at(row), Grouping::Days)));
        }
    }

    void closedDaysAreZeroWithGapsOrHidden()
    {
        EvaluationRequest request;
        request.from = QDate(2024, 12, 20);
        request.to = QDate(2025, 1, 6);
        const ResultTable shown = run(request).table;
        // 12 days in December and 6 in January, closed ones included.
        QCOMPARE(shown.rowCount(), 18);
        const ChartMatrix matrix = shown.chartMatrix();
        QCOMPARE(matrix.gaps.size(), matrix.columnCount());
        int closed = 0;
        for (int row = 0; row < shown.rowCount(); ++row) {
            const QDate day = shown.categories.at(row).key.toDate();
            QCOMPARE(shown.categories.at(row).closed, isShopClosed(day));
            // A closed day has the value 0 in the table but is a gap in the chart, which keeps it
            // apart from an open day without visitors.
            QCOMPARE(matrix.gaps.at(0).at(row), isShopClosed(day));
            if (isShopClosed(day)) {
                ++closed;
                for (const ResultSeries& series : shown.series)
                    QCOMPARE(series.values.at(row), 0.0);
            }
        }
        QCOMPARE(closed, 6); // three Sundays, 25 and 26 December, 1 January

        // The same request with one switch changed: 18 days less the 6 closed ones leave 12.
        request.hideClosedDays = true;
        const ResultTable hidden = run(request).table;
        QCOMPARE(hidden.rowCount(), 12);
        for (const ResultCategory& category : hidden.categories)
            QVERIFY(!isShopClosed(category.key.toDate()));
        // The average is per open day either way.
        QCOMPARE(hidden.averages(), shown.averages());
        QCOMPARE(hidden.sums(), shown.sums());
    }

    // Each row names a period, a day in it and the day 364 days earlier that it has to be compared
    // with. The dates are written out by hand, so they also check the arithmetic used in the test
    // itself.
    void previousYearMeetsTheSameWeekday_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QDate>("comparedDay");
        // 2024 is a leap year: the periods around 29 February still meet their weekdays.
        QTest::newRow("March 2025 against 2024")
            << QDate(2025, 2, 24) << QDate(2025, 3, 9) << QDate(2025, 3, 1) << QDate(2024, 3, 2);
        // From 27 February 2025 back to the same date in 2024 are 366 days, so 364 days back ends
        // two days later, on the leap day.
        QTest::newRow("the day after 28 February 2025")
            << QDate(2025, 2, 24) << QDate(2025, 3, 9) << QDate(2025, 2, 27) << QDate(2024, 2, 29);
        // 2023 has no 29 February: 365 days back is 1 March 2023, and 364 days back is 2 March, a
        // Thursday like the leap day.
        QTest::newRow("29 February 2024 against 2023")
            << QDate(2024, 2, 26) << QDate(2024, 3, 3) << QDate(2024, 2, 29) << QDate(2023, 3, 2);
    }

    void previousYearMeetsTheSameWeekday()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QDate, day);
        QFETCH(QDate, comparedDay);
        EvaluationRequest request;
        request.from = from;
        request.to = to;
        request.comparison = Comparison::PreviousYear;
        const GroupedResult result = run(request);
        QVERIFY(!result.failure);
        const ResultTable& table = result.table;
        QCOMPARE(table.rowCount(), static_cast<int>(from.daysTo(to)) + 1);
        const ResultSeries* now = findSeries(table, QStringLiteral("IN1"));
        const ResultSeries* before = findSeries(table, QStringLiteral("IN1 Vorjahr"));
        const ResultSeries* difference = findSeries(table, QStringLiteral("IN1 Differenz"));
        const ResultSeries* change = findSeries(table, QStringLiteral("IN1 Änderung %"));
        QVERIFY(now && before && difference && change);
        for (int row = 0; row < table.rowCount(); ++row) {
            const QDate current = table.categories.at(row).key.toDate();
            // 364 days are 52 whole weeks, which keeps the weekday. The calendar date moves by one
            // day in an ordinary year and by two where a 29 February lies between, hence the limit
            // of 2 below.
            const QDate earlier = current.addDays(-364);
            QCOMPARE(earlier.dayOfWeek(), current.dayOfWeek());
            QVERIFY(std::abs(earlier.daysTo(current.addYears(-1))) <= 2);
            QCOMPARE(now->values.at(row), daySum(db(), current, QStringLiteral("IN1")));
            QCOMPARE(before->values.at(row), daySum(db(), earlier, QStringLiteral("IN1")));
            // The gaps of the comparison follow the opening days of the earlier date, not those of
            // the day shown in the row.
            QCOMPARE(before->gaps.at(row), isShopClosed(earlier));
            QCOMPARE(difference->values.at(row), now->values.at(row) - before->values.at(row));
            // A percentage needs a base above 0; without one the cell must be not a number rather
            // than 0 or infinite. 120 against 100 gives (1.2 - 1) * 100 = 20.
            if (before->values.at(row) > 0)
                QCOMPARE(change->values.at(row), (now->values.at(row) / before->values.at(row) - 1) * 100);
            else
                QVERIFY(std::isnan(change->values.at(row)));
        }
        // One row per day and none hidden, so the distance from the first day is the row number.
        const int row = static_cast<int>(from.daysTo(day));
        QCOMPARE(before->values.at(row), daySum(db(), comparedDay, QStringLiteral("IN1")));
        // Guards against a comparison of 0 with 0: the chosen earlier day must have counts.
        QVERIFY(before->values.at(row) > 0);
        // The title has to name the first day of the compared period, which is the compared day
        // moved back by as many days as the tested day lies after the start.
        QVERIFY(table.title.contains(QStringLiteral("Vorjahr (") +
                                     comparedDay.addDays(-from.daysTo(day)).toString(QStringLiteral("dd.MM.yyyy"))));
        // Sums: the change of the sum row is the change between the sums, not a sum of changes.
        const QVector<double> sums = table.sums();
        const int nowIndex = static_cast<int>(now - table.series.constData());
        const int changeIndex = static_cast<int>(change - table.series.constData());
        // Relies on the comparison series standing directly after the series it belongs to, which
        // makes nowIndex + 1 its index.
        QCOMPARE(sums.at(changeIndex), ResultTable::change(sums.at(nowIndex), sums.at(nowIndex + 1)));
    }

    void previousPeriodHasTheSameLength()
    {
        EvaluationRequest request;
        // 14 days from 1 March, so the period before runs from 15 to 28 February and ends the day
        // before this one begins.
        request.from = QDate(2025, 3, 1);
        request.to = QDate(2025, 3, 14);
        request.grouping = Grouping::Weeks;
        request.comparison = Comparison::PreviousPeriod;
        const ResultTable table = run(request).table;
        const ResultSeries* before = findSeries(table, QStringLiteral("OUT1 Vorperiode"));
        QVERIFY(before);
        double expected = 0;
        // The expected total is added up day by day. Only totals are compared, since both periods
        // begin on a Saturday and so have cut weeks at their edges.
        for (QDate day(2025, 2, 15); day <= QDate(2025, 2, 28); day = day.addDays(1))
            expected += daySum(db(), day, QStringLiteral("OUT1"));
        double total = 0;
        for (double value : before->values)
            total += value;
        QCOMPARE(total, expected);
        QCOMPARE(table.sums().at(static_cast<int>(before - table.series.constData())), expected);
    }

    // A period beyond the stored rows is no failure, and it gives no rows at all instead of 31
    // days of zeros.
    void aPeriodWithoutCountsIsEmpty()
    {
        EvaluationRequest request;
        request.from = QDate(2030, 1, 1);
        request.to = QDate(2030, 1, 31);
        const GroupedResult result = run(request);
        QVERIFY(!result.failure);
        QCOMPARE(result.table.rowCount(), 0);
    }

    void wordsOfTheCommandLine()
    {
        // Upper and lower case make no difference, and an unknown word gives no value instead of
        // falling back to a default grouping.
        QCOMPARE(groupingFromWord(QStringLiteral("Wochentage")), std::optional<Grouping>(Grouping::Weekdays));
        QCOMPARE(groupingFromWord(QStringLiteral("stunden")), std::optional<Grouping>(Grouping::Hours));
        QVERIFY(!groupingFromWord(QStringLiteral("jahre")));
        QCOMPARE(comparisonFromWord(QStringLiteral("vorperiode")),
                 std::optional<Comparison>(Comparison::PreviousPeriod));
        QVERIFY(!comparisonFromWord(QString()));
    }
};

QTEST_GUILESS_MAIN(TestGroupedEvaluation)
#include "tst_GroupedEvaluation.moc"
