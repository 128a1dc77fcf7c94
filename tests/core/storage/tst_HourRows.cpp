/*
 * Checks how HourRows::add() spreads a count over the rows of one hour, where a row is filled up
 * to 32767 and the rest goes into further rows. Each test gets a new directory and database from
 * init(). The tests prepare rows directly in SQL, mostly call add() inside a transaction that they
 * begin and end themselves, and read the table back with SQL of their own. The result tells
 * whether the hour had no row before, was added to, or could not be written.
 */
#include "core/storage/Database.h"
#include "core/storage/HourRows.h"
#include "tests/support/TestSupport.h"

#include <QSqlQuery>
#include <QtTest>

namespace {

const QString connection = QStringLiteral("hourRows");
// The key that most helpers and tests share; tests for other hours copy it and change one part.
const HourKey hour{QStringLiteral("Hof"), QStringLiteral("IN1"), QDate(2024, 3, 1), 8};

using Counts = QList<qint64>;

// Rows of the hour of `hour` as stored, in rowid order; a Null count as -99.
Counts storedCounts(QSqlDatabase& db)
{
    Counts counts;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT Haeufigkeit FROM tblstatistik WHERE IP=? AND Eingang=? AND Datum=? "
                                 "AND Stunde=? ORDER BY rowid"));
    query.addBindValue(hour.ip);
    query.addBindValue(hour.eingang);
    // The day is spelled out as text, so rows that add() stores in another form would not be
    // found.
    query.addBindValue(QStringLiteral("2024-03-01"));
    query.addBindValue(hour.stunde);
    if (query.exec()) {
        while (query.next())
            counts.append(query.value(0).isNull() ? -99 : query.value(0).toLongLong());
    }
    return counts;
}

void insertCounts(QSqlDatabase& db, const Counts& counts)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO tblstatistik(IP,Eingang,Datum,Stunde,Haeufigkeit) VALUES(?,?,?,?,?)"));
    // After exec(), addBindValue() starts again at the first placeholder, so one prepared
    // statement serves all the counts.
    for (const qint64 count : counts) {
        query.addBindValue(hour.ip);
        query.addBindValue(hour.eingang);
        query.addBindValue(QStringLiteral("2024-03-01"));
        query.addBindValue(hour.stunde);
        query.addBindValue(count);
        QVERIFY(query.exec());
    }
}

} // namespace

