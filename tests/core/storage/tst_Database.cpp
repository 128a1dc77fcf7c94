/*
 * Checks how the SQLite database file is created, opened, refused, upgraded and written to, and
 * how dates are parsed and stored. The database tests first set up a TempProgramDir, which makes
 * databaseFile() lead to tallero.mdb inside it, and then go through openDatabase(). They share one
 * connection name, so a test that opens twice closes it in between, once the handles of the first
 * opening are gone. Refusals are recognised by fragments of the German error text. Tests that
 * depend on the time set Clock, and cleanup() resets it.
 */
#include "core/storage/Database.h"
#include "core/support/Clock.h"
#include "core/support/DateValues.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QSqlRecord>
#include <QtTest>
#include <optional>

namespace {

// Qt keeps connections in a process-wide registry under their names, so one left open here would
// still be registered when the next test starts.
const QString connection = QStringLiteral("test");

// Gives the first column of the first row, or an invalid QVariant if the statement fails or yields
// no row. toInt() and toString() turn that into 0 or an empty string, so a failed query fails the
// comparison wherever another value is expected.
QVariant scalar(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql) || !query.next())
        return {};
    return query.value(0);
}

} // namespace

class TestDatabase : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        // Runs after each test function and data row, also after a failure or a skip. The locals
        // of the test are destroyed by then, so none of its queries or handles still uses the
        // connection.
        closeDatabase(connection);
        Clock::reset();
    }

    void missingFileIsCreatedWithTheCurrentLayout()
    {
        TempProgramDir dir;
        OpenedDatabase opened = openDatabase(databaseFile(), connection, OpenMode::ReadWrite);
        QVERIFY2(opened.ok(), qPrintable(opened.error));
        QVERIFY(opened.createdNew);
        const QSqlRecord columns = opened.db.record(QStringLiteral("tblstatistik"));
        QCOMPARE(columns.count(), 6);
        // Together with the count of six, finding these six names rules out a further or misspelt
        // column.
        for (const char* name : {"IP", "Eingang", "Datum", "Stunde", "Haeufigkeit", "Korrektur"})
            QVERIFY2(columns.contains(QLatin1String(name)), name);
        QCOMPARE(scalar(opened.db, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    }

    void fileThatIsNoDatabaseIsRefused()
    {
        TempProgramDir dir;
        // A SQLite file starts with a fixed header text, which a block of x bytes lacks.
        dir.write(QStringLiteral("tallero.mdb"), QByteArray(4096, 'x'));
        const OpenedDatabase opened = openDatabase(databaseFile(), connection, OpenMode::ReadWrite);
        QVERIFY(!opened.ok());
        QVERIFY(opened.error.contains(QStringLiteral("keine lesbare Datenbank")));
        // Refusing must leave the file as it was, neither truncated nor replaced by a new
        // database.
        QCOMPARE(dir.read(QStringLiteral("tallero.mdb")), QByteArray(4096, 'x'));
    }

    void unwritablePlaceIsToldApartFromAnUnreadableFile_data()
    {
        // A database inside a "directory" that is really a file cannot exist, so that combination
        // has no row.
        QTest::addColumn<bool>("databaseExists");
        QTest::addColumn<bool>("directoryIsAFile");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing file, read-only directory")
            << false << false << QStringLiteral("fehlt und kann nicht angelegt werden: das Verzeichnis");
        QTest::newRow("database in a read-only directory")
            << true << false << QStringLiteral("kann nicht beschrieben werden: das Verzeichnis");
        QTest::newRow("directory is a file") << false << true << QStringLiteral("ist eine Datei und kein Verzeichnis.");
    }

    void unwritablePlaceIsToldApartFromAnUnreadableFile()
    {
        QFETCH(bool, databaseExists);
        QFETCH(bool, directoryIsAFile);
        QFETCH(QString, reason);
        TempProgramDir dir;
        const QString folder = dir.file(QStringLiteral("daten"));
        const QString path = QDir(folder).filePath(QStringLiteral("tallero.mdb"));
        if (directoryIsAFile) {
            dir.write(QStringLiteral("daten"), "keine Datenbank");
        } else {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("daten")));
        }
        if (databaseExists) {
            // The database has to be made while the folder still accepts writes, and closed so
            // that the next opening starts afresh under the same name.
            QVERIFY(openDatabase(path, connection, OpenMode::ReadWrite).ok());
            closeDatabase(connection);
        }
        // Declared after dir and therefore destroyed before it, so the guard ends while the folder
        // still exists. It stays empty when "daten" is a file.
        std::optional<ReadOnlyDirectory> readOnly;
        if (!directoryIsAFile) {
            readOnly.emplace(folder);
            // Some accounts, such as root, can write despite read-only rights. The failure cannot
            // be provoked there, so the row is skipped.
            if (!readOnly->stopsWrites())
                QSKIP("these rights write into a read-only directory");
        }
        const OpenedDatabase opened = openDatabase(path, connection, OpenMode::ReadWrite);
        QVERIFY(!opened.ok());
        QVERIFY2(opened.error.contains(reason), qPrintable(opened.error));
        // The message names what is in the way: the folder path if that is a file, otherwise the
        // path of the database.
        QVERIFY2(opened.error.contains(directoryIsAFile ? folder : path), qPrintable(opened.error));
        QVERIFY2(!opened.error.contains(QStringLiteral("keine lesbare Datenbank")), qPrintable(opened.error));
    }

    void databaseWithoutStatisticsTableIsRefused()
    {
        TempProgramDir dir;
        {
            // The block ends the lifetime of the handle before closeDatabase() runs. Opening
            // creates the full layout first, and dropping the table leaves a valid SQLite file
            // without it.
            OpenedDatabase other = openDatabase(dir.file(QStringLiteral("x.mdb")), connection, OpenMode::ReadWrite);
            QVERIFY(other.ok());
            QSqlQuery(other.db).exec(QStringLiteral("DROP TABLE tblstatistik"));
        }
        closeDatabase(connection);
        const OpenedDatabase opened = openDatabase(dir.file(QStringLiteral("x.mdb")), connection, OpenMode::ReadWrite);
        QVERIFY(opened.error.contains(QStringLiteral("tblstatistik")));
    }

    void fiveColumnTableGainsEingangAndKeepsRows()
    {
        TempProgramDir dir;
        {
            // Goes past openDatabase(), which would create the six-column layout, to build a table
            // without Eingang by hand.
            QSqlDatabase old = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            old.setDatabaseName(databaseFile());
            QVERIFY(old.open());
            QSqlQuery query(old);
            QVERIFY(query.exec(QStringLiteral("CREATE TABLE tblstatistik(IP TEXT, Datum DATE, Stunde SMALLINT, "
                                              "Haeufigkeit SMALLINT, Korrektur TEXT)")));
            QVERIFY(query.exec(QStringLiteral("INSERT INTO tblstatistik VALUES('T1','2002-03-07',9,4,NULL)")));
            QVERIFY(query.exec(QStringLiteral("INSERT INTO tblstatistik VALUES('T1','2002-03-07',10,2,NULL)")));
            old.close();
        }
        closeDatabase(connection);
        OpenedDatabase opened = openDatabase(databaseFile(), connection, OpenMode::ReadWrite);
        QVERIFY(opened.ok());
        // Opening accepts the five-column table as an existing database; adding the column is the
        // separate step that follows.
        QVERIFY(!opened.createdNew);
        QVERIFY(upgradeStatistikTable(opened.db));
        QCOMPARE(opened.db.record(QStringLiteral("tblstatistik")).count(), 6);
        QVERIFY(opened.db.record(QStringLiteral("tblstatistik")).contains(QStringLiteral("Eingang")));
        // The two old rows held 4 and 2, so a sum of 6 shows that both survived with their counts.
        QCOMPARE(scalar(opened.db, QStringLiteral("SELECT SUM(Haeufigkeit) FROM tblstatistik")).toInt(), 6);
        // Old rows carry no input name, and the upgrade leaves that visible as NULL instead of
        // inventing one.
        QCOMPARE(scalar(opened.db, QStringLiteral("SELECT COUNT(*) FROM tblstatistik WHERE Eingang IS NULL")).toInt(),
                 2);
        // The table made above has no key or unique constraint and so brought no index along; both
        // found here were added since.
        QCOMPARE(scalar(opened.db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='index'")).toInt(), 2);

        // A second start finds six columns and changes nothing.
        QVERIFY(upgradeStatistikTable(opened.db));
        QCOMPARE(opened.db.record(QStringLiteral("tblstatistik")).count(), 6);
    }

    void sabotageTableIsCreatedOnceAndTakesProgramEvents()
    {
        TempProgramDir dir;
        Clock::setNow(QDateTime(QDate(2002, 3, 7), QTime(14, 5, 33)));
        OpenedDatabase opened = openDatabase(databaseFile(), connection, OpenMode::ReadWrite);
        QVERIFY(createNewSabotageTable(opened.db));
        // The second call meets an existing table and must still report success.
        QVERIFY(createNewSabotageTable(opened.db));
        QVERIFY(insertProgramEvent(opened.db, Grund::programmstart, QStringLiteral(" test ")));
        QSqlQuery query(opened.db);
        QVERIFY(query.exec(QStringLiteral("SELECT Terminal, Eingang, Datum, Grund FROM tblSabotage")));
        QVERIFY(query.next());
        // A program event belongs to no single terminal and is stored under "alle". The Eingang
        // check accepts NULL as well as empty text, since toString() gives an empty string for
        // both.
        QCOMPARE(query.value(0).toString(), QStringLiteral("alle"));
        QCOMPARE(query.value(1).toString(), QString());
        QCOMPARE(query.value(2).toString(), QStringLiteral("2002-03-07 14:05:33"));
        QCOMPARE(query.value(3).toString(), QStringLiteral("Programmstart"));
        // A single row shows that the repeated table creation added no event of its own.
        QVERIFY(!query.next());
    }

    void eventWithoutTableIsOnlyLogged()
    {
        TempProgramDir dir;
        OpenedDatabase opened = openDatabase(databaseFile(), connection, OpenMode::ReadWrite);
        // tblSabotage has not been created here, so the insert fails. The caller sees false, and
        // the log line carries the last argument unchanged, including its outer spaces.
        QVERIFY(!insertEvent(opened.db, QStringLiteral("T"), QStringLiteral("IN1"), Grund::sabotageGestartet,
                             QStringLiteral(" Private Sub tmrSabotage_Timer ")));
        QVERIFY(dir.read(QStringLiteral("error.log")).contains("K:  Private Sub tmrSabotage_Timer "));
    }

    void quotesInNamesRoundTrip()
    {
        TempProgramDir dir;
        OpenedDatabase opened = openDatabase(databaseFile(), connection, OpenMode::ReadWrite);
        QVERIFY(createNewSabotageTable(opened.db));
        // The apostrophes would end a quoted SQL literal early if names were pasted into the
        // statement.
        const QString terminal = QStringLiteral("O'Brien's Tür");
        QVERIFY(insertEvent(opened.db, terminal, QStringLiteral("IN'1"), Grund::sabotageGestoppt, QString()));
        QSqlQuery insert(opened.db);
        insert.prepare(
            QStringLiteral("INSERT INTO tblstatistik(IP,Eingang,Datum,Stunde,Haeufigkeit) VALUES(?,?,?,?,?)"));
        insert.addBindValue(terminal);
        insert.addBindValue(QStringLiteral("IN'1"));
        insert.addBindValue(dayValue(QDate(2002, 3, 7)));
        insert.addBindValue(9);
        insert.addBindValue(1);
        QVERIFY(insert.exec());
        QSqlQuery find(opened.db);
        find.prepare(QStringLiteral("SELECT COUNT(*) FROM tblstatistik WHERE IP=? AND Eingang=?"));
        // Names must match regardless of ASCII case. SQLite's NOCASE folds just A to Z, and the ü
        // is written alike in both spellings.
        find.addBindValue(QStringLiteral("o'BRIEN's Tür"));
        find.addBindValue(QStringLiteral("in'1"));
        QVERIFY(find.exec() && find.next());
        QCOMPARE(find.value(0).toInt(), 1);
        QCOMPARE(scalar(opened.db, QStringLiteral("SELECT Terminal FROM tblSabotage")).toString(), terminal);
    }

    void readOnlyOpenRefusesWrites()
    {
        TempProgramDir dir;
        {
            // The file has to exist beforehand, because a read-only opening does not create one.
            OpenedDatabase writer = openDatabase(databaseFile(), connection, OpenMode::ReadWrite);
            QVERIFY(writer.ok());
        }
        closeDatabase(connection);
        OpenedDatabase reader = openDatabase(databaseFile(), connection, OpenMode::ReadOnly);
        QVERIFY2(reader.ok(), qPrintable(reader.error));
        QSqlQuery query(reader.db);
        QVERIFY(!query.exec(QStringLiteral("INSERT INTO tblstatistik(IP) VALUES('x')")));
        // The reader still holds the shared name, so this attempt needs another one, which
        // cleanup() does not know and the test closes itself.
        QVERIFY(!openDatabase(dir.file(QStringLiteral("none.mdb")), QStringLiteral("other"), OpenMode::ReadOnly).ok());
        QVERIFY(!QFile::exists(dir.file(QStringLiteral("none.mdb"))));
        closeDatabase(QStringLiteral("other"));
    }

    void userDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("day");
        QTest::newRow("d.m.yyyy") << "7.3.2002" << QDate(2002, 3, 7);
        // Two-digit years fall into two centuries: 03 becomes 2003, while 95 in the next row
        // becomes 1995.
        QTest::newRow("dd.mm.yy") << "25.11.03" << QDate(2003, 11, 25);
        QTest::newRow("yy from 30") << "1.2.95" << QDate(1995, 2, 1);
        // An invalid QDate stands for "not accepted". Days missing from the calendar are refused,
        // not carried over into March.
        QTest::newRow("no real day") << "31.02.2004" << QDate();
        QTest::newRow("month 13") << "1.13.2004" << QDate();
        QTest::newRow("text") << "gestern" << QDate();
        QTest::newRow("dashes") << "2004-02-01" << QDate();
    }
    void userDates()
    {
        QFETCH(QString, text);
        QFETCH(QDate, day);
        QCOMPARE(parseUserDate(text).value_or(QDate()), day);
    }

    void storedDateForms()
    {
        QCOMPARE(dayValue(QDate(2004, 2, 1)), QStringLiteral("2004-02-01"));
        // One-digit hour, minute and second show that each part is padded to two digits, which
        // keeps stored times sortable as text.
        Clock::setNow(QDateTime(QDate(2002, 3, 7), QTime(9, 5, 3)));
        QCOMPARE(jetDateNow(), QStringLiteral("2002-03-07 09:05:03"));
    }
};

// Needs no display, as it runs on a QCoreApplication. The moc file is included below because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_Database.moc"
