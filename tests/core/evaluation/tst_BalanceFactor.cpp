#include "core/counting/BalanceFactor.h"
#include "core/counting/FloorTotals.h"
#include "core/evaluation/BalanceEstimate.h"
#include "core/settings/IniFile.h"
#include "core/settings/StationSettings.h"
#include "core/storage/Database.h"
#include "core/support/ProgramDir.h"
#include "tests/support/CountFixture.h"
#include "tests/support/TestSupport.h"

#include <QtTest>

namespace {

const QDate today(2026, 6, 15);
const QString reader = QStringLiteral("balance_reader");

// One day of the shop's door T1: entrances on IN1 in the morning, exits on OUT1 in the afternoon.
struct ShopDay {
    int daysBack = 1;
    int entrances = 0;
    int exits = 0;
};
using ShopDays = QList<ShopDay>;

QList<CountRow> shopDayRows(const ShopDays& days)
{
    QList<CountRow> rows;
    for (const ShopDay& day : days) {
        const QDate date = today.addDays(-day.daysBack);
        rows.append({QStringLiteral("T1"), QStringLiteral("IN1"), date, 10, day.entrances});
        rows.append({QStringLiteral("T1"), QStringLiteral("OUT1"), date, 16, day.exits});
    }
    return rows;
}

// daysBack 1..count, each with the same passages.
ShopDays sameDays(int first, int count, int entrances, int exits)
{
    ShopDays days;
    for (int back = first; back < first + count; ++back)
        days.append({back, entrances, exits});
    return days;
}

std::optional<BalanceFactor> shopFactor()
{
    ShopBalanceResult result;
    {
        OpenedDatabase opened = openDatabase(databaseFile(), reader, OpenMode::ReadOnly);
        result = estimateShopBalance(opened.db, EvaluationSource::local(), BalanceDirections(), today);
    }
    closeDatabase(reader);
    if (result.failure)
        qWarning() << result.failure->description;
    return result.failure ? std::nullopt : result.factor;
}

// The floors of the program directory's settings as the station estimates them today.
FloorBalanceResult floorFactors()
{
    const StationSettings settings(settingsFile());
    FloorBalanceResult result;
    {
        OpenedDatabase opened = openDatabase(databaseFile(), reader, OpenMode::ReadOnly);
        result = estimateFloorBalance(opened.db, settings, today);
    }
    closeDatabase(reader);
    return result;
}

} // namespace

