#include "core/storage/Database.h"
#include "tests/support/ServiceProcess.h"
#include "tests/support/TestSupport.h"
#include "tools/terminal-sim/SimulatedTerminal.h"

#include <QSqlQuery>

#include <map>
#include <vector>

namespace {

const QString apiBase = QStringLiteral("http://127.0.51.100:8470");
const QString terminalAddress = QStringLiteral("127.0.51.1");

// Door 1 on inputs 0 (inner beam, IN1) and 1 (outer beam, OUT1), door 2 on inputs 2 and 3.
struct Step {
    quint8 bits;
    int ms;
};

// People at the terminal's two doors, as its inputs see them.
const std::vector<Step> people = {
    // coming in
    {0x02, 120},
    {0x03, 120},
    {0x01, 120},
    {0x00, 700},
    // going out
    {0x01, 120},
    {0x03, 120},
    {0x02, 120},
    {0x00, 700},
    // halting in the outer beam for a second, then coming in
    {0x02, 1000},
    {0x03, 120},
    {0x01, 120},
    {0x00, 700},
    // stepping into the outer beam and back
    {0x02, 400},
    {0x00, 700},
    // two coming in close behind each other: both beams covered about twice as long
    {0x02, 60},
    {0x03, 330},
    {0x01, 60},
    {0x00, 700},
    // going out at the second door
    {0x04, 120},
    {0x0C, 120},
    {0x08, 120},
    {0x00, 700},
};

using StoredCounts = std::map<QString, int>;

StoredCounts storedCounts(const TempProgramDir& dir)
{
    StoredCounts counts;
    {
        OpenedDatabase opened =
            openDatabase(dir.file(QStringLiteral("tallero.mdb")), QStringLiteral("counts"), OpenMode::ReadOnly);
        QSqlQuery query(opened.db);
        query.prepare(QStringLiteral("SELECT Eingang, SUM(Haeufigkeit) FROM tblstatistik WHERE IP=? GROUP BY Eingang"));
        query.addBindValue(QStringLiteral("Nord"));
        query.exec();
        while (query.next())
            counts[query.value(0).toString()] = query.value(1).toInt();
    }
    closeDatabase(QStringLiteral("counts"));
    return counts;
}

} // namespace

Q_DECLARE_METATYPE(StoredCounts)

class TestTallerodCountingMethod : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // tallerod counts the same people by the method einstellung.ini names.
    void theServiceCountsByTheMethodOfTheSettings_data()
    {
        using Counts = StoredCounts;
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<Counts>("expected");
        // The edges' window loses the halt and sees one of the two close behind.
        QTest::newRow("Flanken") << QByteArray("Flanken")
                                 << Counts{{QStringLiteral("IN1"), 2},
                                           {QStringLiteral("OUT1"), 1},
                                           {QStringLiteral("OUT2"), 1}};
        QTest::newRow("Folge") << QByteArray("Folge")
                               << Counts{{QStringLiteral("IN1"), 4},
                                         {QStringLiteral("OUT1"), 1},
                                         {QStringLiteral("OUT2"), 1}};
    }

    void theServiceCountsByTheMethodOfTheSettings()
    {
        QFETCH(QByteArray, method);
        QFETCH(StoredCounts, expected);
        TempProgramDir dir;
        dir.write(QStringLiteral("einstellung.ini"),
                  "[Verbindung]\r\nAnzahl=1\r\nAdresse0=127.0.51.1\r\nZaehlverfahren=" + method +
                      "\r\n[Namenszuweisungen]\r\nIPName0=Nord\r\nInput00=IN1\r\nInput10=OUT1\r\nInput20=IN2\r\n"
                      "Input30=OUT2\r\n[Sabotage]\r\nisOn=False\r\n[Dienst]\r\nAdresse=127.0.51.100\r\n");
        SimulatedTerminal terminal{QHostAddress(terminalAddress)};
        QVERIFY(terminal.listen());
        ServiceProcess service(dir.path());
        service.start();
        QVERIFY(service.waitForApi(apiBase));
        QTRY_VERIFY_WITH_TIMEOUT(terminal.inputConnected(), 15000);
        QTest::qWait(300);

        for (const Step& step : people) {
            terminal.setInputByte(step.bits);
            QTest::qWait(step.ms);
        }
        QTRY_COMPARE_WITH_TIMEOUT(storedCounts(dir), expected, 10000);
        QCOMPARE(service.terminate(), 0);
        QCOMPARE(storedCounts(dir), expected);
    }
};

QTEST_GUILESS_MAIN(TestTallerodCountingMethod)
#include "tst_TallerodCountingMethod.moc"
