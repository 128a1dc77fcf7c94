/*
 * Checks when a covered input is recorded as a sabotage attempt and when that attempt ends. Each
 * test sets monitoring, starts the harness, then alternates input states with passing time and
 * reads the recorded events. An attempt begins once an input has stayed covered past the limit and
 * ends when a later answer shows it free. The status field shows the latest change in text and
 * colour.
 */
#include "tests/station/TerminalWindowHarness.h"

#include <QPlainTextEdit>

namespace {
const QString address = QStringLiteral("127.0.4.1");
// Event texts with the fields separated by bars; %1 takes the input name, such as IN1.
const QString started = QStringLiteral("Nordtür|%1|Sabotageversuch gestartet");
const QString stopped = QStringLiteral("Nordtür|%1|Sabotageversuch gestoppt");
} // namespace

class TestSabotage : public QObject {
    Q_OBJECT

private:
    static void startMonitoredDevice(TerminalWindowHarness& harness)
    {
        // Must precede start(), because monitoring is taken over at initialisation. The limit of 1
        // behaves as one second here: 500 ms covered is harmless, 1100 ms is an attempt.
        harness.settings.setSabotage(true, 1);
        harness.start();
        // Gives the window a first answer with all inputs free, from which the later covering is a
        // change.
        harness.setInputs(0x00);
    }

    static QPlainTextEdit* status(TerminalWindowHarness& harness)
    {
        return control<QPlainTextEdit>(harness.device.get(), "txtStatus");
    }

private Q_SLOTS:
    void inputFreedInTimeRecordsNothing()
    {
        TerminalWindowHarness harness(address);
        startMonitoredDevice(harness);
        harness.setInputs(0x01);
        harness.passTime(500);
        harness.setInputs(0x00);
        // 500 and 800 ms add up to 1300 ms, beyond the limit. A measurement not ended by the
        // freeing answer would therefore show up as an event.
        harness.passTime(800);
        harness.setInputs(0x00);
        QCOMPARE(harness.station.events(), QStringList());
    }

    void coveredInputStartsAndFreedInputStopsAnAttempt()
    {
        TerminalWindowHarness harness(address);
        startMonitoredDevice(harness);
        // Fixes date and minute for the texts compared below. They are matched only up to the
        // minute, since the seconds depend on the run.
        Clock::setOffsetTo(QDateTime(QDate(2002, 3, 7), QTime(14, 0, 0)));
        harness.setInputs(0x01);
        QCOMPARE(harness.station.events(), QStringList());
        harness.passTime(1100);
        harness.setInputs(0x01);
        QCOMPARE(harness.station.events(), QStringList{started.arg(QStringLiteral("IN1"))});
        QVERIFY(
            status(harness)->toPlainText().startsWith(QStringLiteral("Sabotageversuch erkannt am 07.03.2002 14:00:")));
        QCOMPARE(status(harness)->palette().color(QPalette::Base), QColor(192, 0, 0));
        harness.passTime(1300);
        // Still covered after another 1300 ms: a running attempt must not be recorded a second
        // time.
        harness.setInputs(0x01);
        QCOMPARE(harness.station.events().size(), 1);
        harness.setInputs(0x00);
        QTRY_COMPARE(harness.station.events().size(), 2);
        QCOMPARE(harness.station.events().last(), stopped.arg(QStringLiteral("IN1")));
        QVERIFY(
            status(harness)->toPlainText().startsWith(QStringLiteral("Sabotageversuch beendet am 07.03.2002 14:00:")));
        QCOMPARE(status(harness)->palette().color(QPalette::Base), QColor(255, 255, 255));
    }

    void bothInputsOfThePairGiveTwoAttempts()
    {
        TerminalWindowHarness harness(address);
        startMonitoredDevice(harness);
        harness.setInputs(0x03);
        harness.passTime(1100);
        harness.setInputs(0x03);
        QCOMPARE(harness.station.events().size(), 2);
        harness.setInputs(0x00);
        QTRY_COMPARE(harness.station.events().size(), 4);
        // The order within a pair of events is left open, so each half of the list is searched:
        // the first two entries must be the starts, the last two the stops.
        const QStringList events = harness.station.events();
        QVERIFY(events.mid(0, 2).contains(started.arg(QStringLiteral("IN1"))));
        QVERIFY(events.mid(0, 2).contains(started.arg(QStringLiteral("OUT1"))));
        QVERIFY(events.mid(2, 2).contains(stopped.arg(QStringLiteral("IN1"))));
        QVERIFY(events.mid(2, 2).contains(stopped.arg(QStringLiteral("OUT1"))));
    }

    void monitoringSwitchedOnLaterWaitsForTheNextInitialisation()
    {
        TerminalWindowHarness harness(address);
        harness.settings.setSabotage(false, 1);
        harness.start();
        // Switched on after start(), so the running window keeps working without monitoring even
        // though the input stays covered for 1300 ms.
        harness.settings.setSabotage(true, 1);
        harness.setInputs(0x01);
        harness.passTime(1300);
        harness.setInputs(0x01);
        harness.setInputs(0x00);
        QCOMPARE(harness.station.events(), QStringList());
    }

    void secondPairIsNeverWatched()
    {
        TerminalWindowHarness harness(address);
        startMonitoredDevice(harness);
        // 0x0C sets bits 2 and 3, the second pair. Even 1500 ms of covering, well past the limit,
        // must leave no event.
        harness.setInputs(0x0C);
        harness.passTime(1500);
        harness.setInputs(0x0C);
        harness.setInputs(0x00);
        QCOMPARE(harness.station.events(), QStringList());
    }
};

QTEST_MAIN(TestSabotage)
#include "tst_TerminalWindowSabotage.moc"
