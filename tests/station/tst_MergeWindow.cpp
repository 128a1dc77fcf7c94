/*
 * Drives the merge window through its widgets against real database files in a temporary program
 * directory and checks what ends up in the target, the message boxes, the settings file and the
 * window itself. A typical test fills source and target databases, opens the window, enters paths
 * and name pairs, starts the copy and waits for its button to come back on. The input, the
 * recorder for message boxes and the settings have to be in place before the window is opened or
 * the button clicked. The last test runs a merge beside a live terminal link that books into the
 * same database.
 */
#include "core/counting/TerminalLink.h"
#include "core/settings/IniFile.h"
#include "core/support/ProgramDir.h"
#include "station/MergeWindow.h"
#include "tests/support/MaintenanceFixture.h"
#include "tests/support/TerminalFixture.h"
#include "tests/support/UiTestSupport.h"
#include "tools/terminal-sim/SimulatedTerminal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {

QStringList items(const QComboBox* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

// Builds the object name from row and side, so row 3, side 0 gives e3_0. Side 0 is the name looked
// for in the source, side 1 the name that replaces it. Rows count from 1, and findChild returns
// null for a name that does not exist.
QLineEdit* nameField(const MergeWindow& window, int row, int side)
{
    return window.findChild<QLineEdit*>(QStringLiteral("e%1_%2").arg(row).arg(side));
}

// The left names from top to bottom; index 0 of the result belongs to row 1.
QStringList sourceNames(const MergeWindow& window)
{
    QStringList names;
    for (int row = 1; row <= 8; ++row)
        names << nameField(window, row, 0)->text();
    return names;
}

// Writes the text straight into the edit part of both boxes, so a path need not be among the
// listed files.
void setPaths(const MergeWindow& window, const QString& source, const QString& target)
{
    control<QComboBox>(&window, "quellDB_text")->setEditText(source);
    control<QComboBox>(&window, "zielDB_text")->setEditText(target);
}

// Fills the eight rows in order. QList::value returns a pair of empty strings beyond the end of
// the list, so three pairs also clear rows 4 to 8 and remove the default names that would
// otherwise take part in the renaming.
void setNames(const MergeWindow& window, const QList<QPair<QString, QString>>& pairs)
{
    for (int row = 1; row <= 8; ++row) {
        nameField(window, row, 0)->setText(pairs.value(row - 1).first);
        nameField(window, row, 1)->setText(pairs.value(row - 1).second);
    }
}

// The merge runs on a worker thread; its button is off until it has ended.
void startCopy(const MergeWindow& window)
{
    // The wait spins the event loop, which lets the worker's results reach the window. Paths that
    // are refused leave the button enabled too, so the refusal tests can use the same helper.
    auto* button = control<QPushButton>(&window, "Command1");
    button->click();
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 60000);
}

// The row the target holds beforehand. Its last field, the Korrektur "alt", has to survive a
// merge, whereas that field is emptied in the rows that are copied in.
const QVector<StatRow> targetRows = {
    {QStringLiteral("Zentrale"), QStringLiteral("K01"), QStringLiteral("2024-01-01"), 8, 3, QStringLiteral("alt")},
};

// Each row covers one case: three spellings of one input, a plain second input, a null input
// together with a null count, an input really named "Leer", and one that no rename pair matches.
// The "weg" in the first row must not reach the target.
const QVector<StatRow> sourceRows = {
    {QStringLiteral("Filiale"), QStringLiteral("IN"), QStringLiteral("2024-03-01"), 8, 5, QStringLiteral("weg")},
    {QStringLiteral("Filiale"), QStringLiteral("In"), QStringLiteral("2024-03-01"), 9, 6},
    {QStringLiteral("Filiale"), QStringLiteral("in"), QStringLiteral("2024-03-01"), 10, 7},
    {QStringLiteral("Filiale"), QStringLiteral("OUT"), QStringLiteral("2024-03-01"), 8, 4},
    {QStringLiteral("Filiale"), null(), QStringLiteral("2024-03-02"), 8, null()},
    {QStringLiteral("Filiale"), QStringLiteral("Leer"), QStringLiteral("2024-03-02"), 9, 1},
    {QStringLiteral("Filiale"), QStringLiteral("X9"), QStringLiteral("2024-03-02"), 10, 2},
};

