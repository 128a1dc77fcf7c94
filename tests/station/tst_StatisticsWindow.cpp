/*
 * Tests the statistics window from opening to printing, mostly against a real database file filled
 * with fixtureRows, and at the end the two functions that lay out printed cells and columns. The
 * helpers work the window as a user would: they fill the date fields, open cell editors, answer
 * the password prompt and press buttons. Results are then read from the table model, the database,
 * the exported file or the PDF. init() holds the clock at 15 March 2024, on which the default date
 * range rests.
 */
#include "core/settings/IniFile.h"
#include "core/settings/StationSettings.h"
#include "station/PasswordPrompt.h"
#include "station/StatisticsPrint.h"
#include "station/StatisticsWindow.h"
#include "tests/support/MaintenanceFixture.h"
#include "tests/support/UiTestSupport.h"
#include "ui/PrinterChoice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>

namespace {

// Deliberately not in date order, so that the window's sorting shows. The rows cover the cases the
// tests lean on: a Null count, a note left out (stored as NULL) beside one that is empty text, and
// a date one day after the fixed clock. Tests refer to rows by their index here; index 3 has the
// oldest date and is therefore the first row shown.
const QVector<StatRow> fixtureRows = {
    {QStringLiteral("Hof"), QStringLiteral("IN1"), QStringLiteral("2024-03-01"), 8, 5},
    {QStringLiteral("Hof"), QStringLiteral("OUT1"), QStringLiteral("2024-02-13"), 9, 12},
    {QStringLiteral("Tür Süd"), QStringLiteral("IN1"), QStringLiteral("2024-03-15"), 23, null(),
     QStringLiteral("geprüft")},
    {QStringLiteral("Hof"), QStringLiteral("IN1"), QStringLiteral("2024-01-10"), 0, 7},
    {QStringLiteral("Hof"), QStringLiteral("IN1"), QStringLiteral("2024-03-16"), 9, 3, QStringLiteral("")},
};

// Reads the display text of the date column in shown order, so one comparison covers the filter,
// the sorting and the German date format.
QStringList shownDates(const StatisticsWindow& window)
{
    const QAbstractItemModel* model = control<QTableView>(&window, "flex")->model();
    QStringList dates;
    for (int row = 0; row < model->rowCount(); ++row)
        dates << model->index(row, 2).data().toString();
    return dates;
}

void runRange(StatisticsWindow& window, const QString& from, const QString& to)
{
    control<QLineEdit>(&window, "adatum")->setText(from);
    control<QLineEdit>(&window, "edatum")->setText(to);
    control<QPushButton>(&window, "cmdRun")->click();
}

// Opens the cell's editor as a double-click would, puts the text in and confirms with Enter. False
// when the cell opened no editor.
bool editCell(QTableView* view, int row, int column, const QString& text)
{
    // Editors closed earlier may still wait for their deferred deletion. Carrying it out now keeps
    // the search below from meeting a leftover.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QModelIndex index = view->model()->index(row, column);
    // The search below takes visible editors, and a child widget counts as visible only once its
    // window is shown.
    view->window()->show();
    view->setCurrentIndex(index);
    view->edit(index);
    QLineEdit* editor = nullptr;
    for (QLineEdit* candidate : view->viewport()->findChildren<QLineEdit*>()) {
        if (candidate->isVisible())
            editor = candidate;
    }
    if (!editor)
        return false;
    editor->setText(text); // QTest types ASCII only
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits queued
    // True says that an editor opened and took the text, not that the value was accepted. The
    // tests of refused counts depend on this difference.
    return true;
}

void unlockWith(StatisticsWindow& window, const QString& password)
{
    control<QPushButton>(&window, "cmdCorrection")->click();
    auto* prompt = window.findChild<PasswordPrompt*>();
    // QVERIFY leaves just this helper when it fails; the calling test is marked as failed but runs
    // on.
    QVERIFY(prompt);
    control<QLineEdit>(prompt, "passwd")->setText(password);
    control<QPushButton>(prompt, "Command1")->click();
}

// Gives an empty array when the file cannot be opened, so a caller has to check for that before
// comparing.
QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(TEST_FIXTURES_DIR "/maintenance/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives a path only when there is exactly one PDF. None and several both come back as an empty
// string, so a second, unexpected printout fails a test too.
QString printedPdf(const TempProgramDir& dir)
{
    const QStringList pdfs = QDir(dir.path()).entryList({QStringLiteral("Druck_*.pdf")}, QDir::Files, QDir::Name);
    return pdfs.size() == 1 ? dir.file(pdfs.first()) : QString();
}

// Every blank 2 mm, every other character too: widths a test can count.
double twoMmPerCharacter(const QString& text)
{
    return 2.0 * text.size();
}

} // namespace

class TestFormStatistik : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The default range follows from this day: 31 days before 15.03.2024 is 13.02.2024, since 15
    // days lead back to 29 February of the leap year and 16 more to the 13th.
    void init() { Clock::setNow(QDateTime(QDate(2024, 3, 15), QTime(10, 0))); }
    void cleanup() { Clock::reset(); }

