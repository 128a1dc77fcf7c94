/*
 * Checks the visitor, receipt and turnover columns that GroupedEvaluation derives from door counts
 * and a till export held in one database. initTestCase writes the data once; the tests then get a
 * sheet from evaluate(), which runs one request over a read-only connection of its own, and pick
 * cells out of it with shown(), by row label and column header. No test changes the data, so their
 * order does not matter. What runs through them is the difference between no receipts sold and no
 * receipts known, which decides whether a quote reads 0 or stays empty.
 */
#include "core/evaluation/GroupedEvaluation.h"
#include "core/storage/Database.h"
#include "core/tills/ReceiptImporter.h"
#include "tests/support/CountFixture.h"
#include "tests/support/TestSupport.h"

#include <QtTest>
#include <memory>

namespace {

const QString reader = QStringLiteral("conversion_reader");

// The shown text of a row's cell in the column named; "?" when there is no such column.
QString shown(const ExportSheet& sheet, const QString& rowLabel, const QString& column)
{
    const int index = int(sheet.headers.indexOf(column));
    // Several tests expect an empty cell, so a missing column has to give something other than an
    // empty text, or a misspelt header would pass. The missing row at the end gets a marker for
    // the same reason.
    if (index < 0)
        return QStringLiteral("?");
    for (const QStringList& row : shownRows(sheet))
        if (row.first() == rowLabel)
            return row.at(index);
    return QStringLiteral("no row ") + rowLabel;
}

} // namespace

