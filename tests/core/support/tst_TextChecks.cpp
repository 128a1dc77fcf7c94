/*
 * Checks the text helpers for dates, addresses and hours with tables of input and expected result,
 * and the log writers by reading back the files they leave. The log tests create a TempProgramDir
 * before they write and read the logs from it, since the log functions take no path. They also fix
 * the Clock, so that the time stamps can be compared as exact text, and cleanup releases it after
 * each test. A lowered file size limit and a directory in place of a log file bring about the
 * write failures.
 */
#include "core/support/Clock.h"
#include "core/support/Logs.h"
#include "core/support/TextChecks.h"
#include "tests/support/TestSupport.h"

#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// Cuts the writes of this process at a file size, as a full disk does, for its own life.
class FileSizeLimit {
public:
    // Lowers the limit for the whole process, so an object of this class should live just around
    // the write it is meant to cut.
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Going past the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored, the write fails with an error that the code under test can handle.
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_before);
        rlimit limited = m_before;
        // Changes the soft limit alone; the hard limit stays, so the destructor may raise the soft
        // one again without privileges.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        // The limit is lifted before the signal handling returns, so there is no moment in which a
        // write could end the process.
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signal);
    }
    // A copy would restore the limit a second time, possibly in the middle of another object's
    // life.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_before{};
    void (*m_signal)(int) = nullptr;
};

} // namespace

