/*
 * Feeds FloorTotals the passages counted per floor so far in the counting day, together with a
 * time, and checks the occupancy, the capacity level and the list of floors that have just become
 * full. Manual corrections, the change of the counting day and restarts are laid over these
 * totals. Each test writes its settings through loadSettings before it builds a FloorTotals on
 * them. Restarts are played by building a second FloorTotals on the same state file. Floors are
 * numbered from 1 in calls and reports, but readings() is indexed from 0.
 */
#include "core/counting/FloorTotals.h"
#include "core/settings/IniFile.h"
#include "core/settings/StationSettings.h"
#include "core/support/ProgramDir.h"
#include "tests/support/TestSupport.h"

#include <QtTest>

namespace {

using Level = FloorReading::Level;

// Lies inside the counting hours 07:00 to 20:00, so seconds or minutes added to it stay in the
// same counting day.
const QDateTime dayOne(QDate(2026, 3, 2), QTime(10, 0));

// Floors holding these people, counted as entrances (or, below 0, as exits).
std::vector<PassageCounts> people(std::initializer_list<qint64> floors)
{
    std::vector<PassageCounts> passages;
    // The sign picks the side: people({-3, 4}) gives {0, 3} and {4, 0}, so the first floor has
    // three more exits than entrances.
    for (const qint64 floor : floors)
        passages.push_back(floor >= 0 ? PassageCounts{floor, 0} : PassageCounts{0, -floor});
    return passages;
}

} // namespace

class TestFloorTotals : public QObject {
    Q_OBJECT

private:
    // Holds the settings and state files of one test; a new directory per test keeps a state file
    // from reaching the next one.
    std::unique_ptr<TempProgramDir> m_dir;
    // Null until loadSettings has run, so a test must call that before it dereferences this.
    std::unique_ptr<StationSettings> m_settings;

    // Floor 1 of two, counting from 07:00 to 20:00.
    void loadSettings(const QByteArray& floors)
    {
        // The argument lands directly after the [Etagen] header, so it must consist of lines of
        // that section, each with its own line end; an empty argument leaves the section without
        // entries.
        m_dir->write(QStringLiteral("einstellung.ini"),
                     "[Verbindung]\r\nAnzahl=0\r\n[EtagenZaehlung]\r\naktiviert=1\r\n"
                     "anzahlEtagen=2\r\n[Zeiten]\r\nuhrzeitTagBeginn=07:00\r\n"
                     "uhrzeitTagEnde=20:00\r\n[Etagen]\r\n" +
                         floors);
        // Built only after the file is written, so that it is there to be read.
        m_settings = std::make_unique<StationSettings>(settingsFile());
    }

private Q_SLOTS:
    // Qt Test runs this before every test function and every data row, so rows of one test do not
    // share state either.
    void init() { m_dir = std::make_unique<TempProgramDir>(); }
    void cleanup()
    {
        // The settings go first, while the directory holding their file still exists.
        m_settings.reset();
        m_dir.reset();
    }

    void capacityLevelsAndTheEventOncePerFilling_data()
    {
        QTest::addColumn<QList<int>>("counts");
        // Levels are compared as numbers: with capacity 10, 8 people give 0, 9 give 1, and 10 or
        // more give 2.
        QTest::addColumn<QList<int>>("levels");
        // 1 where this step must report floor 1 as full, 0 where update must return an empty list.
        QTest::addColumn<QList<int>>("reported");
        // Capacity 10: amber from 9, red from 10; reported again only after falling below 9.
        QTest::newRow("rising") << QList<int>{8, 9, 10, 11, 12} << QList<int>{0, 1, 2, 2, 2}
                                << QList<int>{0, 0, 1, 0, 0};
        // 9 is still near capacity, so the return to 10 belongs to the same filling and stays
        // silent.
        QTest::newRow("near capacity keeps it reported")
            << QList<int>{10, 9, 10} << QList<int>{2, 1, 2} << QList<int>{1, 0, 0};
        // 8 is below the near-capacity mark of 9, which ends the filling; the next 10 is a new
        // one.
        QTest::newRow("below near capacity re-arms")
            << QList<int>{10, 8, 10} << QList<int>{2, 0, 2} << QList<int>{1, 0, 1};
        QTest::newRow("straight to full") << QList<int>{0, 25} << QList<int>{0, 2} << QList<int>{0, 1};
    }