// Visitors entering through IN1 (OUT1 leaves), receipts from a till export. On 02.03.2026 the
// tills also sold in an hour nobody was counted; on 03.03.2026 they gave nothing; on 09.03.2026
// the hour 10 had no line, so no receipts.
class TestConversionRate : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempProgramDir> m_dir;

    // Runs one request with the receipt columns switched on and hands back the sheet as it would
    // be shown. A failure is only logged here; the calling test then fails on the cells it looks
    // up.
    ExportSheet evaluate(Grouping grouping, const QDate& from, const QDate& to,
                         Comparison comparison = Comparison::None)
    {
        EvaluationRequest request;
        request.from = from;
        request.to = to;
        request.grouping = grouping;
        request.comparison = comparison;
        request.conversion = true;
        ExportSheet sheet;
        {
            // The inner scope ends the database handle before closeDatabase() is called, because
            // Qt wants no handle left in use when a named connection is removed. The sheet is
            // therefore copied to a variable outside it.
            OpenedDatabase opened = openDatabase(databaseFile(), reader, OpenMode::ReadOnly);
            const GroupedResult result = GroupedEvaluation(opened.db).run(request);
            if (result.failure)
                qWarning() << result.failure->description;
            sheet = result.table.sheet();
        }
        closeDatabase(reader);
        return sheet;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_dir = std::make_unique<TempProgramDir>();
        // The 30 exits on OUT1 are there to show that they do not count as visitors: 02.03.2026
        // has 40 + 60 = 100. The row of 2025 lies 364 days before that Monday and serves the
        // comparison with the previous year.
        writeCountRows({{"T1", "IN1", QDate(2026, 3, 2), 9, 40},
                        {"T1", "OUT1", QDate(2026, 3, 2), 9, 30},
                        {"T1", "IN1", QDate(2026, 3, 2), 10, 60},
                        {"T1", "IN1", QDate(2026, 3, 3), 9, 50},
                        {"T1", "IN1", QDate(2026, 3, 9), 9, 20},
                        {"T1", "IN1", QDate(2026, 3, 9), 10, 30},
                        {"T1", "IN1", QDate(2025, 3, 3), 9, 80}});
        // The last line leaves its turnover field empty while giving 20 receipts, so receipts
        // without turnover are covered too.
        m_dir->write(QStringLiteral("kasse.csv"), "Datum;Stunde;Bons;Umsatz\n02.03.2026;9;10;100\n"
                                                  "02.03.2026;10;15;150\n02.03.2026;11;5;40\n09.03.2026;9;5;50\n"
                                                  "03.03.2025;9;20;\n");
        // Checked here because a rejected line would otherwise surface as puzzling cell
        // differences in the tests below.
        const ReceiptImportResult imported =
            ReceiptImporter(databaseFile()).importFile(m_dir->file(QStringLiteral("kasse.csv")));
        QVERIFY2(imported.ok(), qPrintable(imported.errors.join(QLatin1Char('\n'))));
    }

    void daysDivideTheReceiptsByTheVisitorsEntering_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>(
            "cells"); // Besucher, Bons, Kaufquote, Umsatz, Durchschnittsbon, Umsatz pro Besucher
        // 10 + 15 + 5 = 30 receipts, including the 5 of the hour without visitors; 30 of 100 is 30
        // %, 290 / 30 = 9,67 and 290 / 100 = 2,9.
        QTest::newRow("a day of the tills") << "02.03.2026" << QStringList{"100", "30", "30", "290", "9,67", "2,9"};
        QTest::newRow("no receipts given: no Kaufquote") << "03.03.2026" << QStringList{"50", "", "", "", "", ""};
        QTest::newRow("closed day") << "05.03.2026" << QStringList{"0", "", "", "", "", ""};
        QTest::newRow("an hour without a line had none")
            << "09.03.2026" << QStringList{"50", "5", "10", "50", "10", "1"};
        // Over the days the tills gave: 35 receipts of 150 visitors.
        QTest::newRow("sum") << "Summe" << QStringList{"200", "35", "23,33", "340", "9,71", "2,27"};
        // Visitors are averaged over the three days with counts, 200 / 3, but receipts over the
        // two days the tills gave, 35 / 2. The ratios are those of the sums and not means of the
        // daily ratios.
        QTest::newRow("mean") << "Mittelwert" << QStringList{"66,67", "17,5", "23,33", "170", "9,71", "2,27"};
    }
    void daysDivideTheReceiptsByTheVisitorsEntering()
    {
        QFETCH(QString, row);
        QFETCH(QStringList, cells);
        const ExportSheet sheet = evaluate(Grouping::Days, QDate(2026, 3, 2), QDate(2026, 3, 9));
        const QStringList columns{"Besucher", "Bons", "Kaufquote", "Umsatz", "Durchschnittsbon", "Umsatz pro Besucher"};
        QStringList actual;
        for (const QString& column : columns)
            actual << shown(sheet, row, column);
        QCOMPARE(actual, cells);
    }

    void anHourWithReceiptsButNoVisitorsHasNoQuote()
    {
        const ExportSheet sheet = evaluate(Grouping::Hours, QDate(2026, 3, 2), QDate(2026, 3, 9));
        QCOMPARE(shown(sheet, "02.03.2026 11:00", "Bons"), QStringLiteral("5"));
        QCOMPARE(shown(sheet, "02.03.2026 11:00", "Besucher"), QStringLiteral("0"));
        QCOMPARE(shown(sheet, "02.03.2026 11:00", "Kaufquote"), QString());
        QCOMPARE(shown(sheet, "02.03.2026 09:00", "Kaufquote"), QStringLiteral("25"));
        // 30 visitors and no till line on a day that has other lines: a true 0. On 03.03.2026 the
        // whole day has no lines, so the quote below stays empty.
        QCOMPARE(shown(sheet, "09.03.2026 10:00", "Kaufquote"), QStringLiteral("0"));
        QCOMPARE(shown(sheet, "03.03.2026 09:00", "Kaufquote"), QString());
    }

    // Mondays: 35 receipts of 150 visitors, not the mean of 30 % and 10 %.
    void weekdaysDivideTheSums()
    {
        const ExportSheet sheet = evaluate(Grouping::Weekdays, QDate(2026, 3, 2), QDate(2026, 3, 9));
        QCOMPARE(shown(sheet, "Montag", "Kaufquote"), QStringLiteral("23,33"));
        // Both figures are averages over the two Mondays with counts: 150 / 2 visitors and 35 / 2
        // receipts.
        QCOMPARE(shown(sheet, "Montag", "Besucher"), QStringLiteral("75"));
        QCOMPARE(shown(sheet, "Montag", "Bons"), QStringLiteral("17,5"));
        QCOMPARE(shown(sheet, "Dienstag", "Kaufquote"), QString());
    }

    void theComparisonPeriodHasItsKaufquote()
    {
        const ExportSheet sheet =
            evaluate(Grouping::Days, QDate(2026, 3, 2), QDate(2026, 3, 3), Comparison::PreviousYear);
        QCOMPARE(shown(sheet, "02.03.2026", "Kaufquote"), QStringLiteral("30"));
        // The compared day is 03.03.2025, again a Monday: 20 receipts of 80 visitors.
        QCOMPARE(shown(sheet, "02.03.2026", "Kaufquote Vorjahr"), QStringLiteral("25"));
        QCOMPARE(shown(sheet, "02.03.2026", "Bons Vorjahr"), QStringLiteral("20"));
        QCOMPARE(shown(sheet, "02.03.2026", "Bons Differenz"), QStringLiteral("10"));
        QCOMPARE(shown(sheet, "03.03.2026", "Kaufquote Vorjahr"), QString());
        // The comparison gave no turnover: none to compare.
        QCOMPARE(shown(sheet, "02.03.2026", "Umsatz Vorjahr"), QString());
        // 04.03.2025 has neither counts nor receipts, so the sum rests on the one day before it:
        // 20 of 80.
        QCOMPARE(shown(sheet, "Summe", "Kaufquote Vorjahr"), QStringLiteral("25"));
    }

    void aPeriodWithoutReceiptsShowsNoKaufquote()
    {
        const ExportSheet sheet = evaluate(Grouping::Days, QDate(2026, 3, 3), QDate(2026, 3, 3));
        // The receipt columns stay because conversion was requested, but the turnover columns drop
        // out when the period has no turnover.
        QCOMPARE(sheet.headers, (QStringList{"Datum", "IN1", "Besucher", "Bons", "Kaufquote"}));
        QCOMPARE(shown(sheet, "Summe", "Kaufquote"), QString());
        QCOMPARE(shown(sheet, "Summe", "Bons"), QString());
        QCOMPARE(shown(sheet, "Mittelwert", "Bons"), QString());
        QCOMPARE(shown(sheet, "Mittelwert", "Kaufquote"), QString());
        QCOMPARE(shown(sheet, "Summe", "Besucher"), QStringLiteral("50"));
    }
};

QTEST_GUILESS_MAIN(TestConversionRate)
#include "tst_ConversionRate.moc"
