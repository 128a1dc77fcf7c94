#include "tests/support/HttpTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/terminal-sim/SimulatedTerminal.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr int terminalCount = 30;
// Polls this close are sent in one pass of the station's event loop.
constexpr qint64 togetherNs = 100000;
const QString apiBase = QStringLiteral("http://127.0.13.250:8470");

QHostAddress terminalAddress(int i)
{
    return QHostAddress(QStringLiteral("127.0.13.%1").arg(i + 1));
}

// How many terminals are polled, most of the time, within microseconds of another terminal: for
// each terminal the median distance from its polls to the nearest poll of any other terminal. A
// median shrugs off the moments when this process read several polls late in one go.
int terminalsPolledTogether(std::vector<std::pair<qint64, int>> arrivals)
{
    std::sort(arrivals.begin(), arrivals.end());
    std::vector<std::vector<qint64>> distances(terminalCount);
    for (size_t i = 0; i < arrivals.size(); ++i) {
        qint64 nearest = std::numeric_limits<qint64>::max();
        for (size_t j = i; j-- > 0 && arrivals[i].first - arrivals[j].first < nearest;) {
            if (arrivals[j].second != arrivals[i].second)
                nearest = arrivals[i].first - arrivals[j].first;
        }
        for (size_t j = i + 1; j < arrivals.size() && arrivals[j].first - arrivals[i].first < nearest; ++j) {
            if (arrivals[j].second != arrivals[i].second)
                nearest = arrivals[j].first - arrivals[i].first;
        }
        distances[size_t(arrivals[i].second)].push_back(nearest);
    }
    int together = 0;
    for (std::vector<qint64>& own : distances) {
        if (own.empty())
            continue;
        std::nth_element(own.begin(), own.begin() + qsizetype(own.size() / 2), own.end());
        if (own[own.size() / 2] < togetherNs)
            ++together;
    }
    return together;
}

} // namespace

// The service and the station poll many terminals; seen from the terminals, the polls stay spread
// over the poll interval for the whole run instead of arriving together.
class TestPollSpread : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pollsOfManyTerminalsStaySpread_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("service") << QStringLiteral("tallerod");
        QTest::newRow("station") << QStringLiteral("tallero");
    }

    void pollsOfManyTerminalsStaySpread()
    {
        QFETCH(QString, program);
        TempProgramDir dir;
        QByteArray settings = "[Verbindung]\r\nAnzahl=" + QByteArray::number(terminalCount) + "\r\n";
        std::vector<std::unique_ptr<SimulatedTerminal>> terminals;
        for (int i = 0; i < terminalCount; ++i) {
            settings += "Adresse" + QByteArray::number(i) + '=' + terminalAddress(i).toString().toLatin1() + "\r\n";
            terminals.push_back(std::make_unique<SimulatedTerminal>(terminalAddress(i)));
            QVERIFY(terminals.back()->listen());
        }
        settings += "[Dienst]\r\nAdresse=127.0.13.250\r\n";
        dir.write(QStringLiteral("einstellung.ini"), settings);

        QElapsedTimer clock;
        clock.start();
        std::vector<std::pair<qint64, int>> arrivals;
        bool recording = false;
        for (int i = 0; i < terminalCount; ++i) {
            connect(terminals[size_t(i)].get(), &SimulatedTerminal::bytesReceived, this,
                    [&, i](const QByteArray& bytes) {
                        if (recording && bytes.contains('T'))
                            arrivals.emplace_back(clock.nsecsElapsed(), i);
                    });
        }
        QProcess counter;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TALLERO_HOME"), dir.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        counter.setProcessEnvironment(environment);
        counter.start(QStringLiteral(TEST_BIN_DIR "/") + program, {});
        QVERIFY(
            QTest::qWaitFor([] { return httpGet(apiBase + QStringLiteral("/api/terminals")).status == 200; }, 15000));

        // From the first polls on, and once the start is long past.
        // An event loop of its own: QTest::qWait() sleeps between its rounds and would read polls late.
        recording = true;
        QEventLoop loop;
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        loop.exec();
        recording = false;
        counter.kill();
        counter.waitForFinished();

        QVERIFY2(arrivals.size() > size_t(terminalCount) * 30, qPrintable(QString::number(arrivals.size())));
        const int together = terminalsPolledTogether(arrivals);
        QVERIFY2(
            together <= 3,
            qPrintable(
                QStringLiteral("%1 of %2 terminals polled together with another").arg(together).arg(terminalCount)));
    }
};

QTEST_GUILESS_MAIN(TestPollSpread)
#include "tst_PollSpread.moc"
