/*
 * Checks how lines that a terminal counted while offline are read, and how a download of them
 * becomes hourly count rows, counting spans, log entries and a memory of lines already booked.
 * Reading is tested alone with a table of lines. The other tests build a fresh fixture each, pass
 * literal lines to bookDownload, and look at the outcome through SQL on the booking's own
 * connection, through the log files and through rememberedLines. Many expected values rest on
 * exampleLine, which is 24.03.2008 14:00 with the counts 25 and 30.
 */
#include "core/offline/OfflineBooking.h"
#include "core/storage/Database.h"
#include "tests/support/OfflineTestSupport.h"

#include <QSqlQuery>

namespace {

// Key for the remembered lines. It has the same text as the first name below, so the IP column in
// the expected rows does not show which of the two it was taken from.
const QString terminal = QStringLiteral("127.0.0.1");
// The first count of a line is booked under the second name and the second count under the third,
// so the example line gives 25 to IN1 and 30 to OUT1.
const TerminalNames names{QStringLiteral("127.0.0.1"), QStringLiteral("IN1"), QStringLiteral("OUT1")};

// A program directory with a fresh statistics database and a booking on its own connection.
class BookingFixture {
public:
    // m_dir is already constructed when this body runs, so the program directory exists before the
    // database file is opened in it.
    BookingFixture()
    {
        OpenedDatabase opened = openDatabase(databaseFile(), QStringLiteral("booking"), OpenMode::ReadWrite);
        QVERIFY2(opened.ok(), qPrintable(opened.error));
        m_db = opened.db;
        m_booking.emplace(m_db);
    }
    ~BookingFixture()
    {
        // The order matters: Qt wants no handle of a connection in use when the connection is
        // removed. The booking built on m_db goes first, then the fixture's own handle, and then
        // the connection is closed by name.
        m_booking.reset();
        m_db = QSqlDatabase();
        closeDatabase(QStringLiteral("booking"));
    }

    OfflineBooking& booking() { return *m_booking; }
    QSqlDatabase& db() { return m_db; }

    void exec(const QString& statement)
    {
        QSqlQuery query(m_db);
        QVERIFY2(query.exec(statement), qPrintable(statement));
    }

    // Haeufigkeit of every row, as "IP|Eingang|Datum|Stunde=count", in row order.
    QStringList rows()
    {
        QStringList result;
        QSqlQuery query(m_db);
        // Ordering by rowid shows the rows as they were inserted, so the expected lists also fix
        // the order of writing: IN1 before OUT1, and a further row after the ones it adds to.
        query.exec(QStringLiteral("SELECT IP, Eingang, Datum, Stunde, Haeufigkeit FROM tblstatistik ORDER BY rowid"));
        while (query.next()) {
            result << query.value(0).toString() + QLatin1Char('|') + query.value(1).toString() + QLatin1Char('|') +
                          query.value(2).toString() + QLatin1Char('|') + query.value(3).toString() + QLatin1Char('=') +
                          query.value(4).toString();
        }
        return result;
    }

    // The counting spans as "IP|Von|Bis", in the order they begin.
    QStringList spans()
    {
        QStringList result;
        QSqlQuery query(m_db);
        // Von is text with year, month and day first, so sorting it as text sorts by time. If the
        // table does not exist the query yields no rows, and the list is empty just as for an
        // empty table.
        query.exec(QStringLiteral("SELECT IP, Von, Bis FROM tblZaehlzeit ORDER BY Von"));
        while (query.next())
            result << query.value(0).toString() + QLatin1Char('|') + query.value(1).toString() + QLatin1Char('|') +
                          query.value(2).toString();
        return result;
    }

private:
    // Declared first so that it is destroyed last, after the destructor body has closed the
    // database inside the directory.
    TempProgramDir m_dir;
    QSqlDatabase m_db;
    // Optional because the booking can be built only after the constructor body has opened the
    // database, and because the destructor must end it before the connection closes.
    std::optional<OfflineBooking> m_booking;
};

// A log that cannot be opened reads as an empty list, so an isEmpty check holds both for a log
// never created and for one without lines.
QStringList logLines(const QString& name)
{
    QFile file(programFile(name));
    return file.open(QIODevice::ReadOnly) ? textLines(file.readAll()) : QStringList();
}

} // namespace

