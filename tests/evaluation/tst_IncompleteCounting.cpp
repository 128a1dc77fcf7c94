/*
 * Checks that counting outages are marked as incomplete in the CSV, workbook and PDF exports and
 * in the evaluation window's grid and chart. Helper functions build small shop databases with
 * hourly counts and with the spans in which a door was recorded; a gap between spans is what makes
 * an hour or day incomplete. The export tests run the real program on a temporary directory and
 * compare the last cell of the lines it wrote, while the window tests drive the widgets in this
 * process under a fixed clock. The central tests first upload two such databases to a server,
 * which their data rows then share.
 */
#include "core/settings/CentralSettings.h"
#include "core/settings/IniFile.h"
#include "core/storage/Database.h"
#include "core/support/Clock.h"
#include "evaluation/EvaluationChart.h"
#include "evaluation/EvaluationWindow.h"
#include "tests/support/CentralChain.h"
#include "tests/support/CountFixture.h"
#include "tests/support/StatistikProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "ui/FlexGrid.h"

#include <QAction>
#include <QChart>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>
#include <memory>

namespace {

// A shop open 8 to 20 o'clock with the doors Nord and Sued. With the outage, Nord was down on
// 4 March 2025 from 11 to 14 o'clock; both were recorded from 3 March on, so 2 March is not judged.
void writeShopDatabase(const QString& path, bool outage)
{
    // An hour in the outage gets no row at all, not a row with zero. 2 March does get counts
    // although no span covers it, so the tests can tell a day that was not judged from a day
    // without data. With 12 hours, two doors and 10 per row, a full day gives 240; 4 March with
    // the outage gives 240 - 3 * 10 = 210.
    QList<CountRow> rows;
    for (QDate day(2025, 3, 2); day <= QDate(2025, 3, 5); day = day.addDays(1))
        for (int hour = 8; hour < 20; ++hour)
            for (const QString& door : {QStringLiteral("Nord"), QStringLiteral("Sued")})
                if (!(outage && door == QLatin1String("Nord") && day == QDate(2025, 3, 4) && hour >= 11 && hour < 14))
                    rows.append(CountRow{door, QStringLiteral("IN"), day, hour, 10});
    writeCountRows(rows, path);
    const QString connection = QStringLiteral("spans_fixture");
    {
        OpenedDatabase opened = openDatabase(path, connection, OpenMode::ReadWrite);
        QVERIFY(createCountingSpanTable(opened.db, QStringLiteral("fixture")));
        // A failing QVERIFY in here returns from the lambda only, not from writeShopDatabase; the
        // test is still recorded as failed.
        const auto span = [&](const char* terminal, const char* from, const char* to) {
            const auto moment = [](const char* text) {
                return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm"));
            };
            QVERIFY(saveCountingSpan(opened.db, QString::fromLatin1(terminal), moment(from), moment(to),
                                     QStringLiteral("fixture")));
        };
        // The spans start before the shop opens on 3 March and end after its last counted day, so
        // their outer edges cut into no opening hour. The only gap is between Nord's two spans,
        // from 11:00 to 14:00, which makes exactly the hours 11, 12 and 13 incomplete.
        if (outage) {
            span("Nord", "2025-03-03 07:55", "2025-03-04 11:00");
            span("Nord", "2025-03-04 14:00", "2025-03-06 09:00");
        } else {
            span("Nord", "2025-03-03 07:55", "2025-03-06 09:00");
        }
        span("Sued", "2025-03-03 07:00", "2025-03-06 09:00");
    }
    closeDatabase(connection);
}

void writeShop(const TempProgramDir& dir, const QByteArray& auswertung = QByteArray())
{
    // The text ends inside the section Auswertung, so the caller's lines land in that section.
    // They need their own line ends, as in "UnvollstaendigAb=30\r\n".
    dir.write(QStringLiteral("einstellung.ini"),
              "[Zeiten]\r\nuhrzeitTagBeginn=08:00\r\nuhrzeitTagEnde=19:59\r\n[Auswertung]\r\n" + auswertung);
    writeShopDatabase(dir.file(QStringLiteral("tallero.mdb")), true);
}

// Nord counts 3 to 6 March; Sued was taken out after 4 March (its last span ends then).
void writeShopWithRetiredDoor(const TempProgramDir& dir, const QByteArray& verbindung)
{
    dir.write(QStringLiteral("einstellung.ini"),
              "[Zeiten]\r\nuhrzeitTagBeginn=08:00\r\nuhrzeitTagEnde=19:59\r\n" + verbindung);
    // Full days give 240 on 3 and 4 March; on 5 and 6 March only Nord counts, which leaves 12 * 10
    // = 120.
    QList<CountRow> rows;
    for (QDate day(2025, 3, 3); day <= QDate(2025, 3, 6); day = day.addDays(1))
        for (int hour = 8; hour < 20; ++hour)
            for (const QString& door : {QStringLiteral("Nord"), QStringLiteral("Sued")})
                if (door == QLatin1String("Nord") || day <= QDate(2025, 3, 4))
                    rows.append(CountRow{door, QStringLiteral("IN"), day, hour, 10});
    writeCountRows(rows, dir.file(QStringLiteral("tallero.mdb")));
    const QString connection = QStringLiteral("retired_fixture");
    {
        OpenedDatabase opened = openDatabase(dir.file(QStringLiteral("tallero.mdb")), connection, OpenMode::ReadWrite);
        QVERIFY(createCountingSpanTable(opened.db, QStringLiteral("fixture")));
        QVERIFY(saveCountingSpan(opened.db, QStringLiteral("Nord"), QDateTime(QDate(2025, 3, 3), QTime(7, 0)),
                                 QDateTime(QDate(2025, 3, 7), QTime(7, 0)), QStringLiteral("fixture")));
        // Sued's span ends at 21:00, after closing time, so 4 March itself is still complete for
        // both doors and only the days after it are in question.
        QVERIFY(saveCountingSpan(opened.db, QStringLiteral("Sued"), QDateTime(QDate(2025, 3, 3), QTime(7, 0)),
                                 QDateTime(QDate(2025, 3, 4), QTime(21, 0)), QStringLiteral("fixture")));
    }
    closeDatabase(connection);
}

// Filiale A had the outage, Filiale B counted throughout; both uploaded by the station's upload.
void uploadChain(CentralChain& chain)
{
    QVERIFY2(chain.startServer(), qPrintable(chain.error()));
    for (int store = 0; store < 2; ++store) {
        const QString file = chain.file(QStringLiteral("filiale%1.mdb").arg(store));
        writeShopDatabase(file, store == 0);
        // Four days of twelve hours at two doors make 96 rows; the store with the outage lacks
        // three of them and has 93.
        const qint64 hourRows = 4 * 12 * 2 - (store == 0 ? 3 : 0);
        QVERIFY2(chain.upload(CentralChain::storeName(store), file, hourRows), qPrintable(chain.error()));
    }
}

// Expected last cells of an hourly export of one day: the header, the hours 8 to 10 without a
// mark, 11 to 13 with it, 14 to 19 without, then two empty cells for the closing sum and mean.
// That makes 1 + 3 + 3 + 6 + 2 = 15 cells, so a missing or extra line also fails the comparison.
QStringList outageHourMarks(const QString& mark)
{
    QStringList marks{"Hinweis", "", "", ""};
    marks << QStringList(3, mark) << QStringList(6, QString()) << ""
          << "";
    return marks;
}

// The lines of a CSV file written by the real program, without the byte order mark.
QStringList exported(const TempProgramDir& dir, const QStringList& arguments)
{
    const StatistikRun run =
        runStatistik(dir, QStringList{QStringLiteral("--export"), QStringLiteral("a.csv")} + arguments);
    // A failed run gives an empty list, which matches none of the expected lists, so the calling
    // test fails and the program's error output stands in the log.
    if (run.exitCode != 0) {
        qWarning() << run.errorOutput;
        return {};
    }
    return textLines(dir.read(QStringLiteral("a.csv")).mid(3));
}

// With a note column the last cell is the mark; without one it is the last value column. The
// expected lists therefore hold either marks under "Hinweis" or plain counts under "IN", and so
// also prove whether the column is there.
QStringList lastCells(const QStringList& lines)
{
    QStringList cells;
    for (const QString& line : lines)
        cells << line.section(QLatin1Char(';'), -1);
    return cells;
}

} // namespace

