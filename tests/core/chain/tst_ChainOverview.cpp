/*
 * Checks three rules of the chain overview without a server or a database: which inputs count as
 * entrances, how stores are ranked, and which terminals are reported as down. Each slot builds its
 * own data, calls one function and shares no state with the others. The entrance names reach their
 * slot row by row through its _data function.
 */
#include "core/chain/ChainOverview.h"

#include <QtTest>

namespace {

ChainOverview::Store store(const QString& name, qint64 today, std::optional<double> change)
{
    ChainOverview::Store one;
    one.name = name;
    one.visitorsToday = today;
    one.changePercent = change;
    return one;
}

} // namespace

class TestChainOverview : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void entrancesAreTheInputsNotNamedForLeaving_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("entrance");
        QTest::newRow("IN1") << QStringLiteral("IN1") << true;
        QTest::newRow("Eingang") << QStringLiteral("Eingang") << true;
        QTest::newRow("OUT1") << QStringLiteral("OUT1") << false;
        QTest::newRow("out, any case") << QStringLiteral("Out2") << false;
        QTest::newRow("Ausgang") << QStringLiteral("Ausgang") << false;
    }
    void entrancesAreTheInputsNotNamedForLeaving()
    {
        QFETCH(QString, input);
        QFETCH(bool, entrance);
        QCOMPARE(countsEntrances(input), entrance);
    }

    void ranksByVisitorsAndByChange()
    {
        // In the order of names, as the overview holds them.
        QVector<ChainOverview::Store> stores = {
            store(QStringLiteral("Mitte"), 120, 5.0), store(QStringLiteral("Nord"), 300, std::nullopt),
            store(QStringLiteral("Ost"), 120, -20.0), store(QStringLiteral("Süd"), 80, 12.5)};
        // The ranks are written into the stores, which keep their places. Visitors 300, 120, 120,
        // 80 give 1 to 4: Mitte and Ost tie, and Mitte, standing first, takes 2. Changes 12.5, 5
        // and -20 give 1, 2, 3; Nord has none and takes 4.
        rankStores(stores);
        const QVector<int> byVisitors = {2, 1, 3, 4}; // equal visitors keep the order of names
        const QVector<int> byChange = {2, 4, 3, 1};   // without a year before: last
        for (int i = 0; i < stores.size(); ++i) {
            QCOMPARE(stores[i].rankByVisitors, byVisitors[i]);
            QCOMPARE(stores[i].rankByChange, byChange[i]);
        }
    }

    void terminalsDownAreThoseNotOnline()
    {
        ChainOverview::Store one;
        // Sabotage counts as down just as offline does, hence 2 of 4.
        for (const char* state : {"online", "offline", "sabotage", "online"})
            one.terminals.append({0, QString(), QString(), QLatin1String(state), {}, {}});
        QCOMPARE(one.terminalsDown(), 2);
    }
};

QTEST_MAIN(TestChainOverview)
#include "tst_ChainOverview.moc"
