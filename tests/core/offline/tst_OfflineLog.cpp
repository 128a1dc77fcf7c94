/*
 * Checks the helpers that split, filter, read and write the offline log as a list of lines. Bytes
 * become lines and lines become bytes again without loss, linesOutsideRange drops the days of a
 * DateRange, and readDateRange builds such a range from typed text. Most cases work in memory; the
 * last one goes through a real file in a temporary directory.
 */
#include "core/offline/OfflineLog.h"
#include "tests/support/TestSupport.h"

#include <QtTest>

class TestOfflineLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // CR LF, LF and a lone CR all end a line. An end at the close of the file adds no further
    // empty line, and a last line without one still counts, like "c" here.
    void splitsLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty file") << QByteArray() << QStringList();
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
        QTest::newRow("LF and lone CR") << QByteArray("a\nb\rc") << QStringList{"a", "b", "c"};
        QTest::newRow("empty lines kept") << QByteArray("a\r\n\r\nb\r\n") << QStringList{"a", "", "b"};
        QTest::newRow("one empty line") << QByteArray("\r\n") << QStringList{""};
    }

    void splitsLines()
    {
        QFETCH(QByteArray, bytes);
        QTEST(offlineLogLines(bytes), "lines");
    }

    void keepsEveryByte()
    {
        // These high bytes are not valid UTF-8, so decoding them as such would lose them. The
        // input ends its lines with CR LF because that is what gets written back.
        const QByteArray bytes("24.03.2008 \xe4\xff\x80 x\r\nzweite\r\n");
        QCOMPARE(offlineLogBytes(offlineLogLines(bytes)), bytes);
    }

    void cutsWholeDaysBothEndsIncluded()
    {
        const QStringList lines = {QStringLiteral("31.03.2008 23:00      1      2"),
                                   QStringLiteral("01.04.2008 00:00      1      2"),
                                   QString(),
                                   QStringLiteral("15.04.2008 23:00      1      2"),
                                   QStringLiteral("16.04.2008 00:00      1      2"),
                                   QStringLiteral("xx.04.2008 10:00      1      2"),
                                   QStringLiteral("          "),
                                   QStringLiteral("1.4.2008 10:00")};
        const DateRange range{QDate(2008, 4, 1), QDate(2008, 4, 15)};
        QCOMPARE(linesOutsideRange(lines, range), QStringList({lines[0], lines[4], lines[5], lines[6], lines[7]}));
    }

    // What follows the date need not be a time for the line to be cut.
    void aOneDayRangeUsesTheFirstTenCharactersOnly()
    {
        const auto range = readDateRange(QStringLiteral("01.04.2008"), QStringLiteral("01.04.2008"));
        QVERIFY(range.has_value());
        QVERIFY(linesOutsideRange({QStringLiteral("01.04.2008 anything after")}, *range).isEmpty());
    }

    void rangeDatesMustBeDates_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<bool>("valid");
        // Unlike the log lines, typed dates may leave out leading zeros and the century.
        QTest::newRow("short and long forms") << "1.4.08"
                                              << "15.04.2008" << true;
        QTest::newRow("no real day") << "32.13.2008"
                                     << "15.04.2008" << false;
        QTest::newRow("text") << "01.04.2008"
                              << "heute" << false;
        QTest::newRow("empty") << ""
                               << "15.04.2008" << false;
    }

    void rangeDatesMustBeDates()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QTEST(readDateRange(first, last).has_value(), "valid");
    }

    void writesLinesWithCrLf()
    {
        TempProgramDir dir;
        QVERIFY(writeOfflineLog(dir.file(QStringLiteral("clog.txt")), {QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(dir.read(QStringLiteral("clog.txt")), QByteArray("a\r\nb\r\n"));
        QCOMPARE(readOfflineLog(dir.file(QStringLiteral("clog.txt"))), std::optional<QStringList>({"a", "b"}));
        // A missing file gives no value, which callers can tell apart from an empty list.
        QVERIFY(!readOfflineLog(dir.file(QStringLiteral("missing.txt"))).has_value());
    }
};

QTEST_MAIN(TestOfflineLog)
#include "tst_OfflineLog.moc"