    void capacityLevelsAndTheEventOncePerFilling()
    {
        QFETCH(QList<int>, counts);
        QFETCH(QList<int>, levels);
        QFETCH(QList<int>, reported);
        loadSettings("Kapazitaet1=10\r\n");
        FloorTotals floors(*m_settings);
        for (int step = 0; step < counts.size(); ++step) {
            // Both floors get the same count, so floor 2 shows that even 25 people raise no level
            // and no report where no capacity is set.
            const std::vector<int> reached = floors.update(people({counts[step], counts[step]}), dayOne.addSecs(step));
            QCOMPARE(int(floors.readings()[0].level), levels[step]);
            QCOMPARE(reached, reported[step] ? std::vector<int>{1} : std::vector<int>{});
            // Floor 2 has no capacity.
            QCOMPARE(int(floors.readings()[1].level), int(Level::Normal));
            QCOMPARE(floors.readings()[1].capacity, 0);
        }
    }

    void negativeCountIsShownAsZeroAndKeptRaw()
    {
        loadSettings("");
        FloorTotals floors(*m_settings);
        floors.update(people({-3, 4}), dayOne);
        QCOMPARE(floors.readings()[0].shown, qint64(0));
        QCOMPARE(floors.readings()[0].raw, qint64(-3));
        // Counts are totals of the day, not increments: -3, then -1, then 2 means that two and
        // then three more people came in. Had the raw value been cut to 0 at the first step, the
        // later readings would be too high.
        floors.update(people({-1, 4}), dayOne);
        QCOMPARE(floors.readings()[0].raw, qint64(-1));
        floors.update(people({2, 4}), dayOne);
        QCOMPARE(floors.readings()[0].shown, qint64(2));
    }

    void correctionSetsTheFloorAndFollowingPassagesCountOnIt()
    {
        loadSettings("Kapazitaet2=6\r\n");
        FloorTotals floors(*m_settings);
        floors.update(people({-3, 1}), dayOne);
        // With -3 counted, showing 5 takes an offset of 8; the next total of -1 therefore shows 7.
        // The list is empty because floor 1 has no capacity here.
        QVERIFY(floors.correct(1, 5).empty());
        QCOMPARE(floors.readings()[0].shown, qint64(5));
        floors.update(people({-1, 1}), dayOne.addSecs(60));
        QCOMPARE(floors.readings()[0].shown, qint64(7));
        QCOMPARE(floors.readings()[1].shown, qint64(1));
        // A correction can fill a floor just as passages can: 6 meets the capacity of 6 and is
        // reported by the call itself.
        QCOMPARE(floors.correct(2, 6), std::vector<int>{2});
        // Only floors 1 and 2 exist; numbers on either side of that range report nothing.
        QVERIFY(floors.correct(3, 1).empty());
        QVERIFY(floors.correct(0, 1).empty());
    }

    void theCountingDaysStartResetsOrCarriesOver_data()
    {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<qint64>("atStart");
        QTest::newRow("reset by default") << QByteArray() << qint64(0);
        QTest::newRow("reset switched on") << QByteArray("NullstellenTagesbeginn=1\r\n") << qint64(0);
        QTest::newRow("carried over") << QByteArray("NullstellenTagesbeginn=0\r\n") << qint64(5);
    }

    void theCountingDaysStartResetsOrCarriesOver()
    {
        QFETCH(QByteArray, setting);
        QFETCH(qint64, atStart);
        loadSettings(setting + "Kapazitaet1=5\r\n");
        FloorTotals floors(*m_settings);
        // 12 exceeds the capacity of 5 and is reported thirty seconds before the day ends. The
        // correction to 5 leaves the floor full, so it adds no second report.
        QCOMPARE(floors.update(people({12, 0}), QDateTime(QDate(2026, 3, 2), QTime(19, 59, 30))), std::vector<int>{1});
        QVERIFY(floors.correct(1, 5).empty());
        // The next counting day starts; its day totals start from nothing.
        const QDateTime start(QDate(2026, 3, 3), QTime(7, 0));
        // The totals fall from 12 to 0 with the new day. The offset of -7 must not be applied to
        // them: the floor starts at 0, or at the 5 people carried over.
        const std::vector<int> reached = floors.update(people({0, 0}), start);
        QCOMPARE(floors.readings()[0].shown, atStart);
        // A floor still full on the new day is reported for that day.
        QCOMPARE(reached, atStart == 5 ? std::vector<int>{1} : std::vector<int>{});
        // Two entrances later the floor shows 2 after a reset and 7 after a carry-over.
        floors.update(people({2, 0}), start.addSecs(60));
        QCOMPARE(floors.readings()[0].shown, atStart + 2);
    }