// Qt Test runs each private slot as a test, except the one ending in _data, which supplies the
// rows for the slot of the same name.
class TestOfflineBooking : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A readable line has 30 characters: 16 for date and time, then two right-aligned counts of 7
    // each. For unreadable lines the last four columns are not compared, because the test returns
    // before reaching them.
    void readsFixedColumns_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("zeit");
        QTest::addColumn<int>("stunde");
        QTest::addColumn<int>("count0");
        QTest::addColumn<int>("count1");
        QTest::newRow("example") << exampleLine << true << "14:00" << 14 << 25 << 30;
        QTest::newRow("hour with leading zero") << "24.03.2008 08:00      7      1" << true << "08:00" << 8 << 7 << 1;
        // Counts are found by column and not by splitting at blanks: "    2 5" is one field and
        // reads as 25, "    3 0" as 30.
        QTest::newRow("blanks inside a count") << "24.03.2008 14:00    2 5    3 0" << true << "14:00" << 14 << 25 << 30;
        QTest::newRow("negative count") << "24.03.2008 14:00     -3      1" << true << "14:00" << 14 << -3 << 1;
        // Long enough to be tried as a record, but it ends before the minutes and counts. The
        // booking test for short lines uses the same text.
        QTest::newRow("no counts") << "24.03.2008 14:" << false << "" << 0 << 0 << 0;
        QTest::newRow("count with a comma") << "24.03.2008 14:00    2,5     30" << false << "" << 0 << 0 << 0;
        QTest::newRow("count with letters") << "24.03.2008 14:00     25     3x" << false << "" << 0 << 0 << 0;
        QTest::newRow("no date") << "2008-03-24 14:00     25     30" << false << "" << 0 << 0 << 0;
        QTest::newRow("no hour") << "24.03.2008 x4:00     25     30" << false << "" << 0 << 0 << 0;
        QTest::newRow("last hour") << "24.03.2008 23:00      1      2" << true << "23:00" << 23 << 1 << 2;
        // Hours run from 0 to 23, so 23 in the row above is the last one accepted and midnight
        // must not be written as 24.
        QTest::newRow("hour 24") << "24.03.2008 24:00     25     30" << false << "" << 0 << 0 << 0;
        QTest::newRow("hour 99") << "24.03.2008 99:00     25     30" << false << "" << 0 << 0 << 0;
        QTest::newRow("largest count") << "24.03.2008 14:00 999999 999999" << true << "14:00" << 14 << 999999 << 999999;
        // Cut into columns of 7, the counts are 25 and 1000000. The second fills its column and is
        // one more than the largest count accepted above, so the line is refused.
        QTest::newRow("count of millions") << "24.03.2008 14:00     251000000" << false << "" << 0 << 0 << 0;
        // The line has 5030 characters, and its first count, 2x, is not a number. It checks that
        // the error message does not grow with the input.
        QTest::newRow("very long line") << QStringLiteral("24.03.2008 14:00     2x     30") +
                                               QString(5000, QLatin1Char('9'))
                                        << false << "" << 0 << 0 << 0;
    }

    void readsFixedColumns()
    {
        QFETCH(QString, line);
        QFETCH(bool, readable);
        QString error;
        const auto record = readOfflineLine(line, &error);
        QCOMPARE(record.has_value(), readable);
        if (!readable) {
            // The line is named, cut to a length the error log can take.
            QVERIFY(error.contains(line.left(80)));
            // With 80 characters of the line quoted, this leaves at most 39 for the wording around
            // them.
            QVERIFY(error.size() < 120);
            // An unreadable line gives an empty optional, so the comparisons below must not be
            // reached.
            return;
        }
        // The readable rows all use the same day, so it is compared with a constant instead of a
        // column.
        QCOMPARE(record->day, QDate(2008, 3, 24));
        QCOMPARE(record->datum, QStringLiteral("24.03.2008"));
        QTEST(record->zeit, "zeit");
        QTEST(record->stunde, "stunde");
        QTEST(record->count0, "count0");
        QTEST(record->count1, "count1");
    }

    void exampleLineInsertsTwoRows()
    {
        BookingFixture fixture;
        QCOMPARE(exampleLine.size(), 30);
        QVERIFY(fixture.booking().bookDownload(terminal, names, {exampleLine}));
        QCOMPARE(fixture.rows(), QStringList({QStringLiteral("127.0.0.1|IN1|2008-03-24|14=25"),
                                              QStringLiteral("127.0.0.1|OUT1|2008-03-24|14=30")}));
        // One log line is written per record, not per row, with the counts as plain numbers
        // without their padding. The text is compared letter by letter, spelling included.
        QCOMPARE(logLines(QStringLiteral("log.txt")),
                 QStringList{QStringLiteral("Offline Snchronisation am 24.03.2008 14:00 25 30")});
    }

    void addsToTheExistingHourRow()
    {
        BookingFixture fixture;
        // Only IN1 has a row for the hour, so one booking shows both paths: 12 + 25 = 37 updates
        // that row, while OUT1 gets a new one.
        fixture.exec(QStringLiteral("INSERT INTO tblstatistik(IP,Eingang,Datum,Stunde,Haeufigkeit) "
                                    "VALUES('127.0.0.1','IN1','2008-03-24',14,12)"));
        QVERIFY(fixture.booking().bookDownload(terminal, names, {exampleLine}));
        QCOMPARE(fixture.rows(), QStringList({QStringLiteral("127.0.0.1|IN1|2008-03-24|14=37"),
                                              QStringLiteral("127.0.0.1|OUT1|2008-03-24|14=30")}));
    }

    void aFullHourRowGetsAFurtherRow()
    {
        BookingFixture fixture;
        // 32767 is the most one row may hold. The 25 is not split or partly added: the full row
        // stays and a new row takes the whole count.
        fixture.exec(QStringLiteral("INSERT INTO tblstatistik(IP,Eingang,Datum,Stunde,Haeufigkeit) "
                                    "VALUES('127.0.0.1','IN1','2008-03-24',14,32767)"));
        QVERIFY(fixture.booking().bookDownload(terminal, names, {exampleLine}));
        QCOMPARE(fixture.rows(), QStringList({QStringLiteral("127.0.0.1|IN1|2008-03-24|14=32767"),
                                              QStringLiteral("127.0.0.1|IN1|2008-03-24|14=25"),
                                              QStringLiteral("127.0.0.1|OUT1|2008-03-24|14=30")}));
    }

    // Counts beyond a row's range are spread over rows the correction grid can still edit.
    void countsAboveSixteenBitsBecomeRowsThatAddUpExactly()
    {
        BookingFixture fixture;
        const QString bigLine = QStringLiteral("24.03.2008 14:00  40000 100000");
        QVERIFY(fixture.booking().bookDownload(terminal, names, {bigLine}));
        // Each row is filled to 32767 before the next begins: 40000 = 32767 + 7233, and 100000 = 3
        // x 32767 + 1699.
        QCOMPARE(fixture.rows(), QStringList({QStringLiteral("127.0.0.1|IN1|2008-03-24|14=32767"),
                                              QStringLiteral("127.0.0.1|IN1|2008-03-24|14=7233"),
                                              QStringLiteral("127.0.0.1|OUT1|2008-03-24|14=32767"),
                                              QStringLiteral("127.0.0.1|OUT1|2008-03-24|14=32767"),
                                              QStringLiteral("127.0.0.1|OUT1|2008-03-24|14=32767"),
                                              QStringLiteral("127.0.0.1|OUT1|2008-03-24|14=1699")}));
        QSqlQuery sums(fixture.db());
        // Grouping makes the check independent of how the counts were split: the sum shows that
        // nothing was lost, the maximum that no row passes the limit. IN1 sorts before OUT1, so
        // 40000 comes first.
        QVERIFY(sums.exec(QStringLiteral("SELECT Eingang, SUM(Haeufigkeit), MAX(Haeufigkeit) FROM tblstatistik "
                                         "GROUP BY Eingang ORDER BY Eingang")));
        QVERIFY(sums.next());
        QCOMPARE(sums.value(1).toLongLong(), 40000);
        QVERIFY(sums.value(2).toInt() <= 32767);
        QVERIFY(sums.next());
        QCOMPARE(sums.value(1).toLongLong(), 100000);
        QVERIFY(sums.value(2).toInt() <= 32767);
    }

    // A row written beyond the range by an earlier booking stays as it is; new counts go beside it.
    void aRowAboveTheRangeIsLeftAsItIs()
    {
        BookingFixture fixture;
        // The value is 7 below the largest 32-bit signed integer, so adding the 30 to this row
        // would overflow such an integer.
        fixture.exec(QStringLiteral("INSERT INTO tblstatistik(IP,Eingang,Datum,Stunde,Haeufigkeit) "
                                    "VALUES('127.0.0.1','OUT1','2008-03-24',14,2147483640)"));
        QVERIFY(fixture.booking().bookDownload(terminal, names, {exampleLine}));
        QCOMPARE(fixture.rows(), QStringList({QStringLiteral("127.0.0.1|OUT1|2008-03-24|14=2147483640"),
                                              QStringLiteral("127.0.0.1|IN1|2008-03-24|14=25"),
                                              QStringLiteral("127.0.0.1|OUT1|2008-03-24|14=30")}));
        QCOMPARE(logLines(QStringLiteral("log.txt")),
                 QStringList{QStringLiteral("Offline Snchronisation am 24.03.2008 14:00 25 30")});
    }

    void zeroCountBooksNothingButIsLogged()
    {
        BookingFixture fixture;
        // The zero gives no IN1 row at all, rather than a row holding 0.
        QVERIFY(fixture.booking().bookDownload(terminal, names, {QStringLiteral("24.03.2008 14:00      0     30")}));
        QCOMPARE(fixture.rows(), QStringList{QStringLiteral("127.0.0.1|OUT1|2008-03-24|14=30")});
        QCOMPARE(logLines(QStringLiteral("log.txt")),
                 QStringList{QStringLiteral("Offline Snchronisation am 24.03.2008 14:00 0 30")});
    }

    void thirteenCharactersCarryNoRecord()
    {
        BookingFixture fixture;
        const QString thirteen = QStringLiteral("24.03.2008 14");
        QCOMPARE(thirteen.size(), 13);
        // Up to 13 characters a line is passed over silently: the booking succeeds and the error
        // log stays empty.
        QVERIFY(fixture.booking().bookDownload(terminal, names, {thirteen}));
        QVERIFY(logLines(QStringLiteral("error.log")).isEmpty());

        // One character more makes the line count as a record. It cannot be read, so it leaves one
        // error entry, yet bookDownload still returns true and books nothing.
        const QString fourteen = QStringLiteral("24.03.2008 14:");
        QVERIFY(fixture.booking().bookDownload(terminal, names, {fourteen}));
        const QStringList errors = logLines(QStringLiteral("error.log"));
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().contains(QStringLiteral("K:  Sub Add2Database ")));
        QVERIFY(errors.first().endsWith(fourteen + QStringLiteral(" : 13")));
        QVERIFY(fixture.rows().isEmpty());
        QVERIFY(logLines(QStringLiteral("log.txt")).isEmpty());
    }

    void recordsOfOneHourAddUp()
    {
        BookingFixture fixture;
        // The minutes do not separate records: 14:30 falls into hour 14, giving 25 + 5 = 30 and 30
        // + 0 = 30. Both records are still logged.
        QVERIFY(fixture.booking().bookDownload(terminal, names,
                                               {exampleLine, QStringLiteral("24.03.2008 14:30      5      0")}));
        QCOMPARE(fixture.rows(), QStringList({QStringLiteral("127.0.0.1|IN1|2008-03-24|14=30"),
                                              QStringLiteral("127.0.0.1|OUT1|2008-03-24|14=30")}));
        QCOMPARE(logLines(QStringLiteral("log.txt")).size(), 2);
    }

    // The terminal counted while offline: each booked hour is a counting span of its own, once.
    void bookedHoursCountAsCountedOnce()
    {
        BookingFixture fixture;
        const QString lastHour = QStringLiteral("24.03.2008 23:00      4      2");
        // Two records of hour 14 share one span, hour 23 ends at midnight of the next day, and the
        // 12:00 line leaves no span because its count 2.5 cannot be read.
        QVERIFY(fixture.booking().bookDownload(terminal, names,
                                               {exampleLine, QStringLiteral("24.03.2008 14:30      1      1"), lastHour,
                                                QStringLiteral("24.03.2008 12:00    2.5     30")}));
        QCOMPARE(fixture.spans(), QStringList({QStringLiteral("127.0.0.1|2008-03-24 14:00:00|2008-03-24 15:00:00"),
                                               QStringLiteral("127.0.0.1|2008-03-24 23:00:00|2008-03-25 00:00:00")}));
    }

    // An online span that began on the full hour is the same row as the booked hour: it grows to
    // the hour's end but is never cut back.
    void aBookedHourNeverShortensAnOnlineSpan()
    {
        BookingFixture fixture;
        // IF NOT EXISTS lets the test prepare spans whether or not opening the database has
        // already created the table.
        fixture.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS tblZaehlzeit(IP TEXT, Von TEXT, Bis TEXT)"));
        // One span ends before its hour does and must grow from 14:20 to 15:00. The other runs
        // past midnight to 01:30 and must keep that end instead of falling back to 00:00.
        fixture.exec(QStringLiteral("INSERT INTO tblZaehlzeit VALUES('127.0.0.1', '2008-03-24 14:00:00', "
                                    "'2008-03-24 14:20:00'), ('127.0.0.1', '2008-03-24 23:00:00', "
                                    "'2008-03-25 01:30:00')"));
        QVERIFY(fixture.booking().bookDownload(terminal, names,
                                               {exampleLine, QStringLiteral("24.03.2008 23:00      4      2")}));
        QCOMPARE(fixture.spans(), QStringList({QStringLiteral("127.0.0.1|2008-03-24 14:00:00|2008-03-24 15:00:00"),
                                               QStringLiteral("127.0.0.1|2008-03-24 23:00:00|2008-03-25 01:30:00")}));
    }

    void unreadableRecordIsSkippedAndLogged()
    {
        BookingFixture fixture;
        // The bad line comes first to show that it does not stop the rest: the two rows and the
        // single log line come from the example line after it.
        QVERIFY(fixture.booking().bookDownload(terminal, names,
                                               {QStringLiteral("24.03.2008 13:00    2.5     30"), exampleLine}));
        QCOMPARE(fixture.rows().size(), 2);
        QCOMPARE(logLines(QStringLiteral("log.txt")).size(), 1);
        QVERIFY(
            logLines(QStringLiteral("error.log")).first().contains(QStringLiteral("24.03.2008 13:00    2.5     30")));
    }

    void failingDatabaseBooksNothing()
    {
        BookingFixture fixture;
        // The trigger refuses only OUT1, which is inserted after IN1. The empty table below
        // therefore shows that the IN1 row already written was rolled back with it.
        fixture.exec(QStringLiteral("CREATE TRIGGER refuseOut BEFORE INSERT ON tblstatistik WHEN NEW.Eingang='OUT1' "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        QVERIFY(!fixture.booking().bookDownload(terminal, names, {exampleLine}));
        QVERIFY(fixture.rows().isEmpty());
        QVERIFY(fixture.spans().isEmpty());
        // Remembering must fail together with the rows. If the line stayed remembered, a later
        // download would take it as booked and its counts would be lost.
        QVERIFY(fixture.booking().rememberedLines(terminal).isEmpty());
        QVERIFY(logLines(QStringLiteral("log.txt")).isEmpty());
        QVERIFY(!logLines(QStringLiteral("error.log")).isEmpty());
    }

    void aDownloadBookedBeforeIsNotBookedAgain()
    {
        BookingFixture fixture;
        const QString later = QStringLiteral("24.03.2008 15:00      4      2");
        // Equal lines within one download are separate records, so the hour gets 2 x 25 = 50 and 2
        // x 30 = 60. Dropping duplicates by text would lose real counts.
        QVERIFY(fixture.booking().bookDownload(terminal, names, {exampleLine, exampleLine}));
        // The terminal kept its file and wrote one more record.
        QVERIFY(fixture.booking().bookDownload(terminal, names, {exampleLine, exampleLine, later}));
        QCOMPARE(fixture.rows(), QStringList({QStringLiteral("127.0.0.1|IN1|2008-03-24|14=50"),
                                              QStringLiteral("127.0.0.1|OUT1|2008-03-24|14=60"),
                                              QStringLiteral("127.0.0.1|IN1|2008-03-24|15=4"),
                                              QStringLiteral("127.0.0.1|OUT1|2008-03-24|15=2")}));
        // Two log lines come from the first download and one from the second, where only the 15:00
        // record was new.
        QCOMPARE(logLines(QStringLiteral("log.txt")).size(), 3);
        QCOMPARE(fixture.booking().rememberedLines(terminal).size(), 3);

        // The file was shortened on the terminal meanwhile: nothing of it is new.
        QVERIFY(fixture.booking().bookDownload(terminal, names, {later}));
        QCOMPARE(fixture.rows().at(2), QStringLiteral("127.0.0.1|IN1|2008-03-24|15=4"));

        // Once the file is gone from the terminal, a new file with the same record counts again.
        QVERIFY(fixture.booking().forgetBooked(terminal));
        QVERIFY(fixture.booking().rememberedLines(terminal).isEmpty());
        QVERIFY(fixture.booking().bookDownload(terminal, names, {later}));
        // 4 + 4 = 8: the same text that booked nothing a moment ago counts again, because
        // forgetBooked emptied the memory for this terminal.
        QCOMPARE(fixture.rows().at(2), QStringLiteral("127.0.0.1|IN1|2008-03-24|15=8"));
    }

    void rememberedLinesBelongToOneTerminal()
    {
        BookingFixture fixture;
        const TerminalNames other{QStringLiteral("Kasse"), QStringLiteral("IN1"), QStringLiteral("OUT1")};
        QVERIFY(fixture.booking().bookDownload(terminal, names, {exampleLine}));
        QVERIFY(fixture.booking().bookDownload(QStringLiteral("127.0.0.2"), other, {exampleLine}));
        // The same line is booked for both terminals, with two rows each. A memory shared between
        // them would have skipped the second download.
        QCOMPARE(fixture.rows().size(), 4);
        QVERIFY(fixture.booking().forgetBooked(QStringLiteral("127.0.0.2")));
        QCOMPARE(fixture.booking().rememberedLines(terminal), QStringList{exampleLine});
    }

    void commitsReachTheDiskBeforeTheTerminalFileGoes()
    {
        BookingFixture fixture;
        // SQLite keeps this setting per connection, so it must be asked on the connection that the
        // booking uses. FULL makes a commit sync to disk, which matters because records whose file
        // is gone from the terminal cannot be fetched again.
        QSqlQuery query(fixture.db());
        QVERIFY(query.exec(QStringLiteral("PRAGMA synchronous")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 2); // FULL
    }
};

// The moc include after this is needed because the Q_OBJECT class is defined in a source file and
// not in a header.
QTEST_MAIN(TestOfflineBooking)
#include "tst_OfflineBooking.moc"