    // The date fields already show the range of the last 31 days, but it is not applied on
    // opening: 10.01. and 16.03. lie outside it and are still listed.
    void opensWithAllRowsByDateAndTheLast31Days()
    {
        TempProgramDir dir;
        DatabaseFile(databaseFile()).insert(fixtureRows);
        StationSettings stationSettings(settingsFile());
        StatisticsWindow window(stationSettings);

        QCOMPARE(window.windowTitle(), QStringLiteral("Dateneinsicht"));
        QCOMPARE(shownDates(window),
                 QStringList({"10.01.2024", "13.02.2024", "01.03.2024", "15.03.2024", "16.03.2024"}));
        QCOMPARE(control<QLabel>(&window, "anzahl")->text(), QStringLiteral("5"));
        QCOMPARE(control<QLineEdit>(&window, "adatum")->text(), QStringLiteral("13.02.2024"));
        QCOMPARE(control<QLineEdit>(&window, "edatum")->text(), QStringLiteral("15.03.2024"));
        QCOMPARE(control<QLineEdit>(&window, "namee")->text(), QStringLiteral("export.xls"));
        QVERIFY(!control<QCheckBox>(&window, "pformat")->isChecked());
        QCOMPARE(control<QLabel>(&window, "Label1")->text(), QStringLiteral("Datensätze auswählen zwischen\n\nund"));
        QVERIFY(!control<QTableView>(&window, "flex")->isHidden());
        QVERIFY(control<QLabel>(&window, "noflex")->isHidden());
        QVERIFY(window.sperrung());

        const QAbstractItemModel* model = control<QTableView>(&window, "flex")->model();
        QStringList captions;
        for (int column = 0; column < model->columnCount(); ++column)
            captions << model->headerData(column, Qt::Horizontal).toString();
        QCOMPARE(captions.join(QLatin1Char(',')), QStringLiteral("IP,Eingang,Datum,Stunde,Haeufigkeit,Korrektur"));
        // While the window is locked, the columns up to Haeufigkeit must not be editable. The last
        // one, Korrektur, is editable even then.
        for (int column = 0; column < 5; ++column)
            QVERIFY2(!(model->flags(model->index(0, column)) & Qt::ItemIsEditable), qPrintable(captions[column]));
        QVERIFY(model->flags(model->index(0, 5)) & Qt::ItemIsEditable);
    }

