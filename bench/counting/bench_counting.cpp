// The counting path as users run it: the shipped tallerod (and, when asked, the desktop station
// tallero) as a process against bench_peer's terminals in another process, and in the same run
// the plain program plain_counter against the same terminals. The peer measures from outside:
// answer -> committed row (per answer that completed passages), answer -> flash command, the
// longest time a terminal went without a poll, how many polls came within one millisecond, and
// passages lost. CPU is the counting process's own, over the generating window. Beside the gaps
// it shows the longest time the machine itself stood still (a real-time probe in the peer) and the
// longest gap less such stalls: on a virtual machine the host's holes reach tens of milliseconds.
//   bench_counting [--programs tallerod,tallero,plain] [--rates 0,150,1200] [--runs 3]
//                  [--seconds 10] [--terminals 51] [--sync] [--history-days 30]
//                  [--api today|live|hostile] [--reconnect]
// With --sync every terminal synchronises once a minute (every third terminal's FTP port accepts
// and never greets, the others refuse); give --seconds 130 or more for two rounds.
// --history-days sets the history the database holds (365: a year, 1.79 M rows for 51 terminals).
// --api starts bench_api_client beside the run: "today" asks /api/today every second as the live
// page did, "live" asks /api/live every 3 s as the live page does and /api/occupancy every 400 ms
// as an entrance display does, "hostile" keeps 2,000 idle connections and sends a 256 MiB header. --reconnect
// drops every terminal connection after the run and counts the terminals back within 20 s.
// The counting program's growth of resident memory over the window and the descriptors it holds
// at the window's end are shown too.
#include "bench/support/BenchSupport.h"
#include "bench/support/StationHistory.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>

