#include "core/counting/CountingSpanRecorder.h"
#include "core/storage/Database.h"
#include "tests/support/ServiceProcess.h"
#include "tests/support/TestSupport.h"
#include "tools/terminal-sim/SimulatedTerminal.h"

#include <QDateTime>
#include <QSqlQuery>

namespace {

const QString apiBase = QStringLiteral("http://127.0.18.100:8470");
const QString terminalAddress = QStringLiteral("127.0.18.1");

void writeSettings(const TempProgramDir& dir)
{
    dir.write(QStringLiteral("einstellung.ini"), "[Verbindung]\r\nAnzahl=1\r\nAdresse0=127.0.18.1\r\n"
                                                 "[Namenszuweisungen]\r\nIPName0=Nord\r\n"
                                                 "[Dienst]\r\nAdresse=127.0.18.100\r\n");
}

struct Span {
    QString terminal;
    QDateTime from;
    QDateTime to;
};

// The spans of tblZaehlzeit in the order they were opened; none while the table is missing.
QVector<Span> storedSpans(const TempProgramDir& dir)
{
    QVector<Span> spans;
    {
        OpenedDatabase opened =
            openDatabase(dir.file(QStringLiteral("tallero.mdb")), QStringLiteral("spans"), OpenMode::ReadOnly);
        QSqlQuery query(opened.db);
        query.exec(QStringLiteral("SELECT IP, Von, Bis FROM tblZaehlzeit ORDER BY Von"));
        const auto moment = [&](int column) {
            return QDateTime::fromString(query.value(column).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        };
        while (query.next())
            spans.append(Span{query.value(0).toString(), moment(1), moment(2)});
    }
    closeDatabase(QStringLiteral("spans"));
    return spans;
}

// Stored times have whole seconds.
QDateTime wholeSecond(const QDateTime& moment)
{
    return QDateTime::fromSecsSinceEpoch(moment.toSecsSinceEpoch());
}

// tallerod counting at the terminal in a program directory of its own, its first span stored.
struct CountingBeside {
    CountingBeside() { writeSettings(dir); }
    bool start()
    {
        if (!terminal.listen())
            return false;
        service.start();
        return service.waitForApi(apiBase) && QTest::qWaitFor([this] { return storedSpans(dir).size() == 1; }, 15000);
    }

    TempProgramDir dir;
    SimulatedTerminal terminal{QHostAddress(terminalAddress)};
    ServiceProcess service{dir.path()};
};

} // namespace

class TestTallerodCountingSpans : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The span follows the terminal: it ends when the terminal goes away, a new one begins when it
    // is back, and the service's stop ends that one.
    void aSpanEndsWithTheTerminalAndANewOneBeginsWhenItIsBack()
    {
        CountingBeside beside;
        QVERIFY(beside.start());
        TempProgramDir& dir = beside.dir;
        SimulatedTerminal& terminal = beside.terminal;
        ServiceProcess& service = beside.service;
        const QDateTime online = wholeSecond(QDateTime::currentDateTime());
        // The end then lies in a later second than the beginning.
        QTest::qWait(1100);

        const QDateTime beforeOutage = wholeSecond(QDateTime::currentDateTime());
        terminal.close();
        QTRY_VERIFY_WITH_TIMEOUT(storedSpans(dir).value(0).to >= beforeOutage, 15000);
        const QDateTime afterOutage = QDateTime::currentDateTime();
        const Span first = storedSpans(dir).value(0);
        QCOMPARE(first.terminal, QStringLiteral("Nord"));
        QVERIFY(first.from <= online);
        QVERIFY(first.to <= afterOutage);
        QTest::qWait(1100);

        const QDateTime back = wholeSecond(QDateTime::currentDateTime());
        QVERIFY(terminal.listen());
        QTRY_COMPARE_WITH_TIMEOUT(storedSpans(dir).size(), 2, 20000);
        QVector<Span> spans = storedSpans(dir);
        QCOMPARE(spans[0].to, first.to);
        QVERIFY(spans[1].from >= back);
        QCOMPARE(spans[1].terminal, QStringLiteral("Nord"));
        QTest::qWait(1100);

        const QDateTime beforeStop = wholeSecond(QDateTime::currentDateTime());
        QCOMPARE(service.terminate(), 0);
        spans = storedSpans(dir);
        QCOMPARE(spans.size(), 2);
        QVERIFY(spans[1].to >= beforeStop);
        QCOMPARE(spans[0].to, first.to);
    }

    // A killed service cannot end its span: the end it moved on regularly stays, at most one
    // interval before the kill.
    void aKilledServiceLeavesASpanEndingAtMostAnIntervalBeforeTheKill()
    {
        CountingBeside beside;
        QVERIFY(beside.start());
        TempProgramDir& dir = beside.dir;
        ServiceProcess& service = beside.service;
        const Span opened = storedSpans(dir).value(0);
        QCOMPARE(opened.to, opened.from);
        // Moved on while the terminal stays online, without any change of its state.
        QTRY_VERIFY_WITH_TIMEOUT(storedSpans(dir).value(0).to > opened.from,
                                 CountingSpanRecorder::extendIntervalMs + 30000);
        service.killHard();
        const QDateTime killed = QDateTime::currentDateTime();
        const QVector<Span> spans = storedSpans(dir);
        QCOMPARE(spans.size(), 1);
        QCOMPARE(spans[0].from, opened.from);
        QVERIFY2(spans[0].to.secsTo(killed) <= CountingSpanRecorder::extendIntervalMs / 1000 + 1,
                 qPrintable(spans[0].to.toString(Qt::ISODate) + QStringLiteral(" / ") + killed.toString(Qt::ISODate)));
    }
};

QTEST_GUILESS_MAIN(TestTallerodCountingSpans)
#include "tst_TallerodCountingSpans.moc"
