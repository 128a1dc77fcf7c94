#include "core/counting/DatabaseWriter.h"
#include "core/counting/TerminalLink.h"
#include "core/settings/StationSettings.h"
#include "core/support/Clock.h"
#include "tests/support/TerminalFixture.h"
#include "tools/terminal-sim/SimulatedTerminal.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlQuery>

namespace {

// Longer than the busy timeout every connection of the station is opened with.
constexpr int beyondBusyTimeoutMs = 9000;

QStringList errorLog(const StationFixture& station)
{
    return textLines(station.dir().read(QStringLiteral("error.log")));
}

} // namespace

class TestDatabaseWriter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { Clock::reset(); }

    // A simulated terminal goes on sending passages while another connection holds the lock
    // for longer than the busy timeout: each arrives once, in its own hour, afterwards.
    void passagesWaitForAHeldLockAndArriveOnce()
    {
        // Midday, so that no counting day ends while the lock is held.
        Clock::setOffsetTo(QDateTime(QDate::currentDate(), QTime(12, 0)));
        StationFixture station;
        SimulatedTerminal terminal(QHostAddress(QStringLiteral("127.0.9.21")));
        StationSettings settings(settingsFile());
        settings.setTerminalAddress(0, QStringLiteral("127.0.9.21"));
        QVERIFY(terminal.listen());
        TerminalLink link(0, settings);
        QCOMPARE(link.start(), TerminalLink::AddressCheck::Accepted);
        QTRY_COMPARE(link.state(), TerminalLink::State::Online);
        const auto setInputs = [&terminal](quint8 bits) {
            terminal.setInputByte(bits);
            const auto polls = terminal.received().count('T');
            // Polling goes on while the lock is held: the link never waits for the database.
            QTRY_VERIFY_WITH_TIMEOUT(terminal.received().count('T') >= polls + 2, 2000);
        };
        constexpr int passages = 12;
        QElapsedTimer held;
        {
            WriteLockHolder lock;
            held.start();
            for (int i = 0; i < passages; ++i) {
                setInputs(0x01);
                setInputs(0x03);
                setInputs(0x00);
            }
            QVERIFY(stationWriter()->waitingPassages() > 0);
            QCOMPARE(station.storedCount(QStringLiteral("OUT1")), 0);
            QTest::qWait(int(std::max<qint64>(0, beyondBusyTimeoutMs - held.elapsed())));
            QCOMPARE(stationWriter()->waitingPassages(), passages);
        }
        QTRY_COMPARE(station.count(QStringLiteral("OUT1")), passages);
        QCOMPARE(station.rows(QStringLiteral("tblstatistik")), 1);
        QCOMPARE(stationWriter()->waitingPassages(), 0);
        QTRY_COMPARE(link.dayTotal(1), passages);
        // One line for the whole wait, when it ends: the passages arrived after all.
        const QStringList logged = errorLog(station);
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged.first().contains(QStringLiteral(" s lang gesperrt; %1 Durchgänge warteten").arg(passages)),
                 qPrintable(logged.first()));
        QVERIFY(stationWriter()->failedWrites() > 0);
    }

    // Waiting passages keep their order and their own hour.
    void waitingPassagesKeepTheirTime()
    {
        StationFixture station;
        DatabaseWriter& writer = *stationWriter();
        const QDate day(2026, 3, 2);
        {
            WriteLockHolder lock;
            writer.addPassage({QStringLiteral("T"), QStringLiteral("IN"), QDateTime(day, QTime(9, 59, 59))});
            writer.addPassage({QStringLiteral("T"), QStringLiteral("IN"), QDateTime(day, QTime(10, 0, 0))});
            writer.addPassage({QStringLiteral("T"), QStringLiteral("IN"), QDateTime(day, QTime(10, 0, 1))});
            QTest::qWait(3 * DatabaseWriter::attemptTimeoutMs);
            QCOMPARE(writer.waitingPassages(), 3);
        }
        QVERIFY(writer.waitUntilWritten(5000));
        QCOMPARE(station.rows(QStringLiteral("tblstatistik"), QStringLiteral("Stunde=9 AND Haeufigkeit=1")), 1);
        QCOMPARE(station.rows(QStringLiteral("tblstatistik"), QStringLiteral("Stunde=10 AND Haeufigkeit=2")), 1);
        // The hour turned while they waited: the count log says what hour 9 held, as it does live.
        QCOMPARE(textLines(station.dir().read(QStringLiteral("log.txt"))),
                 QStringList{QStringLiteral("02/03/2026 09:00 1 0")});
    }

    // A write that fails for another reason than a lock says so when it begins and when it works
    // again, once each however often the writer tries meanwhile.
    void aFailingWriteIsLoggedWhenItBeginsAndWhenItEnds()
    {
        StationFixture station;
        DatabaseWriter& writer = *stationWriter();
        QVERIFY(QSqlQuery(station.db())
                    .exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON tblstatistik BEGIN SELECT "
                                         "RAISE(ABORT, 'kein Platz'); END")));
        for (int i = 0; i < 3; ++i)
            writer.addPassage({QStringLiteral("T"), QStringLiteral("IN"), Clock::now()});
        QTRY_VERIFY(writer.failedWrites() >= 3);
        QCOMPARE(writer.waitingPassages(), 3);
        QStringList logged = errorLog(station);
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged.first().contains(QStringLiteral("kein Platz")), qPrintable(logged.first()));

        QVERIFY(QSqlQuery(station.db()).exec(QStringLiteral("DROP TRIGGER refuse")));
        QVERIFY(writer.waitUntilWritten(5000));
        QCOMPARE(station.storedCount(QStringLiteral("IN")), 3);
        logged = errorLog(station);
        QCOMPARE(logged.size(), 2);
        QVERIFY2(logged.last().contains(QStringLiteral("geht nach")) &&
                     logged.last().contains(QStringLiteral("3 Durchgänge warteten")),
                 qPrintable(logged.last()));
    }

    // With nothing waiting, a passage is committed before addPassage returns. Committed that way
    // thousands of times, the write-ahead log stays near the size of one checkpoint (1 MiB).
    void passagesAreCommittedAtOnceAndCheckpointed()
    {
        StationFixture station;
        DatabaseWriter& writer = *stationWriter();
        QSignalSpy written(&writer, &DatabaseWriter::passageWritten);
        writer.addPassage({QStringLiteral("T"), QStringLiteral("IN"), Clock::now()});
        QCOMPARE(station.storedCount(QStringLiteral("IN")), 1);
        QTRY_COMPARE(written.count(), 1);

        constexpr int passages = 3000;
        const QDateTime start = Clock::now();
        for (int i = 0; i < passages; ++i)
            writer.addPassage({QStringLiteral("T%1").arg(i % 50), QStringLiteral("OUT"), start.addSecs(i * 10)});
        QCOMPARE(station.count(QStringLiteral("OUT")), passages);
        QTRY_COMPARE(written.count(), passages + 1);
        // Without checkpoints the log holds every commit's pages: about 27 MB here.
        const qint64 walBytes = QFileInfo(databaseFile() + QStringLiteral("-wal")).size();
        QVERIFY2(walBytes < 2 * 1024 * 1024, QByteArray::number(walBytes).constData());
    }

    // Passages that could not be written before the station ended are counted on the next start.
    void passagesLeftWaitingAreReportedOnTheNextStart()
    {
        StationFixture station;
        {
            WriteLockHolder lock;
            for (int i = 0; i < 5; ++i)
                stationWriter()->addPassage({QStringLiteral("T"), QStringLiteral("IN"), Clock::now()});
            closeStationWriter();
        }
        QCOMPARE(station.storedCount(QStringLiteral("IN")), 0);
        QCOMPARE(openStationWriter().lostAtStart(), 5);
        closeStationWriter();
        QCOMPARE(openStationWriter().lostAtStart(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDatabaseWriter)
#include "tst_DatabaseWriter.moc"
