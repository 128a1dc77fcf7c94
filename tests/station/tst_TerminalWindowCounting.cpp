/*
 * Drives a terminal window against a simulated terminal to check how input states become counts,
 * labels and command bytes. Each test builds its own harness, adjusts settings or naming where
 * needed, calls start() and then feeds input bytes, so no state passes from one test to the next.
 * In a state byte, bit 0 is IN1 and bit 1 is OUT1. Results are read from the station's tables, the
 * label texts and the bytes the terminal received. Checks whose result arrives through the event
 * loop use the QTRY macros.
 */
#include "tests/station/TerminalWindowHarness.h"

namespace {
// Loopback address given to each harness in this file; the link and sabotage tests use addresses
// of their own.
const QString address = QStringLiteral("127.0.1.1");
}

class TestFormDeviceCounting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pairRisingInOneAnswerCountsOnceOnTheSecondInput()
    {
        TerminalWindowHarness harness(address);
        harness.start();
        // The all-low state comes first so that the following 0x03 is a rise of both inputs within
        // one answer.
        harness.setInputs(0x00);
        harness.setInputs(0x03);
        QTRY_COMPARE(harness.station.count(QStringLiteral("OUT1")), 1);
        // The explicit length 2 is needed because the second byte is zero and would otherwise end
        // the literal. 0x69 0x00 belongs to OUT1; no 0x61 for IN1 may appear.
        QTRY_COMPARE(harness.terminal.receivedCommands(), QByteArray("\x69\x00", 2));
        // Repeating 0x03 holds both levels and is no new rise, so the table keeps its one row and
        // the day total below stays at 1.
        harness.setInputs(0x03);
        QCOMPARE(harness.station.rows(QStringLiteral("tblstatistik")), 1);
        QTRY_VERIFY(harness.label(1).startsWith(QStringLiteral("Kunden gezählt      1\nZähler (OUT1)  ONLINE")));
        QCOMPARE(harness.link->dayTotal(1), 1);
    }

    void independentInputsCountEachRise()
    {
        TerminalWindowHarness harness(address);
        // With independent inputs the pairing is off: the same jump to 0x03 that gives one count
        // in the paired test gives two here, one for each input, and two commands in input order.
        harness.configure([](TerminalSettings& naming) { naming.independentInputs = true; });
        harness.start();
        harness.setInputs(0x03);
        QTRY_COMPARE(harness.terminal.receivedCommands(), QByteArray("\x61\x00\x69\x00", 4));
        QCOMPARE(harness.station.count(QStringLiteral("IN1")), 1);
        QCOMPARE(harness.station.count(QStringLiteral("OUT1")), 1);
    }

    void partnerRisingTooLateIsNotPaired()
    {
        TerminalWindowHarness harness(address);
        harness.start();
        harness.setInputs(0x01);
        // 600 ms lie between the rise of input 0 and that of input 1, which is too long for the
        // two to count as one passage.
        harness.passTime(600);
        harness.setInputs(0x03);
        QCOMPARE(harness.station.rows(QStringLiteral("tblstatistik")), 0);
        // Input 1's late rise has armed input 0: input 0 rising again now counts it.
        harness.setInputs(0x02);
        // From 0x02 to 0x03 only bit 0 rises, so the passage goes to IN1 and OUT1 stays at 0.
        harness.setInputs(0x03);
        QTRY_COMPARE(harness.station.count(QStringLiteral("IN1")), 1);
        QCOMPARE(harness.station.count(QStringLiteral("OUT1")), 0);
    }

    void severalBytesInOneAnswerAreReadAsTheFirst()
    {
        TerminalWindowHarness harness(address);
        harness.configure([](TerminalSettings& naming) { naming.independentInputs = true; });
        // Each answer now carries a trailing zero byte. Were that byte read as a state too, input
        // 0 would seem to fall after each 0x01 and the second 0x01 would count again, giving 2
        // instead of 1.
        harness.terminal.setExtraAnswerBytes(QByteArray("\x00", 1));
        harness.start();
        harness.setInputs(0x01);
        harness.setInputs(0x01);
        QTRY_COMPARE(harness.station.count(QStringLiteral("IN1")), 1);
        QCOMPARE(harness.terminal.receivedCommands(), QByteArray("\x61\x00", 2));
    }

    void pollsCarryTheSabotageRequestOnlyWhileMonitoring_data()
    {
        QTest::addColumn<bool>("sabotage");
        QTest::addColumn<QByteArray>("poll");
        QTest::newRow("monitoring") << true << QByteArray("AT");
        QTest::newRow("not monitoring") << false << QByteArray("T");
    }
    void pollsCarryTheSabotageRequestOnlyWhileMonitoring()
    {
        QFETCH(bool, sabotage);
        QFETCH(QByteArray, poll);
        TerminalWindowHarness harness(address);
        harness.settings.setSabotage(sabotage, 20);
        harness.start();
        // Polling goes on during the check, so the test waits for three polls' worth of bytes and
        // compares just that prefix: 6 bytes, ATATAT, with monitoring and 3 bytes, TTT, without.
        QTRY_VERIFY(harness.terminal.received().size() >= poll.size() * 3);
        QCOMPARE(harness.terminal.received().left(poll.size() * 3), poll.repeated(3));
    }

    void pulseBlockRecordsUnderTheFirstInputsName()
    {
        TerminalWindowHarness harness(address);
        harness.settings.setCountsInputStates(false);
        harness.start();
        QTimer* watchdog = harness.timer(QStringLiteral("tmrControlInput_2"));
        // The watchdog is started by hand so that its being stopped afterwards can only come from
        // the received block.
        watchdog->start();
        harness.terminal.sendRaw("3");
        QTRY_COMPARE(harness.station.count(QStringLiteral("IN1")), 1);
        QVERIFY(!watchdog->isActive());
        // In this mode a count is recorded without any command going back to the terminal.
        QCOMPARE(harness.terminal.receivedCommands(), QByteArray());
    }

    void flashCommandIsSentAsTwoBytes()
    {
        TerminalWindowHarness harness(address);
        harness.start();
        harness.link->flash(5, 9);
        QTRY_COMPARE(harness.terminal.receivedCommands(), QByteArray("\x67\x00", 2));
    }

    void passageOutsideTheCountingDayMarksInputOneInactive()
    {
        TerminalWindowHarness harness(address);
        harness.settings.setCountingPeriod({QStringLiteral("07:45"), QStringLiteral("17:10"), QStringLiteral("0")});
        harness.start();
        // The clock moves after start(), to one minute past the 17:10 end of the period, so the
        // passage must leave no row and turn the label to its inactive text and colour.
        Clock::setNow(QDateTime(QDate(2002, 3, 7), QTime(17, 11, 0)));
        harness.link->recordPassage(QStringLiteral("IN1"));
        QCOMPARE(harness.station.rows(QStringLiteral("tblstatistik")), 0);
        QVERIFY(harness.label(1).endsWith(QStringLiteral("INAKTIV")));
        QCOMPARE(harness.labelColour(1), QColor(192, 0, 0));
    }

    void passageInTheLastMinuteOfTheDayIsRecorded()
    {
        TerminalWindowHarness harness(address);
        harness.start();
        Clock::setNow(QDateTime(QDate(2002, 3, 7), QTime(23, 59, 30)));
        harness.link->recordPassage(QStringLiteral("IN1"));
        // Rows are written in the background, so the query has to wait for the writer. A passage
        // at 23:59:30 must still land in hour 23 of the same day.
        QVERIFY(stationWriter()->waitUntilWritten(5000));
        QCOMPARE(harness.station.rows(QStringLiteral("tblstatistik"), QStringLiteral("Stunde=23 AND Haeufigkeit=1")),
                 1);
        QVERIFY(!harness.label(1).endsWith(QStringLiteral("INAKTIV")));
    }

    void longInputNameGivesWayToTheStateWord()
    {
        const QString longName = QStringLiteral("Haupteingang Nord neben der Kasse Etage2");
        // Guards the premise of the test: the name must be long enough that it cannot be shown in
        // full.
        QCOMPARE(longName.size(), 40);
        TerminalWindowHarness harness(address);
        harness.configure([&](TerminalSettings& naming) { naming.inputNames[0] = longName; });
        harness.start();
        auto* label = control<QLabel>(harness.device.get(), "lblStatus_0");
        // A label fits when it has exactly two lines, the second still begins with the start of
        // the name and ends with the closing bracket and the whole state word, and neither line is
        // wider than the label's contents.
        const auto fits = [label](const QString& word) {
            const QStringList lines = label->text().split(QLatin1Char('\n'));
            if (lines.size() != 2 || !lines.at(1).startsWith(QStringLiteral("Zähler (Haupt")) ||
                !lines.at(1).endsWith(QStringLiteral(")  ") + word))
                return false;
            for (const QString& line : lines) {
                if (label->fontMetrics().horizontalAdvance(line) > label->contentsRect().width())
                    return false;
            }
            return true;
        };
        QVERIFY2(fits(QStringLiteral("ONLINE")), qPrintable(label->text()));
        QVERIFY(!label->text().contains(longName));
        // Firing the watchdog after 20 ms swaps ONLINE for the longer INAKTIV, so the name has to
        // be shortened anew for the new word.
        harness.timer(QStringLiteral("tmrControlInput_0"))->start(20);
        QTRY_VERIFY2(fits(QStringLiteral("INAKTIV")), qPrintable(label->text()));
    }

    void watchdogShowsTheInputInactive()
    {
        TerminalWindowHarness harness(address);
        harness.start();
        QTimer* watchdog = harness.timer(QStringLiteral("tmrControlInput_0"));
        QVERIFY(watchdog->isActive());
        // Restarting with 20 ms replaces the normal interval. The timer must not run on after it
        // has fired.
        watchdog->start(20);
        QTRY_VERIFY(harness.label(0).endsWith(QStringLiteral("INAKTIV")));
        QVERIFY(!watchdog->isActive());
    }
};

// The test class is declared in this source file, so its generated moc code has to be included
// below.
QTEST_MAIN(TestFormDeviceCounting)
#include "tst_TerminalWindowCounting.moc"
