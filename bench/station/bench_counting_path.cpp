// The counting path's database work (hour row booked and committed, day total read back) on a
// database with 30 days of rows for 51 terminals, and how long the user-interface thread is held
// up while 51 echo requests go unanswered.
#include "core/counting/CountingDay.h"
#include "core/counting/HourlyRecorder.h"
#include "core/counting/Pinger.h"
#include "core/storage/Database.h"
#include "core/support/DateValues.h"
#include "core/support/ProgramDir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace {

// Two independent measurements share one QApplication and one temporary program directory. The
// first calls HourlyRecorder directly, in a plain loop without an event loop, and times each
// passage. The second needs the event loop, because both the stall and the time-outs are seen
// through signals delivered on the main thread. Each prints its own result, and no limit is
// checked, so the exit code is 0 whatever the figures are.
constexpr int terminals = 51;

void fill(QSqlDatabase& db, const QDate& today)
{
    // One transaction spans all 146,880 inserts (30 days x 51 terminals x 4 inputs x 24 hours);
    // committing row by row would make the preparation far slower.
    beginImmediate(db, QString());
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO tblstatistik(IP,Eingang,Datum,Stunde,Haeufigkeit) VALUES(?,?,?,?,?)"));
    const QStringList names = {QStringLiteral("IN1"), QStringLiteral("OUT1"), QStringLiteral("IN2"),
                               QStringLiteral("OUT2")};
    // The loop stops at yesterday, so today has no rows and the first measured passage of a
    // terminal in an hour finds none to add to.
    for (int d = 30; d >= 1; --d) {
        for (int t = 0; t < terminals; ++t) {
            for (const QString& name : names) {
                for (int hour = 0; hour < 24; ++hour) {
                    // Values are bound by position and must follow the column list in the
                    // statement above.
                    insert.addBindValue(QStringLiteral("T%1").arg(t));
                    insert.addBindValue(name);
                    insert.addBindValue(dayValue(today.addDays(-d)));
                    insert.addBindValue(hour);
                    insert.addBindValue(hour * 3);
                    insert.exec();
                }
            }
        }
    }
    commit(db, QString());
}

// Sorts its own copy, so the caller's order stays. For 5000 values, p 0.99 picks index 4950; the
// min keeps p = 1 inside the vector. The vector must not be empty, since size() - 1 would wrap
// round.
double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * values.size()))];
}

class SilentPinger : public Pinger {
public:
    // Loopback addresses normally answer an echo, so replies have to be ignored for the requests
    // to reach their timeout.
    SilentPinger() { setRepliesIgnored(true); }
};

void measureCountingPath(QTextStream& out)
{
    OpenedDatabase opened = openDatabase(databaseFile(), QStringLiteral("bench"), OpenMode::ReadWrite);
    const QDateTime start(QDate(2026, 3, 10), QTime(8, 0));
    fill(opened.db, start.date());
    {
        // The recorder lives in an inner block so that it is gone before its connection is
        // released and closed below.
        HourlyRecorder recorder(opened.db);
        const CountingDay day(QStringLiteral("00:00"), QStringLiteral("23:59"), QStringLiteral("0"));
        std::vector<double> latencies;
        const int passages = 5000;
        for (int i = 0; i < passages; ++i) {
            const QString terminal = QStringLiteral("T%1").arg(i % terminals);
            // Two simulated seconds per passage take the last one, i = 4999, to 10:46:38. The run
            // therefore touches the hours 8, 9 and 10, at most 153 rows for 51 terminals, and the
            // other passages meet an hour already booked.
            const QDateTime now = start.addSecs(i * 2);
            QElapsedTimer timer;
            timer.start();
            recorder.record(terminal, QStringLiteral("OUT1"), day, now);
            recorder.dayTotal(terminal, QStringLiteral("OUT1"), day, now);
            latencies.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        out << "counting path (book + commit + day total), " << passages << " passages on " << 30 * terminals * 4 * 24
            << " stored rows: median " << QString::number(percentile(latencies, 0.5), 'f', 3) << " ms, p99 "
            << QString::number(percentile(latencies, 0.99), 'f', 3) << " ms\n";
    }
    // Drops this handle first, because Qt expects no QSqlDatabase copy to be in use when a
    // connection is removed.
    opened.db = QSqlDatabase();
    closeDatabase(QStringLiteral("bench"));
}

// Longest gap between ticks of a 1 ms timer while 51 echo requests a second run into their
// timeout, over three rounds.
void measureEchoStall(QApplication& app, QTextStream& out)
{
    std::vector<std::unique_ptr<SilentPinger>> pingers;
    int timedOut = 0;
    for (int i = 0; i < terminals; ++i) {
        pingers.push_back(std::make_unique<SilentPinger>());
        // Other statuses are not counted, so a total below 153 (3 rounds of 51) means some
        // requests ended differently or had not finished.
        QObject::connect(pingers.back().get(), &Pinger::finished,
                         [&timedOut](int status, int) { timedOut += status == 11010 ? 1 : 0; });
    }
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longestGapNs = 0;
    QTimer ticker;
    // A free thread shows gaps of about 1 ms and a handler blocking for 15 ms shows about 15. The
    // tick time is stored during start-up too, so the first gap that counts begins at the previous
    // tick, not at zero.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        // The first half second is the event loop's own start-up.
        if (now > 500'000'000)
            longestGapNs = std::max(longestGapNs, now - last);
        last = now;
    });
    ticker.start(1);
    QTimer round;
    // The requests are sent from the same thread as the ticker, so slow sending also shows up as a
    // stall.
    QObject::connect(&round, &QTimer::timeout, [&] {
        QElapsedTimer sending;
        sending.start();
        for (int i = 0; i < terminals; ++i)
            pingers[i]->ping(QStringLiteral("127.0.0.%1").arg(i + 1));
        out << "round of 51 requests sent in " << QString::number(double(sending.nsecsElapsed()) / 1e6, 'f', 2)
            << " ms\n";
    });
    round.start(1000);
    // Rounds fire at about 1000, 2000 and 3000 ms; quitting at 3600 ms prevents a fourth and
    // leaves the third some 600 ms to finish.
    QTimer::singleShot(3600, &app, &QApplication::quit);
    app.exec();
    out << "timed-out requests: " << timedOut
        << "; longest user-interface stall: " << QString::number(double(longestGapNs) / 1e6, 'f', 2) << " ms\n";
}

} // namespace

int main(int argc, char* argv[])
{
    // Qt picks its platform plugin while QApplication is constructed, so this must be set before.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    qputenv("TALLERO_HOME", dir.path().toUtf8());
    QApplication app(argc, argv);
    QTextStream out(stdout);
    measureCountingPath(out);
    measureEchoStall(app, out);
    return 0;
}
