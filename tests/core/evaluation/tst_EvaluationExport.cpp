/*
 * Pins down how a finished result table turns into CSV bytes and an XLSX workbook. The tests share
 * leapDayTable(), a small table built by hand without a database, whose closed day and missing
 * percentage base exercise the special cases. Its sheet() adds the sum and mean rows and is what
 * both writers take. The CSV is compared byte by byte, while the workbook is written to a
 * temporary directory, unpacked with zipEntry() and searched as XML text, so a change in attribute
 * order or number formatting can break these tests even where a spreadsheet would show the same.
 */
#include "core/evaluation/CsvWriter.h"
#include "core/evaluation/ResultTable.h"
#include "core/evaluation/XlsxWriter.h"
#include "tests/support/TestSupport.h"

#include <QRegularExpression>
#include <QtTest>
#include <cmath>
#include <limits>

namespace {

// Not a number stands for a percentage that cannot be formed because its base is 0; it has to come
// out as an empty cell in both formats.
const double none = std::numeric_limits<double>::quiet_NaN();

// Three days around 29 February 2024, the leap day closed; IN1 against the year before.
ResultTable leapDayTable()
{
    ResultTable table;
    table.grouping = Grouping::Days;
    table.title = QStringLiteral("Quenvaro für die Periode zwischen dem 28.02.2024 bis 01.03.2024, nach Tagen.");
    for (const QDate& day : {QDate(2024, 2, 28), QDate(2024, 2, 29), QDate(2024, 3, 1)})
        table.categories.append(ResultCategory{day.toString(QStringLiteral("dd.MM.yyyy")), day, day.day() == 29});
    using Role = ResultSeries::Role;
    // The leap day is marked closed for IN1 but not for the year before, so the two series are
    // averaged over different numbers of days. The trailing 0 and 1 of the last two series are the
    // positions of IN1 and IN1 Vorjahr, from which their totals are worked out; reordering the
    // series means changing them.
    table.series = {{QStringLiteral("IN1"), Role::Count, {12, 0, 3}, {false, true, false}},
                    {QStringLiteral("IN1 Vorjahr"), Role::Comparison, {10, 0, 4}, {false, false, false}},
                    {QStringLiteral("IN1 Differenz"), Role::Difference, {2, 0, -1}, {false, true, false}, 0, 1},
                    {QStringLiteral("IN1 Änderung %"), Role::Change, {20, none, -25}, {false, true, false}, 0, 1}};
    return table;
}

// One file of the workbook, as unzip gives it.
// The cell's own XML, from <c r="..."> up to its </c>.
QString cellXml(const QString& sheet, const QString& reference)
{
    // The quote after the reference keeps B2 from also finding B20. A cell that is not in the
    // sheet gives an empty text, which the check of E3 relies on.
    const QRegularExpression cell(QStringLiteral("<c r=\"") + reference + QStringLiteral("\"[^>]*(/>|>.*?</c>)"));
    return cell.match(sheet).captured(0);
}

} // namespace

class TestEvaluationExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void totalsOfAComparison()
    {
        const ResultTable table = leapDayTable();
        const QVector<double> sums = table.sums();
        QCOMPARE(sums.mid(0, 3), (QVector<double>{15, 14, 1}));
        // The total is the change between the sums, about 7,14 %, and not 20 - 25 = -5 from adding
        // up the column.
        QCOMPARE(sums.at(3), (15.0 - 14.0) / 14.0 * 100);
        // The leap day is closed for IN1: its average is over two days, the year before over three.
        const QVector<double> averages = table.averages();
        QCOMPARE(averages.at(0), 7.5);
        QCOMPARE(averages.at(1), 14.0 / 3);
        QCOMPARE(averages.at(2), 7.5 - 14.0 / 3);
        // Built from the averages above it in the same way: 2,83 of 4,67 is 60,71 %.
        QCOMPARE(averages.at(3), (7.5 - 14.0 / 3) / (14.0 / 3) * 100);
    }

    void csvBytes()
    {
        // The expected bytes fix the UTF-8 byte order mark, the semicolon, the decimal comma and
        // the CR LF line ends. The closed day writes its zeros but leaves the change empty.
        const QByteArray expected =
            QByteArrayLiteral("\xEF\xBB\xBF") + QStringLiteral("Datum;IN1;IN1 Vorjahr;IN1 Differenz;IN1 Änderung %\r\n"
                                                               "28.02.2024;12;10;2;20\r\n"
                                                               "29.02.2024;0;0;0;\r\n"
                                                               "01.03.2024;3;4;-1;-25\r\n"
                                                               "Summe;15;14;1;7,14\r\n"
                                                               "Mittelwert;7,5;4,67;2,83;60,71\r\n")
                                                    .toUtf8();
        QCOMPARE(CsvWriter::bytes(leapDayTable().sheet()), expected);
    }

    // A name is put in quotes when it holds the separator, a quote or a line break, and quotes
    // inside it are doubled. A plain name, umlaut included, stays as it is.
    void csvQuotesWhatWouldSplitACell_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << QStringLiteral("Eingang Süd") << QStringLiteral("Eingang Süd");
        QTest::newRow("separator") << QStringLiteral("T1; Tor") << QStringLiteral("\"T1; Tor\"");
        QTest::newRow("quote") << QStringLiteral("Tor \"A\"") << QStringLiteral("\"Tor \"\"A\"\"\"");
        QTest::newRow("line break") << QStringLiteral("A\nB") << QStringLiteral("\"A\nB\"");
    }

    void csvQuotesWhatWouldSplitACell()
    {
        QFETCH(QString, name);
        QFETCH(QString, written);
        // Column 1 holds the dates and column 2 the counts to be totalled: 5 + 2 = 7, with a mean
        // of 3,5. The date column stays empty in both total rows.
        const ExportSheet sheet = listSheet(
            QString(), {QStringLiteral("Eingang/Ausgang"), QStringLiteral("Datum"), QStringLiteral("Häufigkeit")},
            {{name, QStringLiteral("07.03.2002"), QStringLiteral("5")},
             {name, QStringLiteral("08.03.2002"), QStringLiteral("2")}},
            {1}, {2});
        // Skips the three bytes of the byte order mark. The line break case also needs textLines()
        // to leave a bare line feed inside its line, or the indexes below would shift.
        const QStringList lines = textLines(CsvWriter::bytes(sheet).mid(3));
        // value() gives an empty text for a line that is not there, so a short file fails the
        // comparison instead of stopping the program.
        QCOMPARE(lines.value(1), written + QStringLiteral(";07.03.2002;5"));
        QCOMPARE(lines.value(3), QStringLiteral("Summe;;7"));
        QCOMPARE(lines.value(4), QStringLiteral("Mittelwert;;3,5"));
    }

    void numbersShowAtMostTwoDecimals_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a change of 253.0035 %") << 253.0035 << QStringLiteral("253");
        // Rounding to two decimals must not leave a minus sign in front of the zero.
        QTest::newRow("almost nothing below zero") << -0.001 << QStringLiteral("0");
        QTest::newRow("rounded up") << 6.166 << QStringLiteral("6,17");
        QTest::newRow("one decimal") << -2.5 << QStringLiteral("-2,5");
    }
    void numbersShowAtMostTwoDecimals()
    {
        QFETCH(double, value);
        QFETCH(QString, shown);
        // The text carries no percent sign; the unit stands in the column header.
        QCOMPARE(cellText(value, ExportSheet::Kind::Percent), shown);
    }

    void xlsxSheetIsTypedFrozenAndSummed()
    {
        TempProgramDir dir;
        const QString file = dir.file(QStringLiteral("auswertung.xlsx"));
        // An empty text means success; otherwise write() returns the message for the user.
        QCOMPARE(XlsxWriter::write(leapDayTable().sheet(), file), QString());
        const QString sheet = zipEntry(file, QStringLiteral("xl/worksheets/sheet1.xml"));
        QVERIFY2(!sheet.isEmpty(), "no sheet in the workbook");

        QVERIFY(sheet.contains(QStringLiteral("<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" "
                                              "state=\"frozen\"/>")));
        // Header and labels are strings; days are date serials, counts plain numbers.
        QVERIFY(cellXml(sheet, QStringLiteral("A1")).contains(QStringLiteral("t=\"s\"")));
        // Captures the row, the style number and the day serial. The pattern has no room for a
        // type attribute, so a date stored as text does not match.
        const QRegularExpression dateCell(QStringLiteral("^<c r=\"A(\\d)\" s=\"(\\d+)\"><v>(\\d+)</v></c>$"));
        const QString dateStyle = dateCell.match(cellXml(sheet, QStringLiteral("A2"))).captured(2);
        const struct {
            const char* reference;
            // 28.02.2024 is serial 45350 and the leap day the next one. Percentages are stored as
            // fractions, 20 as 0.2, because the percent format multiplies by 100 for display.
            const char* value;
        } numbers[] = {{"A2", "45350"}, {"A3", "45351"}, {"A4", "45352"}, {"B2", "12"}, {"C4", "4"},
                       {"D4", "-1"},    {"E2", "0.2"},   {"E4", "-0.25"}, {"B6", "7.5"}};
        for (const auto& number : numbers) {
            const QString xml = cellXml(sheet, QString::fromLatin1(number.reference));
            QVERIFY2(xml.contains(QStringLiteral("<v>") + QString::fromLatin1(number.value) + QStringLiteral("</v>")),
                     qPrintable(xml));
            // A cell without a type attribute is a number in this format.
            QVERIFY2(!xml.contains(QStringLiteral("t=\"")), qPrintable(xml));
        }
        // Makes sure there was a match at all, since a failed one gives an empty style for the
        // comparison below.
        QVERIFY(dateCell.match(cellXml(sheet, QStringLiteral("A4"))).hasMatch());
        QCOMPARE(dateCell.match(cellXml(sheet, QStringLiteral("A4"))).captured(2), dateStyle);
        // A change without a base stays empty.
        QVERIFY(cellXml(sheet, QStringLiteral("E3")).isEmpty());
        // The sum row adds up the data rows in the spreadsheet, with our result kept.
        QVERIFY2(cellXml(sheet, QStringLiteral("B5")).contains(QStringLiteral("<f>SUM(B2:B4)</f><v>15</v>")),
                 qPrintable(cellXml(sheet, QStringLiteral("B5"))));
        QVERIFY(cellXml(sheet, QStringLiteral("D5")).contains(QStringLiteral("<f>SUM(D2:D4)</f><v>1</v>")));
        QVERIFY(cellXml(sheet, QStringLiteral("E5")).contains(QStringLiteral("<v>0.0714285")));
        // A formula would add up percentages, so the cell holds the finished value instead: 1 / 14
        // = 0.0714.
        QVERIFY(!cellXml(sheet, QStringLiteral("E5")).contains(QStringLiteral("<f>")));
        QVERIFY(cellXml(sheet, QStringLiteral("A5")).contains(QStringLiteral("t=\"s\"")));

        const QString strings = zipEntry(file, QStringLiteral("xl/sharedStrings.xml"));
        for (const char* text : {"Datum", "IN1 Änderung %", "Summe", "Mittelwert"})
            QVERIFY2(strings.contains(QStringLiteral("<t>") + QString::fromUtf8(text) + QStringLiteral("</t>")), text);
        const QString styles = zipEntry(file, QStringLiteral("xl/styles.xml"));
        QVERIFY(styles.contains(QStringLiteral("formatCode=\"dd.mm.yyyy\"")));
        QVERIFY(styles.contains(QStringLiteral("formatCode=\"0.0%\"")));
        QVERIFY(zipEntry(file, QStringLiteral("docProps/core.xml")).contains(leapDayTable().title));
    }

    void xlsxInAMissingFolderFails()
    {
        TempProgramDir dir;
        const QString target = dir.file(QStringLiteral("fehlt/a.xlsx"));
        const QString error = XlsxWriter::write(leapDayTable().sheet(), target);
        // The message names the file as well as its folder. Passing both to one arg() call keeps a
        // percent sign in the first path from being taken for the second placeholder.
        QCOMPARE(error,
                 QStringLiteral("Die Datei %1 kann nicht geschrieben werden: das Verzeichnis %2 ist nicht vorhanden.")
                     .arg(target, dir.file(QStringLiteral("fehlt"))));
    }

    void columnNames()
    {
        QCOMPARE(XlsxWriter::columnName(0), QStringLiteral("A"));
        QCOMPARE(XlsxWriter::columnName(25), QStringLiteral("Z"));
        // The letters have no zero, so a plain base 26 conversion would go wrong here: after Z
        // comes AA, and after the 26 + 676 = 702 names of one or two letters comes AAA.
        QCOMPARE(XlsxWriter::columnName(26), QStringLiteral("AA"));
        QCOMPARE(XlsxWriter::columnName(701), QStringLiteral("ZZ"));
        QCOMPARE(XlsxWriter::columnName(702), QStringLiteral("AAA"));
    }
};

QTEST_GUILESS_MAIN(TestEvaluationExport)
#include "tst_EvaluationExport.moc"
