/*
 * Runs the simulated terminals as a console program: it reads the options, opens the listening
 * ports, starts random passages or door traffic and then serves the event loop. Commands on
 * standard input, termination signals and the optional time limit all lead to one finish step in
 * main(), which lets passages under way end before the report is written and the loop is left.
 * Signals reach that step through a pipe, because a signal handler must not call Qt. Option errors
 * travel back as texts, an empty one meaning success, and main() prints them.
 */
#include "tools/terminal-sim/SimulatorScript.h"
#include "tools/terminal-sim/TerminalFarm.h"
#include "tools/terminal-sim/TrafficRun.h"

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

// Read end first, write end second. Global because a signal handler gets no context pointer; both
// stay -1 until catchTerminationSignals() has run.
int signalPipe[2] = {-1, -1};

// Runs between any two instructions of the program, so it does no more than write(), which is
// allowed in a signal handler. If the pipe is full the write fails without harm: the bytes already
// waiting wake the event loop anyway.
void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the program through the event loop, so the report still gets written.
bool catchTerminationSignals()
{
    // The pipe must exist before the handlers are installed, since they write to it. O_NONBLOCK
    // keeps the handler from hanging on a full pipe and lets the draining loop in main() end on an
    // empty one.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

// Goes to stderr so that stdout carries nothing but the "listening on" line.
void printError(const QString& message)
{
    QTextStream(stderr) << "terminal-sim: " << message << Qt::endl;
}

bool isLoopback(const QHostAddress& address)
{
    return address.protocol() == QAbstractSocket::IPv4Protocol && (address.toIPv4Address() >> 24) == 127;
}

// The command line after checking. parseOptions() returns at the first error, so the values count
// only when it returned an empty text.
struct Options {
    int terminals = 1;
    QHostAddress firstAddress;
    double rate = 0;
    qint64 passages = 0;
    bool independent = false;
    int pairs = TerminalFarm::maxPairsPerTerminal;
    int durationSeconds = 0;
    QString reportFile;
    // Kept apart from the number because 0 is a valid seed. Without --seed the farm gets no seed,
    // while door traffic still works from seed 0 and so repeats from run to run.
    bool seeded = false;
    quint32 seed = 0;
    bool doorTraffic = false;
    TrafficScenario traffic;
    int doorsPerTerminal = 1;
    bool pulses = false;
    QString groundTruthFile;
};

// Door traffic options; an error text when they cannot be used.
QString readTrafficOptions(const QCommandLineParser& parser, const QCommandLineOption& scenario,
                           const QCommandLineOption& perMinute, const QCommandLineOption& minutes,
                           const QCommandLineOption& traffic, const QCommandLineOption& doors, Options& options)
{
    // isSet() is asked instead of the value because --doors has a default and its value would
    // never look missing.
    if (!parser.isSet(scenario))
        return parser.isSet(traffic) || parser.isSet(doors)
                   ? QStringLiteral("--traffic and --doors need --door-traffic")
                   : QString();
    bool ok = false;
    const double rate = parser.value(perMinute).toDouble(&ok);
    if (!ok || rate <= 0)
        return QStringLiteral("--people-per-minute needs a number above 0");
    options.doorTraffic = true;
    options.traffic = TrafficScenario::preset(parser.value(scenario), rate);
    if (options.traffic.name.isEmpty())
        return QStringLiteral("--door-traffic knows %1").arg(TrafficScenario::presetNames().join(QStringLiteral(", ")));
    // Set after the preset and before apply(), so keys in --traffic have the last word:
    // --people-per-minute 30 with --traffic rate=20 gives 20 people per minute.
    options.traffic.minutes = parser.value(minutes).toDouble(&ok);
    if (!ok || options.traffic.minutes <= 0)
        return QStringLiteral("--traffic-minutes needs a number above 0");
    // Also called when --traffic is absent; the empty text then leads straight to check().
    const QString error = options.traffic.apply(parser.value(traffic));
    if (!error.isEmpty())
        return QStringLiteral("--traffic: ") + error;
    options.doorsPerTerminal = parser.value(doors).toInt(&ok);
    if (!ok || options.doorsPerTerminal < 1 || options.doorsPerTerminal > 2)
        return QStringLiteral("--doors needs 1 or 2");
    return {};
}

// Fills options from the command line; an error text when it cannot be used.
QString parseOptions(const QCoreApplication& app, Options& options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulated counting terminals on loopback addresses (TCP 3004 and 3001).\n"
        "Commands on standard input, one per line: set <t> <byte> | passage <t> <first> <second> [gapMs holdMs] |\n"
        "raw <t> <text> | answer <t> on|off | drop <t> | quit   (t = terminal index from 0)\n"
        "Door traffic (--door-traffic): each terminal is a door on inputs 0 (inner beam, counts IN1) and 1\n"
        "(outer beam, counts OUT1), with --doors 2 a second door on inputs 2 and 3. People walk through\n"
        "from 1 s after the station connects; polls see the beams of that very moment; the ground truth's\n"
        "time_ms counts from there. Scenarios: separated, alone, close-behind, two-abreast, stopping,\n"
        "turn-back, child, groups, shop. --traffic keys: rate (people/min), minutes, in (share walking in),\n"
        "beams (distance, m), speed, spread (m/s), adult-min, adult-max, child-min, child-max (body depths, m),\n"
        "headway (ms clear before the next arrival), lane-gap\n"
        "(m behind the last one going the same way), group (share of arrivals in groups of 2-4), close, abreast, stop, "
        "turn, child (shares of people).\n"
        "Example: --door-traffic shop --people-per-minute 30 --traffic beams=0.1,close=0.2"));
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
    const QCommandLineOption pairs(QStringLiteral("pairs"),
                                   QStringLiteral("Input pairs per terminal that get random passages: 1 (inputs 0 "
                                                  "and 1) or 2 (also 2 and 3)."),
                                   QStringLiteral("N"), QStringLiteral("2"));
    const QCommandLineOption duration(QStringLiteral("duration"),
                                      QStringLiteral("Seconds to run (0 = until killed or quit)."),
                                      QStringLiteral("seconds"), QStringLiteral("0"));
    const QCommandLineOption report(QStringLiteral("report"),
                                    QStringLiteral("File for the generated counts, lines \"terminal input count\"."),
                                    QStringLiteral("file"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed for repeatable passages."),
                                  QStringLiteral("number"));
    const QCommandLineOption doorTraffic(QStringLiteral("door-traffic"),
                                         QStringLiteral("People walking through a door at every terminal."),
                                         QStringLiteral("scenario"));
    const QCommandLineOption perMinute(QStringLiteral("people-per-minute"),
                                       QStringLiteral("Door traffic: people per minute and door."), QStringLiteral("R"),
                                       QStringLiteral("10"));
    const QCommandLineOption minutes(QStringLiteral("traffic-minutes"),
                                     QStringLiteral("Door traffic: minutes during which people arrive."),
                                     QStringLiteral("M"), QStringLiteral("5"));
    const QCommandLineOption traffic(QStringLiteral("traffic"),
                                     QStringLiteral("Door traffic: parameters as key=value,... (see above)."),
                                     QStringLiteral("settings"));
    const QCommandLineOption doors(QStringLiteral("doors"), QStringLiteral("Door traffic: doors per terminal, 1 or 2."),
                                   QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption pulses(QStringLiteral("pulse"),
                                    QStringLiteral("Door traffic: the terminal pairs the beams itself and sends a "
                                                   "block \"n\" per passage; polls get no answer."));
    const QCommandLineOption groundTruth(
        QStringLiteral("ground-truth"),
        QStringLiteral(
            "Door traffic: file for everyone who came, lines door,person,direction,crossed,time_ms,behaviour."),
        QStringLiteral("file"));
    parser.addOptions({terminals, firstAddress, rate, passages, independent, pairs, duration, report, seed, doorTraffic,
                       perMinute, minutes, traffic, doors, pulses, groundTruth});
    // Handles --help and unknown options by itself: it prints its text and ends the process, so
    // the checks below see only options that were declared above.
    parser.process(app);

    bool ok = false;
    options.terminals = parser.value(terminals).toInt(&ok);
    if (!ok || options.terminals < 1)
        return QStringLiteral("--terminals needs a number of at least 1");
    options.firstAddress = QHostAddress(parser.value(firstAddress));
    const QHostAddress lastAddress = TerminalFarm::addressAt(options.firstAddress, options.terminals - 1);
    // Checking both ends covers the whole range, as the addresses between them are consecutive.
    // The comparison refuses a last address below the first, which a count running past the end of
    // the 32-bit range could give.
    if (!isLoopback(options.firstAddress) || !isLoopback(lastAddress) ||
        lastAddress.toIPv4Address() < options.firstAddress.toIPv4Address())
        return QStringLiteral("every terminal address must lie in 127.0.0.0/8");
    options.rate = parser.value(rate).toDouble(&ok);
    if (!ok || options.rate < 0)
        return QStringLiteral("--rate needs a number of at least 0");
    options.passages = parser.value(passages).toLongLong(&ok);
    if (!ok || options.passages < 0)
        return QStringLiteral("--passages needs a number of at least 0");
    options.pairs = parser.value(pairs).toInt(&ok);
    if (!ok || options.pairs < 1 || options.pairs > TerminalFarm::maxPairsPerTerminal)
        return QStringLiteral("--pairs needs 1 or 2");
    options.durationSeconds = parser.value(duration).toInt(&ok);
    if (!ok || options.durationSeconds < 0)
        return QStringLiteral("--duration needs a number of at least 0");
    options.independent = parser.isSet(independent);
    options.reportFile = parser.value(report);
    options.seeded = parser.isSet(seed);
    // Without --seed the value is empty and the conversion fails with 0, which is why ok matters
    // only when the option was given.
    options.seed = parser.value(seed).toUInt(&ok);
    if (options.seeded && !ok)
        return QStringLiteral("--seed needs a number");
    options.pulses = parser.isSet(pulses);
    options.groundTruthFile = parser.value(groundTruth);
    if ((options.pulses || !options.groundTruthFile.isEmpty()) && !parser.isSet(doorTraffic))
        return QStringLiteral("--pulse and --ground-truth need --door-traffic");
    return readTrafficOptions(parser, doorTraffic, perMinute, minutes, traffic, doors, options);
}

// One door per pair of every terminal, each with its own seed.
bool startDoorTraffic(const Options& options, TrafficRun& run)
{
    for (int t = 0; t < options.terminals; ++t) {
        // t * 2 + pair numbers the doors without overlap, even when there is one per terminal, so
        // going from --doors 1 to 2 leaves the people at the existing doors unchanged. With seed
        // 5, terminal 1, pair 1 gets 5 + 7919 * 3 = 23762. The sum is unsigned and may wrap
        // around.
        for (int pair = 0; pair < options.doorsPerTerminal; ++pair)
            run.addDoor(t, pair, options.traffic, options.seed + 7919u * quint32(t * 2 + pair));
    }
    run.setPulseMode(options.pulses);
    // Written after the doors were added, because it lists each of them, and before any traffic
    // begins. A file that cannot be written thus stops the program at the start and not after a
    // long run.
    if (!options.groundTruthFile.isEmpty() && !run.writeGroundTruth(options.groundTruthFile)) {
        printError(QStringLiteral("cannot write %1").arg(options.groundTruthFile));
        return false;
    }
    // The lead of 1 s is also stated in the help text; change both together.
    run.startOnConnect(1000);
    return true;
}

// QSaveFile writes to a temporary file and replaces the target in commit(). After a failed or
// short write commit() is not reached, and an earlier report stays as it was.
bool writeReport(const QString& fileName, const QByteArray& text)
{
    QSaveFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

// Reads commands from standard input as they come; end of input leaves the simulator running.
class CommandReader : public QObject {
public:
    // The notifier is a child and goes with the reader. Connecting by member pointer works without
    // Q_OBJECT, as the class declares no signals or slots of its own.
    CommandReader(SimulatorScript& script, QObject* parent) : QObject(parent), m_script(script)
    {
        m_notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &CommandReader::readInput);
    }

private:
    // Called when standard input is readable. It does a single read, so it does not block; if more
    // than 4096 bytes are waiting, the notifier fires again for the rest.
    void readInput()
    {
        char buffer[4096];
        const ssize_t size = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (size <= 0) {
            // At end of input the descriptor stays readable, so an enabled notifier would fire
            // without pause and keep the processor busy.
            m_notifier->setEnabled(false);
            return;
        }
        m_pending.append(buffer, size);
        qsizetype end;
        // One read may bring several commands or part of one. From "drop 0\nqu" the first command
        // runs and "qu" waits for the rest of its line; text without a closing newline is not
        // executed.
        while ((end = m_pending.indexOf('\n')) >= 0) {
            // Decoding whole lines keeps a multi-byte character intact when its bytes arrive in
            // two reads. Removing the CR accepts input with Windows line ends.
            const QString line = QString::fromLocal8Bit(m_pending.left(end)).remove(QLatin1Char('\r'));
            // end + 1 takes the newline along; left in place, it would be found again as an empty
            // line without end.
            m_pending.remove(0, end + 1);
            const QString error = m_script.execute(line);
            if (!error.isEmpty())
                printError(error);
        }
    }

    // Not owned; it must exist for as long as the event loop can deliver input.
    SimulatorScript& m_script;
    QSocketNotifier* m_notifier = nullptr;
    // Bytes received after the last newline, still undecoded.
    QByteArray m_pending;
};

} // namespace

