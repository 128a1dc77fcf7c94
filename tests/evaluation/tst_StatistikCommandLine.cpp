/*
 * Runs the statistik program as a separate process and checks what comes back: exported files,
 * exit codes and the text on its output streams. The tests share one program directory, filled
 * with counts once before the first of them, so a test that puts a settings file there has to take
 * it away again. Expected figures come from the evaluation classes called directly or from plain
 * SQL on the same database. Failure cases are rows of a table, and they compare the German message
 * as well as the exit code.
 */
#include "core/evaluation/CsvWriter.h"
#include "core/evaluation/GroupedEvaluation.h"
#include "core/storage/Database.h"
#include "tests/support/CountFixture.h"
#include "tests/support/StatistikProcess.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QSqlQuery>
#include <QtTest>
#include <memory>

// Qt Test finds the private slots through the meta-object, calls initTestCase once before the
// others and feeds a slot from its partner ending in _data where there is one. A failing QCOMPARE
// or QVERIFY leaves the slot at once, so the lines after it can rely on what it checked.
class TestStatistikCommandLine : public QObject {
    Q_OBJECT

private:
    // Not rebuilt between tests: files written by one slot are still there in the next, and both
    // rows of the CSV test write the same wochen.csv.
    std::unique_ptr<TempProgramDir> m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        // The directory comes first: writeCountRows takes no path, and the tests expect its rows
        // in the database of this directory.
        m_dir = std::make_unique<TempProgramDir>();
        // The rows start in January 2024 so that February 2025 has a previous year to be compared
        // with, and they end with March 2025, the last month exported here.
        writeCountRows(shopRows(QDate(2024, 1, 1), QDate(2025, 3, 31)));
    }

    void csvIsTheEvaluationOfTheSameFile_data()
    {
        // QFETCH looks the columns up by name and type, so a change here needs the same change in
        // the test.
        QTest::addColumn<QStringList>("more");
        QTest::addColumn<bool>("perTerminal");
        QTest::addColumn<QString>("headerStart");
        QTest::newRow("per input name") << QStringList() << false << QStringLiteral("Woche;Ausgang Süd;");
        QTest::newRow("per terminal") << QStringList{QStringLiteral("--je-terminal")} << true
                                      << QStringLiteral("Woche;");
    }
    void csvIsTheEvaluationOfTheSameFile()
    {
        QFETCH(QStringList, more);
        QFETCH(bool, perTerminal);
        QFETCH(QString, headerStart);
        // Both edge weeks are cut by the period: 1 February 2025 is the Saturday of KW 05 and 28
        // February the Friday of KW 09, which makes five rows.
        const StatistikRun run = runStatistik(
            *m_dir, QStringList{QStringLiteral("--export"), QStringLiteral("wochen.csv"), QStringLiteral("--von"),
                                QStringLiteral("01.02.2025"), QStringLiteral("--bis"), QStringLiteral("28.02.2025"),
                                QStringLiteral("--art"), QStringLiteral("wochen"), QStringLiteral("--vergleich"),
                                QStringLiteral("vorjahr")} +
                        more);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.errorOutput, QString());
        const QByteArray written = m_dir->read(QStringLiteral("wochen.csv"));
        // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding of
        // headings such as "Süd".
        QVERIFY(written.startsWith("\xEF\xBB\xBF"));

        // The same evaluation as the command line above, set field by field. An option added to
        // the call needs its counterpart here, or the bytes differ.
        EvaluationRequest request;
        request.from = QDate(2025, 2, 1);
        request.to = QDate(2025, 2, 28);
        request.grouping = Grouping::Weeks;
        request.comparison = Comparison::PreviousYear;
        request.perTerminal = perTerminal;
        const QString connection = QStringLiteral("command_line_check");
        QByteArray expected;
        {
            // The handle has to be gone before its connection is closed by name, as Qt objects to
            // removing a connection still in use; hence the block around it.
            OpenedDatabase opened = openDatabase(databaseFile(), connection, OpenMode::ReadOnly);
            QVERIFY(opened.ok());
            expected = CsvWriter::bytes(GroupedEvaluation(opened.db).run(request).table.sheet());
        }
        closeDatabase(connection);
        // Byte for byte, so the mark, the separators and the line ends count as well as the
        // figures.
        QCOMPARE(written, expected);
        // Without dropping the three bytes of the mark, the first heading would not start with
        // "Woche".
        const QStringList lines = textLines(written.mid(3));
        QCOMPARE(lines.size(), 1 + 5 + 2); // header, KW 05 to KW 09, sum and average
        QVERIFY(lines.at(0).startsWith(headerStart));
        QVERIFY(lines.at(0).contains(QStringLiteral("IN1 Vorjahr;")));
        QVERIFY(lines.at(1).startsWith(QStringLiteral("KW 05/2025;")));
        QVERIFY(lines.at(6).startsWith(QStringLiteral("Summe;")));
        QVERIFY(lines.at(7).startsWith(QStringLiteral("Mittelwert;")));
    }

    // "Lediglich Daten auswerten zwischen 12 und 15 Uhr" reads the hours 12 to 14 and says so.
    void theHourRestrictionOfTheSettingsApplies()
    {
        // The end of the restriction is exclusive: uhrZeit2=15 makes 14 the last hour read, which
        // is why the SQL below says BETWEEN 12 AND 14.
        m_dir->write(QStringLiteral("einstellung.ini"),
                     "[Optionen]\r\nauswertungUhzeit=1\r\nuhrZeit1=12\r\nuhrZeit2=15\r\n");
        // Three days and no --art, so the export has one line per day, the form the SQL result
        // below is grouped in.
        const QStringList period{QStringLiteral("--von"), QStringLiteral("03.03.2025"), QStringLiteral("--bis"),
                                 QStringLiteral("05.03.2025")};
        QCOMPARE(
            runStatistik(*m_dir, QStringList{QStringLiteral("--export"), QStringLiteral("h.csv")} + period).exitCode,
            0);
        QCOMPARE(
            runStatistik(*m_dir, QStringList{QStringLiteral("--export"), QStringLiteral("h.pdf")} + period).exitCode,
            0);
        // The directory is shared, so the restriction would otherwise narrow the exports of the
        // tests that follow.
        QFile::remove(m_dir->file(QStringLiteral("einstellung.ini")));

        QStringList expected;
        {
            OpenedDatabase opened = openDatabase(databaseFile(), QStringLiteral("hours_check"), OpenMode::ReadOnly);
            QSqlQuery query(opened.db);
            // No condition on the terminal: IN1 is summed over all terminals that have an input of
            // this name, as in the export without --je-terminal.
            QVERIFY(query.exec(QStringLiteral("SELECT SUM(Haeufigkeit) FROM tblstatistik WHERE Eingang = 'IN1' AND "
                                              "Stunde BETWEEN 12 AND 14 AND Datum BETWEEN '2025-03-03' AND "
                                              "'2025-03-05' GROUP BY Datum ORDER BY Datum")));
            while (query.next())
                expected << query.value(0).toString();
        }
        closeDatabase(QStringLiteral("hours_check"));
        const QStringList lines = textLines(m_dir->read(QStringLiteral("h.csv")).mid(3));
        // A missing column gives -1 and the date column is 0, so a position above 0 proves that
        // IN1 was found among the values.
        const int in1 = int(lines.at(0).split(QLatin1Char(';')).indexOf(QStringLiteral("IN1")));
        QVERIFY(in1 > 0);
        QStringList exported;
        // Stops after the three days, since further lines would not be days.
        for (int line = 1; line <= 3; ++line)
            exported << lines.at(line).split(QLatin1Char(';')).at(in1);
        QCOMPARE(exported, expected);
        // The title may wrap.
        QVERIFY(
            pdfText(m_dir->file(QStringLiteral("h.pdf"))).simplified().contains(QStringLiteral("nur 12 bis 15 Uhr")));
    }

    // What a cron author tries first: German, on standard output, without a display.
    void helpAndVersionAnswerWithoutADisplay()
    {
        // The help goes to standard output with exit code 0, unlike a wrong call, which ends with
        // 2 and writes to standard error.
        const StatistikRun help = runStatistik(*m_dir, {QStringLiteral("--help")});
        QCOMPARE(help.exitCode, 0);
        QVERIFY2(help.output.startsWith(QStringLiteral("Aufruf: statistik [--export DATEI")), qPrintable(help.output));
        QVERIFY(help.output.contains(QStringLiteral("--je-terminal")));
        const StatistikRun version = runStatistik(*m_dir, {QStringLiteral("--version")});
        QCOMPARE(version.exitCode, 0);
        QVERIFY2(version.output.startsWith(QStringLiteral("statistik 7.")), qPrintable(version.output));
    }

    void xlsxAndPdfByTheExtension()
    {
        // Dates without leading zeros are accepted as well, and the extension in capitals below
        // still selects the format.
        const QStringList period = {QStringLiteral("--von"), QStringLiteral("1.3.2025"), QStringLiteral("--bis"),
                                    QStringLiteral("31.3.2025")};
        QCOMPARE(runStatistik(*m_dir, QStringList{QStringLiteral("--export"), QStringLiteral("tage.XLSX")} + period)
                     .exitCode,
                 0);
        const QString sheet =
            zipEntry(m_dir->file(QStringLiteral("tage.XLSX")), QStringLiteral("xl/worksheets/sheet1.xml"));
        QVERIFY(sheet.contains(QStringLiteral("state=\"frozen\"")));
        // The header is row 1 and the 31 days of March are rows 2 to 32, so the sum is a live
        // formula over exactly these cells.
        QVERIFY(sheet.contains(QStringLiteral("<f>SUM(B2:B32)</f>")));

        // A full path this time; the other exports give a bare name, which ends up in the program
        // directory.
        const QStringList weekdays = {QStringLiteral("--export"), m_dir->file(QStringLiteral("wochentage.pdf")),
                                      QStringLiteral("--art"), QStringLiteral("wochentage")};
        QCOMPARE(runStatistik(*m_dir, weekdays + period).exitCode, 0);
        const QString text = pdfText(m_dir->file(QStringLiteral("wochentage.pdf")));
        QVERIFY2(text.contains(QStringLiteral("Mittel je Wochentag")), qPrintable(text));
        for (const char* word : {"Montag", "Samstag", "Mittelwert", "Seite 1 von 1"})
            QVERIFY2(text.contains(QString::fromUtf8(word)), word);
        // Seven means summed would be a number without meaning.
        QVERIFY(!text.contains(QStringLiteral("Summe")));
    }

    void failuresSayWhyOnOneLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        // A valid period for the rows that test something else, so that the dates are not what the
        // program complains about.
        const QStringList period = {QStringLiteral("--von"), QStringLiteral("01.03.2025"), QStringLiteral("--bis"),
                                    QStringLiteral("31.03.2025")};
        // 31 February has the right form but is no day of the calendar, and gets the same message
        // as a malformed date.
        QTest::newRow("no date") << QStringList{QStringLiteral("--export"), QStringLiteral("a.csv"),
                                                QStringLiteral("--von"),    QStringLiteral("31.02.2025"),
                                                QStringLiteral("--bis"),    QStringLiteral("01.03.2025")}
                                 << 2 << QStringLiteral("--von und --bis brauchen ein Datum TT.MM.JJJJ.");
        QTest::newRow("unknown extension")
            << (QStringList{QStringLiteral("--export"), QStringLiteral("a.txt")} + period) << 2
            << QStringLiteral("Die Datei muss auf .csv, .xlsx oder .pdf enden: a.txt");
        QTest::newRow("unknown grouping")
            << (QStringList{QStringLiteral("--export"), QStringLiteral("a.csv"), QStringLiteral("--art"),
                            QStringLiteral("jahre")} +
                period)
            << 2 << QStringLiteral("--art kennt tage, stunden, wochen, monate und wochentage, nicht jahre.");
        QTest::newRow("unknown source") << (QStringList{QStringLiteral("--export"), QStringLiteral("a.csv"),
                                                        QStringLiteral("--quelle"), QStringLiteral("server")} +
                                            period)
                                        << 2 << QStringLiteral("--quelle kennt lokal und zentrale, nicht server.");
        QTest::newRow("store of the local file") << (QStringList{QStringLiteral("--export"), QStringLiteral("a.csv"),
                                                                 QStringLiteral("--filiale"), QStringLiteral("Nord")} +
                                                     period)
                                                 << 2 << QStringLiteral("--filiale gilt nur mit --quelle zentrale.");
        QTest::newRow("server not set up")
            << (QStringList{QStringLiteral("--export"), QStringLiteral("a.csv"), QStringLiteral("--quelle"),
                            QStringLiteral("zentrale")} +
                period)
            << 1 << QStringLiteral("Die Zentrale ist nicht erreichbar: Es ist kein Server eingetragen.");
        // The expected text stops before the directory's path, which differs from run to run; the
        // test compares just the start of the message.
        QTest::newRow("folder missing")
            << (QStringList{QStringLiteral("--export"), QStringLiteral("fehlt/a.xlsx")} + period) << 1
            << QStringLiteral("Die Datei fehlt/a.xlsx kann nicht geschrieben werden: das Verzeichnis ");
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--unbekannt")} << 2
                                        << QStringLiteral("Unbekannte Option: --unbekannt");
        // --von is the last argument, so nothing is left to be read as its value.
        QTest::newRow("value missing") << QStringList{QStringLiteral("--export"), QStringLiteral("a.csv"),
                                                      QStringLiteral("--von")}
                                       << 2 << QStringLiteral("Nach --von fehlt ein Wert.");
    }

    void failuresSayWhyOnOneLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        const StatistikRun run = runStatistik(*m_dir, arguments);
        QCOMPARE(run.exitCode, exitCode);
        // Together the three checks demand one complete line: the program's name and the reason at
        // the start, and a single line break, at the end.
        QVERIFY2(run.errorOutput.startsWith(QStringLiteral("statistik: ") + error), qPrintable(run.errorOutput));
        QVERIFY(run.errorOutput.endsWith(QLatin1Char('\n')));
        QCOMPARE(run.errorOutput.count(QLatin1Char('\n')), 1);
    }

    // Held by another program beyond the busy timeout, the file is not called broken.
    void aDatabaseInUseIsSaidToBeInUse()
    {
        HeldDatabase held;
        // Checked first, because without the hold the export would simply succeed and the test
        // would fail at a misleading place. The object stays in scope until the run is over.
        QVERIFY(held.holds());
        const StatistikRun run =
            runStatistik(*m_dir, {QStringLiteral("--export"), QStringLiteral("a.csv"), QStringLiteral("--von"),
                                  QStringLiteral("01.03.2025"), QStringLiteral("--bis"), QStringLiteral("31.03.2025")});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.errorOutput, QStringLiteral("statistik: Die Datenbank wird gerade von einem anderen Programm "
                                                 "benutzt – bitte später erneut versuchen.\n"));
    }

    void aMissingDatabaseFails()
    {
        // A directory of its own without any counts, as the shared one has a database.
        TempProgramDir empty;
        const StatistikRun run =
            runStatistik(empty, {QStringLiteral("--export"), QStringLiteral("a.csv"), QStringLiteral("--von"),
                                 QStringLiteral("01.03.2025"), QStringLiteral("--bis"), QStringLiteral("31.03.2025")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errorOutput.startsWith(QStringLiteral("statistik: Die Datenbank ")), qPrintable(run.errorOutput));
        QVERIFY(!QFile::exists(empty.file(QStringLiteral("a.csv"))));
        // Opening a missing SQLite file for writing would create it empty; a failed export must
        // leave neither a result nor such a file.
        QVERIFY(!QFile::exists(empty.file(QStringLiteral("tallero.mdb"))));
    }
};

// A QCoreApplication is enough, since no widget is created in this process. The .moc include after
// it is needed because the class with Q_OBJECT stands in a .cpp file.
QTEST_GUILESS_MAIN(TestStatistikCommandLine)
#include "tst_StatistikCommandLine.moc"