class TestHourRows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<TempProgramDir>();
        OpenedDatabase opened = openDatabase(databaseFile(), connection, OpenMode::ReadWrite);
        QVERIFY2(opened.ok(), qPrintable(opened.error));
        m_db = opened.db;
    }
    void cleanup()
    {
        // The order matters: the handle is released first, then the connection is closed, and only
        // then does the directory with the file go.
        m_db = QSqlDatabase();
        closeDatabase(connection);
        m_dir.reset();
    }

    void addsToTheRowsOfAnHour_data()
    {
        QTest::addColumn<Counts>("before");
        QTest::addColumn<qint64>("n");
        QTest::addColumn<Counts>("after");
        QTest::addColumn<bool>("startsHour");
        // startsHour is true just where the hour had no row at all; opening a further row beside a
        // full one still counts as Added.
        QTest::newRow("1 to an empty hour") << Counts{} << qint64(1) << Counts{1} << true;
        QTest::newRow("1 to a row") << Counts{41} << qint64(1) << Counts{42} << false;
        QTest::newRow("1 to a full row") << Counts{32767} << qint64(1) << Counts{32767, 1} << false;
        QTest::newRow("a row filled up exactly") << Counts{32760} << qint64(7) << Counts{32767} << false;
        // 32760 leaves room for 7, so 7 of the 10 fill the row and the other 3 start a new one.
        QTest::newRow("beyond a row's room") << Counts{32760} << qint64(10) << Counts{32767, 3} << false;
        QTest::newRow("40000 at once") << Counts{} << qint64(40000) << Counts{32767, 7233} << true;
        // Three full rows take 98301, which leaves 1699 for the fourth.
        QTest::newRow("100000 at once") << Counts{} << qint64(100000) << Counts{32767, 32767, 32767, 1699} << true;
        // The row is reused and set to 0 + 1, with no second row beside it.
        QTest::newRow("negative row counts as 0") << Counts{-4} << qint64(1) << Counts{1} << false;
        QTest::newRow("Null row counts as 0") << Counts{-99} << qint64(5) << Counts{5} << false;
        QTest::newRow("duplicate rows: first only") << Counts{5, 5} << qint64(1) << Counts{6, 5} << false;
        // Each row has room for 1. Two of the 4 go there, and the remaining 2 open a third row.
        QTest::newRow("duplicate rows: each at most once")
            << Counts{32766, 32766} << qint64(4) << Counts{32767, 32767, 2} << false;
        // A row already above the limit has no room, but it is not cut down either, so no stored
        // count is lost.
        QTest::newRow("row above the range kept") << Counts{40000} << qint64(3) << Counts{40000, 3} << false;
        QTest::newRow("full first, room in second") << Counts{32767, 10} << qint64(2) << Counts{32767, 12} << false;
    }
    void addsToTheRowsOfAnHour()
    {
        QFETCH(Counts, before);
        QFETCH(qint64, n);
        QFETCH(bool, startsHour);
        insertCounts(m_db, before);
        // A list of numbers cannot hold NULL, so -99 is inserted in its place and turned into NULL
        // here.
        if (before.contains(-99))
            QVERIFY(QSqlQuery(m_db).exec(QStringLiteral("UPDATE tblstatistik SET Haeufigkeit=NULL "
                                                        "WHERE Haeufigkeit=-99")));
        HourRows rows(m_db, QStringLiteral(" test "));

        // BEGIN IMMEDIATE takes the write lock at once, so no other connection can change the rows
        // between reading and writing them.
        QVERIFY(beginImmediate(m_db, QStringLiteral(" test ")));
        const HourRows::Result result = rows.add(hour, n);
        QVERIFY(commit(m_db, QStringLiteral(" test ")));

        QCOMPARE(result, startsHour ? HourRows::Result::StartedHour : HourRows::Result::Added);
        QTEST(storedCounts(m_db), "after");
        // The hour now holds exactly n more than its rows held in range (Null and negative as 0).
        qint64 sumBefore = 0;
        for (const qint64 count : before)
            sumBefore += std::max<qint64>(0, count);
        qint64 sumAfter = 0;
        for (const qint64 count : storedCounts(m_db))
            sumAfter += count;
        QCOMPARE(sumAfter, sumBefore + n);
    }

    void otherHoursStayUntouched()
    {
        HourRows rows(m_db, QStringLiteral(" test "));
        // Each copy differs from the shared key in one part, first the input and then the hour, so
        // a lookup that ignored either would mix up the counts.
        HourKey otherInput = hour;
        otherInput.eingang = QStringLiteral("OUT1");
        HourKey otherHour = hour;
        otherHour.stunde = 9;
        QVERIFY(beginImmediate(m_db, QStringLiteral(" test ")));
        QCOMPARE(rows.add(otherInput, 3), HourRows::Result::StartedHour);
        QCOMPARE(rows.add(otherHour, 4), HourRows::Result::StartedHour);
        QCOMPARE(rows.add(hour, 5), HourRows::Result::StartedHour);
        QCOMPARE(rows.add(hour, 6), HourRows::Result::Added);
        QVERIFY(commit(m_db, QStringLiteral(" test ")));
        // The last two calls meet in one row: 5 + 6 = 11.
        QCOMPARE(storedCounts(m_db), Counts{11});
        QSqlQuery all(m_db);
        QVERIFY(all.exec(QStringLiteral("SELECT COUNT(*), SUM(Haeufigkeit) FROM tblstatistik")));
        QVERIFY(all.next());
        QCOMPARE(all.value(0).toInt(), 3);
        // 3 + 4 + 11 = 18 in three rows, one for each key.
        QCOMPARE(all.value(1).toInt(), 18);
    }

    // The function writes into the caller's transaction: a rollback takes its rows back.
    void rollbackOfTheCallerTakesEverythingBack()
    {
        insertCounts(m_db, {32760});
        HourRows rows(m_db, QStringLiteral(" test "));
        QVERIFY(beginImmediate(m_db, QStringLiteral(" test ")));
        // 7 of the 40000 fill the existing row and 39993 go into new ones, so the rollback has to
        // undo an update as well as inserts.
        QCOMPARE(rows.add(hour, 40000), HourRows::Result::Added);
        rollback(m_db);
        QCOMPARE(storedCounts(m_db), Counts{32760});
    }

    void rowsOfNamesBeyondAsciiAreFoundAsOthersWroteThem()
    {
        const HourKey door{QStringLiteral("Südtür"), QStringLiteral("Ausgang Ö"), QDate(2024, 3, 1), 8};
        const QVariantList key{door.ip, door.eingang, QStringLiteral("2024-03-01"), door.stunde};
        QSqlQuery others(m_db);
        others.prepare(QStringLiteral("INSERT INTO tblstatistik(IP,Eingang,Datum,Stunde,Haeufigkeit) "
                                      "VALUES(?,?,?,?,5)"));
        bindValues(others, key);
        QVERIFY(others.exec());
        // Called without a surrounding transaction. The row holding 5 must be recognised by its
        // umlauts and raised to 7; a mismatch would leave 5 and add a second row.
        QCOMPARE(HourRows(m_db, QStringLiteral(" test ")).add(door, 2), HourRows::Result::Added);
        QSqlQuery stored(m_db);
        stored.prepare(QStringLiteral("SELECT Haeufigkeit FROM tblstatistik WHERE IP=? AND Eingang=? AND Datum=? "
                                      "AND Stunde=?"));
        bindValues(stored, key);
        QVERIFY(stored.exec() && stored.next());
        QCOMPARE(stored.value(0).toInt(), 7);
        QVERIFY(!stored.next());
    }

    void aFailedWriteIsReported()
    {
        // The counter is not assumed to start at 0, as earlier tests in the same process may have
        // raised it.
        const qint64 failedBefore = databaseErrorCount();
        HourRows rows(m_db, QStringLiteral(" test "));
        // The hour is empty, so add() has to insert, and the trigger aborts that insert with a
        // text that can be found in the log.
        QVERIFY(QSqlQuery(m_db).exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON tblstatistik "
                                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        QVERIFY(beginImmediate(m_db, QStringLiteral(" test ")));
        QCOMPARE(rows.add(hour, 1), HourRows::Result::Failed);
        rollback(m_db);
        QVERIFY(storedCounts(m_db).isEmpty());
        QVERIFY(m_dir->read(QStringLiteral("error.log")).contains("refused"));
        // One failed write is counted once, not again by each layer it passes through.
        QCOMPARE(databaseErrorCount(), failedBefore + 1);
    }

private:
    // Held by pointer so that init() can make a new directory for each test and cleanup() can
    // choose when it goes.
    std::unique_ptr<TempProgramDir> m_dir;
    QSqlDatabase m_db;
};

QTEST_GUILESS_MAIN(TestHourRows)
#include "tst_HourRows.moc"