// A program directory holding tallero.mdb as target and quelle.MDB as source.
struct MergeSetup {
    // The order of the members matters: the paths are built from dir and the database files from
    // the paths. Destruction runs the other way round, so the directory outlives the files in it.
    TempProgramDir dir;
    QString source = dir.file(QStringLiteral("quelle.MDB"));
    QString target = dir.file(QStringLiteral("tallero.mdb"));
    DatabaseFile sourceFile{source};
    DatabaseFile targetFile{target};

    MergeSetup()
    {
        sourceFile.insert(sourceRows);
        targetFile.insert(targetRows);
    }
};

const QString invalidPathText = QStringLiteral("Quell- oder Zieldatenbank-Pfad ist ungültig. \rBitte korrigieren !");

} // namespace

class TestFormMergeStat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Covers the state right after opening. The directory holds a text file, a subdirectory with a
    // database and an ALT.MDB that is no database, to show that the lists go by file extension in
    // either case, do not look at the content and do not descend.
    void opensWithTheDatabasesOfTheProgramDirectoryAndStoredNames()
    {
        TempProgramDir dir;
        DatabaseFile(dir.file(QStringLiteral("tallero.mdb"))).insert({});
        DatabaseFile(dir.file(QStringLiteral("b.mdb"))).insert({});
        dir.write(QStringLiteral("notiz.txt"), "x");
        dir.write(QStringLiteral("ALT.MDB"), "keine Datenbank");
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        DatabaseFile(dir.file(QStringLiteral("sub/x.mdb"))).insert({});
        // Written before the window exists because the names and the source path are expected
        // right after construction. Only two names are stored and no target path, so the remaining
        // fields show their defaults.
        dir.write(QStringLiteral("einstellung.ini"),
                  "[Namenszuweisungen]\r\neingang11=Kasse\r\neingang24=Lager\r\n[Statistik]\r\n"
                  "QuellDatenbank=/daten/filiale.mdb\r\n");

        MergeWindow window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Statistiken Zusammenfügen"));
        const QStringList files = {programFile(QStringLiteral("ALT.MDB")), programFile(QStringLiteral("b.mdb")),
                                   programFile(QStringLiteral("tallero.mdb"))};
        QCOMPARE(items(control<QComboBox>(&window, "quellDB_text")), files);
        QCOMPARE(items(control<QComboBox>(&window, "zielDB_text")), files);
        // The stored source path is shown although it is not in the list. The target has no stored
        // path and falls back to tallero.mdb.
        QCOMPARE(control<QComboBox>(&window, "quellDB_text")->currentText(), QStringLiteral("/daten/filiale.mdb"));
        QCOMPARE(control<QComboBox>(&window, "zielDB_text")->currentText(), programFile(QStringLiteral("tallero.mdb")));
        // Without stored names the rows alternate between IN and OUT. eingang11 replaces the IN of
        // row 1 and eingang24 the OUT of row 8, which fits two groups of four rows.
        QCOMPARE(sourceNames(window), QStringList({"Kasse", "OUT", "IN", "OUT", "IN", "OUT", "IN", "Lager"}));
        for (int row = 1; row <= 8; ++row)
            QCOMPARE(nameField(window, row, 1)->text(), QStringLiteral("K0%1").arg(row));
        QVERIFY(control<QCheckBox>(&window, "chkUmbenennen")->isChecked());
        // Line breaks become blanks before the comparison, so the label may be wrapped at other
        // places without failing the test.
        QCOMPARE(control<QCheckBox>(&window, "chkUmbenennen")->text().replace(QLatin1Char('\n'), QLatin1Char(' ')),
                 QStringLiteral("bei dem Kopiervorgang von Datensätzen aus der Quelldatenbank in die Zieldatenbank "
                                "sollen folgende Felder umbenannt werden. Bitte geben Sie links die Namen der zu "
                                "ändernden Felder ein und rechts die Namen der neuen Eingänge/Ausgänge."));
        // isHidden() asks whether the bar itself was hidden. The window is not shown here, so
        // isVisible() would be false for any widget and prove nothing.
        QVERIFY(control<QProgressBar>(&window, "ProgressBar")->isHidden());
    }

    // Without files the source stays blank, but the target still proposes tallero.mdb, although no
    // such file exists.
    void anEmptyProgramDirectoryLeavesTheListsEmpty()
    {
        TempProgramDir dir;
        MergeWindow window;
        QVERIFY(items(control<QComboBox>(&window, "quellDB_text")).isEmpty());
        QVERIFY(items(control<QComboBox>(&window, "zielDB_text")).isEmpty());
        QVERIFY(control<QComboBox>(&window, "quellDB_text")->currentText().isEmpty());
        QCOMPARE(control<QComboBox>(&window, "zielDB_text")->currentText(), programFile(QStringLiteral("tallero.mdb")));
    }

    // Command2 replaces the left names by the distinct inputs of the source. The seven rows hold
    // five of them: IN, OUT, the null input shown as empty text, Leer and X9.
    void readsTheSourceInputNames()
    {
        MergeSetup setup;
        MergeWindow window;
        setPaths(window, setup.source, setup.target);
        control<QPushButton>(&window, "Command2")->click();
        // the inputs compare without regard to case, so IN, In and in are one
        QStringList names = sourceNames(window);
        // The order of the first four names is left open, so they are sorted before comparing.
        // "Leer" from the data comes back as LEER, which tells it apart from the lower-case "leer"
        // that fills the rows left over.
        QStringList read = names.mid(0, 4);
        read.sort();
        QCOMPARE(read, QStringList({"", "IN", "LEER", "OUT"}));
        QCOMPARE(names.mid(4), QStringList({"X9", "leer", "leer", "leer"}));
        // Reading the source changes the left column only; the new names on the right keep their
        // defaults.
        QCOMPARE(nameField(window, 1, 1)->text(), QStringLiteral("K01"));
    }

    // Runs a full merge with renaming and checks the rows, the totals, the stored paths and the
    // closing of the window.
    void copiesWithRenamedInputs()
    {
        MergeSetup setup;
        MessageBoxRecorder boxes;
        MergeWindow window;
        // Shown so that the last check means something: a window that was not shown would count as
        // invisible without having been closed.
        window.show();
        setPaths(window, setup.source, setup.target);
        // The first matching pair wins and case is ignored, so "in" takes the three IN rows and
        // the second pair is not reached. An empty left name matches the null input, and an empty
        // right name is a valid new name. "X" and "x9 " miss X9, because neither part of a name
        // nor a trailing blank counts as a match.
        setNames(window, {{"in", "Eingang Nord"},
                          {"IN", "nie"},
                          {"", "ohne"},
                          {"leer", "vier"},
                          {"out", ""},
                          {"OUT", "nie"},
                          {"X", "nie"},
                          {"x9 ", "nie"}});
        startCopy(window);

        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().first().title, QStringLiteral("erfolgreich abgeschlossen"));
        // Six of the seven rows are renamed: three IN, one OUT, one null input and one Leer. OUT
        // counts although its new name is empty.
        QCOMPARE(boxes.shown().first().text, QStringLiteral("Kopiervorgang erfolgreich abgeschlossen!\r\rEs wurden "
                                                            "insgesamt 7 Einträge kopiert.\rDavon wurden 6 Felder "
                                                            "umbenannt."));
        // OUT becomes an empty text rather than NULL, while the missing count in the fifth row
        // stays NULL.
        const QStringList appended = {
            "Filiale|Eingang Nord|2024-03-01|8|5|NULL",  "Filiale|Eingang Nord|2024-03-01|9|6|NULL",
            "Filiale|Eingang Nord|2024-03-01|10|7|NULL", "Filiale||2024-03-01|8|4|NULL",
            "Filiale|ohne|2024-03-02|8|NULL|NULL",       "Filiale|vier|2024-03-02|9|1|NULL",
            "Filiale|X9|2024-03-02|10|2|NULL",
        };
        compareAppended(setup.targetFile.rows(), rowTexts(targetRows), appended);
        // The source is only read; its rows, including the Korrektur "weg", are as before.
        QCOMPARE(setup.sourceFile.rows(), rowTexts(sourceRows));
        // A successful merge stores both paths as they were entered, for the next opening.
        QCOMPARE(ReadINI(settingsFile(), QStringLiteral("Statistik"), QStringLiteral("QuellDatenbank"), {}),
                 setup.source);
        QCOMPARE(ReadINI(settingsFile(), QStringLiteral("Statistik"), QStringLiteral("ZielDatenbank"), {}),
                 setup.target);
        // The bar starts at 1, so seven copied rows bring it to 8.
        QCOMPARE(control<QProgressBar>(&window, "ProgressBar")->value(), 8);
        QVERIFY(!window.isVisible());
    }

    // With the box cleared the pairs are ignored, even those whose left name would match an input,
    // and the message reports 0 renamed fields.
    void copiesInputsUnchangedWhenRenamingIsOff()
    {
        MergeSetup setup;
        MessageBoxRecorder boxes;
        MergeWindow window;
        setPaths(window, setup.source, setup.target);
        setNames(window, {{"in", "nie"}, {"", "nie"}, {"leer", "nie"}});
        control<QCheckBox>(&window, "chkUmbenennen")->setChecked(false);
        startCopy(window);
        QCOMPARE(boxes.texts(), QStringList({QStringLiteral("Kopiervorgang erfolgreich abgeschlossen!\r\rEs wurden "
                                                            "insgesamt 7 Einträge kopiert.\rDavon wurden 0 Felder "
                                                            "umbenannt.")}));
        QStringList appended;
        // Takes each row by value, so clearing the Korrektur for the expected result leaves the
        // shared sourceRows untouched.
        for (StatRow row : sourceRows) {
            row.korrektur = null();
            appended << rowText(row);
        }
        compareAppended(setup.targetFile.rows(), rowTexts(targetRows), appended);
    }

    // File names are relative to the test directory and completed in the test itself. An empty
    // title stands for the program's own title, which is looked up there as well.
    void refusesPathsOfNoFileAndTheSameFile_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        const QString identicalText =
            QStringLiteral("Quell und Zieldatenbank sind identisch.\rOperation kann nicht durchgeführt werden.");
        QTest::newRow("missing source") << "fehlt.mdb"
                                        << "tallero.mdb" << QString() << invalidPathText;
        QTest::newRow("empty source") << ""
                                      << "tallero.mdb" << QString() << invalidPathText;
        QTest::newRow("missing target") << "quelle.MDB"
                                        << "fehlt.mdb" << QString() << invalidPathText;
        // The directory itself exists, so a plain test for existence would let it through; the
        // path has to name a file.
        QTest::newRow("a directory") << "quelle.MDB"
                                     << "." << QString() << invalidPathText;
        QTest::newRow("same text") << "tallero.mdb"
                                   << "tallero.mdb"
                                   << "identische DB" << identicalText;
        // The two texts differ but lead to the same file, as with the link in the next row.
        // Comparing the entered texts would miss both.
        QTest::newRow("same file, other text") << "./tallero.mdb"
                                               << "tallero.mdb"
                                               << "identische DB" << identicalText;
        QTest::newRow("same file through a link") << "verweis.mdb"
                                                  << "tallero.mdb"
                                                  << "identische DB" << identicalText;
    }
    void refusesPathsOfNoFileAndTheSameFile()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, title);
        QFETCH(QString, text);
        MergeSetup setup;
        // Made for each data row, also for those that do not use it, and before the window opens.
        QVERIFY(QFile::link(setup.target, setup.dir.file(QStringLiteral("verweis.mdb"))));
        // An empty name has to stay empty. With the directory put in front it would become the
        // path of the directory and test another case.
        const auto inDir = [&](const QString& name) { return name.isEmpty() ? name : setup.dir.path() + '/' + name; };
        MessageBoxRecorder boxes;
        MergeWindow window;
        window.show();
        setPaths(window, inDir(source), inDir(target));
        startCopy(window);
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().first().title, title.isEmpty() ? MessageBox::programTitle() : title);
        QCOMPARE(boxes.shown().first().text, text);
        QVERIFY(window.isVisible());
        QCOMPARE(setup.targetFile.rows(), rowTexts(targetRows));
        // A refused copy does not store the paths; the setup writes no settings, so the file must
        // not exist at all.
        QVERIFY(!QFileInfo::exists(settingsFile()));
    }

    void reportsAFileThatIsNoStatisticsDatabase_data()
    {
        QTest::addColumn<bool>("asSource");
        QTest::newRow("source") << true;
        QTest::newRow("target") << false;
    }
    // Tries the text file in both roles. The message has to name the file at fault, and the window
    // stays open for a correction.
    void reportsAFileThatIsNoStatisticsDatabase()
    {
        QFETCH(bool, asSource);
        MergeSetup setup;
        const QString text = setup.dir.file(QStringLiteral("text.mdb"));
        setup.dir.write(QStringLiteral("text.mdb"), "Das ist keine Datenbank.\r\n");
        MessageBoxRecorder boxes;
        MergeWindow window;
        window.show();
        setPaths(window, asSource ? text : setup.source, asSource ? setup.target : text);
        startCopy(window);
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().first().title, QStringLiteral("Fehler"));
        QVERIFY2(boxes.texts().first().contains(text), qPrintable(boxes.texts().first()));
        QVERIFY(window.isVisible());
        QCOMPARE(setup.targetFile.rows(), rowTexts(targetRows));
        // The bytes are compared because opening a file as a database must not turn it into one or
        // change it.
        QCOMPARE(setup.dir.read(QStringLiteral("text.mdb")), QByteArray("Das ist keine Datenbank.\r\n"));

        // A second recorder starts empty, so the box from reading the names is counted apart from
        // the one of the copy.
        MessageBoxRecorder read;
        control<QComboBox>(&window, "quellDB_text")->setEditText(text);
        control<QPushButton>(&window, "Command2")->click();
        QCOMPARE(read.shown().size(), 1);
        QVERIFY(read.texts().first().contains(text));
        // A failed read leaves the names in place; row 1 still shows its default IN.
        QCOMPARE(sourceNames(window).first(), QStringLiteral("IN"));
    }

    void aSourceWithoutTheInputColumnIsReported()
    {
        MergeSetup setup;
        const QString old = setup.dir.file(QStringLiteral("alt.mdb"));
        // Inserting no rows still creates the file with its table, which the script then drops and
        // builds anew without the column.
        DatabaseFile(old).insert({});
        // the layout before the column Eingang
        DatabaseFile(old).script(
            {QStringLiteral("DROP TABLE tblstatistik"),
             QStringLiteral("CREATE TABLE tblstatistik(IP VARCHAR(50), Datum DATE, Stunde SMALLINT, "
                            "Haeufigkeit SMALLINT, Korrektur VARCHAR(255))"),
             QStringLiteral("INSERT INTO tblstatistik(IP,Datum,Stunde,Haeufigkeit) "
                            "VALUES('Alt','2020-01-01',8,1)")});
        MessageBoxRecorder boxes;
        MergeWindow window;
        setPaths(window, old, setup.target);
        startCopy(window);
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().first().title, QStringLiteral("Fehler"));
        QCOMPARE(setup.targetFile.rows(), rowTexts(targetRows));
    }

    void aFailedCopyLeavesTheTargetAsItWas()
    {
        MergeSetup setup;
        // The trigger sits in the target and rejects the third and seventh source rows, the ones
        // with hour 10. SQLite's ABORT undoes only the failing statement, so rows inserted earlier
        // would remain unless the whole merge is rolled back.
        setup.targetFile.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON tblstatistik WHEN NEW.Stunde = 10 "
                                             "BEGIN SELECT RAISE(ABORT, 'Stunde 10 abgelehnt'); END"));
        MessageBoxRecorder boxes;
        MergeWindow window;
        window.show();
        setPaths(window, setup.source, setup.target);
        startCopy(window);
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().first().title, QStringLiteral("Fehler"));
        QVERIFY(boxes.texts().first().startsWith(QStringLiteral("Der Kopiervorgang wurde abgebrochen, die "
                                                                "Zieldatenbank ist unverändert.\r")));
        // The database's own error text has to reach the user, after the sentence that the target
        // is unchanged.
        QVERIFY(boxes.texts().first().contains(QStringLiteral("Stunde 10 abgelehnt")));
        QCOMPARE(setup.targetFile.rows(), rowTexts(targetRows));
        QVERIFY(window.isVisible());
    }

    // 7001 rows are one more than the maximum of the bar. The surplus must neither stop the copy
    // nor push the bar beyond its end.
    void copiesMoreRowsThanTheProgressBarCounts()
    {
        TempProgramDir dir;
        const QString source = dir.file(QStringLiteral("gross.mdb"));
        QVector<StatRow> many;
        for (int i = 0; i < 7001; ++i)
            many.append({QStringLiteral("T%1").arg(i), QStringLiteral("IN"), QStringLiteral("2024-03-01"), i % 24, i});
        DatabaseFile(source).insert(many);
        // The target is the station's own database file inside the temporary program directory.
        DatabaseFile target(databaseFile());
        target.insert({});
        MessageBoxRecorder boxes;
        MergeWindow window;
        setPaths(window, source, databaseFile());
        control<QCheckBox>(&window, "chkUmbenennen")->setChecked(false);
        startCopy(window);
        // value(0) returns an empty text if no box appeared, so the comparison fails instead of
        // reading past the end of the list.
        QCOMPARE(boxes.texts().value(0), QStringLiteral("Kopiervorgang erfolgreich abgeschlossen!\r\rEs wurden "
                                                        "insgesamt 7001 Einträge kopiert.\rDavon wurden 0 Felder "
                                                        "umbenannt."));
        const QStringList copied = target.rows();
        QCOMPARE(copied.size(), 7001);
        // The first and last rows show that neither end was cut off. For i = 7000 the hour is 7000
        // % 24 = 16, as 291 * 24 = 6984.
        QVERIFY(copied.contains(QStringLiteral("T0|IN|2024-03-01|0|0|NULL")));
        QVERIFY(copied.contains(QStringLiteral("T7000|IN|2024-03-01|16|7000|NULL")));
        auto* bar = control<QProgressBar>(&window, "ProgressBar");
        QCOMPARE(bar->minimum(), 1);
        QCOMPARE(bar->maximum(), 7000);
        QCOMPARE(bar->value(), 7000);
    }

    // A long merge into the station's own database: the station polls and counts on, and every
    // passage is in the rows afterwards, none twice.
    void theStationCountsOnDuringALongMerge()
    {
        StationFixture station;
        const QString source = station.dir().file(QStringLiteral("gross.mdb"));
        // Large enough that the merge is still running while passages are simulated; with few rows
        // it could end before the first one.
        constexpr int mergedRows = 300000;
        // SQLite generates the rows itself, which avoids building 300000 of them in the test. The
        // SELECT names no columns and therefore relies on their order in the table.
        DatabaseFile(source).script(
            {QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%1) "
                            "INSERT INTO tblstatistik SELECT 'Filiale', 'IN', '2024-03-01', i % 24, 1, NULL FROM n")
                 .arg(mergedRows)});
        SimulatedTerminal terminal(QHostAddress(QStringLiteral("127.0.9.31")));
        StationSettings settings(settingsFile());
        settings.setTerminalAddress(0, QStringLiteral("127.0.9.31"));
        QVERIFY(terminal.listen());
        TerminalLink link(0, settings);
        link.start();
        // The link has to be online before the merge begins, so that the passages meet a link that
        // is already polling.
        QTRY_COMPARE(link.state(), TerminalLink::State::Online);

        MessageBoxRecorder boxes;
        MergeWindow window;
        setPaths(window, source, databaseFile());
        control<QCheckBox>(&window, "chkUmbenennen")->setChecked(false);
        auto* button = control<QPushButton>(&window, "Command1");
        // Clicked directly rather than through startCopy, which would return only after the merge
        // had ended.
        button->click();
        int passagesDuringMerge = 0;
        while (!button->isEnabled()) {
            // This sequence of input bits makes one passage, booked under OUT1. It ends with no
            // bit set, so the next round starts from the same state.
            for (const quint8 bits : {0x01, 0x03, 0x00}) {
                terminal.setInputByte(bits);
                // The received 'T' bytes are counted as polls. One poll may already be under way
                // with the old bits, so two more are awaited before the bits change again. The
                // limit of 2000 ms also fails the test if the merge stalls the polling.
                const auto polls = terminal.received().count('T');
                QTRY_VERIFY_WITH_TIMEOUT(terminal.received().count('T') >= polls + 2, 2000);
            }
            ++passagesDuringMerge;
        }
        // Guards against an empty proof: without a passage during the merge the comparisons below
        // would hold with zero.
        QVERIFY(passagesDuringMerge > 0);
        QCOMPARE(boxes.shown().value(0).title, QStringLiteral("erfolgreich abgeschlossen"));
        // Bookings may arrive a little after the last poll, so the count is awaited. The table and
        // the link's own day total have to agree on the same number.
        QTRY_COMPARE(station.count(QStringLiteral("OUT1")), passagesDuringMerge);
        QCOMPARE(station.rows(QStringLiteral("tblstatistik"), QStringLiteral("IP='Filiale'")), mergedRows);
        QTRY_COMPARE(link.dayTotal(1), passagesDuringMerge);
    }
};

// The window needs a widget application, which this macro creates. The moc file is included below
// because the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestFormMergeStat)
#include "tst_MergeWindow.moc"
