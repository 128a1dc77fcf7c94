/*
 * Checks that backups can be taken while another connection holds the database open, that old
 * copies are removed, and that a restore accepts just an intact copy. StationDatabase plays the
 * running station and stores a recognisable count, which storedCount() later reads back from a
 * copy or from the restored file. In both calls under test, std::nullopt means success and a text
 * is the reason for failure.
 */
#include "core/storage/Database.h"
#include "core/storage/DatabaseBackup.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QtTest>

namespace {

// A database with one hour row of the given count, written through the connection that stays
// open (as the station's does) while copies are taken.
struct StationDatabase {
    StationDatabase()
    {
        OpenedDatabase opened = openDatabase(databaseFile(), QStringLiteral("station"), OpenMode::ReadWrite);
        db = opened.db;
    }
    ~StationDatabase()
    {
        // The member would outlive this body, so its hold on the connection is dropped by hand
        // before the connection is closed.
        db = QSqlDatabase();
        closeDatabase(QStringLiteral("station"));
    }
    void setCount(int count)
    {
        QSqlQuery(db).exec(QStringLiteral("DELETE FROM tblstatistik"));
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO tblstatistik(IP, Eingang, Datum, Stunde, Haeufigkeit) "
                                      "VALUES('Nord', 'IN1', '2026-12-01', 9, ?)"));
        insert.addBindValue(count);
        // In a helper, QVERIFY marks the test as failed but returns from the helper alone; the
        // caller runs on.
        QVERIFY(insert.exec());
    }
    QSqlDatabase db;
};

int storedCount(const QString& path)
{
    // Stays -1 if the file cannot be opened or has no row. The inner block destroys query and
    // handle before the connection is closed.
    int count = -1;
    {
        OpenedDatabase opened = openDatabase(path, QStringLiteral("copy"), OpenMode::ReadOnly);
        QSqlQuery query(opened.db);
        if (opened.ok() && query.exec(QStringLiteral("SELECT Haeufigkeit FROM tblstatistik")) && query.next())
            count = query.value(0).toInt();
    }
    closeDatabase(QStringLiteral("copy"));
    return count;
}

} // namespace

class TestDatabaseBackup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Copies of a database in use, one a day; the newest ones are kept, each whole.
    void dailyCopiesKeepTheNewestGenerations()
    {
        TempProgramDir dir;
        StationDatabase station;
        const QString folder = dir.file(QStringLiteral("sicherung"));
        const QDate first(2026, 12, 1);
        for (int day = 0; day < 5; ++day) {
            // The count equals the day of the month, so each copy can be told from the others:
            // that of 3 December holds 3.
            station.setCount(day + 1);
            QCOMPARE(DatabaseBackup::backUp(databaseFile(), folder, 3, first.addDays(day)), std::nullopt);
        }
        // Five days with three kept leave the 3rd to the 5th. ISO dates in the names make name
        // order the same as date order.
        QCOMPARE(QDir(folder).entryList(QDir::Files),
                 QStringList({QStringLiteral("tallero-2026-12-03.mdb"), QStringLiteral("tallero-2026-12-04.mdb"),
                              QStringLiteral("tallero-2026-12-05.mdb")}));
        QCOMPARE(storedCount(QDir(folder).filePath(QStringLiteral("tallero-2026-12-03.mdb"))), 3);
        QCOMPARE(storedCount(QDir(folder).filePath(QStringLiteral("tallero-2026-12-05.mdb"))), 5);
    }

    void restoreReplacesADamagedDatabaseAndRefusesADamagedCopy()
    {
        TempProgramDir dir;
        const QString folder = dir.file(QStringLiteral("sicherung"));
        const QString copy = QDir(folder).filePath(DatabaseBackup::fileName(QDate(2026, 12, 1)));
        {
            StationDatabase station;
            station.setCount(7);
            QCOMPARE(DatabaseBackup::backUp(databaseFile(), folder, 7, QDate(2026, 12, 1)), std::nullopt);
        }
        dir.write(QStringLiteral("tallero.mdb"), QByteArray(8192, 'x'));
        // Starts with SQLite's header text but has only zero bytes after it, so looking at the
        // first bytes is not enough to refuse it.
        dir.write(QStringLiteral("kaputt.mdb"), QByteArray("SQLite format 3") + QByteArray(4096, '\0'));
        const auto refused = DatabaseBackup::restore(dir.file(QStringLiteral("kaputt.mdb")), databaseFile());
        QVERIFY(refused && refused->contains(QStringLiteral("keine unversehrte Sicherung")));
        // The copy is rejected before the target is touched, even though the target is itself
        // damaged.
        QCOMPARE(dir.read(QStringLiteral("tallero.mdb")), QByteArray(8192, 'x'));

        QCOMPARE(DatabaseBackup::restore(copy, databaseFile()), std::nullopt);
        QCOMPARE(storedCount(databaseFile()), 7);
    }
};

QTEST_MAIN(TestDatabaseBackup)
#include "tst_DatabaseBackup.moc"