class TestBalanceFactor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shopFactorFromTheClosedDays_data()
    {
        QTest::addColumn<ShopDays>("days");
        QTest::addColumn<double>("factor"); // 0: none
        QTest::addColumn<int>("daysUsed");
        // The last 28 days miss every tenth exit; the weeks before counted both alike.
        QTest::newRow("28 days with exits under-counted")
            << sameDays(1, 28, 500, 450) + sameDays(29, 14, 400, 400) << 500.0 / 450.0 << 28;
        QTest::newRow("fewer than the minimum days") << sameDays(1, 6, 500, 450) << 0.0 << 0;
        QTest::newRow("the minimum days") << sameDays(1, 7, 500, 400) << 1.25 << 7;
        QTest::newRow("closed days leave no gap") << sameDays(3, 5, 500, 400) + sameDays(40, 5, 500, 400) << 1.25 << 10;
        // An exit door that did not count: nothing about its beams, so the day is left out.
        QTest::newRow("days with zero exits ignored")
            << sameDays(1, 5, 600, 0) + sameDays(6, 10, 500, 400) << 1.25 << 10;
        QTest::newRow("days with too few passages ignored")
            << sameDays(1, 5, 19, 15) + sameDays(6, 10, 500, 400) << 1.25 << 10;
        QTest::newRow("a door standing still half the day ignored")
            << ShopDays{{1, 500, 200}, {2, 200, 500}} + sameDays(3, 10, 500, 400) << 1.25 << 10;
        // Today's passages are not a closed day, whatever they say.
        QTest::newRow("today excluded") << ShopDays{{0, 900, 100}} + sameDays(1, 10, 500, 400) << 1.25 << 10;
        QTest::newRow("only today") << ShopDays{{0, 500, 400}} << 0.0 << 0;
        QTest::newRow("older than the look back")
            << sameDays(BalanceFactor::lookbackDays + 1, 10, 500, 400) << 0.0 << 0;
    }

    void shopFactorFromTheClosedDays()
    {
        QFETCH(ShopDays, days);
        QFETCH(double, factor);
        QFETCH(int, daysUsed);
        TempProgramDir dir;
        writeCountRows(shopDayRows(days));
        const std::optional<BalanceFactor> estimated = shopFactor();
        QCOMPARE(estimated.has_value(), factor > 0);
        if (!estimated)
            return;
        QVERIFY2(qAbs(estimated->factor - factor) < 1e-9, qPrintable(QString::number(estimated->factor, 'g', 12)));
        QCOMPARE(estimated->days, daysUsed);
    }

    // Two floors with doors of their own: floor 1 a two-unit door going by its names, floor 2 a
    // door with directions set ("Treppe hoch" comes in, "Treppe runter" goes out) and a counter
    // set to "keine". Each floor gets its own factor from its own doors.
    void everyFloorHasItsOwnFactor()
    {
        TempProgramDir dir;
        dir.write(QStringLiteral("einstellung.ini"),
                  "[Verbindung]\r\nAnzahl=2\r\nAdresse0=127.0.56.1\r\nAdresse1=127.0.56.2\r\n"
                  "AnzahlEinheiten0=2\r\nAnzahlEinheiten1=3\r\n"
                  "[Namenszuweisungen]\r\nIPName0=Erdgeschoss\r\nInput00=IN\r\nInput10=OUT\r\n"
                  "IPName1=Treppe\r\nInput01=Treppe hoch\r\nInput11=Treppe runter\r\nInput21=Kasse\r\n"
                  "Richtung01=Eingang\r\nRichtung11=Ausgang\r\nRichtung21=keine\r\n"
                  "[EtagenZaehlung]\r\naktiviert=1\r\nanzahlEtagen=3\r\netagenZaehler10=127.0.56.1\r\n"
                  "etagenZaehler20=127.0.56.2\r\n");
        QList<CountRow> rows;
        for (int back = 1; back <= 30; ++back) {
            const QDate day = today.addDays(-back);
            rows.append({QStringLiteral("Erdgeschoss"), QStringLiteral("IN"), day, 11, 300});
            rows.append({QStringLiteral("Erdgeschoss"), QStringLiteral("OUT"), day, 17, 250});
            rows.append({QStringLiteral("Treppe"), QStringLiteral("Treppe hoch"), day, 12, 100});
            rows.append({QStringLiteral("Treppe"), QStringLiteral("Treppe runter"), day, 18, 125});
            rows.append({QStringLiteral("Treppe"), QStringLiteral("Kasse"), day, 13, 900});
        }
        writeCountRows(rows);
        const FloorBalanceResult result = floorFactors();
        QVERIFY(!result.failure);
        QCOMPARE(result.factors.size(), size_t(3));
        QVERIFY(result.factors[0] && result.factors[1]);
        QCOMPARE(result.factors[0]->factor, 300.0 / 250.0);
        QCOMPARE(result.factors[0]->days, BalanceFactor::closedDays);
        QCOMPARE(result.factors[1]->factor, 100.0 / 125.0);
        // A floor without doors has nothing to go by.
        QVERIFY(!result.factors[2]);
    }

    // A counting day past midnight: its hours after midnight count for the day it began on, and
    // the counting day now is left out even where its rows carry yesterday's date.
    void countingDayPastMidnight()
    {
        TempProgramDir dir;
        dir.write(QStringLiteral("einstellung.ini"),
                  "[Verbindung]\r\nAnzahl=1\r\nAdresse0=127.0.56.1\r\nAnzahlEinheiten0=2\r\n"
                  "[Namenszuweisungen]\r\nIPName0=Bar\r\nInput00=IN\r\nInput10=OUT\r\n"
                  "[Zeiten]\r\nuhrzeitTagBeginn=18:00\r\nuhrzeitTagEnde=04:00\r\ntagesUebergreifend=1\r\n"
                  "[EtagenZaehlung]\r\naktiviert=1\r\nanzahlEtagen=1\r\netagenZaehler10=127.0.56.1\r\n");
        QList<CountRow> rows;
        for (int back = 1; back <= 8; ++back) {
            const QDate day = today.addDays(-back);
            // In before midnight, out after it: only the counting day sees both.
            rows.append({QStringLiteral("Bar"), QStringLiteral("IN"), day, 22, 200});
            rows.append({QStringLiteral("Bar"), QStringLiteral("OUT"), day.addDays(1), 2, 160});
        }
        // The night that began today is still open.
        rows.append({QStringLiteral("Bar"), QStringLiteral("IN"), today, 20, 500});
        writeCountRows(rows);
        const FloorBalanceResult result = floorFactors();
        QVERIFY(!result.failure);
        QCOMPARE(result.factors.size(), size_t(1));
        QVERIFY(result.factors[0]);
        QCOMPARE(result.factors[0]->factor, 1.25);
        QCOMPARE(result.factors[0]->days, 8);
    }

    // With the estimated factor the day of the estimate closes at 0, where the raw count keeps a
    // tenth of the day's visitors in the shop.
    void aDayClosesAtZeroWithTheFactor()
    {
        TempProgramDir dir;
        dir.write(QStringLiteral("einstellung.ini"),
                  "[Verbindung]\r\nAnzahl=0\r\n[EtagenZaehlung]\r\naktiviert=1\r\nanzahlEtagen=1\r\n"
                  "[Etagen]\r\nAusgleich=1\r\n");
        writeCountRows(shopDayRows(sameDays(1, 28, 900, 810)));
        const std::optional<BalanceFactor> factor = shopFactor();
        QVERIFY(factor);
        const StationSettings settings(settingsFile());
        FloorTotals floors(settings);
        floors.setBalanceFactors({factor});
        const QDateTime evening(today, QTime(20, 0));
        floors.update({PassageCounts{900, 810}}, evening);
        QCOMPARE(floors.readings()[0].raw, qint64(90));
        QCOMPARE(floors.readings()[0].balanced, std::optional<qint64>(0));
        // Half-way through the day the balanced figure is what is left of the visitors.
        floors.update({PassageCounts{600, 405}}, evening);
        QCOMPARE(floors.readings()[0].balanced, std::optional<qint64>(150));
        // A hand correction sets both figures; the balance goes on from there.
        floors.correct(1, 100);
        QCOMPARE(floors.readings()[0].shown, qint64(100));
        QCOMPARE(floors.readings()[0].balanced, std::optional<qint64>(100));
        floors.update({PassageCounts{600, 495}}, evening);
        QCOMPARE(floors.readings()[0].shown, qint64(10));
        QCOMPARE(floors.readings()[0].balanced, std::optional<qint64>(0));
    }

    void noBalancedFigureWithoutTheSettingOrAFactor()
    {
        TempProgramDir dir;
        dir.write(QStringLiteral("einstellung.ini"),
                  "[Verbindung]\r\nAnzahl=0\r\n[EtagenZaehlung]\r\naktiviert=1\r\nanzahlEtagen=2\r\n");
        StationSettings settings(settingsFile());
        FloorTotals floors(settings);
        floors.setBalanceFactors({BalanceFactor{1.25, 10}, std::nullopt});
        floors.update({PassageCounts{50, 40}, PassageCounts{50, 40}}, QDateTime(today, QTime(12, 0)));
        QVERIFY(!floors.readings()[0].balanced);
        settings.setOccupancyBalanced(true);
        floors.setBalanceFactors({BalanceFactor{1.25, 10}, std::nullopt});
        QCOMPARE(floors.readings()[0].balanced, std::optional<qint64>(0));
        QCOMPARE(floors.readings()[0].shown, qint64(10));
        QVERIFY(!floors.readings()[1].balanced);
    }
};

QTEST_GUILESS_MAIN(TestBalanceFactor)
#include "tst_BalanceFactor.moc"