namespace {

const QString firstAddress = QStringLiteral("127.0.40.1");
constexpr int mutePort = 2141;

struct Plan {
    QStringList programs;
    QList<double> rates;
    int runs = 3;
    int seconds = 10;
    int terminals = 51;
    bool synchronising = false;
    int historyDays = 30;
    QString apiClient;
    bool reconnect = false;
};

using Figures = QMap<QString, double>;

QString binary(const QString& name)
{
    return QStringLiteral(PROGRAM_DIR "/") + name;
}

QString benchBinary(const QString& name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

void writeSettings(const QString& dir, const Plan& plan)
{
    QFile ini(QDir(dir).filePath(QStringLiteral("einstellung.ini")));
    ini.open(QIODevice::WriteOnly);
    QTextStream out(&ini);
    const QStringList octets = firstAddress.split(QLatin1Char('.'));
    out << "[Verbindung]\r\nAnzahl=" << plan.terminals << "\r\n";
    for (int i = 0; i < plan.terminals; ++i) {
        out << "Adresse" << i << "=127.0.40." << (octets.last().toInt() + i) << "\r\n";
        out << "KUnabhaengig" << i << "=1\r\nAnzahlEinheiten" << i << "=4\r\n";
    }
    out << "[Namenszuweisungen]\r\n";
    for (int i = 0; i < plan.terminals; ++i)
        out << "IPName" << i << "=T" << i << "\r\n";
    out << "[Dienst]\r\nAdresse=127.0.40.250\r\nPort=8470\r\n";
    if (plan.synchronising)
        out << "[Synchronisation]\r\nIntervall=1\r\n[FTPZugang]\r\nPort=" << mutePort << "\r\n";
}

// The counting program of one run, started on the prepared program directory.
void startSubject(QProcess& subject, const QString& program, const QString& dir, const Plan& plan)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TALLERO_HOME"), dir);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    subject.setProcessEnvironment(environment);
    subject.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString database = QDir(dir).filePath(QStringLiteral("tallero.mdb"));
    if (program == QLatin1String("plain"))
        subject.start(benchBinary(QStringLiteral("plain_counter")),
                      {database, firstAddress, QString::number(plan.terminals)});
    else
        subject.start(binary(program), {});
    subject.waitForStarted();
}

bool waitForLine(QProcess& process, const QByteArray& line, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (process.canReadLine()) {
            if (process.readLine().trimmed() == line)
                return true;
            continue;
        }
        if (process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(100);
    }
    return false;
}

Figures readReport(QProcess& peer)
{
    Figures figures;
    peer.waitForFinished(60000);
    for (const QByteArray& line : peer.readAllStandardOutput().split('\n')) {
        const int equals = int(line.indexOf('='));
        if (equals > 0)
            figures.insert(QString::fromLatin1(line.left(equals)), line.mid(equals + 1).toDouble());
    }
    return figures;
}

Figures runOnce(const QString& program, double rate, const Plan& plan)
{
    QTemporaryDir dir;
    writeSettings(dir.path(), plan);
    const QString database = QDir(dir.path()).filePath(QStringLiteral("tallero.mdb"));
    fillStationHistory(database, plan.terminals, plan.historyDays, QDate::currentDate());
    QProcess peer;
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments = {QStringLiteral("--first"),     firstAddress,
                             QStringLiteral("--terminals"), QString::number(plan.terminals),
                             QStringLiteral("--rate"),      QString::number(rate),
                             QStringLiteral("--seconds"),   QString::number(plan.seconds),
                             QStringLiteral("--database"),  database};
    if (plan.synchronising)
        arguments << QStringLiteral("--mute-ftp-port") << QString::number(mutePort);
    if (plan.reconnect)
        arguments << QStringLiteral("--reconnect-seconds") << QStringLiteral("20");
    peer.start(benchBinary(QStringLiteral("bench_peer")), arguments);
    if (!waitForLine(peer, "listening", 10000))
        return {};
    QProcess subject;
    startSubject(subject, program, dir.path(), plan);
    Figures figures;
    QProcess client;
    if (waitForLine(peer, "window-start", 20000)) {
        const double cpuBefore = cpuSeconds(subject.processId());
        const double residentBefore = residentMegabytes(subject.processId());
        QElapsedTimer window;
        window.start();
        if (!plan.apiClient.isEmpty())
            client.start(
                benchBinary(QStringLiteral("bench_api_client")),
                {QStringLiteral("--mode"), plan.apiClient, QStringLiteral("--seconds"), QString::number(plan.seconds)});
        if (waitForLine(peer, "window-end", plan.seconds * 1000 + 10000)) {
            const double cpu = cpuSeconds(subject.processId()) - cpuBefore;
            const double growth = residentMegabytes(subject.processId()) - residentBefore;
            const double descriptors = openDescriptors(subject.processId());
            figures = readReport(peer);
            figures.insert(QStringLiteral("cpu_percent"), 100.0 * cpu / (double(window.elapsed()) / 1000.0));
            figures.insert(QStringLiteral("rss_growth_mb"), growth);
            figures.insert(QStringLiteral("open_descriptors"), descriptors);
            if (!plan.apiClient.isEmpty())
                figures.insert(readReport(client));
        }
    }
    subject.terminate();
    if (!subject.waitForFinished(15000))
        subject.kill();
    peer.kill();
    peer.waitForFinished();
    return figures;
}

const QStringList shownFigures = {QStringLiteral("cpu_percent"),
                                  QStringLiteral("commit_p50_ms"),
                                  QStringLiteral("commit_p99_ms"),
                                  QStringLiteral("flash_p50_ms"),
                                  QStringLiteral("flash_p99_ms"),
                                  QStringLiteral("longest_gap_ms"),
                                  QStringLiteral("gaps_over_100_ms"),
                                  QStringLiteral("machine_stall_ms"),
                                  QStringLiteral("gap_less_stalls_ms"),
                                  QStringLiteral("most_polls_in_1_ms"),
                                  QStringLiteral("polls_in_1_ms_p50"),
                                  QStringLiteral("polls_in_1_ms_p99"),
                                  QStringLiteral("rate"),
                                  QStringLiteral("generated"),
                                  QStringLiteral("lost"),
                                  QStringLiteral("unexpected"),
                                  QStringLiteral("rss_growth_mb"),
                                  QStringLiteral("open_descriptors")};
// Shown when the run asked for them.
const QStringList askedFigures = {
    QStringLiteral("terminals_back"),   QStringLiteral("api_today_answers"), QStringLiteral("api_today_p50_ms"),
    QStringLiteral("api_today_max_ms"), QStringLiteral("api_live_answers"),  QStringLiteral("api_live_p50_ms"),
    QStringLiteral("api_live_max_ms"),  QStringLiteral("api_entry_answers"), QStringLiteral("api_entry_p50_ms"),
    QStringLiteral("api_entry_max_ms"), QStringLiteral("idle_connected"),    QStringLiteral("header_sent_mb"),
    QStringLiteral("header_status")};

// One table per rate: median [min-max] over the runs, and each program's median over the plain one.
void printRate(QTextStream& out, double rate, const Plan& plan, const QMap<QString, QList<Figures>>& results)
{
    out << "\n"
        << rate << " passages/s, " << plan.terminals << " terminals, " << plan.seconds << " s, " << plan.runs << " runs"
        << (plan.synchronising ? ", synchronising every minute" : "") << "\n";
    out << QStringLiteral("%1").arg(QString(), -20);
    for (const QString& program : plan.programs)
        out << QStringLiteral("%1").arg(program, -28);
    out << "\n";
    for (const QString& figure : shownFigures + askedFigures) {
        const bool asked = std::any_of(results.cbegin(), results.cend(), [&figure](const QList<Figures>& runs) {
            return std::any_of(runs.cbegin(), runs.cend(),
                               [&figure](const Figures& run) { return run.contains(figure); });
        });
        if (!asked)
            continue;
        out << QStringLiteral("%1").arg(figure, -20);
        QMap<QString, double> medians;
        for (const QString& program : plan.programs) {
            QList<double> values;
            for (const Figures& run : results.value(program))
                if (run.contains(figure))
                    values << run.value(figure);
            medians.insert(program, median(values));
            out << QStringLiteral("%1").arg(summary(values), -28);
        }
        const double plain = medians.value(QStringLiteral("plain"));
        for (const QString& program : plan.programs) {
            if (program != QLatin1String("plain") && plain > 0)
                out << program << "/plain " << QString::number(medians.value(program) / plain, 'f', 2) << "  ";
        }
        out << "\n";
    }
    out.flush();
}

Plan parse(const QCoreApplication& app)
{
    QCommandLineParser parser;
    const QCommandLineOption programs(QStringLiteral("programs"), QStringLiteral("programs"), QStringLiteral("list"),
                                      QStringLiteral("tallerod,plain"));
    const QCommandLineOption rates(QStringLiteral("rates"), QStringLiteral("rates"), QStringLiteral("list"),
                                   QStringLiteral("0,150,1200"));
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("runs"), QStringLiteral("n"),
                                  QStringLiteral("3"));
    const QCommandLineOption seconds(QStringLiteral("seconds"), QStringLiteral("seconds"), QStringLiteral("s"),
                                     QStringLiteral("10"));
    const QCommandLineOption terminals(QStringLiteral("terminals"), QStringLiteral("terminals"), QStringLiteral("n"),
                                       QStringLiteral("51"));
    const QCommandLineOption synchronising(QStringLiteral("sync"), QStringLiteral("synchronise every minute"));
    const QCommandLineOption historyDays(QStringLiteral("history-days"), QStringLiteral("days of history"),
                                         QStringLiteral("n"), QStringLiteral("30"));
    const QCommandLineOption apiClient(QStringLiteral("api"), QStringLiteral("today, live or hostile"),
                                       QStringLiteral("mode"));
    const QCommandLineOption reconnect(QStringLiteral("reconnect"), QStringLiteral("drop and count reconnects"));
    parser.addOptions({programs, rates, runs, seconds, terminals, synchronising, historyDays, apiClient, reconnect});
    parser.process(app);
    Plan plan;
    plan.programs = parser.value(programs).split(QLatin1Char(','));
    for (const QString& rate : parser.value(rates).split(QLatin1Char(',')))
        plan.rates << rate.toDouble();
    plan.runs = parser.value(runs).toInt();
    plan.seconds = parser.value(seconds).toInt();
    plan.terminals = parser.value(terminals).toInt();
    plan.synchronising = parser.isSet(synchronising);
    plan.historyDays = parser.value(historyDays).toInt();
    plan.apiClient = parser.value(apiClient);
    plan.reconnect = parser.isSet(reconnect);
    return plan;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const Plan plan = parse(app);
    QTextStream out(stdout);
    for (const double rate : plan.rates) {
        QMap<QString, QList<Figures>> results;
        for (int run = 0; run < plan.runs; ++run) {
            for (const QString& program : plan.programs) {
                const Figures figures = runOnce(program, rate, plan);
                if (figures.isEmpty())
                    out << program << " at " << rate << "/s: no report (see standard error)\n";
                else
                    results[program] << figures;
            }
        }
        printRate(out, rate, plan, results);
    }
    return 0;
}
