/*
 * Checks the corrected figures end to end: count rows and two audits go into a temporary database,
 * then the statistik program or the evaluation window reads them and the output is compared with
 * numbers worked out by hand. The CSV, workbook, summary and window tests share the database
 * filled in initTestCase, so their expected values all rest on those five rows and two audits.
 * Corrections are expected in the output alone, the stored counts staying as they were. The last
 * test sets up a folder of its own without audits.
 */
#include "core/calibration/AuditStore.h"
#include "core/storage/Database.h"
#include "tests/support/AuditFixture.h"
#include "tests/support/CountFixture.h"
#include "tests/support/StatistikProcess.h"
#include "tests/support/TestSupport.h"

#include "evaluation/EvaluationWindow.h"
#include "tests/support/UiTestSupport.h"
#include "ui/FlexGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QtTest>
#include <memory>

namespace {

// The one day with counts; the export commands below name the same date as text, so both have to
// change together.
const QDate day(2026, 3, 2);

AuditResult audit(int hour, int handIn, int stationIn, int handOut, int stationOut)
{
    // Both audits belong to T1 and lie three days before the counted day, so their factors have to
    // carry over to a date without an audit. With 15 minutes each, station counts of 75 in and 75
    // out make 150 / 15 = 10 a minute.
    return auditOf(QStringLiteral("T1"), QDateTime(QDate(2026, 2, 27), QTime(hour, 0)), 15, handIn, stationIn, handOut,
                   stationOut);
}

QStringList exportCommand(const QString& file, const QStringList& more = {})
{
    // Extra options go at the end, so a test adds only what differs from the plain hourly export
    // of the one day.
    return QStringList{QStringLiteral("--export"), file,
                       QStringLiteral("--von"),    QStringLiteral("02.03.2026"),
                       QStringLiteral("--bis"),    QStringLiteral("02.03.2026"),
                       QStringLiteral("--art"),    QStringLiteral("stunden")} +
           more;
}

// The values of one column of a CSV export, row by row (header first).
QStringList column(const QStringList& lines, const QString& title)
{
    // A missing title gives -1 and then an empty text for each line, so the comparison in the test
    // fails with a readable value instead of an index out of range.
    const int index = int(lines.at(0).split(QLatin1Char(';')).indexOf(title));
    QStringList values;
    for (const QString& line : lines)
        values << (index < 0 ? QString() : line.split(QLatin1Char(';')).value(index));
    return values;
}

qint64 storedSum(const QString& connection)
{
    // Stays -1 when the query fails, which no sum of these counts can be, so a failed read is not
    // taken for an empty table.
    qint64 sum = -1;
    {
        // The inner block ends the query and the database handle before closeDatabase is called:
        // Qt wants no user left on a connection when it is removed.
        OpenedDatabase opened = openDatabase(databaseFile(), connection, OpenMode::ReadOnly);
        QSqlQuery query(opened.db);
        if (query.exec(QStringLiteral("SELECT SUM(Haeufigkeit) FROM tblstatistik")) && query.next())
            sum = query.value(0).toLongLong();
    }
    closeDatabase(connection);
    return sum;
}

} // namespace