    void dateRangeIncludesBothLimits_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("dates");
        QTest::newRow("default range") << "13.02.2024"
                                       << "15.03.2024" << QStringList{"13.02.2024", "01.03.2024", "15.03.2024"};
        // The two-digit year is read as 2024, and equal limits select that single day.
        QTest::newRow("one day, short year") << "1.3.24"
                                             << "1.3.24" << QStringList{"01.03.2024"};
        // The upper limit is not capped at today, so the row dated after the fixed clock is found.
        QTest::newRow("day after today") << "16.03.2024"
                                         << "16.03.2024" << QStringList{"16.03.2024"};
        // One unusable limit drops the whole filter, even though the other is a real date.
        QTest::newRow("no real date keeps all rows")
            << "31.02.2024"
            << "15.03.2024" << QStringList{"10.01.2024", "13.02.2024", "01.03.2024", "15.03.2024", "16.03.2024"};
        QTest::newRow("text keeps all rows")
            << "gestern"
            << "heute" << QStringList{"10.01.2024", "13.02.2024", "01.03.2024", "15.03.2024", "16.03.2024"};
    }
    void dateRangeIncludesBothLimits()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, dates);
        TempProgramDir dir;
        DatabaseFile(databaseFile()).insert(fixtureRows);
        StationSettings stationSettings(settingsFile());
        StatisticsWindow window(stationSettings);
        runRange(window, from, to);
        QCOMPARE(shownDates(window), dates);
        QCOMPARE(control<QLabel>(&window, "anzahl")->text(), QString::number(dates.size()));
        // The fields keep what was typed; "1.3.24" is not rewritten as 01.03.2024.
        QCOMPARE(control<QLineEdit>(&window, "adatum")->text(), from);
        QCOMPARE(control<QLineEdit>(&window, "edatum")->text(), to);
    }

    void emptyRangeShowsTheEmptyLabel()
    {
        TempProgramDir dir;
        DatabaseFile(databaseFile()).insert(fixtureRows);
        StationSettings stationSettings(settingsFile());
        StatisticsWindow window(stationSettings);
        // isVisible() below needs the window itself to be shown, whereas isHidden() reflects the
        // widget's own state.
        window.show();
        // The limits are the wrong way round. They are not swapped, so nothing matches.
        runRange(window, QStringLiteral("15.03.2024"), QStringLiteral("13.02.2024"));
        QVERIFY(control<QTableView>(&window, "flex")->isHidden());
        QVERIFY(control<QLabel>(&window, "noflex")->isVisible());
        QCOMPARE(control<QLabel>(&window, "noflex")->text(), QStringLiteral("Ergebnismenge ist leer."));
        // the count of the query run when the window reopened
        QCOMPARE(control<QLabel>(&window, "anzahl")->text(), QStringLiteral("5"));

        // A run that finds rows has to bring the table back and hide the label again.
        runRange(window, QStringLiteral("1.1.2024"), QStringLiteral("31.1.2024"));
        QVERIFY(control<QTableView>(&window, "flex")->isVisible());
        QVERIFY(control<QLabel>(&window, "noflex")->isHidden());
        QCOMPARE(shownDates(window), QStringList({"10.01.2024"}));
    }

    // Changes the lock, the page format and the file name first, so that the reset by the next run
    // can be seen on all three. The password is given in capitals here and in small letters in the
    // correction test; both unlock.
    void runningAgainResetsTheWindow()
    {
        TempProgramDir dir;
        DatabaseFile(databaseFile()).insert(fixtureRows);
        MessageBoxRecorder boxes;
        StationSettings stationSettings(settingsFile());
        StatisticsWindow window(stationSettings);
        unlockWith(window, QStringLiteral("WALDBIENE"));
        QVERIFY(!window.sperrung());
        control<QCheckBox>(&window, "pformat")->setChecked(true);
        control<QLineEdit>(&window, "namee")->setText(QStringLiteral("anders.xls"));

        runRange(window, QStringLiteral("1.3.2024"), QStringLiteral("31.3.2024"));
        QVERIFY(window.sperrung());
        const QAbstractItemModel* model = control<QTableView>(&window, "flex")->model();
        QVERIFY(!(model->flags(model->index(0, 4)) & Qt::ItemIsEditable));
        QVERIFY(!control<QCheckBox>(&window, "pformat")->isChecked());
        QCOMPARE(control<QLineEdit>(&window, "namee")->text(), QStringLiteral("export.xls"));
    }

    void exportWritesTheShownRowsAsWindows1252()
    {
        TempProgramDir dir;
        DatabaseFile(databaseFile()).insert(fixtureRows);
        MessageBoxRecorder boxes;
        StationSettings stationSettings(settingsFile());
        StatisticsWindow window(stationSettings);
        const QByteArray expected = fixture(QStringLiteral("statistik_export.xls"));
        // An unreadable fixture comes back empty and could match an empty export, so it is ruled
        // out first.
        QVERIFY(!expected.isEmpty());

        control<QPushButton>(&window, "cmdExport")->click();
        QCOMPARE(dir.read(QStringLiteral("export.xls")), expected);
        // The second export replaces the first file without asking. Appending would double the
        // content and a question would be recorded in boxes.
        control<QPushButton>(&window, "cmdExport")->click();
        QCOMPARE(dir.read(QStringLiteral("export.xls")), expected);
        QVERIFY(boxes.shown().isEmpty());

        // Leaves the rows of 1 and 15 March, so the export follows the current filter and not the
        // whole table.
        runRange(window, QStringLiteral("1.3.2024"), QStringLiteral("15.3.2024"));
        QDir(dir.path()).mkdir(QStringLiteral("sub"));
        control<QLineEdit>(&window, "namee")->setText(QStringLiteral("sub/maerz.txt"));
        control<QPushButton>(&window, "cmdExport")->click();
        // A tab follows each cell, the last one included, and a lone carriage return ends the row.
        // The Null count leaves its cell empty, and \xfc is ü in Windows-1252. The literals are
        // split because a hex escape takes in as many hex digits as follow: without the break,
        // \xfc and the d of "Süd" would be read as one number.
        QCOMPARE(dir.read(QStringLiteral("sub/maerz.txt")), QByteArray("Hof\tIN1\t01.03.2024\t8\t5\t\t\rT\xfcr S\xfc"
                                                                       "d\tIN1\t15.03.2024\t23\t\tgepr\xfc"
                                                                       "ft\t\r"));
    }

    void exportRefusesNamesOutsideTheProgramDirectory_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << "../%1";
        // Goes through a directory that exists and still ends up above the program directory, so
        // looking at the start of the name is not enough.
        QTest::newRow("down and up twice") << "sub/../../%1";
        QTest::newRow("through a link") << "link/%1";
        // The name itself lies inside the directory; only the target of the link is outside.
        QTest::newRow("a link leading outside") << "weg.xls";
        QTest::newRow("empty") << "";
        QTest::newRow("the directory itself") << ".";
    }
    void exportRefusesNamesOutsideTheProgramDirectory()
    {
        QFETCH(QString, name);
        TempProgramDir dir;
        QTemporaryDir outside;
        DatabaseFile(databaseFile()).insert(fixtureRows);
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        QVERIFY(QFile::link(outside.path(), dir.file(QStringLiteral("link"))));
        // Built from the random name of the temporary directory, so a file found beside it can
        // hardly come from anything but this test.
        const QString fileName = QFileInfo(outside.path()).fileName() + QStringLiteral(".xls");
        // The target does not exist yet. Writing through the link would create it, which the check
        // for an empty directory at the end would notice.
        QVERIFY(QFile::link(QDir(outside.path()).filePath(fileName), dir.file(QStringLiteral("weg.xls"))));
        // The %1 in the data rows stands for the generated name; rows without it are typed as they
        // are.
        const QString typed = name.contains(QLatin1String("%1")) ? name.arg(fileName) : name;
        MessageBoxRecorder boxes;
        StationSettings stationSettings(settingsFile());
        StatisticsWindow window(stationSettings);
        control<QLineEdit>(&window, "namee")->setText(typed);
        control<QPushButton>(&window, "cmdExport")->click();

        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().first().title, QStringLiteral("Exportieren"));
        QVERIFY(boxes.shown().first().text.contains(QStringLiteral("Programmverzeichnis")));
        // Covers the names that climb to the parent directory; the line below covers the ones that
        // go through a link.
        QVERIFY(!QFileInfo::exists(QFileInfo(outside.path()).dir().filePath(fileName)));
        QVERIFY(QDir(outside.path()).isEmpty());
    }

    void exportNeverReplacesTheSystemsOwnFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("database") << "tallero.mdb";
        // Differs in case and carries the suffix of SQLite's write-ahead log, so a comparison with
        // the plain database name would let it pass.
        QTest::newRow("database journal, other case") << "TALLERO.MDB-wal";
        QTest::newRow("settings") << "einstellung.ini";
        QTest::newRow("error log") << "error.log";
        // The typed name is harmless, but writing to it would replace the settings behind the
        // link.
        QTest::newRow("a link to the settings") << "einst.xls";
    }
    void exportNeverReplacesTheSystemsOwnFiles()
    {
        QFETCH(QString, name);
        TempProgramDir dir;
        DatabaseFile(databaseFile()).insert(fixtureRows);
        dir.write(QStringLiteral("einstellung.ini"), "[Verbindung]\r\nAnzahl=1\r\n");
        QVERIFY(QFile::link(dir.file(QStringLiteral("einstellung.ini")), dir.file(QStringLiteral("einst.xls"))));
        // Read under the typed name before and after the attempt. For the link this compares the
        // content of the settings file it points to.
        const QByteArray before = dir.read(name);
        MessageBoxRecorder boxes;
        StationSettings stationSettings(settingsFile());
        StatisticsWindow window(stationSettings);
        control<QLineEdit>(&window, "namee")->setText(name);
        control<QPushButton>(&window, "cmdExport")->click();
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().first().title, QStringLiteral("Exportieren"));
        QCOMPARE(dir.read(name), before);
    }

    // Goes through the locked window, a wrong password and the right one, then edits one of two
    // identical rows. Since the twins cannot be told apart by their values, the test shows that a
    // correction reaches exactly one row in the database.
    void correctionUnlocksAndWritesChangedCountsBack()
    {
        TempProgramDir dir;
        QVector<StatRow> rows = fixtureRows;
        rows.append(fixtureRows.first()); // an identical twin of the first row
        DatabaseFile file(databaseFile());
        file.insert(rows);
        MessageBoxRecorder boxes;
        StationSettings stationSettings(settingsFile());
        StatisticsWindow window(stationSettings);
        auto* flex = control<QTableView>(&window, "flex");
        const int firstOfMarch = 2; // both twins are shown on rows 2 and 3

        // While locked, the count cell opens no editor at all, so nothing can be typed that would
        // be refused later.
        QVERIFY(!editCell(flex, firstOfMarch, 4, QStringLiteral("42")));
        unlockWith(window, QStringLiteral("falsch"));
        QVERIFY(window.sperrung());
        QVERIFY(!editCell(flex, firstOfMarch, 4, QStringLiteral("42")));
        // The prompt is still there after the wrong password and is closed before the next try.
        window.findChild<PasswordPrompt*>()->close();

        unlockWith(window, QStringLiteral("waldbiene"));
        QVERIFY(!window.sperrung());
        QVERIFY(editCell(flex, firstOfMarch, 4, QStringLiteral("42")));
        QVERIFY(editCell(flex, firstOfMarch, 5, QStringLiteral("nachgezählt")));

        QStringList expected = rowTexts(rows);
        // Both edits land in the row inserted first. Its twin at the end of the list keeps 8 and 5
        // with a NULL note.
        expected[0] = QStringLiteral("Hof|IN1|2024-03-01|8|42|nachgezählt");
        QCOMPARE(file.rows(), expected);
        QCOMPARE(flex->model()->index(firstOfMarch, 4).data().toString(), QStringLiteral("42"));
    }

    void correctionRefusesWhatIsNoCount_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("text") << "viele";
        // Well above 32767, the largest value of a signed 16-bit number.
        QTest::newRow("beyond 16 bits") << "40000";
        QTest::newRow("fraction") << "1,5";
        QTest::newRow("negative") << "-1";
    }
    void correctionRefusesWhatIsNoCount()
    {
        QFETCH(QString, typed);
        TempProgramDir dir;
        DatabaseFile file(databaseFile());
        file.insert(fixtureRows);
        MessageBoxRecorder boxes;
        StationSettings stationSettings(settingsFile());
        StatisticsWindow window(stationSettings);
        // Unlocks directly, because the password prompt has a test of its own.
        window.unlockCorrection();
        auto* flex = control<QTableView>(&window, "flex");
        // The editor opens and takes the text; the refusal comes when the value is committed. The
        // row shown first is the one of 10.01. with a count of 7.
        QVERIFY(editCell(flex, 0, 4, typed));
        QCOMPARE(file.rows(), rowTexts(fixtureRows));
        QCOMPARE(flex->model()->index(0, 4).data().toString(), QStringLiteral("7"));
        // The message may come only after editCell() has returned, so this waits for it.
        QTRY_COMPARE(boxes.texts(), QStringList{QStringLiteral("Bitte eine ganze Zahl von 0 bis 32767 eingeben.")});
        QCOMPARE(boxes.shown().first().title, QStringLiteral("Dateneinsicht"));
    }

    // The smallest and the largest accepted count; -1 and 40000 in the test above lie beyond them.
    void correctionTakesTheLimitsOfTheRange_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("zero") << "0";
        QTest::newRow("largest") << "32767";
    }
    void correctionTakesTheLimitsOfTheRange()
    {
        QFETCH(QString, typed);
        TempProgramDir dir;
        DatabaseFile file(databaseFile());
        file.insert(fixtureRows);
        MessageBoxRecorder boxes;
        StationSettings stationSettings(settingsFile());
        StatisticsWindow window(stationSettings);
        window.unlockCorrection();
        auto* flex = control<QTableView>(&window, "flex");
        QVERIFY(editCell(flex, 0, 4, typed));
        QCOMPARE(flex->model()->index(0, 4).data().toString(), typed);
        QVERIFY(file.rows().contains(QStringLiteral("Hof|IN1|2024-01-10|0|") + typed + QStringLiteral("|NULL")));
        // A message would arrive late, as in the refusal test, so some time passes before its
        // absence means anything.
        QTest::qWait(50);
        QVERIFY(boxes.texts().isEmpty());
    }

    // Another writer changes the count from 7 to 99 after the window has loaded it. The edit was
    // made in view of the old value, so it must not overwrite the new one, and the cell has to
    // show 99 afterwards.
    void anEditOfARowChangedMeanwhileIsRefused()
    {
        TempProgramDir dir;
        DatabaseFile file(databaseFile());
        file.insert(fixtureRows);
        StationSettings stationSettings(settingsFile());
        StatisticsWindow window(stationSettings);
        window.unlockCorrection();
        file.exec(QStringLiteral("UPDATE tblstatistik SET Haeufigkeit = 99 WHERE Datum = '2024-01-10'"));

        auto* flex = control<QTableView>(&window, "flex");
        QVERIFY(editCell(flex, 0, 4, QStringLiteral("1")));
        QStringList expected = rowTexts(fixtureRows);
        // Index 3 is the position in insertion order; the same row is shown first in the table
        // because it has the oldest date.
        expected[3] = QStringLiteral("Hof|IN1|2024-01-10|0|99|NULL");
        QCOMPARE(file.rows(), expected);
        QCOMPARE(flex->model()->index(0, 4).data().toString(), QStringLiteral("99"));
    }

    void printsTheTableIntoAPdf_data()
    {
        QTest::addColumn<bool>("landscape");
        QTest::newRow("portrait") << false;
        QTest::newRow("landscape") << true;
    }
    void printsTheTableIntoAPdf()
    {
        QFETCH(bool, landscape);
        TempProgramDir dir;
        DatabaseFile(databaseFile()).insert(fixtureRows);
        MessageBoxRecorder boxes;
        StationSettings stationSettings(settingsFile());
        // The last part of this address is expected as the branch number 123 at the top of the
        // printout.
        stationSettings.setTerminalAddress(0, QStringLiteral("127.0.1.123"));
        StatisticsWindow window(stationSettings);
        auto* printers = control<QComboBox>(&window, "Combo1");
        // findText() gives -1 for an unknown entry, and setting that index would clear the choice
        // without an error. The check makes a missing PDF target fail here.
        QVERIFY(printers->findText(PrinterChoice::pdfTarget()) >= 0);
        printers->setCurrentIndex(printers->findText(PrinterChoice::pdfTarget()));
        control<QCheckBox>(&window, "pformat")->setChecked(landscape);
        control<QPushButton>(&window, "cmdPrint")->click();

        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().first().title, QStringLiteral("Ausdruck erfolgreich"));
        const QString pdf = printedPdf(dir);
        QVERIFY(!pdf.isEmpty());
        QCOMPARE(boxes.shown().first().text, QStringLiteral("Datensätze ausgedruckt !\rDer Ausdruck wurde als "
                                                            "PDF-Datei gespeichert:\r") +
                                                 QDir::toNativeSeparators(QFileInfo(pdf).absoluteFilePath()));
        const QStringList lines = pdfText(pdf).split(QLatin1Char('\n'));
        QVERIFY(lines.first().contains(QStringLiteral("Filialnummer = 123")));
        // value(0) gives an empty string when no line matches, so the check below fails with a
        // message and no index goes out of range.
        const QString header = lines.filter(QStringLiteral("Eingang")).value(0);
        QVERIFY2(header.simplified().startsWith(QStringLiteral("IP Eingang Datum Stunde")), qPrintable(header));
        // Five rows, five lines: no other line of the printout may contain the year.
        QCOMPARE(lines.filter(QStringLiteral("2024")).size(), 5);
        // a Null count prints as 0, a Null text as nothing
        const QString nullCount = lines.filter(QStringLiteral("15.03.2024")).value(0);
        QVERIFY2(
            nullCount.contains(QRegularExpression(QStringLiteral("^\\s*Tür Süd\\s+IN1\\s+15\\.03\\.2024\\s+23\\s+0\\s*"
                                                                 "geprüft\\s*$"))),
            qPrintable(nullCount));

        const QString pageSize = toolOutput(QStringLiteral("pdfinfo"), {pdf})
                                     .split(QLatin1Char('\n'))
                                     .filter(QStringLiteral("Page size"))
                                     .value(0);
        // pdfinfo writes the size as "Page size: width x height pts". Split at the blanks, width
        // is part 2 and height part 4, which is why more than four parts are required.
        const QStringList size = pageSize.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QVERIFY2(size.size() > 4, qPrintable(pageSize));
        // Wider than high has to hold exactly when landscape was ticked, so one comparison serves
        // both data rows.
        QCOMPARE(size[2].toDouble() > size[4].toDouble(), landscape);
    }

    void printsManyRowsOnSeveralPages()
    {
        TempProgramDir dir;
        QVector<StatRow> rows;
        // Gives 24 times 5, so 120 rows, too many for one page. The names are distinct because the
        // hour stays below 100: day 1 at hour 0 is T100 and day 5 at hour 23 is T523.
        for (int hour = 0; hour < 24; ++hour)
            for (int day = 1; day <= 5; ++day)
                rows.append({QStringLiteral("T%1").arg(day * 100 + hour), QStringLiteral("IN1"),
                             QStringLiteral("2024-03-0%1").arg(day), hour, day * 100 + hour});
        DatabaseFile(databaseFile()).insert(rows);
        MessageBoxRecorder boxes;
        StationSettings stationSettings(settingsFile());
        StatisticsWindow window(stationSettings);
        auto* printers = control<QComboBox>(&window, "Combo1");
        printers->setCurrentIndex(printers->findText(PrinterChoice::pdfTarget()));
        control<QPushButton>(&window, "cmdPrint")->click();

        const QString pdf = printedPdf(dir);
        QVERIFY(!pdf.isEmpty());
        const QString info = toolOutput(QStringLiteral("pdfinfo"), {pdf});
        // Takes the number after the colon of the "Pages:" line. Without such a line toInt() gives
        // 0 and the check below fails.
        const int pages = info.split(QLatin1Char('\n'))
                              .filter(QStringLiteral("Pages:"))
                              .value(0)
                              .section(QLatin1Char(':'), 1)
                              .trimmed()
                              .toInt();
        QVERIFY2(pages > 1, qPrintable(info));
        const QString text = pdfText(pdf);
        // Looks for each name as a whole word, so a row lost at a page break is noticed.
        for (const StatRow& row : rows)
            QVERIFY2(text.contains(QRegularExpression(QStringLiteral("\\b") + row.ip + QStringLiteral("\\b"))),
                     qPrintable(row.ip));
    }

    void printingWithoutAPrinterChosenIsRefused()
    {
        TempProgramDir dir;
        DatabaseFile(databaseFile()).insert(fixtureRows);
        MessageBoxRecorder boxes;
        StationSettings stationSettings(settingsFile());
        StatisticsWindow window(stationSettings);
        // Index -1 is the combo box's state with nothing chosen.
        control<QComboBox>(&window, "Combo1")->setCurrentIndex(-1);
        control<QPushButton>(&window, "cmdPrint")->click();
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().first().title, QStringLiteral("Error"));
        QCOMPARE(boxes.shown().first().text, QStringLiteral("Sie haben keinen Drucker ausgewählt!"));
        QVERIFY(printedPdf(dir).isEmpty());
    }

    // The format is a width in millimetres, with > in front for right-aligned and ^ for centred.
    // At 2 mm per character a width of 10 holds five characters.
    void cellsAreFittedToTheirColumns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("cell");
        // Five characters take up exactly 10 mm, so a text as wide as its column is not cut.
        QTest::newRow("fits exactly") << "Hallo"
                                      << "10"
                                      << "Hallo";
        QTest::newRow("cut from the right") << "Hallo Welt"
                                            << "10"
                                            << "Hallo";
        // With its blanks the text is 12 mm wide. The result is neither cut into the letters nor
        // filled up to the column width.
        QTest::newRow("trailing blanks go") << "abc   "
                                            << "10"
                                            << "abc";
        // A closing blank keeps the number off the next column. "12" and that blank take 6 mm, and
        // two blanks in front fill the other 4 mm.
        QTest::newRow("right-aligned ends with a blank") << "12"
                                                         << ">10"
                                                         << "  12 ";
        // The closing blank is kept even when the text is too long, which leaves 8 mm, so four
        // digits.
        QTest::newRow("right-aligned and cut") << "123456"
                                               << ">10"
                                               << "1234 ";
        // The text takes 4 mm, which leaves 3 mm on either side. That comes out as two blanks
        // each, so the result is a little wider than the column.
        QTest::newRow("centred") << "ab"
                                 << "^10"
                                 << "  ab  ";
        // No digit fits into 1 mm, but the closing blank stays although it is wider than the
        // column itself.
        QTest::newRow("right-aligned narrower than a blank") << "7"
                                                             << ">1"
                                                             << " ";
    }
    void cellsAreFittedToTheirColumns()
    {
        QFETCH(QString, text);
        QFETCH(QString, format);
        // The measuring function is passed in, so the fitting is tested without a font or a
        // printer.
        QTEST(ZellText(text, format, twoMmPerCharacter), "cell");
    }

    void columnsShareThePrintableWidth()
    {
        // The widths are shares of the printable width: 100 of 400 parts of 160 gives 40 and 200
        // of 400 gives 80. The alignment becomes the prefix, with none for left.
        QCOMPARE(spaltenFormate({100, 100, 200}, {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter}, 160),
                 QStringLiteral("40|>40|^80"));
        // A third of 100 is 33.3 and two thirds are 66.7. Rounded to 33 and 67 they still fill the
        // 100 exactly.
        QCOMPARE(spaltenFormate({1, 2}, {Qt::AlignLeft, Qt::AlignLeft}, 100), QStringLiteral("33|67"));
    }
};

QTEST_MAIN(TestFormStatistik)
#include "tst_StatisticsWindow.moc"
