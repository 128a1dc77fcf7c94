/*
 * Checks a door audit, in which people are counted by hand and by the station at once, from the
 * simulated terminal to the database and the printed report. init() starts a whole station on one
 * simulated door and opens the audit window from its menu. pass() sends one passage and returns
 * after it has reached the database, so the tests can count on exact numbers. The helpers read the
 * stored audits, correction factors and counts over the station's own connection, so they need a
 * running station. The last test drives an AuditSession directly, to reach its time limit quickly.
 */
#include "core/calibration/AuditDoor.h"
#include "core/calibration/AuditSession.h"
#include "core/counting/CountingStation.h"
#include "core/counting/DatabaseWriter.h"
#include "core/storage/Database.h"
#include "core/support/Clock.h"
#include "station/AuditWindow.h"
#include "station/MainWindow.h"
#include "station/TerminalWindow.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tools/terminal-sim/SimulatedTerminal.h"
#include "ui/PrinterChoice.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTableWidget>
#include <memory>

namespace {

// One terminal with one door: someone coming in is counted on IN1, going out on OUT1.
const QByteArray settings = "[Verbindung]\r\nAnzahl=1\r\nAdresse0=127.0.52.1\r\nAnzahlEinheiten0=2\r\n"
                            "[Namenszuweisungen]\r\nIPName0=Nordt\xfcr\r\nInput00=IN1\r\nInput10=OUT1\r\n"
                            "[Sabotage]\r\nisOn=False\r\n";

// The stored audits, one line each: terminal, inputs, hand and station counts, accuracies.
QStringList storedAudits()
{
    // Rows reach the database through the writer, so its queue has to be written out before the
    // query can see them.
    if (DatabaseWriter* writer = stationWriter())
        writer->waitUntilWritten(5000);
    QStringList rows;
    // The false keeps Qt from opening the connection here; the station must already have done so.
    QSqlQuery query(QSqlDatabase::database(stationConnectionName, false));
    query.exec(QStringLiteral("SELECT Terminal, Adresse, EingangEin, EingangAus, HandEin, HandAus, StationEin, "
                              "StationAus, GenauigkeitEin, GenauigkeitAus FROM tblZaehlpruefung ORDER BY Nr"));
    while (query.next()) {
        QStringList cells;
        // The bound must match the ten columns selected above.
        for (int i = 0; i < 10; ++i)
            cells << query.value(i).toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// The stored factors, one line per input: terminal, input, partner, base, slope and number of
// audits. The base is rounded in SQL so that 4 / 3 compares as 1.3333. This does not wait for the
// writer, so callers first wait for the audit list to change.
QStringList storedFactors()
{
    QStringList rows;
    QSqlQuery query(QSqlDatabase::database(stationConnectionName, false));
    query.exec(QStringLiteral("SELECT IP, Eingang, Partner, ROUND(Basis, 4), Steigung, Pruefungen FROM "
                              "tblKorrekturfaktor ORDER BY Eingang"));
    while (query.next())
        rows << QStringList{query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                            query.value(3).toString(), query.value(4).toString(), query.value(5).toString()}
                    .join(QLatin1Char('|'));
    return rows;
}

// Total stored for one input over all its rows. No rows give 0 through COALESCE, while a failed
// query gives -1, so the two stay apart.
int storedCount(const QString& eingang)
{
    if (DatabaseWriter* writer = stationWriter())
        writer->waitUntilWritten(5000);
    QSqlQuery query(QSqlDatabase::database(stationConnectionName, false));
    query.prepare(QStringLiteral("SELECT COALESCE(SUM(Haeufigkeit), 0) FROM tblstatistik WHERE Eingang = ?"));
    query.addBindValue(eingang);
    return query.exec() && query.next() ? query.value(0).toInt() : -1;
}

} // namespace

class TestAuditWindow : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempProgramDir> m_dir;
    std::unique_ptr<SimulatedTerminal> m_door;
    std::unique_ptr<MainWindow> m_station;
    // Found among the children of m_station, so it is not deleted here and is valid only until
    // m_station is reset. init() looks it up anew for each test.
    AuditWindow* m_window = nullptr;

    QString text(const char* label) const { return control<QLabel>(m_window, label)->text(); }
    void click(const char* button) const { QTest::mouseClick(control<QPushButton>(m_window, button), Qt::LeftButton); }

    // A passage through the door, once both beams are clear again and the station has counted it.
    void pass(bool in)
    {
        const QString input = in ? QStringLiteral("IN1") : QStringLiteral("OUT1");
        // Comparing with the count before the passage lets pass() be called repeatedly in one
        // test.
        const int before = storedCount(input);
        bool fallen = false;
        // An entry names input 1 before input 0 and is counted on IN1; an exit does the reverse
        // and is counted on OUT1.
        m_door->passage(in ? 1 : 0, in ? 0 : 1, 100, 150, [&fallen] { fallen = true; });
        QTRY_VERIFY(fallen);
        // Waiting for the database here keeps a late passage from falling into the next step, such
        // as the start of an audit.
        QTRY_COMPARE(storedCount(input), before + 1);
    }

private Q_SLOTS:
    void init()
    {
        // A fixed date and time, set before the station starts, keeps the test independent of the
        // day it runs on.
        Clock::setOffsetTo(QDateTime(QDate(2027, 1, 4), QTime(10, 0)));
        m_dir = std::make_unique<TempProgramDir>();
        m_dir->write(QStringLiteral("einstellung.ini"), settings);
        // The terminal has to listen before startUp(), so that the link finds it and goes online.
        m_door = std::make_unique<SimulatedTerminal>(QHostAddress(QStringLiteral("127.0.52.1")));
        QVERIFY(m_door->listen());
        m_station = std::make_unique<MainWindow>();
        QVERIFY(m_station->startUp());
        QTRY_VERIFY(m_station->device(0)->link().isOnline());
        m_station->findChild<QAction*>(QStringLiteral("mnuZaehlpruefung"))->trigger();
        m_window = m_station->findChild<AuditWindow*>(QStringLiteral("formZaehlpruefung"));
        QVERIFY(m_window);
        QTRY_VERIFY(m_window->isVisible());
    }

    void cleanup()
    {
        // The station goes first, while its terminal and its program directory still exist; the
        // clock is set back once nothing uses it any more.
        m_station.reset();
        m_door.reset();
        m_dir.reset();
        Clock::reset();
    }

    // The door's passages since the start stand beside the hand counts; the stored row and the
    // factors are what both counted.
    void anAuditIsCountedStoredAndPrinted()
    {
        QCOMPARE(control<QComboBox>(m_window, "cmboTuer")->currentText(), QStringLiteral("Nordtür – IN1 / OUT1"));
        pass(true); // before the start: not the audit's
        click("btnStart");
        QVERIFY(!control<QPushButton>(m_window, "btnStart")->isEnabled());
        for (const bool in : {true, true, true, false, false})
            pass(in);
        // IN1 now holds four entries in the database, but the one made before the start is left
        // out, hence 3.
        QTRY_COMPARE(text("lblStationEin"), QStringLiteral("3"));
        QTRY_COMPARE(text("lblStationAus"), QStringLiteral("2"));
        click("btnEin");
        click("btnEin");
        // Plus and Up count an entry, Minus and Down an exit. With the two clicks that makes 4 in
        // and 2 out.
        QTest::keyClick(m_window, Qt::Key_Plus);
        QTest::keyClick(m_window, Qt::Key_Up);
        QTest::keyClick(m_window, Qt::Key_Minus);
        QTest::keyClick(m_window, Qt::Key_Down);
        QCOMPARE(text("lblHandEin"), QStringLiteral("4"));
        QCOMPARE(text("lblHandAus"), QStringLiteral("2"));
        // The remaining time keeps running, so just the beginning of the text is compared.
        QVERIFY(text("lblRestzeit").startsWith(QStringLiteral("Restzeit 1")));
        click("btnBeenden");

        auto* list = control<QTableWidget>(m_window, "tblPruefungen");
        QTRY_COMPARE(list->rowCount(), 1);
        // By hand 4 and 2, by the station 3 and 2: accuracy is 3 / 4 = 75 % for entries and 2 / 2
        // = 100 % for exits.
        QCOMPARE(storedAudits(), QStringList{QStringLiteral("Nordtür|127.0.52.1|IN1|OUT1|4|2|3|2|75|100")});
        // The factor is what turns the station's count into the hand count: 4 / 3 = 1.3333 for IN1
        // and 2 / 2 = 1 for OUT1. After one audit the slope is 0.
        QCOMPARE(storedFactors(), (QStringList{QStringLiteral("Nordtür|IN1|OUT1|1.3333|0|1"),
                                               QStringLiteral("Nordtür|OUT1|IN1|1|0|1")}));
        QTRY_VERIFY(text("lblErgebnis").startsWith(QStringLiteral("Zählprüfung gespeichert: Genauigkeit Ein 75,0 %")));
        QCOMPARE(list->item(0, 2)->text(), QStringLiteral("Nordtür – IN1 / OUT1"));
        QCOMPARE(list->item(0, 5)->text(), QStringLiteral("75,0 %"));
        QCOMPARE(control<QTableWidget>(m_window, "tblFaktoren")->item(0, 2)->text(), QStringLiteral("1,333"));
        QCOMPARE(control<QTableWidget>(m_window, "tblFaktoren")->item(0, 4)->text(),
                 QStringLiteral("noch 2 Prüfungen, auch bei ruhigem und bei lebhaftem Betrieb"));
        // The hand keys count no more once it has ended.
        QTest::keyClick(m_window, Qt::Key_Plus);
        QCOMPARE(text("lblHandEin"), QStringLiteral("4"));

        MessageBoxRecorder boxes;
        auto* printers = control<QComboBox>(m_window, "cmboDrucker");
        // Choosing the PDF target lets the test read the report without a printer.
        printers->setCurrentIndex(printers->findText(PrinterChoice::pdfTarget()));
        // The report is made for the selected row, and the new audit is expected to be selected
        // already.
        QCOMPARE(list->currentRow(), 0);
        click("btnPruefbericht");
        QCOMPARE(boxes.shown().size(), 1);
        // The message box gives the path of the file after its first carriage return.
        const QString path = boxes.shown().first().text.section(QLatin1Char('\r'), 1);
        // simplified() turns line breaks and runs of spaces into single spaces, so a table row can
        // be searched for as one string.
        const QString report = pdfText(path).simplified();
        QVERIFY2(report.contains(QStringLiteral("Prüfbericht Zählprüfung")), qPrintable(report));
        QVERIFY(report.contains(QStringLiteral("Tür: Nordtür – IN1 / OUT1")));
        QVERIFY(report.contains(QStringLiteral("Adresse: 127.0.52.1")));
        // Hand 4, station 3: the deviation is (3 - 4) / 4 = -25 %, which leaves an accuracy of 75
        // %.
        QVERIFY2(report.contains(QStringLiteral("Ein IN1 4 3 -25,0 % 75,0 % 1,333")), qPrintable(report));
        QVERIFY(report.contains(QStringLiteral("Aus OUT1 2 2 0,0 % 100,0 % 1,000")));
    }

    void cancellingStoresNothing()
    {
        click("btnStart");
        // Both sides have counted something by the time of cancelling, so an empty table shows
        // that real counts were dropped.
        pass(true);
        QTest::keyClick(m_window, Qt::Key_Plus);
        click("btnAbbrechen");
        QCOMPARE(text("lblErgebnis"), QStringLiteral("Zählprüfung abgebrochen – nichts gespeichert."));
        QVERIFY(control<QPushButton>(m_window, "btnStart")->isEnabled());
        QCOMPARE(storedAudits(), QStringList());
    }

    void deletingAnAuditRefitsTheFactors()
    {
        // Both audits have one entry by the station. By hand the first has 1 and the second 2.
        for (int audit = 0; audit < 2; ++audit) {
            click("btnStart");
            pass(true);
            click("btnEin");
            if (audit == 1)
                click("btnEin");
            click("btnBeenden");
            QTRY_COMPARE(control<QTableWidget>(m_window, "tblPruefungen")->rowCount(), audit + 1);
        }
        // Hand counts of 1 and 2 against a station count of 1 each give 1.5 from two audits.
        // Nobody went out, so OUT1 has no line.
        QCOMPARE(storedFactors(), QStringList{QStringLiteral("Nordtür|IN1|OUT1|1.5|0|2")});
        auto* list = control<QTableWidget>(m_window, "tblPruefungen");
        list->selectRow(0); // the latest: hand 2, station 1
        // Deleting asks first; the recorder answers Yes.
        MessageBoxRecorder boxes(QMessageBox::Yes);
        click("btnLoeschen");
        QTRY_COMPARE(list->rowCount(), 1);
        // What is left is hand 1 against station 1, so the factor falls back to 1 and rests on one
        // audit.
        QCOMPARE(storedFactors(), QStringList{QStringLiteral("Nordtür|IN1|OUT1|1|0|1")});
        QCOMPARE(storedAudits().size(), 1);
        // The four cells are hand in and out, then station in and out, which shows that the older
        // audit was kept.
        QVERIFY(storedAudits().first().contains(QStringLiteral("|1|0|1|0|")));
    }

    // An audit ends by itself when its time is up.
    void theSessionEndsWhenItsTimeIsUp()
    {
        const AuditDoor door = auditDoors(m_station->station().settings()).front();
        // Three seconds leave room for one passage and still end within the default five seconds
        // for which QTRY_COMPARE waits.
        AuditSession session(m_station->device(0)->link(), door, std::chrono::seconds(3));
        QSignalSpy finished(&session, &AuditSession::finished);
        session.start();
        pass(false);
        QTRY_COMPARE(finished.size(), 1);
        // The signal carries the result as its first argument, which the spy keeps as a QVariant.
        const AuditResult result = finished.first().first().value<AuditResult>();
        QCOMPARE(result.stationOut, 1);
        QCOMPARE(result.stationIn, 0);
        QVERIFY(!session.isRunning());
    }
};

QTEST_MAIN(TestAuditWindow)
#include "tst_AuditWindow.moc"