class TestHelp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after failed tests too, so a fixed time does not leak into the next test.
    void cleanup() { Clock::reset(); }

    void dateTextPatterns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isDate");
        QTest::newRow("d.m.yy") << "7.3.02" << true;
        QTest::newRow("dd.mm.yyyy") << "07.03.2002" << true;
        QTest::newRow("dd.m.yy") << "17.3.02" << true;
        // Only the shape counts: one or two digits for day and month, two or four for the year.
        // Day 32 and month 13 pass.
        QTest::newRow("values unchecked") << "32.13.2002" << true;
        QTest::newRow("trailing blank") << "7.3.2002 " << false;
        QTest::newRow("trailing newline") << "7.3.2002\n" << false;
        QTest::newRow("dashes") << "07-03-2002" << false;
        QTest::newRow("three-digit year") << "7.3.202" << false;
        QTest::newRow("three-digit day") << "107.3.2002" << false;
        QTest::newRow("empty") << "" << false;
    }
    void dateTextPatterns()
    {
        QFETCH(QString, text);
        QFETCH(bool, isDate);
        QCOMPARE(isDateText(text), isDate);
    }

    void normalizeDatePadsDayAndMonth()
    {
        QCOMPARE(normalizeDate(QStringLiteral("7.3.02")), std::optional<QString>(QStringLiteral("07.03.02")));
        QCOMPARE(normalizeDate(QStringLiteral("1.7.2008")), std::optional<QString>(QStringLiteral("01.07.2008")));
        // A fourth part is dropped, while fewer than three parts, as in the next line, give no
        // value. The year keeps its number of digits.
        QCOMPARE(normalizeDate(QStringLiteral("1.7.2008.9")), std::optional<QString>(QStringLiteral("01.07.2008")));
        QVERIFY(!normalizeDate(QStringLiteral("1.7")));
    }

    void ipTextPatterns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isIp");
        // The dots decide, not what stands between them: the accepted rows have three, the
        // rejected ones two.
        QTest::newRow("three dots only") << "..." << true;
        QTest::newRow("letters") << "a.b.c.d" << true;
        QTest::newRow("loopback") << "127.0.0.1" << true;
        QTest::newRow("trailing dot") << "1.2.3." << true;
        QTest::newRow("three parts") << "1.2.3" << false;
        QTest::newRow("short") << "127.0.0" << false;
    }
    void ipTextPatterns()
    {
        QFETCH(QString, text);
        QFETCH(bool, isIp);
        QCOMPARE(isIPText(text), isIp);
    }

    void roundedHours_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("hour");
        QTest::newRow("07:29") << "07:29" << 7;
        QTest::newRow("07:30") << "07:30" << 8;
        // Minutes from 30 on round up, and the last hour becomes 24 rather than wrapping to 0.
        QTest::newRow("23:59") << "23:59" << 24;
        QTest::newRow("00:00") << "00:00" << 0;
        QTest::newRow("17:10") << "17:10" << 17;
        // Rounding up would overflow an int here, so the hour is expected unchanged.
        QTest::newRow("largest hour") << "2147483647:30" << 2147483647;
    }
    void roundedHours()
    {
        QFETCH(QString, time);
        QFETCH(int, hour);
        QCOMPARE(roundedHour(time), hour);
    }

    void fileExistsOnlyForFiles()
    {
        TempProgramDir dir;
        dir.write(QStringLiteral("a.txt"), "x");
        QVERIFY(FileExists(dir.file(QStringLiteral("a.txt"))));
        QVERIFY(!FileExists(dir.file(QStringLiteral("b.txt"))));
        QVERIFY(!FileExists(QString()));
        QVERIFY(!FileExists(dir.path()));
    }

    void errorLineFormat()
    {
        TempProgramDir dir;
        Clock::setNow(QDateTime(QDate(2002, 3, 7), QTime(14, 5, 33)));
        // The first text begins with a blank of its own, which is why two blanks follow "K:" in
        // the expected line.
        logError(QStringLiteral(" Public Sub zaehle "), QStringLiteral("Typen unverträglich"), 13);
        logError(QStringLiteral("Sub SaveStat "), QStringLiteral("x"), 3021);
        QCOMPARE(textLines(dir.read(QStringLiteral("error.log"))),
                 QStringList({QStringLiteral("07.03.2002|14:05:33K:  Public Sub zaehle Typen unverträglich : 13"),
                              QStringLiteral("07.03.2002|14:05:33K: Sub SaveStat x : 3021")}));
    }

    void anEntryCutByAFullDiskLeavesNoPiece()
    {
        TempProgramDir dir;
        Clock::setNow(QDateTime(QDate(2026, 12, 14), QTime(4, 23, 35)));
        writeErrorLog(QStringLiteral("erste Meldung"));
        {
            // The limit counts from the start of the file, so the present size is added. Twelve
            // bytes of room would take just "14.12.2026|0", which cuts the entry within its time
            // stamp.
            const FileSizeLimit full(rlim_t(QFileInfo(dir.file(QStringLiteral("error.log"))).size() + 12));
            writeErrorLog(QStringLiteral("eine Meldung, die nicht mehr ganz passt"));
        }
        // Written without the limit. Had the piece stayed, this entry would follow it and the
        // lines would not match.
        writeErrorLog(QStringLiteral("dritte Meldung"));
        QCOMPARE(textLines(dir.read(QStringLiteral("error.log"))),
                 QStringList({QStringLiteral("14.12.2026|04:23:35K: erste Meldung"),
                              QStringLiteral("14.12.2026|04:23:35K: dritte Meldung")}));
    }

    void countLogAndEvaluationLogLines()
    {
        TempProgramDir dir;
        Clock::setNow(QDateTime(QDate(2011, 8, 31), QTime(20, 33, 34)));
        QVERIFY(writelog(QStringLiteral("07/03/2002"), QStringLiteral("09:00"), 3, 5));
        // 40000 does not fit a signed 16-bit number and must still be written in full.
        QVERIFY(writelog(QStringLiteral("07/03/2002"), QStringLiteral("10:00"), 40000, 0));
        WriteLog(QStringLiteral("Programmversion: 5.5.4"));
        QCOMPARE(dir.read(QStringLiteral("log.txt")),
                 QByteArray("07/03/2002 09:00 3 5\r\n07/03/2002 10:00 40000 0\r\n"));
        QCOMPARE(dir.read(QStringLiteral("statistik.log")),
                 QByteArray("31.08.2011|20:33:34S: Programmversion: 5.5.4\r\n"));
    }

    void unwritableCountLogIsReportedInTheErrorLog()
    {
        TempProgramDir dir;
        // A directory of that name makes opening the file fail even for a user whom file
        // permissions would not stop.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("log.txt")));
        QVERIFY(!writelog(QStringLiteral("a"), QStringLiteral("b"), 1, 2));
        QVERIFY(dir.read(QStringLiteral("error.log")).contains(" Public Sub writelog "));
    }
};

QTEST_GUILESS_MAIN(TestHelp)
#include "tst_TextChecks.moc"
