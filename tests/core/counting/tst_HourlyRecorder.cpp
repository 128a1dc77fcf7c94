/*
 * Checks how single passages become hourly counts in the table tblstatistik and how those counts
 * are summed up again for a counting day. A test builds its own StationFixture, fills the table
 * through insertRow or HourlyRecorder::record, and then looks at the rows, at dayTotal or at the
 * files in the station's directory. The CountingDay handed to a call decides whether a time is
 * recorded and which hours belong to a total. Two tests leave the recorder aside: they move the
 * program-wide Clock and reset it at their end.
 */
#include "core/counting/CountingDay.h"
#include "core/counting/HourlyRecorder.h"
#include "core/support/Clock.h"
#include "tests/support/TerminalFixture.h"

namespace {

const QString terminal = QStringLiteral("Haupteingang");

QDateTime at(int hour, int minute, int second = 0, QDate day = QDate(2002, 3, 7))
{
    return QDateTime(day, QTime(hour, minute, second));
}

// Puts a row into the table without the recorder, so a full row or a negative count can be set up
// at once. QVERIFY returns only from this function: after a failed insert the test is marked as
// failed, but its caller goes on.
void insertRow(QSqlDatabase& db, const QString& eingang, const QDate& day, int hour, int count)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO tblstatistik(IP,Eingang,Datum,Stunde,Haeufigkeit) VALUES(?,?,?,?,?)"));
    query.addBindValue(terminal);
    query.addBindValue(eingang);
    query.addBindValue(dayValue(day));
    query.addBindValue(hour);
    query.addBindValue(count);
    QVERIFY(query.exec());
}

// The end minute belongs to the day in full, so 23:59 as the end covers all 24 hours.
const CountingDay wholeDay(QStringLiteral("00:00"), QStringLiteral("23:59"), QStringLiteral("0"));

} // namespace

