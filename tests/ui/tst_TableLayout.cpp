/*
 * Checks how a table too large for one page is divided into pages by columns and rows. Generated
 * tables and made-up font metrics go into TableLayout, so the expected widths, heights and page
 * counts can be worked out by hand without a real font. The tests then look at the resulting
 * pages: no cell lost or printed twice, headers whole, rows in order, and the better page
 * orientation recognised. A change to the metrics or to the table texts shifts the expected
 * numbers.
 */
#include "ui/TableLayout.h"

#include <QSet>
#include <QtTest>

namespace {

// One unit per character, bold a little wider; a line is 2 units high.
TableMetrics fakeMetrics()
{
    TableMetrics metrics;
    metrics.textWidth = [](const QString& text) { return static_cast<double>(text.size()); };
    metrics.boldWidth = [](const QString& text) { return text.size() * 1.2; };
    metrics.lineHeight = 2;
    metrics.padding = 1;
    return metrics;
}

// A grouped evaluation by day as the exports show it: per input its count and, compared, the
// previous year, the difference and the change; then "Summe" and "Mittelwert".
PrintTable dayTable(int inputs, bool compared, int days)
{
    PrintTable table;
    table.headers.append(QStringLiteral("Tag"));
    for (int input = 0; input < inputs; ++input) {
        const QString name = QStringLiteral("Kasse %1 Eingang Nord").arg(input + 1, 3, 10, QLatin1Char('0'));
        table.headers.append(name);
        if (compared)
            table.headers << name + QStringLiteral(" Vorjahr") << name + QStringLiteral(" Differenz")
                          << name + QStringLiteral(" Änderung %");
    }
    // Two rows follow the days: with 10 days, rows 0 to 9 are dates, row 10 is "Summe" and row 11
    // "Mittelwert".
    for (int day = 0; day < days + 2; ++day) {
        const QString label = day < days    ? QStringLiteral("%1.10.2024").arg(day + 1, 2, 10, QLatin1Char('0'))
                              : day == days ? QStringLiteral("Summe")
                                            : QStringLiteral("Mittelwert");
        QStringList row{label};
        // The remainder is below 1000003, so a number has at most 7 digits and is never wider than
        // the word "Eingang" in the header.
        for (int column = 1; column < table.headers.size(); ++column)
            row.append(QString::number((column * 7919 + day * 104729) % 1000003));
        table.rows.append(row);
    }
    table.totalsFrom = days;
    table.rightAligned = QVector<bool>(static_cast<int>(table.headers.size()), true);
    table.rightAligned[0] = false;
    return table;
}

} // namespace

class TestTableLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyCellIsPrintedOnceAndWhole_data()
    {
        QTest::addColumn<int>("inputs");
        QTest::addColumn<bool>("compared");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("columnPages"); // at a width of 200 units
        // Beside the 14 units of the label column: 17 count columns of 10.4, or 4 inputs compared.
        QTest::newRow("4 inputs") << 4 << false << 10 << 1;
        QTest::newRow("4 inputs compared") << 4 << true << 10 << 1;
        // Unbroken header words make a compared input at least 10.4 + 10.4 + 12.8 + 11.6 = 45.2
        // wide. Four of them and the label column take 194.8 of the 200 units, so the other three
        // inputs need a second page.
        QTest::newRow("7 inputs compared") << 7 << true << 10 << 2;
        QTest::newRow("40 inputs") << 40 << false << 31 << 3;
        QTest::newRow("204 inputs compared") << 204 << true << 31 << 51;
    }
    void everyCellIsPrintedOnceAndWhole()
    {
        QFETCH(int, inputs);
        QFETCH(bool, compared);
        QFETCH(int, days);
        QFETCH(int, columnPages);
        const PrintTable table = dayTable(inputs, compared, days);
        const TableMetrics metrics = fakeMetrics();
        const double width = 200;
        const TableLayout layout(table, metrics, width, 60);
        QCOMPARE(layout.columnPageCount(), columnPages);

        for (int column = 0; column < table.headers.size(); ++column) {
            // Bold is the wider font of the two, so a cell that fits in bold fits in plain type as
            // well.
            const double inner = layout.columnWidth(column) - 2 * metrics.padding;
            for (int row = 0; row < table.rows.size(); ++row)
                QVERIFY2(metrics.boldWidth(table.rows.at(row).at(column)) <= inner,
                         qPrintable(table.rows[row][column]));
            // Joining with a space gives the header back only if each break fell between two words
            // and none was lost.
            QCOMPARE(layout.headerLines(column).join(QLatin1Char(' ')), table.headers.at(column));
            for (const QString& line : layout.headerLines(column))
                QVERIFY2(metrics.boldWidth(line) <= inner, qPrintable(line));
        }

        // Holds the (row, column) pairs seen so far. Column 0 is left out because the label column
        // is repeated on each page.
        QSet<QPair<int, int>> printed;
        for (const TablePage& page : layout.pages()) {
            QCOMPARE(page.columns.first(), 0);
            double used = 0;
            for (int column : page.columns)
                used += layout.columnWidth(column);
            QVERIFY2(used <= width, qPrintable(QString::number(used)));
            // The columns of one input stay together.
            if (compared)
                for (int column : page.columns.mid(1))
                    QVERIFY(page.columns.contains(column - (column - 1) % 4));
            for (int row = page.firstRow; row < page.endRow; ++row)
                for (int column : page.columns.mid(1)) {
                    QVERIFY(!printed.contains({row, column}));
                    printed.insert({row, column});
                }
        }
        // With no pair seen twice, the right total means that no cell is missing: 4 inputs over 10
        // days give 12 rows times 4 columns, 48 pairs.
        QCOMPARE(printed.size(), static_cast<int>(table.rows.size() * (table.headers.size() - 1)));
    }

    void rowsGoOnFurtherPagesBelowTheHeader()
    {
        const PrintTable table = dayTable(40, false, 31);
        const TableLayout layout(table, fakeMetrics(), 200, 60);
        // A count column is as wide as "Eingang" in bold, so the name takes four lines.
        QCOMPARE(layout.headerLines(1), (QStringList{QStringLiteral("Kasse"), QStringLiteral("001"),
                                                     QStringLiteral("Eingang"), QStringLiteral("Nord")}));
        QCOMPARE(layout.headerHeight(), (4 + 0.8) * 2);
        // The quotient is exactly 18, so a rounding error just below it would show up here as 17.
        QCOMPARE(layout.rowsPerPage(), 18); // (60 - 9.6) / 2.8
        // Rounds up: 31 days and 2 total rows make 33, and (33 + 17) / 18 gives 2 blocks, each on
        // 3 column pages.
        const int blocks = (33 + layout.rowsPerPage() - 1) / layout.rowsPerPage();
        QCOMPARE(layout.pages().size(), blocks * layout.columnPageCount());
        // A row block goes over all its column pages before the next rows start.
        QCOMPARE(layout.pages().at(1).firstRow, 0);
        QCOMPARE(layout.pages().at(layout.columnPageCount()).firstRow, layout.rowsPerPage());
        QCOMPARE(layout.pages().last().endRow, 33);
    }

    void aWideTableFitsBetterOnTheWiderPage()
    {
        // Twelve count columns and the label column need 14 + 12 * 10.4 = 138.8 units, too much
        // for a width of 100 but not for 200.
        const PrintTable wide = dayTable(12, false, 10);
        const TableLayout portrait(wide, fakeMetrics(), 100, 200);
        const TableLayout landscape(wide, fakeMetrics(), 200, 100);
        QVERIFY(landscape.fitsBetterThan(portrait));
        QVERIFY(!portrait.fitsBetterThan(landscape));
        // Here the height decides: 62 rows of 2.8 units take 173.6, which fits below the header on
        // a page 200 high but not on one 100 high.
        const PrintTable narrow = dayTable(2, false, 60);
        QVERIFY(
            TableLayout(narrow, fakeMetrics(), 100, 200).fitsBetterThan(TableLayout(narrow, fakeMetrics(), 200, 100)));
    }

    void aTextWiderThanThePageIsCutAndItsHeaderBroken()
    {
        const auto width = [](const QString& text) { return static_cast<double>(text.size()); };
        // "Haupteingang" has 12 letters and is broken after 8; the remaining "gang" shares its
        // line with "IN", and the double space becomes one.
        QCOMPARE(wrappedLines(QStringLiteral("Haupteingang  IN"), 8, width),
                 (QStringList{QStringLiteral("Hauptein"), QStringLiteral("gang IN")}));
        PrintTable table;
        table.headers = QStringList{QStringLiteral("Terminal"), QStringLiteral("Grundbeschreibungstext")};
        table.rows = {{QStringLiteral("T1"), QString(300, QLatin1Char('x'))}};
        // Equal to the number of rows, so no row counts as a total.
        table.totalsFrom = 1;
        const TableLayout layout(table, fakeMetrics(), 100, 100);
        QCOMPARE(layout.columnPageCount(), 1);
        QVERIFY(layout.columnWidth(0) + layout.columnWidth(1) <= 100);
        // The header is a single word, so its lines are joined without a space; no letter may get
        // lost at a break.
        QCOMPARE(layout.headerLines(1).join(QString()), table.headers.at(1));
    }
};

QTEST_MAIN(TestTableLayout)
#include "tst_TableLayout.moc"
