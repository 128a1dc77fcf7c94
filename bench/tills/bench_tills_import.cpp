// Times the import of a year of till receipts as cron runs it: the shipped statistik --kassendaten
// as a process on a tallero.mdb holding a year of counts, again and again (each run replaces the
// same days), beside plain_receipt_import, a plain C program doing the same parsing, summing and
// replacing in one transaction.
//
//   bench_tills_import [--runs N] [--tills N] [--dir DIR]
//
// --tills: lines per hour (tills of the shop), 1 gives about 4,000 lines a year; default 1.

#include "bench/support/BenchSupport.h"
#include "bench/support/StationHistory.h"
#include "core/storage/Database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

const QDate firstDay(2026, 1, 1);
const QDate lastDay(2026, 12, 31);

struct Export {
    QString path;
    int lines = 0;
};

// Monday to Saturday, 8 to 20 o'clock, each till on a line of its own.
Export writeYear(const QString& directory, int tills)
{
    Export year{directory + QStringLiteral("/kassendaten.csv"), 1};
    QByteArray text = "\xEF\xBB\xBF"
                      "Datum;Stunde;Bons;Umsatz\r\n";
    const QLocale german(QLocale::German, QLocale::Germany);
    for (QDate day = firstDay; day <= lastDay; day = day.addDays(1)) {
        if (day.dayOfWeek() == Qt::Sunday)
            continue;
        for (int hour = 8; hour <= 19; ++hour)
            for (int till = 0; till < tills; ++till) {
                const qint64 seed = day.toJulianDay() * 31 + hour * 7 + till;
                const int receipts = int(seed % 17) + 1;
                text +=
                    (day.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(";%1;%2;%3\r\n")
                                                                      .arg(hour)
                                                                      .arg(receipts)
                                                                      .arg(german.toString(receipts * 11.37, 'f', 2)))
                        .toUtf8();
                ++year.lines;
            }
    }
    QFile file(year.path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        year.path.clear();
    return year;
}

// Wall milliseconds of a process run to its end; -1 when it failed.
double timedRun(const QString& program, const QStringList& arguments, const QString& home)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TALLERO_HOME"), home);
    environment.remove(QStringLiteral("DISPLAY"));
    process.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

QString argument(const QStringList& arguments, const QString& option, const QString& fallback)
{
    const int at = int(arguments.indexOf(option));
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : fallback;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int runs = argument(arguments, QStringLiteral("--runs"), QStringLiteral("7")).toInt();
    const int tills = argument(arguments, QStringLiteral("--tills"), QStringLiteral("1")).toInt();
    QTemporaryDir temporary;
    const QString directory = argument(arguments, QStringLiteral("--dir"), temporary.path());
    const QString database = directory + QStringLiteral("/tallero.mdb");
    const QString binaries = QCoreApplication::applicationDirPath() + QStringLiteral("/..");
    const QString statistik = binaries + QStringLiteral("/bin/statistik");
    const QString plain = QCoreApplication::applicationDirPath() + QStringLiteral("/plain_receipt_import");

    if (!QFile::exists(database))
        fillStationHistory(database, 4, 365, lastDay.addDays(1));
    const Export year = writeYear(directory, tills);
    if (year.path.isEmpty())
        return 1;
    std::printf("year of receipts: %d lines, %lld bytes; tallero.mdb %lld bytes\n", year.lines, QFile(year.path).size(),
                QFile(database).size());

    QList<double> shipped;
    QList<double> baseline;
    for (int run = 0; run <= runs; ++run) {
        const double a = timedRun(statistik, {QStringLiteral("--kassendaten"), year.path}, directory);
        const double b = timedRun(plain, {database, year.path}, directory);
        if (a < 0 || b < 0)
            return 1;
        // The first of each warms the file cache.
        if (run == 0)
            continue;
        shipped << a;
        baseline << b;
    }
    std::printf("statistik --kassendaten: median %.1f ms, min %.1f ms, max %.1f ms (%d runs)\n", median(shipped),
                *std::min_element(shipped.cbegin(), shipped.cend()),
                *std::max_element(shipped.cbegin(), shipped.cend()), runs);
    std::printf("plain_receipt_import:    median %.1f ms, min %.1f ms, max %.1f ms\n", median(baseline),
                *std::min_element(baseline.cbegin(), baseline.cend()),
                *std::max_element(baseline.cbegin(), baseline.cend()));
    std::printf("ratio of the medians: %.2f\n", median(shipped) / median(baseline));
    return 0;
}