class TestHourlyRecorder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The end counts up to the last moment of its minute: with 17:10 as the end, 17:10:59 is in
    // and 17:11:00 is out. With 1 as the third value the day runs over midnight, so 18:00 to 06:00
    // takes in 19:00 and 03:00 but not 12:00.
    void countingDayLimits_data()
    {
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("spans");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<bool>("recorded");
        QTest::newRow("23:58:59") << "00:00"
                                  << "23:59"
                                  << "0" << QTime(23, 58, 59) << true;
        QTest::newRow("23:59:30") << "00:00"
                                  << "23:59"
                                  << "0" << QTime(23, 59, 30) << true;
        QTest::newRow("23:59:59.999") << "00:00"
                                      << "23:59"
                                      << "0" << QTime(23, 59, 59, 999) << true;
        QTest::newRow("17:10:59") << "07:45"
                                  << "17:10"
                                  << "0" << QTime(17, 10, 59) << true;
        QTest::newRow("17:11:00") << "07:45"
                                  << "17:10"
                                  << "0" << QTime(17, 11, 0) << false;
        QTest::newRow("07:44:59") << "07:45"
                                  << "17:10"
                                  << "0" << QTime(7, 44, 59) << false;
        QTest::newRow("00:00:00") << "00:00"
                                  << "23:59"
                                  << "0" << QTime(0, 0, 0) << true;
        QTest::newRow("span 19:00") << "18:00"
                                    << "06:00"
                                    << "1" << QTime(19, 0) << true;
        QTest::newRow("span 03:00") << "18:00"
                                    << "06:00"
                                    << "1" << QTime(3, 0) << true;
        QTest::newRow("span 12:00") << "18:00"
                                    << "06:00"
                                    << "1" << QTime(12, 0) << false;
        QTest::newRow("span 06:00:59") << "18:00"
                                       << "06:00"
                                       << "1" << QTime(6, 0, 59) << true;
        QTest::newRow("span 06:01:00") << "18:00"
                                       << "06:00"
                                       << "1" << QTime(6, 1, 0) << false;
        QTest::newRow("span 17:59:59") << "18:00"
                                       << "06:00"
                                       << "1" << QTime(17, 59, 59) << false;
    }
    // A new station per data row means an empty table, so the row count alone tells whether record
    // wrote something.
    void countingDayLimits()
    {
        QFETCH(QString, begin);
        QFETCH(QString, end);
        QFETCH(QString, spans);
        QFETCH(QTime, time);
        QFETCH(bool, recorded);
        StationFixture station;
        HourlyRecorder recorder(station.db());
        const auto result = recorder.record(terminal, QStringLiteral("IN1"), CountingDay(begin, end, spans),
                                            QDateTime(QDate(2002, 3, 7), time));
        QCOMPARE(result == HourlyRecorder::Result::Recorded, recorded);
        QCOMPARE(station.rows(QStringLiteral("tblstatistik")), recorded ? 1 : 0);
    }

    // Passages are gathered by clock hour: 9:00:00 and 9:59:59 share a row, 10:00:00 opens the
    // next. The input name is matched without regard to case, so in1 raises the row of IN1.
    void secondPassageOfTheHourIncrementsTheRow()
    {
        StationFixture station;
        HourlyRecorder recorder(station.db());
        recorder.record(terminal, QStringLiteral("IN1"), wholeDay, at(9, 0, 0));
        recorder.record(terminal, QStringLiteral("in1"), wholeDay, at(9, 59, 59));
        recorder.record(terminal, QStringLiteral("IN1"), wholeDay, at(10, 0, 0));
        QCOMPARE(station.rows(QStringLiteral("tblstatistik"), QStringLiteral("Stunde=9 AND Haeufigkeit=2")), 1);
        QCOMPARE(station.rows(QStringLiteral("tblstatistik"), QStringLiteral("Stunde=10 AND Haeufigkeit=1")), 1);
        QCOMPARE(station.rows(QStringLiteral("tblstatistik")), 2);
    }

    // An input's first passage of an hour writes a log line with the counts of the hour before, IN
    // first and then OUT. At 10:12 IN is new in hour 10 and logs 3 5; at 10:13 its row exists and
    // nothing is logged; at 10:14 OUT is new and logs the same line again.
    void firstPassageOfAnHourLogsThePreviousHour()
    {
        StationFixture station;
        // OUT goes in first, so the expected 3 5 cannot come from the order of insertion.
        insertRow(station.db(), QStringLiteral("OUT"), QDate(2002, 3, 7), 9, 5);
        insertRow(station.db(), QStringLiteral("IN"), QDate(2002, 3, 7), 9, 3);
        HourlyRecorder recorder(station.db());
        recorder.record(terminal, QStringLiteral("IN"), wholeDay, at(10, 12));
        recorder.record(terminal, QStringLiteral("IN"), wholeDay, at(10, 13));
        recorder.record(terminal, QStringLiteral("OUT"), wholeDay, at(10, 14));
        QCOMPARE(station.dir().read(QStringLiteral("log.txt")),
                 QByteArray("07/03/2002 09:00 3 5\r\n07/03/2002 09:00 3 5\r\n"));
    }

    void firstPassageAfterMidnightLogsHour23OfYesterday()
    {
        StationFixture station;
        insertRow(station.db(), QStringLiteral("IN"), QDate(2002, 3, 6), 23, 4);
        HourlyRecorder recorder(station.db());
        recorder.record(terminal, QStringLiteral("OUT"), wholeDay, at(0, 5));
        // No OUT row exists for that hour, and the missing count is written as 0.
        QCOMPARE(station.dir().read(QStringLiteral("log.txt")), QByteArray("06/03/2002 23:00 4 0\r\n"));
    }

    void defaultInputNamesWriteNoLogLine()
    {
        StationFixture station;
        // Hour 9 has a count that could be logged, so the missing file is due to the input name
        // and not to an empty hour before.
        insertRow(station.db(), QStringLiteral("IN1"), QDate(2002, 3, 7), 9, 3);
        HourlyRecorder recorder(station.db());
        recorder.record(terminal, QStringLiteral("IN1"), wholeDay, at(10, 0));
        QVERIFY(!QFile::exists(station.dir().file(QStringLiteral("log.txt"))));
    }

    // Once a row holds HourRows::maxRowCount, the next passage opens a further row for the same
    // hour and input, and the one after that goes there too: two rows with a sum of maxRowCount +
    // 2. A negative count is taken as 0 before adding, so -4 becomes 1 and not -3.
    void fullRowGetsAFurtherRowAndNegativeCountsStartFromZero()
    {
        StationFixture station;
        insertRow(station.db(), QStringLiteral("IN1"), QDate(2002, 3, 7), 9, HourRows::maxRowCount);
        insertRow(station.db(), QStringLiteral("OUT1"), QDate(2002, 3, 7), 9, -4);
        HourlyRecorder recorder(station.db());
        recorder.record(terminal, QStringLiteral("IN1"), wholeDay, at(9, 30));
        recorder.record(terminal, QStringLiteral("IN1"), wholeDay, at(9, 31));
        recorder.record(terminal, QStringLiteral("OUT1"), wholeDay, at(9, 32));
        QCOMPARE(station.count(QStringLiteral("IN1")), HourRows::maxRowCount + 2);
        QCOMPARE(station.rows(QStringLiteral("tblstatistik"), QStringLiteral("Eingang='IN1'")), 2);
        QCOMPARE(station.count(QStringLiteral("OUT1")), 1);
        QCOMPARE(recorder.dayTotal(terminal, QStringLiteral("IN1"), wholeDay, at(9, 33)),
                 std::optional<qint32>(HourRows::maxRowCount + 2));
    }

    // The counting day is the one that the time in the now column falls into. At 03:00 the day
    // from 18:00 to 06:00 began yesterday: yesterday's hours 18 and 23 and today's 3 and 6 give
    // 450, while yesterday's hour 17 stays out.
    void dayTotals_data()
    {
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("spans");
        QTest::addColumn<QTime>("now");
        QTest::addColumn<int>("total");
        // Rows: yesterday hours 17, 18, 23 and today hours 3, 6, 7, 8, 17, 18, 19 (count = hour + 100).
        QTest::newRow("spanning, at 03:00") << "18:00"
                                            << "06:00"
                                            << "1" << QTime(3, 0) << (118 + 123) + (103 + 106);
        // At 18:00 a new counting day has begun, so only today's hours 18 and 19 count, 237 in
        // all.
        QTest::newRow("spanning, at 19:00") << "18:00"
                                            << "06:00"
                                            << "1" << QTime(19, 0) << 118 + 119;
        // Totals go by whole hour rows: hour 7 is left out although the day begins at 07:45, and
        // hour 17 is taken in full although it ends at 17:10. The sum is 225.
        QTest::newRow("07:45-17:10") << "07:45"
                                     << "17:10"
                                     << "0" << QTime(12, 0) << 108 + 117;
        // Rows later than 12:00 are included too, so the total reaches to the end of the counting
        // day and not just to now. Only yesterday's rows drop out, which leaves 778.
        QTest::newRow("whole day") << "00:00"
                                   << "23:59"
                                   << "0" << QTime(12, 0) << 103 + 106 + 107 + 108 + 117 + 118 + 119;
    }
    void dayTotals()
    {
        QFETCH(QString, begin);
        QFETCH(QString, end);
        QFETCH(QString, spans);
        QFETCH(QTime, now);
        QFETCH(int, total);
        StationFixture station;
        const QDate today(2002, 3, 7);
        for (int hour : {17, 18, 23})
            insertRow(station.db(), QStringLiteral("IN1"), today.addDays(-1), hour, hour + 100);
        for (int hour : {3, 6, 7, 8, 17, 18, 19})
            insertRow(station.db(), QStringLiteral("IN1"), today, hour, hour + 100);
        insertRow(station.db(), QStringLiteral("OUT1"), today, 8, 1000);
        HourlyRecorder recorder(station.db());
        QCOMPARE(
            recorder.dayTotal(terminal, QStringLiteral("IN1"), CountingDay(begin, end, spans), QDateTime(today, now)),
            std::optional<qint32>(total));
    }

    void lastMinutePassagesCountInTheDayTotal()
    {
        StationFixture station;
        HourlyRecorder recorder(station.db());
        const CountingDay overnight(QStringLiteral("18:00"), QStringLiteral("05:59"), QStringLiteral("1"));
        QCOMPARE(recorder.record(terminal, QStringLiteral("IN1"), wholeDay, at(23, 59, 30)),
                 HourlyRecorder::Result::Recorded);
        QCOMPARE(recorder.dayTotal(terminal, QStringLiteral("IN1"), wholeDay, at(23, 59, 59)),
                 std::optional<qint32>(1));
        QCOMPARE(recorder.record(terminal, QStringLiteral("IN1"), overnight, at(5, 59, 45)),
                 HourlyRecorder::Result::Recorded);
        // The night that ends on 7 March at 05:59 began on 6 March, so the passage of 7 March
        // 23:59:30 is not part of it and the total is 1, not 2.
        QCOMPARE(recorder.dayTotal(terminal, QStringLiteral("IN1"), overnight, at(5, 59, 50)),
                 std::optional<qint32>(1));
    }

    // The ranges kept for the current minute follow the clock across the turn of a counting day,
    // in one object as the station keeps it.
    void currentRangesFollowTheClock()
    {
        const CountingDay overnight(QStringLiteral("18:00"), QStringLiteral("05:59"), QStringLiteral("1"));
        // The moments lie on both sides of 18:00 and of midnight, and at 06:00:00, the first
        // second after the end minute. The last one jumps back a day, so kept ranges must also be
        // renewed when the clock goes backwards.
        for (const QDateTime& moment : {at(17, 59, 59), at(18, 0, 1), at(23, 59, 59), at(0, 0, 0).addDays(1),
                                        at(6, 0, 0).addDays(1), at(17, 59, 59)}) {
            Clock::setNow(moment);
            QCOMPARE(overnight.currentRanges(), overnight.totalRanges(moment));
        }
        Clock::reset();
    }

    // A passage's time takes the zone's offset once a minute: across the spring change the wall time
    // jumps with the zone's, both on the running clock.
    void passageTimesFollowTheZonesOffset()
    {
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        // On this date clocks go from 02:00 straight to 03:00. Starting 400 ms earlier, the
        // running clock reaches the change well within the 2 seconds allowed below.
        const QDateTime beforeChange(QDate(2026, 3, 29), QTime(1, 59, 59, 600));
        Clock::setOffsetTo(beforeChange);
        QCOMPARE(Clock::nowAtLocalOffset().time().hour(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(Clock::nowAtLocalOffset().time().hour(), 3, 2000);
        const QDateTime local = Clock::now();
        const QDateTime cheap = Clock::nowAtLocalOffset();
        // The two times are read one after the other, so they may differ slightly; a limit of one
        // second still rules out an offset that is wrong by an hour.
        QVERIFY(qAbs(local.msecsTo(cheap)) < 1000);
        QCOMPARE(cheap.date(), local.date());
        QCOMPARE(cheap.time().hour(), local.time().hour());
        Clock::reset();
        // A null value means that TZ was not set at all, which differs from being set to an empty
        // text.
        if (zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone);
    }

    // A quote would end a text literal if names were pasted into the SQL. The total of 2 shows
    // that both passages were stored and found again under the same name.
    void namesWithQuotesAreRecordedLikeAnyOther()
    {
        StationFixture station;
        HourlyRecorder recorder(station.db());
        const QString name = QStringLiteral("Bäcker's Tür");
        recorder.record(name, QStringLiteral("IN'1"), wholeDay, at(9, 0));
        recorder.record(name, QStringLiteral("IN'1"), wholeDay, at(9, 1));
        QCOMPARE(recorder.dayTotal(name, QStringLiteral("IN'1"), wholeDay, at(9, 2)), std::optional<qint32>(2));
        QVERIFY(!QFile::exists(station.dir().file(QStringLiteral("error.log"))));
    }
};

QTEST_GUILESS_MAIN(TestHourlyRecorder)
#include "tst_HourlyRecorder.moc"
