#include "tests/support/HttpTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QMap>
#include <QProcess>
#include <QtTest>

namespace {

constexpr int terminalCount = 30;
const QString apiBase = QStringLiteral("http://127.0.13.250:8470");

// The "key=value" lines the terminals' process prints at its end.
QMap<QByteArray, double> report(const QByteArray& output)
{
    QMap<QByteArray, double> values;
    for (const QByteArray& line : output.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            values.insert(line.left(equals), line.mid(equals + 1).toDouble());
    }
    return values;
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
        for (int i = 0; i < terminalCount; ++i)
            settings += "Adresse" + QByteArray::number(i) + "=127.0.13." + QByteArray::number(i + 1) + "\r\n";
        settings += "[Dienst]\r\nAdresse=127.0.13.250\r\n";
        dir.write(QStringLiteral("einstellung.ini"), settings);

        // The terminals in a process of their own that takes each poll's time from the kernel: a
        // late reader cannot make polls look bunched. They record from 4 s after their start on,
        // when the counting program has long connected, for 3 s.
        QProcess terminals;
        terminals.start(QStringLiteral(PEER_BIN),
                        {QStringLiteral("--first"), QStringLiteral("127.0.13.1"), QStringLiteral("--terminals"),
                         QString::number(terminalCount), QStringLiteral("--rate"), QStringLiteral("0"),
                         QStringLiteral("--warmup"), QStringLiteral("4"), QStringLiteral("--seconds"),
                         QStringLiteral("3"), QStringLiteral("--drain"), QStringLiteral("0")});
        QVERIFY(terminals.waitForReadyRead(10000));
        QCOMPARE(terminals.readLine().trimmed(), QByteArray("listening"));
        QProcess counter;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TALLERO_HOME"), dir.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        counter.setProcessEnvironment(environment);
        counter.start(QStringLiteral(TEST_BIN_DIR "/") + program, {});
        QVERIFY(
            QTest::qWaitFor([] { return httpGet(apiBase + QStringLiteral("/api/terminals")).status == 200; }, 15000));
        QVERIFY(terminals.waitForFinished(20000));
        counter.kill();
        counter.waitForFinished();

        const auto seen = report(terminals.readAllStandardOutput());
        QVERIFY2(seen.value("polls") > terminalCount * 3 * 15, qPrintable(QString::number(seen.value("polls"))));
        // Spread, 30 terminals come one every 1.7 ms; together, all 30 within the same millisecond.
        // The median poll decides: a busy moment of the machine that makes a few polls go out
        // together is no fault of the schedule.
        QVERIFY2(seen.value("polls_in_1_ms_p50") <= 3,
                 qPrintable(QStringLiteral("half the polls had %1 or more polls within a millisecond")
                                .arg(seen.value("polls_in_1_ms_p50"))));
    }
};

QTEST_GUILESS_MAIN(TestPollSpread)
#include "tst_PollSpread.moc"
