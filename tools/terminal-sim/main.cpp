#include "tools/terminal-sim/SimulatorScript.h"
#include "tools/terminal-sim/TerminalFarm.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the program through the event loop, so the report still gets written.
bool catchTerminationSignals()
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

void printError(const QString& message)
{
    QTextStream(stderr) << "terminal-sim: " << message << Qt::endl;
}

bool isLoopback(const QHostAddress& address)
{
    return address.protocol() == QAbstractSocket::IPv4Protocol && (address.toIPv4Address() >> 24) == 127;
}

struct Options {
    int terminals = 1;
    QHostAddress firstAddress;
    double rate = 0;
    qint64 passages = 0;
    bool independent = false;
    int durationSeconds = 0;
    QString reportFile;
    bool seeded = false;
    quint32 seed = 0;
};

// Fills options from the command line; an error text when it cannot be used.
QString parseOptions(const QCoreApplication& app, Options& options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulated counting terminals on loopback addresses (TCP 3004 and 3001).\n"
        "Commands on standard input, one per line: set <t> <byte> | passage <t> <first> <second> [gapMs holdMs] |\n"
        "raw <t> <text> | answer <t> on|off | drop <t> | quit   (t = terminal index from 0)"));
    parser.addHelpOption();
    const QCommandLineOption terminals(QStringLiteral("terminals"), QStringLiteral("Number of terminals."),
                                       QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption firstAddress(QStringLiteral("first-address"),
                                          QStringLiteral("Address of the first terminal (127.0.0.0/8)."),
                                          QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption rate(QStringLiteral("rate"),
                                  QStringLiteral("Random passages per second over all terminals (0 = none)."),
                                  QStringLiteral("R"), QStringLiteral("0"));
    const QCommandLineOption passages(QStringLiteral("passages"),
                                      QStringLiteral("Stop the random passages after this many (0 = no limit)."),
                                      QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption independent(QStringLiteral("independent"),
                                         QStringLiteral("Count every passage on both inputs in the report."));
    const QCommandLineOption duration(QStringLiteral("duration"),
                                      QStringLiteral("Seconds to run (0 = until killed or quit)."),
                                      QStringLiteral("seconds"), QStringLiteral("0"));
    const QCommandLineOption report(QStringLiteral("report"),
                                    QStringLiteral("File for the generated counts, lines \"terminal input count\"."),
                                    QStringLiteral("file"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed for repeatable passages."),
                                  QStringLiteral("number"));
    parser.addOptions({terminals, firstAddress, rate, passages, independent, duration, report, seed});
    parser.process(app);

    bool ok = false;
    options.terminals = parser.value(terminals).toInt(&ok);
    if (!ok || options.terminals < 1)
        return QStringLiteral("--terminals needs a number of at least 1");
    options.firstAddress = QHostAddress(parser.value(firstAddress));
    const QHostAddress lastAddress = TerminalFarm::addressAt(options.firstAddress, options.terminals - 1);
    if (!isLoopback(options.firstAddress) || !isLoopback(lastAddress) ||
        lastAddress.toIPv4Address() < options.firstAddress.toIPv4Address())
        return QStringLiteral("every terminal address must lie in 127.0.0.0/8");
    options.rate = parser.value(rate).toDouble(&ok);
    if (!ok || options.rate < 0)
        return QStringLiteral("--rate needs a number of at least 0");
    options.passages = parser.value(passages).toLongLong(&ok);
    if (!ok || options.passages < 0)
        return QStringLiteral("--passages needs a number of at least 0");
    options.durationSeconds = parser.value(duration).toInt(&ok);
    if (!ok || options.durationSeconds < 0)
        return QStringLiteral("--duration needs a number of at least 0");
    options.independent = parser.isSet(independent);
    options.reportFile = parser.value(report);
    options.seeded = parser.isSet(seed);
    options.seed = parser.value(seed).toUInt(&ok);
    if (options.seeded && !ok)
        return QStringLiteral("--seed needs a number");
    return {};
}

bool writeReport(const QString& fileName, const QByteArray& text)
{
    QSaveFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

// Reads commands from standard input as they come; end of input leaves the simulator running.
class CommandReader : public QObject {
public:
    CommandReader(SimulatorScript& script, QObject* parent) : QObject(parent), m_script(script)
    {
        m_notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &CommandReader::readInput);
    }

private:
    void readInput()
    {
        char buffer[4096];
        const ssize_t size = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (size <= 0) {
            m_notifier->setEnabled(false);
            return;
        }
        m_pending.append(buffer, size);
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromLocal8Bit(m_pending.left(end)).remove(QLatin1Char('\r'));
            m_pending.remove(0, end + 1);
            const QString error = m_script.execute(line);
            if (!error.isEmpty())
                printError(error);
        }
    }

    SimulatorScript& m_script;
    QSocketNotifier* m_notifier = nullptr;
    QByteArray m_pending;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("terminal-sim"));

    Options options;
    const QString optionError = parseOptions(app, options);
    if (!optionError.isEmpty()) {
        printError(optionError);
        return 2;
    }
    if (!catchTerminationSignals()) {
        printError(QStringLiteral("cannot catch termination signals"));
        return 1;
    }

    TerminalFarm farm(options.terminals, options.firstAddress);
    farm.setIndependentInputs(options.independent);
    if (options.seeded)
        farm.setSeed(options.seed);
    if (!farm.listen()) {
        printError(QStringLiteral("cannot listen on ports 3004 and 3001 of every address from %1")
                       .arg(options.firstAddress.toString()));
        return 1;
    }
    const QHostAddress last = TerminalFarm::addressAt(options.firstAddress, options.terminals - 1);
    QTextStream out(stdout);
    out << "listening on " << options.firstAddress.toString();
    if (options.terminals > 1)
        out << QStringLiteral(" … ") << last.toString();
    out << Qt::endl;
    if (options.rate > farm.capacity())
        printError(QStringLiteral("--rate %1 exceeds what the pairs can carry (%2 per second); passages will wait")
                       .arg(options.rate)
                       .arg(farm.capacity()));

    bool quitting = false;
    const auto report = [&] {
        if (!options.reportFile.isEmpty() && !writeReport(options.reportFile, farm.report()))
            printError(QStringLiteral("cannot write %1").arg(options.reportFile));
    };
    // Passages under way run to their end before the report is written.
    QObject::connect(&farm, &TerminalFarm::finished, &app, [&] {
        report();
        if (quitting)
            app.quit();
    });
    const auto finish = [&] {
        if (quitting)
            return;
        quitting = true;
        if (farm.running())
            farm.stop();
        else if (farm.idle()) {
            report();
            app.quit();
        }
    };

    SimulatorScript script(farm);
    QObject::connect(&script, &SimulatorScript::quitRequested, &app, finish);
    new CommandReader(script, &app);

    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&] {
        char drained[16];
        while (::read(signalPipe[0], drained, sizeof drained) > 0) {
        }
        finish();
    });

    if (options.durationSeconds > 0)
        QTimer::singleShot(options.durationSeconds * 1000, &app, finish);
    farm.start(options.rate, options.passages);
    return app.exec();
}