// statistik's figures "korrigiert": the hour rows times the factors of the audits saved in the file.
class TestCorrectedEvaluation : public QObject {
    Q_OBJECT

private:
    // Created in initTestCase and kept for the whole run, since the tests read their exported
    // files back from this folder.
    std::unique_ptr<TempProgramDir> m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        m_dir = std::make_unique<TempProgramDir>();
        // 10 o'clock: 20 people a minute through T1; 11 o'clock: 2 a minute; T2 has no audit.
        writeCountRows({{QStringLiteral("T1"), QStringLiteral("IN1"), day, 10, 600},
                        {QStringLiteral("T1"), QStringLiteral("OUT1"), day, 10, 600},
                        {QStringLiteral("T1"), QStringLiteral("IN1"), day, 11, 120},
                        {QStringLiteral("T1"), QStringLiteral("OUT1"), day, 11, 0},
                        {QStringLiteral("T2"), QStringLiteral("IN1"), day, 10, 100}});
        // IN1: factor 1.2 at 10 a minute, 1.4 at 30, so 1.1 + 0.01 × rate; OUT1 counted right.
        const QString connection = QStringLiteral("audits");
        {
            // Opened for writing in a block of its own, so the handle is gone before the
            // connection is closed and the tests start reading the file.
            OpenedDatabase opened = openDatabase(databaseFile(), connection, OpenMode::ReadWrite);
            QVERIFY(opened.ok());
            QVERIFY(AuditStore::save(opened.db, audit(9, 90, 75, 75, 75)));
            // The second point of the line: 315 by hand against 225 at the station is 1.4, at (225
            // + 225) / 15 = 30 a minute. In and out count together for the rate, which is why 600
            // in and 600 out within an hour make 20.
            QVERIFY(AuditStore::save(opened.db, audit(16, 315, 225, 225, 225)));
        }
        closeDatabase(connection);
    }

    void theCsvHasTheCorrectedColumnBesideTheCounted()
    {
        const StatistikRun run =
            runStatistik(*m_dir, exportCommand(QStringLiteral("k.csv"), {QStringLiteral("--korrigiert")}));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.errorOutput, QString());
        const QStringList lines = textLines(m_dir->read(QStringLiteral("k.csv")).mid(3));
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("Stunde;IN1;IN1 korrigiert;OUT1;OUT1 korrigiert")),
                 qPrintable(lines.at(0)));
        const int ten = int(lines.indexOf(QRegularExpression(QStringLiteral("^02\\.03\\.2026 10.*"))));
        QVERIFY2(ten > 0, qPrintable(lines.join(QLatin1Char('\n'))));
        // 10 o'clock: T1 600 × 1.3 (20 a minute) plus T2's 100 as counted; 11 o'clock: 120 × 1.2, the
        // rate of 2 a minute held at the audits' lowest, 10.
        QCOMPARE(column(lines, QStringLiteral("IN1")).at(ten), QStringLiteral("700"));
        QCOMPARE(column(lines, QStringLiteral("IN1 korrigiert")).at(ten), QStringLiteral("880"));
        QCOMPARE(column(lines, QStringLiteral("IN1 korrigiert")).at(ten + 1), QStringLiteral("144"));
        QCOMPARE(column(lines, QStringLiteral("OUT1 korrigiert")).at(ten), QStringLiteral("600"));
        // The second to last line holds the total of the corrected hours: 880 + 144 = 1024.
        QCOMPARE(column(lines, QStringLiteral("IN1 korrigiert")).at(lines.size() - 2), QStringLiteral("1024"));
        // Nothing of it went into the file.
        QCOMPARE(storedSum(QStringLiteral("raw_check")), qint64(1420));
    }

    void withoutTheOptionTheExportIsAsBefore()
    {
        QCOMPARE(runStatistik(*m_dir, exportCommand(QStringLiteral("r.csv"))).exitCode, 0);
        const QStringList lines = textLines(m_dir->read(QStringLiteral("r.csv")).mid(3));
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("Stunde;IN1;OUT1")), qPrintable(lines.at(0)));
        QVERIFY(!lines.at(0).contains(QStringLiteral("korrigiert")));
    }

    void theWorkbookNamesTheCorrectedColumns()
    {
        // Split by terminal, T2 gets a corrected column too, although it has no audit and its
        // counts are taken over unchanged.
        QCOMPARE(runStatistik(*m_dir, exportCommand(QStringLiteral("k.xlsx"),
                                                    {QStringLiteral("--korrigiert"), QStringLiteral("--je-terminal")}))
                     .exitCode,
                 0);
        // An xlsx file can keep its cell texts in this shared part, so the titles are found there
        // without reading the sheet.
        const QString strings = zipEntry(m_dir->file(QStringLiteral("k.xlsx")), QStringLiteral("xl/sharedStrings.xml"));
        QVERIFY2(strings.contains(QStringLiteral("<t>T1: IN1 korrigiert</t>")), qPrintable(strings));
        QVERIFY(strings.contains(QStringLiteral("<t>T2: IN1 korrigiert</t>")));
    }

    void theSummaryShowsCorrectedVisitorsAndTheCounted()
    {
        const StatistikRun run =
            runStatistik(*m_dir, {QStringLiteral("--bericht"), QStringLiteral("k.pdf"), QStringLiteral("--von"),
                                  QStringLiteral("02.03.2026"), QStringLiteral("--bis"), QStringLiteral("02.03.2026"),
                                  QStringLiteral("--korrigiert")});
        QCOMPARE(run.exitCode, 0);
        // simplified() turns line breaks and runs of spaces into single spaces, so a sentence is
        // found even if the PDF text breaks it up.
        const QString text = pdfText(m_dir->file(QStringLiteral("k.pdf"))).simplified();
        QVERIFY2(text.contains(QStringLiteral("Kurzbericht 02.03.2026 – 02.03.2026 (korrigiert)")), qPrintable(text));
        // The counted figure is IN1 over both terminals: 600 + 120 + 100 = 820. The corrected one
        // equals the total in the CSV.
        QVERIFY2(text.contains(QStringLiteral("Besucher: 1024 (korrigiert; gezählt 820)")), qPrintable(text));
    }

    // The window's switch "Korrigiert": each column beside its corrected twin; off again, as counted.
    void theWindowShowsTheCorrectedColumnsWhenAskedTo()
    {
        // Each pass has a new window and sets the switch explicitly, so neither depends on the
        // state the other left behind.
        for (const bool corrected : {true, false}) {
            EvaluationWindow window;
            window.show();
            control<QComboBox>(&window, "cmbEinteilung")->setCurrentText(QStringLiteral("Stunden"));
            control<QCheckBox>(&window, "chkKorrigiert")->setChecked(corrected);
            control<QTabWidget>(&window, "SSTab")->setCurrentIndex(0);
            control<QLineEdit>(&window, "von")->setText(QStringLiteral("2.3.2026"));
            control<QLineEdit>(&window, "bis")->setText(QStringLiteral("2.3.2026"));
            control<QPushButton>(&window, "OK_btn_0")->click();
            auto* grid = control<FlexGrid>(&window, "flex");
            // The result may arrive after the click returns; this wait keeps the event loop
            // running until the grid has filled.
            QTRY_VERIFY(grid->rows() > 2);
            QStringList titles;
            for (int column = 0; column < grid->cols(); ++column)
                titles << grid->textMatrix(0, column);
            // Searched by label instead of assuming a fixed row; without a match ten ends at
            // rows(), which the check after the loop catches.
            int ten = 0;
            while (ten < grid->rows() && !grid->textMatrix(ten, 0).endsWith(QStringLiteral(" 10:00")))
                ++ten;
            QVERIFY2(ten < grid->rows(), qPrintable(grid->textMatrix(1, 0)));
            if (!corrected) {
                QVERIFY2(!titles.join(QLatin1Char(';')).contains(QStringLiteral("korrigiert")),
                         qPrintable(titles.join(QLatin1Char(';'))));
                continue;
            }
            QVERIFY2(titles.mid(1, 4) == (QStringList{QStringLiteral("IN1"), QStringLiteral("IN1 korrigiert"),
                                                      QStringLiteral("OUT1"), QStringLiteral("OUT1 korrigiert")}),
                     qPrintable(titles.join(QLatin1Char(';'))));
            QCOMPARE(grid->textMatrix(ten, 1), QStringLiteral("700"));
            QCOMPARE(grid->textMatrix(ten, 2), QStringLiteral("880"));
        }
    }

    void withoutAuditsThereIsNothingToCorrect()
    {
        // Qt Test runs the slots in the order they are declared, so this second folder comes in
        // after the tests that use the shared one.
        TempProgramDir empty;
        writeCountRows({{QStringLiteral("T1"), QStringLiteral("IN1"), day, 10, 5}});
        const StatistikRun run =
            runStatistik(empty, exportCommand(QStringLiteral("k.csv"), {QStringLiteral("--korrigiert")}));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errorOutput.contains(QStringLiteral("noch keine Zählprüfung")), qPrintable(run.errorOutput));
        // There are still no audits, yet the exit code is 2 and not 1: the clash of the two
        // options is reported ahead of the missing audits.
        const StatistikRun central = runStatistik(
            empty, exportCommand(QStringLiteral("k.csv"), {QStringLiteral("--korrigiert"), QStringLiteral("--quelle"),
                                                           QStringLiteral("zentrale")}));
        QCOMPARE(central.exitCode, 2);
        QVERIFY(central.errorOutput.contains(QStringLiteral("--korrigiert gilt nur mit --quelle lokal.")));
    }
};

// The window test creates widgets in this process, so a full GUI application is needed here.
QTEST_MAIN(TestCorrectedEvaluation)
#include "tst_CorrectedEvaluation.moc"