    void aRestartKeepsTheCountingDaysOccupancy_data()
    {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<QDateTime>("restartAt");
        QTest::addColumn<qint64>("counted");
        QTest::addColumn<qint64>("shown");
        const QDateTime sameDay(QDate(2026, 3, 2), QTime(15, 0));
        const QDateTime nextDay(QDate(2026, 3, 3), QTime(8, 0));
        // Corrected to 5 at 10:00 with 12 counted (offset -7); later 14 counted.
        QTest::newRow("same day") << QByteArray() << sameDay << qint64(14) << qint64(7);
        QTest::newRow("same day, carry-over")
            << QByteArray("NullstellenTagesbeginn=0\r\n") << sameDay << qint64(14) << qint64(7);
        QTest::newRow("next day resets") << QByteArray() << nextDay << qint64(3) << qint64(3);
        // Off over the day's end: what was counted after the correction is not in the state.
        QTest::newRow("next day, state of an earlier day dropped")
            << QByteArray("NullstellenTagesbeginn=0\r\n") << nextDay << qint64(3) << qint64(3);
    }

    void aRestartKeepsTheCountingDaysOccupancy()
    {
        QFETCH(QByteArray, setting);
        QFETCH(QDateTime, restartAt);
        QFETCH(qint64, counted);
        QFETCH(qint64, shown);
        loadSettings(setting);
        const QString state = programFile(QStringLiteral("etagenbelegung.ini"));
        {
            // The block ends the first object before the next one opens the same state file, as a
            // restart would.
            FloorTotals floors(*m_settings, state);
            floors.update(people({12, 0}), dayOne);
            floors.correct(1, 5);
        }
        FloorTotals restarted(*m_settings, state);
        // The time of the first update tells whether the stored state still applies: on the same
        // day 14 counted with offset -7 show 7, on the next day the 3 counted show as they are.
        restarted.update(people({counted, 0}), restartAt);
        QCOMPARE(restarted.readings()[0].shown, shown);
        QCOMPARE(restarted.readings()[1].shown, qint64(0));
    }

    void carriedOverOccupancySurvivesARestart()
    {
        loadSettings("NullstellenTagesbeginn=0\r\n");
        const QString state = programFile(QStringLiteral("etagenbelegung.ini"));
        const QDateTime start(QDate(2026, 3, 3), QTime(7, 0));
        {
            FloorTotals floors(*m_settings, state);
            floors.update(people({9, 4}), dayOne);
            // This update at the new day's start turns the 9 and 4 people into that day's starting
            // values. Without it the state would still belong to the day before and be dropped at
            // the restart.
            floors.update(people({0, 0}), start);
            QCOMPARE(floors.readings()[0].shown, qint64(9));
        }
        FloorTotals restarted(*m_settings, state);
        // The carried values are added to the new day's totals: 9 + 2 = 11 and 4 + 1 = 5.
        restarted.update(people({2, 1}), start.addSecs(3600));
        QCOMPARE(restarted.readings()[0].shown, qint64(11));
        QCOMPARE(restarted.readings()[1].shown, qint64(5));
        // Without a state file nothing is carried over a restart.
        FloorTotals inMemory(*m_settings);
        inMemory.update(people({2, 1}), start.addSecs(3600));
        QCOMPARE(inMemory.readings()[0].shown, qint64(2));
    }

    void aFullFloorIsNotReportedAgainAfterARestart()
    {
        loadSettings("Kapazitaet1=10\r\n");
        const QString state = programFile(QStringLiteral("etagenbelegung.ini"));
        {
            FloorTotals floors(*m_settings, state);
            QCOMPARE(floors.update(people({10, 0}), dayOne), std::vector<int>{1});
        }
        FloorTotals sameDay(*m_settings, state);
        // 11 is over the capacity, but the report made before the restart counts for the whole
        // filling.
        QVERIFY(sameDay.update(people({11, 0}), dayOne.addSecs(600)).empty());
        // Freed below 90 % and full again: reported once more.
        QVERIFY(sameDay.update(people({5, 0}), dayOne.addSecs(1200)).empty());
        // The object before it is still alive here, so the freed floor must already be in the
        // state file when update returns; writing it only on destruction would suppress the next
        // report.
        FloorTotals again(*m_settings, state);
        QCOMPARE(again.update(people({10, 0}), dayOne.addSecs(1800)), std::vector<int>{1});
        // A new counting day reports a full floor for that day.
        FloorTotals nextDay(*m_settings, state);
        QCOMPARE(nextDay.update(people({10, 0}), dayOne.addDays(1)), std::vector<int>{1});
    }
};

QTEST_GUILESS_MAIN(TestFloorTotals)
#include "tst_FloorTotals.moc"
