// A micro benchmark: how long the automatic balance reads, the classes built in this process. The
// station's floors (estimateFloorBalance, on the estimator's thread) and statistik's shop
// (estimateShopBalance, inside an evaluation with "Bilanz") on a database of 51 terminals with
// four inputs each (the floors count the first pair, IN1 and OUT1), 10 floors, and a year of hour
// rows; beside them, as a plain baseline, one SQL
// sum over the same 120 days. Arguments: runs (default 5).
#include "bench/support/StationHistory.h"
#include "core/evaluation/BalanceEstimate.h"
#include "core/settings/StationSettings.h"
#include "core/storage/Database.h"
#include "core/support/DateValues.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int terminals = 51;

void writeSettings(const QString& file)
{
    QFile ini(file);
    ini.open(QIODevice::WriteOnly);
    QTextStream out(&ini);
    out << "[Verbindung]\r\nAnzahl=" << terminals << "\r\n";
    for (int i = 0; i < terminals; ++i)
        out << "Adresse" << i << "=127.0.56." << (i + 1) << "\r\nAnzahlEinheiten" << i << "=2\r\n";
    out << "[Namenszuweisungen]\r\n";
    for (int i = 0; i < terminals; ++i)
        out << "IPName" << i << "=T" << i << "\r\n";
    out << "[EtagenZaehlung]\r\naktiviert=1\r\nanzahlEtagen=10\r\n";
    for (int i = 0; i < terminals; ++i)
        out << "etagenZaehler" << (i % 10 + 1) << (i / 10) << "=127.0.56." << (i + 1) << "\r\n";
    out << "[Etagen]\r\nAusgleich=1\r\n";
}

// The median of runs timings in milliseconds.
double medianMs(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    QTemporaryDir dir;
    const QString database = QDir(dir.path()).filePath(QStringLiteral("tallero.mdb"));
    const QString settingsPath = QDir(dir.path()).filePath(QStringLiteral("einstellung.ini"));
    const QDate today = QDate::currentDate();
    fillStationHistory(database, terminals, 365, today);
    writeSettings(settingsPath);
    const StationSettings settings(settingsPath);

    OpenedDatabase opened = openDatabase(database, QStringLiteral("bench_balance"), OpenMode::ReadOnly);
    if (!opened.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(opened.error));
        return 1;
    }
    QSqlQuery count(opened.db);
    count.exec(QStringLiteral("SELECT COUNT(*) FROM tblstatistik"));
    count.next();
    const qint64 rows = count.value(0).toLongLong();

    std::size_t floorsWithFactor = 0;
    const double floors = medianMs(runs, [&] {
        const FloorBalanceResult result = estimateFloorBalance(opened.db, settings, today);
        floorsWithFactor = size_t(std::count_if(result.factors.cbegin(), result.factors.cend(),
                                                [](const auto& factor) { return factor.has_value(); }));
    });
    bool shopHasFactor = false;
    const double shop = medianMs(runs, [&] {
        shopHasFactor =
            estimateShopBalance(opened.db, EvaluationSource::local(), BalanceDirections(), today).factor.has_value();
    });
    const double plain = medianMs(runs, [&] {
        QSqlQuery sum(opened.db);
        sum.prepare(QStringLiteral("SELECT SUM(Haeufigkeit) FROM tblstatistik WHERE Datum >= ? AND Datum < ?"));
        sum.addBindValue(dayValue(today.addDays(-BalanceFactor::lookbackDays)));
        sum.addBindValue(dayValue(today));
        sum.exec();
        sum.next();
    });
    std::printf("rows in tblstatistik: %lld (51 terminals x 4 inputs, 365 days)\n", rows);
    std::printf("estimateFloorBalance, 10 floors:   %8.1f ms median of %d (floors with a factor: %zu)\n", floors, runs,
                floorsWithFactor);
    std::printf("estimateShopBalance:               %8.1f ms median of %d (factor: %s)\n", shop, runs,
                shopHasFactor ? "yes" : "no");
    std::printf("plain SUM over the same 120 days:  %8.1f ms median of %d\n", plain, runs);
    opened.db = QSqlDatabase();
    closeDatabase(QStringLiteral("bench_balance"));
    return 0;
}