class TestIncompleteCounting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void exportsMarkTheHoursAndDaysOfAnOutage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("auswertung");
        QTest::addColumn<QStringList>("marks"); // the last cell of every line
        const QStringList hours{"--von", "04.03.2025", "--bis", "04.03.2025", "--art", "stunden"};
        const QStringList days{"--von", "02.03.2025", "--bis", "05.03.2025"};
        const QStringList outageHours = outageHourMarks(QStringLiteral("unvollständig"));
        QTest::newRow("hours") << hours << QByteArray() << outageHours;
        // Seven lines: the header, four days, sum and mean. Only 4 March is marked.
        QTest::newRow("days, the day before the recording not judged")
            << days << QByteArray() << QStringList{"Hinweis", "", "", "unvollständig", "", "", ""};
        // Three of twelve hours are a quarter of the day.
        QTest::newRow("days, a quarter allowed") << days << QByteArray("UnvollstaendigAb=30\r\n")
                                                 << QStringList{"IN", "240", "240", "210", "240", "930", "232,5"};
        // The period is 5 March alone, which is complete; the period before it is 4 March. The
        // marks therefore come from the hours compared against and carry their own wording.
        const QStringList comparedHours = outageHourMarks(QStringLiteral("Vorperiode unvollständig"));
        QTest::newRow("comparison with the outage") << QStringList{"--von", "05.03.2025", "--bis",       "05.03.2025",
                                                                   "--art", "stunden",    "--vergleich", "vorperiode"}
                                                    << QByteArray() << comparedHours;
    }

    void exportsMarkTheHoursAndDaysOfAnOutage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, auswertung);
        QFETCH(QStringList, marks);
        TempProgramDir dir;
        writeShop(dir, auswertung);
        const QStringList lines = exported(dir, arguments);
        QCOMPARE(lastCells(lines), marks);
    }

    void centralExportsMarkTheOutageOfAStore_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("marks"); // the last cell of every line
        const QStringList hours{"--von", "04.03.2025", "--bis",    "04.03.2025",
                                "--art", "stunden",    "--quelle", "zentrale"};
        const QStringList outageHours = outageHourMarks(QStringLiteral("unvollständig"));
        QTest::newRow("the store with the outage") << hours + QStringList{"--filiale", "Filiale A"} << outageHours;
        // Filiale B has no gap, so no note column is written and the last cells are counts: two
        // doors with 10 each give 20 an hour, 12 * 20 = 240 as the sum and 20 as the mean.
        QStringList counted{"IN"};
        counted << QStringList(12, QStringLiteral("20")) << "240"
                << "20";
        QTest::newRow("the store without") << hours + QStringList{"--filiale", "Filiale B"} << counted;
        // One incomplete store is enough to mark an hour of the total, even though the other store
        // counted throughout. Side by side, the stores share a single note column at the end of
        // the line.
        QTest::newRow("all stores summed") << hours + QStringList{"--filiale", "alle"} << outageHours;
        QTest::newRow("stores side by side") << hours + QStringList{"--filiale", "nebeneinander"} << outageHours;
        QTest::newRow("days of all stores")
            << QStringList{"--von", "02.03.2025", "--bis", "05.03.2025", "--quelle", "zentrale", "--filiale", "alle"}
            << QStringList{"Hinweis", "", "", "unvollständig", "", "", ""};
    }

    void centralExportsMarkTheOutageOfAStore()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, marks);
        // The server and both uploads are set up by the first data row and kept for the following
        // ones, as the rows only read from them.
        if (!m_chain) {
            m_chain = std::make_unique<CentralChain>();
            uploadChain(*m_chain);
            // A failing check in uploadChain returns from that function only, so the failure has
            // to be asked for here. Dropping the half-built chain makes the next data row start
            // over instead of reading from incomplete stores.
            if (QTest::currentTestFailed()) {
                m_chain.reset();
                return;
            }
        }
        TempProgramDir dir;
        // The local database written here has the outage too. The unmarked result expected for
        // Filiale B thus also shows that the counts came from the central data and not from this
        // file.
        writeShop(dir);
        QVERIFY(m_chain->readerSettings().save(settingsFile()));
        QCOMPARE(lastCells(exported(dir, arguments)), marks);
    }

    // A door the station no longer counts at is judged only while it was recorded; one it still
    // counts at is missed from its last span on.
    void aRemovedDoorMarksNothingAfterItsLastSpan_data()
    {
        QTest::addColumn<QByteArray>("verbindung");
        QTest::addColumn<QStringList>("marks");
        // Only Nord is still configured, so 5 and 6 March are complete with 120 each and there is
        // no note column. The sum is 240 + 240 + 120 + 120 = 720, the mean 720 / 4 = 180.
        QTest::newRow("Sued removed") << QByteArray(
                                             "[Verbindung]\r\nAnzahl=1\r\n[Namenszuweisungen]\r\nIPName0=Nord\r\n")
                                      << QStringList{"IN", "240", "240", "120", "120", "720", "180"};
        // The database is the same, but Sued is still configured. Its last span ended on 4 March,
        // so it is missing on 5 and 6 March and both days are marked.
        QTest::newRow("Sued still counted")
            << QByteArray("[Verbindung]\r\nAnzahl=2\r\n[Namenszuweisungen]\r\nIPName0=Nord\r\nIPName1=Sued\r\n")
            << QStringList{"Hinweis", "", "", "unvollständig", "unvollständig", "", ""};
    }
    void aRemovedDoorMarksNothingAfterItsLastSpan()
    {
        QFETCH(QByteArray, verbindung);
        QFETCH(QStringList, marks);
        TempProgramDir dir;
        writeShopWithRetiredDoor(dir, verbindung);
        QCOMPARE(lastCells(exported(dir, {"--von", "03.03.2025", "--bis", "06.03.2025"})), marks);
    }

    void theOutageLeavesTheLayoutAsItWasWhereNothingIsIncomplete()
    {
        TempProgramDir dir;
        writeShop(dir);
        // The database contains the outage, but the period asked for does not touch it. The note
        // column depends on the lines exported, not on the database as a whole.
        const QStringList lines = exported(dir, {"--von", "05.03.2025", "--bis", "05.03.2025", "--art", "stunden"});
        QCOMPARE(lines.value(0), QStringLiteral("Stunde;IN"));
        QCOMPARE(lines.value(1), QStringLiteral("05.03.2025 08:00;20"));
    }

    void workbookAndReportCarryTheMark()
    {
        TempProgramDir dir;
        writeShop(dir);
        const QStringList days{"--von", "02.03.2025", "--bis", "05.03.2025"};
        QCOMPARE(runStatistik(dir, QStringList{"--export", "tage.xlsx"} + days).exitCode, 0);
        // The lower-case word may occur only once among the workbook's strings, for the one marked
        // day. In the sheet, row 1 is the header and 2 March is row 2, so 4 March is row 4; column
        // C follows the date and the count.
        QCOMPARE(zipEntry(dir.file(QStringLiteral("tage.xlsx")), QStringLiteral("xl/sharedStrings.xml"))
                     .count(QStringLiteral("unvollständig")),
                 1);
        QVERIFY(zipEntry(dir.file(QStringLiteral("tage.xlsx")), QStringLiteral("xl/worksheets/sheet1.xml"))
                    .contains(QStringLiteral("<c r=\"C4\"")));

        QCOMPARE(runStatistik(dir, QStringList{"--export", dir.file(QStringLiteral("tage.pdf"))} + days).exitCode, 0);
        const QString text = pdfText(dir.file(QStringLiteral("tage.pdf")));
        QVERIFY2(text.contains(QStringLiteral("Unvollständig: in 1 von 4 Zeilen")), qPrintable(text));
    }

    // The plain lists of a period and of a day mark the same, in a last column and in the chart.
    void thePlainListsMarkTheOutage()
    {
        TempProgramDir dir;
        writeShop(dir);
        MessageBoxRecorder boxes;
        // A fixed time after the last day of the fixture keeps the result independent of the day
        // the test is run on. The clock is shared by the whole process, hence the reset at the
        // end.
        Clock::setNow(QDateTime(QDate(2025, 3, 20), QTime(10, 0)));
        EvaluationWindow window;
        window.show();
        control<QComboBox>(&window, "cmbEinteilung")->setCurrentIndex(0);
        control<QLineEdit>(&window, "von")->setText(QStringLiteral("2.3.2025"));
        control<QLineEdit>(&window, "bis")->setText(QStringLiteral("5.3.2025"));
        control<QPushButton>(&window, "OK_btn_0")->click();
        // The evaluation goes on after the click has returned. The grid may be read only once it
        // has ended, so the test polls while the event loop keeps running.
        QTRY_VERIFY_WITH_TIMEOUT(!window.isEvaluating(), 30000);
        auto* flex = control<FlexGrid>(&window, "flex");
        QTRY_COMPARE(flex->textMatrix(0, 3), QStringLiteral("Hinweis"));
        QStringList marks;
        // The date is joined with the mark so that a mismatch shows which day is wrong. Unmarked
        // days keep the trailing space, as in "02.03.2025 ".
        for (int row = 1; row <= 4; ++row)
            marks << flex->textMatrix(row, 1) + QLatin1Char(' ') + flex->textMatrix(row, 3);
        QCOMPARE(marks, (QStringList{"02.03.2025 ", "03.03.2025 ", "04.03.2025 unvollständig", "05.03.2025 "}));

        // The list of a day has one more column before the mark than the list of a period: the
        // hour is in column 2 and the mark in column 4.
        control<QLineEdit>(&window, "datum_")->setText(QStringLiteral("4.3.2025"));
        control<QLineEdit>(&window, "s1")->setText(QStringLiteral("8"));
        control<QLineEdit>(&window, "s2")->setText(QStringLiteral("19"));
        control<QPushButton>(&window, "OK_btn_1")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.isEvaluating(), 30000);
        QTRY_COMPARE(flex->textMatrix(0, 4), QStringLiteral("Hinweis"));
        // A set drops repeated hours, so the check does not depend on how many rows an hour takes
        // up or on their order.
        QSet<QString> markedHours;
        for (int row = 1; row < flex->rows(); ++row)
            if (flex->textMatrix(row, 4) == QStringLiteral("unvollständig"))
                markedHours.insert(flex->textMatrix(row, 2));
        QCOMPARE(markedHours, (QSet<QString>{"11", "12", "13"}));

        // The list of the day ran last, so the period is evaluated again to bring its four days
        // into the chart. The flags follow the days in order; index 2 is 4 March.
        control<QAction>(&window, "mnugraph")->trigger();
        control<QPushButton>(&window, "OK_btn_0")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.isEvaluating(), 30000);
        auto* chart = control<EvaluationChart>(&window, "MSChart");
        QTRY_VERIFY(chart->isVisible());
        QCOMPARE(chart->matrix().incomplete, (QVector<bool>{false, false, true, false}));
        Clock::reset();
    }

    void theWindowMarksTheDayInTheGridAndTheChart()
    {
        TempProgramDir dir;
        writeShop(dir);
        MessageBoxRecorder boxes;
        Clock::setNow(QDateTime(QDate(2025, 3, 20), QTime(10, 0)));
        EvaluationWindow window;
        window.show();
        control<QComboBox>(&window, "cmbEinteilung")->setCurrentText(QStringLiteral("Tage"));
        control<QLineEdit>(&window, "von")->setText(QStringLiteral("2.3.2025"));
        control<QLineEdit>(&window, "bis")->setText(QStringLiteral("5.3.2025"));
        control<QPushButton>(&window, "OK_btn_0")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.isEvaluating(), 30000);
        auto* flex = control<FlexGrid>(&window, "flex");
        // One header row, four days and two closing rows. Row 1 is 2 March, so the outage day is
        // row 3 and the complete 5 March is row 4.
        QTRY_COMPARE(flex->rows(), 1 + 4 + 2);
        // The mark is looked for in the last column, whatever number of value columns comes before
        // it.
        const int mark = flex->cols() - 1;
        QCOMPARE(flex->textMatrix(0, mark), QStringLiteral("Hinweis"));
        QCOMPARE(flex->textMatrix(3, 0), QStringLiteral("04.03.2025"));
        QCOMPARE(flex->textMatrix(3, mark), QStringLiteral("unvollständig"));
        QCOMPARE(flex->textMatrix(4, mark), QString());

        control<QAction>(&window, "mnugraph")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!window.isEvaluating(), 30000);
        auto* chart = control<EvaluationChart>(&window, "MSChart");
        QTRY_VERIFY(chart->isVisible());
        QCOMPARE(chart->matrix().incomplete, (QVector<bool>{false, false, true, false}));
        // The hatched band stands over 4 March only.
        const QImage picture = chart->grab().toImage();
        const QRectF plot = chart->chart()->plotArea();
        // Counts the pixels near the hatch grey in one vertical line through the middle of a day's
        // quarter of the plot. With a plot starting at 40 and 400 wide, row 2 is read at x = 40 +
        // 2.5 * 100 = 290. The plot's coordinates are used directly as pixel positions, so the
        // picture must have one pixel per unit.
        const auto hatchPixels = [&](int row) {
            const int x = qRound(plot.left() + (row + 0.5) * plot.width() / 4);
            int found = 0;
            for (int y = qCeil(plot.top()); y < qFloor(plot.bottom()); ++y) {
                const QColor pixel = picture.pixelColor(x, y);
                // The three channel differences from 150 are added up and must stay below 30,
                // which leaves room for smoothed edges: (155, 145, 158) gives 5 + 5 + 8 = 18 and
                // counts, (165, 165, 165) gives 45 and does not.
                found +=
                    std::abs(pixel.red() - 150) + std::abs(pixel.green() - 150) + std::abs(pixel.blue() - 150) < 30;
            }
            return found;
        };
        QVERIFY(hatchPixels(2) > 0);
        // Exactly zero also requires that nothing else in that line, such as a bar or a grid line,
        // is drawn in a grey this close to 150.
        QCOMPARE(hatchPixels(3), 0);
        Clock::reset();
    }

private:
    // Empty until the first central data row needs it; it then lives as long as the test object,
    // so the other tests run without a server when they are called alone.
    std::unique_ptr<CentralChain> m_chain;
};

// The class with Q_OBJECT is declared in a source file and not in a header, so the generated moc
// code has to be included after it.
QTEST_MAIN(TestIncompleteCounting)
#include "tst_IncompleteCounting.moc"