// Returns 2 for unusable options, 1 when the start fails, and otherwise the exit code of the event
// loop. The objects below are locals that refer to one another, so their order of declaration
// matters: those declared later are destroyed first.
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
    // Done before the ports open, so a signal that arrives during the start waits in the pipe
    // until the event loop runs.
    if (!catchTerminationSignals()) {
        printError(QStringLiteral("cannot catch termination signals"));
        return 1;
    }

    TerminalFarm farm(options.terminals, options.firstAddress, options.pairs);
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
    // Qt::endl also flushes, so a program that started this one through a pipe can wait for the
    // line and then connect.
    out << Qt::endl;
    // A warning, not an error: the run goes on with the rate as given.
    if (options.rate > farm.capacity())
        printError(QStringLiteral("--rate %1 exceeds what the pairs can carry (%2 per second); passages will wait")
                       .arg(options.rate)
                       .arg(farm.capacity()));

    // Shared by the finished handler and finish: it tells a farm that is done with its passages
    // from a program that is asked to end.
    bool quitting = false;
    const auto report = [&] {
        if (!options.reportFile.isEmpty() && !writeReport(options.reportFile, farm.report()))
            printError(QStringLiteral("cannot write %1").arg(options.reportFile));
    };
    // Passages under way run to their end before the report is written.
    QObject::connect(&farm, &TerminalFarm::finished, &app, [&] {
        // Reached without a quit request too. The report is then written and the simulator stays
        // up, ready for further commands.
        report();
        if (quitting)
            app.quit();
    });
    // The common way out for the quit command, the signals and the time limit.
    const auto finish = [&] {
        // A second request, such as another Ctrl+C while passages are ending, changes nothing.
        if (quitting)
            return;
        // Must be set before stop(): the finished handler reads it, and would otherwise write the
        // report but leave the program running.
        quitting = true;
        // A running farm is stopped and an idle one is reported at once. In the remaining case
        // passages are still under way, and leaving is up to the finished handler.
        if (farm.running())
            farm.stop();
        else if (farm.idle()) {
            report();
            app.quit();
        }
    };

    SimulatorScript script(farm);
    QObject::connect(&script, &SimulatorScript::quitRequested, &app, finish);
    // The application object is the parent and deletes the reader.
    new CommandReader(script, &app);

    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&] {
        char drained[16];
        // Empties the pipe, since a byte left behind would fire the notifier again. Several
        // signals that came close together end in one call of finish.
        while (::read(signalPipe[0], drained, sizeof drained) > 0) {
        }
        finish();
    });

    // Keeps a reference to the farm and is declared after it, so it is gone before the farm is.
    TrafficRun traffic(farm);
    // Returns without entering the event loop; startDoorTraffic() has already printed the reason.
    if (options.doorTraffic && !startDoorTraffic(options, traffic))
        return 1;
    if (options.durationSeconds > 0)
        QTimer::singleShot(options.durationSeconds * 1000, &app, finish);
    // Comes last so that the handlers above are connected before the farm can report that it has
    // finished. It is called for door traffic as well, with a rate of 0 unless --rate asks for
    // random passages too.
    farm.start(options.rate, options.passages);
    return app.exec();
}
