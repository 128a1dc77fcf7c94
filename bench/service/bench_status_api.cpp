// tallerod with 51 simulated terminals on 127.0.14.1-127.0.14.51: the status API's answer times
// (median and 95th percentile per endpoint) and the service's CPU use while it polls, idle and
// while a browser-like client asks every endpoint once a second.
#include "bench/support/BenchSupport.h"
#include "tools/terminal-sim/TerminalFarm.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

// The service runs as a child process against a terminal farm held by this one, with its settings
// in a temporary directory. main waits until the terminals are online, samples CPU with cpuPercent
// first without and then with requests, and finally sends 100 more requests per path to fill out
// the timings. Requests run one after another through get, so the answer times hold no competition
// between them. The exit code reports whether the terminals came online, not whether the times
// were good.
constexpr int terminals = 51;
const QString apiBase = QStringLiteral("http://127.0.14.100:8470");

void writeSettings(const QString& dir)
{
    QFile ini(QDir(dir).filePath(QStringLiteral("einstellung.ini")));
    ini.open(QIODevice::WriteOnly);
    QTextStream out(&ini);
    out << "[Verbindung]\r\nAnzahl=" << terminals << "\r\n";
    for (int i = 0; i < terminals; ++i)
        out << "Adresse" << i << "=127.0.14." << (i + 1) << "\r\n";
    out << "[Namenszuweisungen]\r\n";
    for (int i = 0; i < terminals; ++i)
        out << "IPName" << i << "=T" << i << "\r\n";
    // This has to be the host in apiBase. The port is not written here, so the service must choose
    // the one in apiBase by itself.
    out << "[Dienst]\r\nAdresse=127.0.14.100\r\n";
}

struct Answer {
    double ms = 0;
    QByteArray body;
    bool ok = false;
};

// Looks synchronous to the caller, but the local event loop keeps this thread's other events
// running until the reply has finished.
Answer get(QNetworkAccessManager& network, const QString& path)
{
    QElapsedTimer clock;
    clock.start();
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(apiBase + path)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Braces evaluate from left to right, so the clock is read before the body is copied and the
    // copy is not timed; 2,500,000 ns become 2.5 ms.
    Answer answer{clock.nsecsElapsed() / 1e6, reply->readAll(), reply->error() == QNetworkReply::NoError};
    reply->deleteLater();
    return answer;
}

// A failed request leaves a body that parses to an empty array and so counts as 0, which lets main
// call this before the service is listening.
int onlineCount(QNetworkAccessManager& network)
{
    int online = 0;
    for (const QJsonValue terminal :
         QJsonDocument::fromJson(get(network, QStringLiteral("/api/terminals")).body).array())
        online += terminal.toObject().value(QStringLiteral("state")).toString() == QLatin1String("online");
    return online;
}

// The last call of during may run past the deadline, so the divisor is the time really elapsed:
// 0.5 CPU seconds over 10.1 s give about 4.95 %.
double cpuPercent(qint64 pid, int seconds, const std::function<void()>& during)
{
    const double before = cpuSeconds(pid);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000)
        during();
    return 100.0 * (cpuSeconds(pid) - before) / (clock.elapsed() / 1000.0);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    TerminalFarm farm(terminals, QHostAddress(QStringLiteral("127.0.14.1")));
    if (!farm.listen()) {
        std::fprintf(stderr, "cannot listen on 127.0.14.1-51\n");
        return 1;
    }
    QTemporaryDir dir;
    writeSettings(dir.path());
    QProcess service;
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service.start(QStringLiteral(SERVICE_BIN), {QStringLiteral("--home"), dir.path()});
    if (!service.waitForStarted())
        return 1;

    QNetworkAccessManager network;
    QElapsedTimer startUp;
    startUp.start();
    while (onlineCount(network) < terminals && startUp.elapsed() < 30000)
        waitFor(200);
    // Asked again because the loop also ends on its 30 s limit. With fewer terminals the
    // measurements still run, but the exit code becomes 1.
    const int online = onlineCount(network);
    std::printf("terminals online: %d of %d after %.1f s\n", online, terminals, startUp.elapsed() / 1000.0);

    const double idle = cpuPercent(service.processId(), 10, [] { waitFor(100); });
    std::printf("service CPU polling %d terminals, no requests: %.1f %% of one core\n", terminals, idle);

    farm.start(10.0);
    const QStringList paths = {QStringLiteral("/api/terminals"), QStringLiteral("/api/floors"),
                               QStringLiteral("/api/today"), QStringLiteral("/metrics"), QStringLiteral("/")};
    QHash<QString, QVector<double>> times;
    const double busy = cpuPercent(service.processId(), 20, [&] {
        for (const QString& path : paths)
            times[path].append(get(network, path).ms);
        waitFor(1000);
    });
    std::printf("service CPU with 10 passages/s and every endpoint asked once a second: %.1f %% of one core\n", busy);

    for (const QString& path : paths) {
        QVector<double> t = times[path];
        // The farm is still generating passages here. With 20 samples from the busy phase there
        // are 120, so the median is t[60] and the 95th percentile t[114].
        for (int i = 0; i < 100; ++i)
            t.append(get(network, path).ms);
        std::sort(t.begin(), t.end());
        std::printf("GET %-15s n=%3lld  median %.2f ms  p95 %.2f ms  max %.2f ms\n", qPrintable(path),
                    qlonglong(t.size()), t[t.size() / 2], t[int(t.size() * 0.95)], t.last());
    }
    farm.stop();
    service.terminate();
    // The temporary directory is removed when main returns, so the service is given time to end
    // first.
    service.waitForFinished();
    return online == terminals ? 0 : 1;
}
