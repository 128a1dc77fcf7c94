/*
 * Runs the upload of a store's data against a real PostgreSQL server and checks that the central
 * tables end up equal to the store's own. A Store writes settings and a local database into a
 * temporary directory; the test changes that database and starts a CentralUpload on the same
 * files. The upload works on its own, so the tests poll until both sides agree. Server and role
 * are shared by all tests, while init() gives each one a fresh central database; a test that stops
 * the server must start it again.
 */
#include "core/calibration/AuditStore.h"
#include "core/central/CentralSchema.h"
#include "core/central/CentralUpload.h"
#include "core/settings/IniDocument.h"
#include "core/storage/Database.h"
#include "core/storage/HourRows.h"
#include "core/tills/ReceiptImporter.h"
#include "tests/support/AuditFixture.h"
#include "tests/support/PostgresTestServer.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>
#include <memory>

namespace {

// The role that initTestCase() creates on the server and that each store's settings log in with.
const QString centralUser = QStringLiteral("kette");
// Placed between single quotes in the CREATE ROLE statement, so it must not contain one itself.
const QString centralPassword = QStringLiteral("Geheim-7x!");
// The upper limit of a wait; a poll ends as soon as its condition holds, so a large value costs
// time only in a failing test.
constexpr int waitMs = 30000;

// Short intervals, so that polls and retries happen within fractions of a second. The outage test
// depends on them: its waits of 1500 and 1000 ms must cover several retries at 300 ms.
CentralTiming fastTiming()
{
    CentralTiming timing;
    timing.pollMs = 100;
    timing.nudgeMs = 20;
    timing.retryMs = 300;
    timing.batchSize = 200;
    return timing;
}

// One store: its own program directory, tallero.mdb and [Zentrale] section.
class Store {
public:
    // The store's name goes into the name of the database connection, so two stores in one test
    // need different names. The password can be given to provoke a refused login.
    Store(const QString& name, const QString& database, int port, const QString& password = centralPassword)
        : m_connection(QStringLiteral("store-") + name)
    {
        IniDocument ini;
        const QList<std::pair<QString, QString>> values = {
            {QStringLiteral("Aktiv"), QStringLiteral("1")},     {QStringLiteral("Server"), QStringLiteral("127.0.0.1")},
            {QStringLiteral("Port"), QString::number(port)},    {QStringLiteral("Datenbank"), database},
            {QStringLiteral("Benutzer"), centralUser},          {QStringLiteral("Passwort"), password},
            {QStringLiteral("SSL"), QStringLiteral("disable")}, {QStringLiteral("Filiale"), name}};
        for (const auto& [key, value] : values)
            ini.setValue(QStringLiteral("Zentrale"), key, value);
        // Written here because CentralUpload is given just the paths of the two files and takes
        // its settings from this one.
        ini.write(file(QStringLiteral("einstellung.ini")));
        OpenedDatabase opened = openDatabase(file(QStringLiteral("tallero.mdb")), m_connection, OpenMode::ReadWrite);
        m_db = opened.db;
        createNewSabotageTable(m_db);
    }
    // The order matters: the upload ends first, since it works on the same file; then the handle
    // is dropped, because Qt wants no QSqlDatabase left in use when its connection is removed.
    ~Store()
    {
        m_upload.reset();
        m_db = QSqlDatabase();
        closeDatabase(m_connection);
    }

    // With an empty name this is the directory itself, which the tests set as TALLERO_HOME.
    QString file(const QString& name) const { return QDir(m_dir.path()).filePath(name); }
    QSqlDatabase& db() { return m_db; }

    // As the counting path does: n passages onto an hour in a write transaction.
    void count(const QString& terminal, const QString& input, const QDate& day, int hour, qint64 n)
    {
        HourRows rows(m_db, QStringLiteral(" test "));
        // Takes SQLite's write lock at once, so a running upload cannot write between the start of
        // the transaction and the first change.
        QVERIFY(beginImmediate(m_db, QStringLiteral(" test ")));
        QVERIFY(rows.add({terminal, input, day, hour}, n) != HourRows::Result::Failed);
        QVERIFY(commit(m_db, QStringLiteral(" test ")));
    }
    // A failing check leaves only this helper; the calling test runs on but is reported as failed.
    // The same holds for the checks in count() and counted().
    void execute(const QString& statement)
    {
        QSqlQuery query(m_db);
        QVERIFY2(query.exec(statement), qPrintable(statement));
    }

    // Builds a new upload on each call, as a restart of the station would. Call stopUpload()
    // before a second start; otherwise the new object is built while the old one still exists.
    void startUpload()
    {
        m_upload = std::make_unique<CentralUpload>(file(QStringLiteral("einstellung.ini")),
                                                   file(QStringLiteral("tallero.mdb")));
        // Set before start(), so the first round already runs with the short intervals.
        m_upload->setTiming(fastTiming());
        m_upload->start();
    }
    // Destroying the object ends the upload; upload() must not be used until the next
    // startUpload().
    void stopUpload() { m_upload.reset(); }
    CentralUpload& upload() { return *m_upload; }

    // "store|terminal|input|day|hour|sum" per exact key spelling, as the central side keeps them.
    QStringList hourTotals(const QString& store)
    {
        QStringList totals;
        QSqlQuery query(m_db);
        // Groups by exact spelling, so KASSE and Kasse stay two keys even where the column
        // compares without case. Several rows of one key become one total.
        query.exec(QStringLiteral("SELECT IP COLLATE BINARY, Eingang COLLATE BINARY, Datum, Stunde, "
                                  "SUM(Haeufigkeit) FROM tblstatistik GROUP BY 1, 2, 3, 4"));
        while (query.next()) {
            totals << QStringList{store,
                                  query.value(0).toString(),
                                  query.value(1).toString(),
                                  query.value(2).toString(),
                                  query.value(3).toString(),
                                  query.value(4).toString()}
                          .join(QLatin1Char('|'));
        }
        // centralRows() sorts as well, so the two lists can be compared whatever order the
        // databases return. The fields must keep the order of the columns in centralHours().
        totals.sort();
        return totals;
    }
    // Events equal in terminal, input, time and reason are told apart by nothing else, so they are
    // compared as one line with their number, as the central table keeps them.
    QStringList eventTotals(const QString& store)
    {
        QStringList totals;
        QSqlQuery query(m_db);
        query.exec(
            QStringLiteral("SELECT Terminal, Eingang, Datum, Grund, COUNT(*) FROM tblSabotage GROUP BY 1, 2, 3, 4"));
        while (query.next()) {
            totals << QStringList{store,
                                  query.value(0).toString(),
                                  query.value(1).toString(),
                                  query.value(2).toString(),
                                  query.value(3).toString(),
                                  query.value(4).toString()}
                          .join(QLatin1Char('|'));
        }
        totals.sort();
        return totals;
    }

    // "store|terminal|from|to" per span of tblZaehlzeit.
    QStringList spanRows(const QString& store)
    {
        QStringList spans;
        QSqlQuery query(m_db);
        query.exec(QStringLiteral("SELECT IP, Von, Bis FROM tblZaehlzeit"));
        while (query.next())
            spans << QStringList{store, query.value(0).toString(), query.value(1).toString(), query.value(2).toString()}
                         .join(QLatin1Char('|'));
        spans.sort();
        return spans;
    }
    // As a terminal's counting does: the span beginning at from now ends at to.
    void counted(const QString& terminal, const QDateTime& from, const QDateTime& to)
    {
        // Called before each save, so it must leave an existing table and its spans untouched.
        QVERIFY(createCountingSpanTable(m_db, QStringLiteral(" test ")));
        // The terminal and the beginning identify a span: saving the same beginning again moves
        // its end, another beginning adds a span.
        QVERIFY(saveCountingSpan(m_db, terminal, from, to, QStringLiteral(" test ")));
    }

private:
    // Declared first and so destroyed last, after the upload and the database handle that use
    // files in it.
    QTemporaryDir m_dir;
    QString m_connection;
    QSqlDatabase m_db;
    std::unique_ptr<CentralUpload> m_upload;
};

// Gives an empty text when there is no log, so a check that something is absent passes then too.
// The tests that use it also count lines that must be there.
QString errorLogOf(const Store& store)
{
    QFile log(store.file(QStringLiteral("error.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// This day and the next lie on both sides of a month's end.
const QDate day(2026, 11, 30);
const QDate nextDay(2026, 12, 1);

} // namespace

class TestCentralUpload : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before all tests. If the server does not start, none of them is run.
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        QVERIFY2(
            m_server.execute(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(centralUser, centralPassword)),
            qPrintable(m_server.error()));
    }

    void init()
    {
        // Log lines go to the program directory of the store being tested.
        ++m_databaseNumber;
        // A new name for each test, so no rows, tables or schema version of an earlier test can be
        // found.
        m_database = QStringLiteral("kette%1").arg(m_databaseNumber);
        // The upload creates its tables itself under this role, hence the ownership.
        QVERIFY2(m_server.execute(QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(m_database, centralUser)),
                 qPrintable(m_server.error()));
        // The test's own view of the central side, separate from the connection of the upload.
        m_central = m_server.connect(m_database);
        QVERIFY(m_central.isOpen());
    }

    // The counts are made before the first start, so the upload must also send rows that are older
    // than its triggers. The sum is 5 + 3 + 40000 = 40008.
    void uploadsTotalsAndResendsWithoutDoubling()
    {
        Store store(QStringLiteral("Nord"), m_database, m_server.port());
        qputenv("TALLERO_HOME", store.file(QString()).toUtf8());
        store.count(QStringLiteral("Kasse"), QStringLiteral("IN1"), day, 9, 5);
        store.count(QStringLiteral("Kasse"), QStringLiteral("OUT1"), day, 9, 3);
        store.count(QStringLiteral("Kasse"), QStringLiteral("IN1"), nextDay, 10, 40000);
        store.startUpload();
        QTRY_COMPARE_WITH_TIMEOUT(centralHours(), store.hourTotals(QStringLiteral("Nord")), waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(store.upload().status().state, CentralStatus::State::UpToDate, waitMs);
        QCOMPARE(centralHours().size(), 3);

        // Every row touched again: each key is sent once more as the same total.
        store.stopUpload();
        // Changes no value but fires the update triggers for all three rows. The upload is
        // stopped, so the keys pile up and can be counted.
        store.execute(QStringLiteral("UPDATE tblstatistik SET Haeufigkeit = Haeufigkeit"));
        QCOMPARE(pending(store), 3);
        store.startUpload();
        QTRY_COMPARE_WITH_TIMEOUT(pending(store), 0, waitMs);
        QCOMPARE(centralHours(), store.hourTotals(QStringLiteral("Nord")));
        // Totals replace what the server has. If they were added instead, sending them again would
        // give 80016.
        QCOMPARE(centralSum(), qint64(40008));

        // A change under the running upload: two more on a key already sent, so its new total
        // replaces the 5 by 7.
        store.count(QStringLiteral("Kasse"), QStringLiteral("IN1"), day, 9, 2);
        QTRY_COMPARE_WITH_TIMEOUT(centralSum(), qint64(40010), waitMs);
    }

    void catchesUpAfterAnOutageAcrossARestart()
    {
        Store store(QStringLiteral("Nord"), m_database, m_server.port());
        qputenv("TALLERO_HOME", store.file(QString()).toUtf8());
        store.count(QStringLiteral("Kasse"), QStringLiteral("IN1"), day, 9, 1);
        store.startUpload();
        QTRY_COMPARE_WITH_TIMEOUT(centralSum(), qint64(1), waitMs);
        // The test's connection would not outlive the server, so it is closed here and opened
        // again after the restart.
        m_central.close();

        QVERIFY2(m_server.stop(), qPrintable(m_server.error()));
        store.count(QStringLiteral("Kasse"), QStringLiteral("IN1"), day, 9, 4);
        QTRY_COMPARE_WITH_TIMEOUT(store.upload().status().state, CentralStatus::State::Failing, waitMs);
        QTest::qWait(1500); // several retries
        // The station restarts while the server is still away and counts on.
        store.stopUpload();
        store.count(QStringLiteral("Kasse"), QStringLiteral("OUT1"), day, 10, 7);
        store.startUpload();
        QTRY_COMPARE_WITH_TIMEOUT(store.upload().status().state, CentralStatus::State::Failing, waitMs);
        QTest::qWait(1000);
        // Two keys wait: IN1 at 9 from before the station's restart and OUT1 at 10 from after it.
        // The first shows that the queue is kept in the store's file.
        QVERIFY(pending(store) >= 2);

        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        m_central.open();
        QTRY_COMPARE_WITH_TIMEOUT(centralHours(), store.hourTotals(QStringLiteral("Nord")), waitMs);
        // 1 from before the outage, 4 during it and 7 after the station's restart.
        QCOMPARE(centralSum(), qint64(12));
        QTRY_COMPARE_WITH_TIMEOUT(store.upload().status().state, CentralStatus::State::UpToDate, waitMs);

        // One line per outage and run, however many retries; the password in none.
        const QString log = errorLogOf(store);
        // Each of the two runs reports the outage once; only the second one lives to see the
        // server return.
        QCOMPARE(log.count(QStringLiteral("Übertragung gestört")), 2);
        QCOMPARE(log.count(QStringLiteral("Übertragung läuft wieder")), 1);
        QVERIFY(!log.contains(centralPassword));
    }

    void survivesConnectionsCutMidTransaction()
    {
        Store store(QStringLiteral("Nord"), m_database, m_server.port());
        qputenv("TALLERO_HOME", store.file(QString()).toUtf8());
        // One transaction around all 960 inserts, which spares a commit for each row.
        store.execute(QStringLiteral("BEGIN"));
        for (int terminal = 0; terminal < 40; ++terminal) {
            for (int hour = 0; hour < 24; ++hour)
                store.execute(QStringLiteral("INSERT INTO tblstatistik(IP, Eingang, Datum, Stunde, Haeufigkeit) "
                                             "VALUES('T%1', 'IN1', '2026-11-30', %2, %3)")
                                  .arg(terminal)
                                  .arg(hour)
                                  .arg(terminal + hour + 1));
        }
        store.execute(QStringLiteral("COMMIT"));
        store.startUpload();
        // Five cuts at intervals of 60 ms hit the upload wherever it happens to be. The totals
        // must still come out equal, so an interrupted batch may be neither lost nor counted
        // twice.
        for (int cut = 0; cut < 5; ++cut) {
            QTest::qWait(60);
            QVERIFY(m_server.terminateSessions(QStringLiteral("tallero")));
        }
        QTRY_COMPARE_WITH_TIMEOUT(centralHours(), store.hourTotals(QStringLiteral("Nord")), waitMs);
        QCOMPARE(centralHours().size(), 40 * 24);
    }

    // Both stores use the terminal Kasse and the input IN1 in the same hour, so the store's name
    // alone keeps their rows apart.
    void keepsStoresWithTheSameNamesApart()
    {
        Store north(QStringLiteral("Nord"), m_database, m_server.port());
        Store south(QStringLiteral("Süd"), m_database, m_server.port());
        // The variable holds for the whole process, so it can name the directory of just one of
        // the two stores.
        qputenv("TALLERO_HOME", north.file(QString()).toUtf8());
        north.count(QStringLiteral("Kasse"), QStringLiteral("IN1"), day, 9, 5);
        south.count(QStringLiteral("Kasse"), QStringLiteral("IN1"), day, 9, 11);
        south.count(QStringLiteral("Kasse"), QStringLiteral("IN2"), day, 9, 2);
        north.startUpload();
        south.startUpload();
        QStringList expected = north.hourTotals(QStringLiteral("Nord")) + south.hourTotals(QStringLiteral("Süd"));
        // Each list is sorted by itself; joined they have to be sorted again to match
        // centralRows().
        expected.sort();
        QTRY_COMPARE_WITH_TIMEOUT(centralHours(), expected, waitMs);
        QCOMPARE(centralSum(QStringLiteral("Nord")), qint64(5));
        QCOMPARE(centralSum(QStringLiteral("Süd")), qint64(13));
    }

    void correctionsDeletionsAndEventsArrive()
    {
        Store store(QStringLiteral("Nord"), m_database, m_server.port());
        qputenv("TALLERO_HOME", store.file(QString()).toUtf8());
        store.count(QStringLiteral("Kasse"), QStringLiteral("IN1"), day, 9, 5);
        store.count(QStringLiteral("Kasse"), QStringLiteral("IN1"), day, 10, 6);
        store.count(QStringLiteral("Hof"), QStringLiteral("IN1"), day, 9, 7);
        QVERIFY(insertEvent(store.db(), QStringLiteral("Kasse"), QStringLiteral("IN1"),
                            QStringLiteral("Sabotageversuch gestartet"), QStringLiteral(" test ")));
        store.startUpload();
        QTRY_COMPARE_WITH_TIMEOUT(centralHours(), store.hourTotals(QStringLiteral("Nord")), waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(centralEvents(), store.eventTotals(QStringLiteral("Nord")), waitMs);

        // A correction, a deleted day's hour, a copied day, a row spelled in other case, events gone.
        store.execute(QStringLiteral("UPDATE tblstatistik SET Haeufigkeit = 2, Korrektur = 'x' WHERE IP = 'Kasse' "
                                     "AND Stunde = 9"));
        // The key has no local rows left, so its central row must disappear rather than stay at 7.
        store.execute(QStringLiteral("DELETE FROM tblstatistik WHERE IP = 'Hof'"));
        // Runs after the correction, so it copies 2 for hour 9 and 6 for hour 10.
        store.execute(QStringLiteral("INSERT INTO tblstatistik(IP, Eingang, Datum, Stunde, Haeufigkeit) SELECT IP, "
                                     "Eingang, '2026-12-01', Stunde, Haeufigkeit FROM tblstatistik WHERE "
                                     "Datum = '2026-11-30'"));
        // Another spelling of an existing key and hour. It must arrive as a row of its own and not
        // be added to the 6 of Kasse.
        store.execute(QStringLiteral("INSERT INTO tblstatistik(IP, Eingang, Datum, Stunde, Haeufigkeit) "
                                     "VALUES('KASSE', 'in1', '2026-11-30', 10, 1)"));
        store.execute(QStringLiteral("DELETE FROM tblSabotage"));
        // Inserted after the deletion, so this is the one event left on both sides.
        QVERIFY(insertProgramEvent(store.db(), QStringLiteral("Programmstart"), QStringLiteral(" test ")));
        QTRY_COMPARE_WITH_TIMEOUT(centralHours(), store.hourTotals(QStringLiteral("Nord")), waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(centralEvents(), store.eventTotals(QStringLiteral("Nord")), waitMs);
        // The corrected hour 9 and hour 10, the same two copied to the next day, and the one of
        // KASSE: 17.
        QCOMPARE(centralSum(), qint64(2 + 6 + 2 + 6 + 1));
        QCOMPARE(centralEvents().size(), 1);
    }

    void countingSpansArriveAndAMovedEndReplacesTheOldOne()
    {
        Store store(QStringLiteral("Nord"), m_database, m_server.port());
        qputenv("TALLERO_HOME", store.file(QString()).toUtf8());
        const QDateTime opened(day, QTime(8, 0));
        store.counted(QStringLiteral("Kasse"), opened, opened.addSecs(60));
        store.counted(QStringLiteral("Hof"), opened, opened.addSecs(3600));
        store.startUpload();
        QTRY_COMPARE_WITH_TIMEOUT(centralSpans(), store.spanRows(QStringLiteral("Nord")), waitMs);
        QCOMPARE(centralSpans().size(), 2);

        // The span goes on while the upload runs; a new one begins after an outage; one is deleted.
        store.counted(QStringLiteral("Kasse"), opened, opened.addSecs(3 * 3600));
        // A new beginning at 14:00 makes a second span beside the first.
        store.counted(QStringLiteral("Kasse"), opened.addSecs(6 * 3600), opened.addSecs(7 * 3600));
        store.execute(QStringLiteral("DELETE FROM tblZaehlzeit WHERE IP = 'Hof'"));
        QTRY_COMPARE_WITH_TIMEOUT(centralSpans(), store.spanRows(QStringLiteral("Nord")), waitMs);
        QCOMPARE(centralSpans(), (QStringList{QStringLiteral("Nord|Kasse|2026-11-30 08:00:00|2026-11-30 11:00:00"),
                                              QStringLiteral("Nord|Kasse|2026-11-30 14:00:00|2026-11-30 15:00:00")}));
        // Equal rows are not enough: the sent keys must also have left the queue.
        QTRY_COMPARE_WITH_TIMEOUT(store.upload().status().pending, qint64(0), waitMs);
    }

    // A store's file and the server both from before spans were sent: the file's triggers and the
    // server's schema are upgraded, and spans recorded meanwhile go as well.
    void spansOfAnEarlierVersionAreSentAfterTheUpgrade()
    {
        Store store(QStringLiteral("Nord"), m_database, m_server.port());
        qputenv("TALLERO_HOME", store.file(QString()).toUtf8());
        store.count(QStringLiteral("Kasse"), QStringLiteral("IN1"), day, 9, 5);
        store.startUpload();
        // This first run brings file and server to the current state, from which the newer parts
        // are then taken away again.
        QTRY_COMPARE_WITH_TIMEOUT(store.upload().status().state, CentralStatus::State::UpToDate, waitMs);
        store.stopUpload();
        for (const char* trigger :
             {"trgZentraleZaehlzeitNeu", "trgZentraleZaehlzeitGeaendert", "trgZentraleZaehlzeitGeloescht"})
            store.execute(QStringLiteral("DROP TRIGGER ") + QLatin1String(trigger));
        // Without its triggers and this queue the file has no means of noting a changed span.
        store.execute(QStringLiteral("DROP TABLE tblZentraleZaehlzeiten"));
        // Back to a server of version 1.
        for (const char* table : {"zaehlzeiten", "filialmeldung", "terminalzustaende", "etagenbelegung", "kassenbons",
                                  "zaehlpruefungen", "korrekturfaktoren"})
            QVERIFY(QSqlQuery(m_central).exec(QStringLiteral("DROP TABLE ") + QLatin1String(table)));
        // The recorded versions must go together with the tables, or the upgrade would take them
        // for present and not create them again.
        QVERIFY(QSqlQuery(m_central).exec(QStringLiteral("DELETE FROM tallero_schema WHERE version >= 2")));
        // No trigger exists at this moment, so nothing notes this span; the next start has to find
        // it in tblZaehlzeit itself.
        store.counted(QStringLiteral("Kasse"), QDateTime(day, QTime(8, 0)), QDateTime(day, QTime(12, 0)));

        store.startUpload();
        QTRY_COMPARE_WITH_TIMEOUT(centralSpans(), store.spanRows(QStringLiteral("Nord")), waitMs);
        QCOMPARE(centralSpans().size(), 1);
        QCOMPARE(centralRows(QStringLiteral("SELECT max(version) FROM tallero_schema")),
                 QStringList{QString::number(centralSchemaVersion())});
        // The hours sent before the upgrade are still there.
        QCOMPARE(centralHours(), store.hourTotals(QStringLiteral("Nord")));
        QTRY_COMPARE_WITH_TIMEOUT(centralRows(QStringLiteral("SELECT filiale FROM filialmeldung")), QStringList{"Nord"},
                                  waitMs);
    }

    void liveStateArrivesAndFollowsTheStation()
    {
        Store store(QStringLiteral("Nord"), m_database, m_server.port());
        qputenv("TALLERO_HOME", store.file(QString()).toUtf8());
        store.startUpload();
        QTRY_COMPARE_WITH_TIMEOUT(store.upload().status().state, CentralStatus::State::UpToDate, waitMs);
        // Without a state from the station the store only reports that it is alive.
        QTRY_COMPARE_WITH_TIMEOUT(centralRows(QStringLiteral("SELECT filiale FROM filialmeldung")), QStringList{"Nord"},
                                  waitMs);
        QCOMPARE(centralRows(QStringLiteral("SELECT count(*) FROM terminalzustaende")), QStringList{"0"});

        const QDateTime offlineSince(day, QTime(8, 0));
        StoreLiveState state;
        // Kasse comes without a beginning of its state, Hinten with one. Only the latter can be
        // compared in full below; for Kasse the part before the time has to do.
        state.terminals = {
            {1, QStringLiteral("Kasse"), QStringLiteral("127.0.0.5"), QStringLiteral("online"), {}},
            {2, QStringLiteral("Hinten"), QStringLiteral("127.0.0.6"), QStringLiteral("offline"), offlineSince}};
        state.floors = {{1, QStringLiteral("Etage 1"), 12, 50}};
        // Hands over the whole state. The second call below, with one terminal fewer, must
        // therefore remove the missing one from the server.
        store.upload().setLiveState(state);
        const QString terminals = QStringLiteral(
            "SELECT filiale || '|' || terminal || '|' || name || '|' || adresse || '|' || zustand || '|' || "
            "coalesce(to_char(seit, 'YYYY-MM-DD HH24:MI'), '-') FROM terminalzustaende ORDER BY terminal");
        const QString floors = QStringLiteral("SELECT filiale || '|' || etage || '|' || name || '|' || belegung || "
                                              "'|' || kapazitaet FROM etagenbelegung ORDER BY etage");
        QTRY_COMPARE_WITH_TIMEOUT(centralRows(terminals).size(), 2, waitMs);
        QCOMPARE(centralRows(terminals)[1], QStringLiteral("Nord|2|Hinten|127.0.0.6|offline|2026-11-30 08:00"));
        QVERIFY(centralRows(terminals)[0].startsWith(QStringLiteral("Nord|1|Kasse|127.0.0.5|online|")));
        // Compared without waiting, so the floors must be visible as soon as the terminals are.
        QCOMPARE(centralRows(floors), QStringList{"Nord|1|Etage 1|12|50"});
        const QString kasseSince = QStringLiteral("SELECT seit FROM terminalzustaende WHERE terminal = 1");
        // Remembered before the second state is handed over: the beginning must stay as it is,
        // while the time of the report must move on.
        const QStringList sinceBefore = centralRows(kasseSince);
        const QStringList reportBefore = centralRows(QStringLiteral("SELECT gemeldet FROM filialmeldung"));

        // A terminal taken out and a floor that filled: the server follows, the state kept its beginning.
        state.terminals.removeLast();
        state.floors[0].occupancy = 13;
        store.upload().setLiveState(state);
        QTRY_COMPARE_WITH_TIMEOUT(centralRows(floors), QStringList{"Nord|1|Etage 1|13|50"}, waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(centralRows(terminals).size(), 1, waitMs);
        QCOMPARE(centralRows(kasseSince), sinceBefore);
        QTRY_VERIFY_WITH_TIMEOUT(centralRows(QStringLiteral("SELECT gemeldet FROM filialmeldung")) != reportBefore,
                                 waitMs);
        // A new report replaces the store's row instead of adding one.
        QCOMPARE(centralRows(QStringLiteral("SELECT count(*) FROM filialmeldung")), QStringList{"1"});
    }

    // The tills' hours of an import arrive; importing a day again replaces its hours there too,
    // and a file's receipts from before the upload was switched on go as well.
    void receiptsArriveAndAnImportReplacesThem()
    {
        Store store(QStringLiteral("Nord"), m_database, m_server.port());
        qputenv("TALLERO_HOME", store.file(QString()).toUtf8());
        // Writes the text as a file and imports it as a user's import would. The file is closed
        // first, so that its whole content is on disk when the importer opens it.
        const auto importTills = [&store](const QByteArray& text) {
            QFile csv(store.file(QStringLiteral("kasse.csv")));
            QVERIFY(csv.open(QIODevice::WriteOnly | QIODevice::Truncate) && csv.write(text) == text.size());
            csv.close();
            const ReceiptImportResult result =
                ReceiptImporter(store.file(QStringLiteral("tallero.mdb"))).importFile(csv.fileName());
            QVERIFY2(result.ok(), qPrintable(result.errors.join(QLatin1Char('\n'))));
        };
        // Imported before the upload starts. The second line has no turnover, which must stay
        // empty on the server and not become 0.
        importTills("Datum;Stunde;Bons;Umsatz\n30.11.2026;9;12;30,50\n30.11.2026;10;8;\n01.12.2026;9;3;9,99\n");
        store.startUpload();
        QTRY_COMPARE_WITH_TIMEOUT(
            centralReceipts(),
            (QStringList{"Nord|2026-11-30|10|8|", "Nord|2026-11-30|9|12|30.50", "Nord|2026-12-01|9|3|9.99"}), waitMs);
        // Holds a single hour of 30 November, yet hours 9 and 10 of that day must vanish; 1
        // December is not in the file and stays.
        importTills("Datum;Stunde;Bons;Umsatz\n30.11.2026;11;5;1234,56\n");
        QTRY_COMPARE_WITH_TIMEOUT(centralReceipts(),
                                  (QStringList{"Nord|2026-11-30|11|5|1234.56", "Nord|2026-12-01|9|3|9.99"}), waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(store.upload().status().pending, qint64(0), waitMs);
    }

    void refusesAWrongPasswordAndCountsOn()
    {
        Store store(QStringLiteral("Nord"), m_database, m_server.port(), QStringLiteral("falsch-123"));
        qputenv("TALLERO_HOME", store.file(QString()).toUtf8());
        store.count(QStringLiteral("Kasse"), QStringLiteral("IN1"), day, 9, 1);
        store.startUpload();
        QTRY_COMPARE_WITH_TIMEOUT(store.upload().status().state, CentralStatus::State::Failing, waitMs);
        // The server's own reason must reach the status, so that the user can see that the login
        // is at fault.
        QVERIFY2(store.upload().status().error.contains(QStringLiteral("password authentication failed")),
                 qPrintable(store.upload().status().error));
        // Counting goes on while the upload fails, onto the same key as before. So there is one
        // total, and one entry waiting, not two.
        store.count(QStringLiteral("Kasse"), QStringLiteral("IN1"), day, 9, 1);
        QCOMPARE(store.hourTotals(QStringLiteral("Nord")).size(), 1);
        QCOMPARE(pending(store), 1);
        const QString log = errorLogOf(store);
        QCOMPARE(log.count(QStringLiteral("Übertragung gestört")), 1);
        QVERIFY(!log.contains(QStringLiteral("falsch-123")));
        QCOMPARE(centralRows(QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename LIKE 'zaehlwerte%'")),
                 QStringList{QStringLiteral("0")});
    }

    void switchedOffLeavesNoTriggers()
    {
        Store store(QStringLiteral("Nord"), m_database, m_server.port());
        store.startUpload();
        QTRY_COMPARE_WITH_TIMEOUT(store.upload().status().state, CentralStatus::State::UpToDate, waitMs);
        // The number of triggers whose names begin with trgZentrale; it has to be adapted when the
        // upload gets another one.
        QCOMPARE(triggerCount(store), 12);
        store.stopUpload();
        // Reads the file and changes one value, so the rest of the section stays as the store
        // wrote it.
        IniDocument ini = IniDocument::read(store.file(QStringLiteral("einstellung.ini")));
        ini.setValue(QStringLiteral("Zentrale"), QStringLiteral("Aktiv"), QStringLiteral("0"));
        ini.write(store.file(QStringLiteral("einstellung.ini")));
        store.startUpload();
        // Checked without waiting: start() itself must have set the state and removed the triggers
        // by the time it returns.
        QCOMPARE(store.upload().status().state, CentralStatus::State::Off);
        QCOMPARE(triggerCount(store), 0);
    }

    // The audits and factors go as the store's whole set; another store's rows stay.
    void auditsAndFactorsArriveAndADeletionFollows()
    {
        Store store(QStringLiteral("Nord"), m_database, m_server.port());
        qputenv("TALLERO_HOME", store.file(QString()).toUtf8());
        // The way out is the same in each audit, 100 by hand and 80 by the station, which gives
        // OUT1 the factor 1.25 and an accuracy of 80.
        const auto audit = [](const QString& terminal, int hour, int handIn, int stationIn) {
            return auditOf(terminal, QDateTime(day, QTime(hour, 0)), 15, handIn, stationIn, 100, 80);
        };
        QVERIFY(AuditStore::save(store.db(), audit(QStringLiteral("Kasse"), 10, 120, 100)));
        // Nobody was counted by hand on the way in, so this audit has no accuracy for it and Hof
        // gets no factor for IN1. The returned value is needed to remove the audit later.
        const auto second = AuditStore::save(store.db(), audit(QStringLiteral("Hof"), 11, 0, 10));
        QVERIFY(second);
        store.startUpload();
        // The table filled by the next statement is created by the upload, so its first round must
        // be finished.
        QTRY_COMPARE_WITH_TIMEOUT(store.upload().status().state, CentralStatus::State::UpToDate, waitMs);
        // Another store's factor.
        QSqlQuery other(m_central);
        QVERIFY2(other.exec(QStringLiteral("INSERT INTO korrekturfaktoren VALUES ('Süd', 'Tor', 'IN1', 'OUT1', 1.1, 0, "
                                           "10, 10, 1)")),
                 qPrintable(other.lastError().text()));
        // The station saw 100 of 120 people, which is 83.33 percent. The lines stand in sorted
        // order, Hof before Kasse, as centralRows() returns them.
        const QStringList audits{
            QStringLiteral("Nord|Hof|2026-11-30 11:00:00|2026-11-30 11:15:00|IN1|OUT1|0|10|100|80|NULL|80"),
            QStringLiteral(
                "Nord|Kasse|2026-11-30 10:00:00|2026-11-30 10:15:00|IN1|OUT1|120|100|100|80|83.33333333333333|80")};
        QTRY_COMPARE_WITH_TIMEOUT(centralAudits(), audits, waitMs);
        QCOMPARE(
            centralFactors(),
            (QStringList{QStringLiteral("Nord|Hof|OUT1|IN1|1.25|0|1"), QStringLiteral("Nord|Kasse|IN1|OUT1|1.2|0|1"),
                         QStringLiteral("Nord|Kasse|OUT1|IN1|1.25|0|1"), QStringLiteral("Süd|Tor|IN1|OUT1|1.1|0|1")}));

        // With its only audit gone, Hof must lose its factor too, while the row of Süd, which this
        // store did not send, stays.
        QVERIFY(AuditStore::remove(store.db(), *second));
        QTRY_COMPARE_WITH_TIMEOUT(centralAudits(), QStringList{audits.last()}, waitMs);
        QCOMPARE(centralFactors(), (QStringList{QStringLiteral("Nord|Kasse|IN1|OUT1|1.2|0|1"),
                                                QStringLiteral("Nord|Kasse|OUT1|IN1|1.25|0|1"),
                                                QStringLiteral("Süd|Tor|IN1|OUT1|1.1|0|1")}));
    }

    // Runs after each test, failed ones included, so the next one starts without the old directory
    // and connection.
    void cleanup()
    {
        qunsetenv("TALLERO_HOME");
        m_central.close();
    }

private:
    // Joins the fields of each row with a bar and sorts the rows as text, so hour 10 comes before
    // hour 9 and an ORDER BY in the statement has no effect. A failing statement returns its error
    // as the only row, which then shows up in the failed comparison.
    QStringList centralRows(const QString& statement)
    {
        QStringList rows;
        QSqlQuery query(m_central);
        if (!query.exec(statement))
            return {query.lastError().text()};
        while (query.next()) {
            QStringList fields;
            for (int i = 0; i < query.record().count(); ++i)
                fields << query.value(i).toString();
            rows << fields.join(QLatin1Char('|'));
        }
        rows.sort();
        return rows;
    }
    QStringList centralHours()
    {
        return centralRows(QStringLiteral("SELECT filiale, terminal, eingang, to_char(datum, 'YYYY-MM-DD'), stunde, "
                                          "anzahl FROM stundenwerte"));
    }
    QStringList centralEvents()
    {
        return centralRows(QStringLiteral("SELECT filiale, terminal, eingang, to_char(zeitpunkt, 'YYYY-MM-DD "
                                          "HH24:MI:SS'), grund, anzahl FROM ereignisse"));
    }
    QStringList centralReceipts()
    {
        // The turnover is read as text to keep its two decimals; a missing one becomes an empty
        // field.
        return centralRows(QStringLiteral("SELECT filiale, to_char(datum, 'YYYY-MM-DD'), stunde, bons, "
                                          "coalesce(umsatz::text, '') FROM kassenbons"));
    }
    QStringList centralSpans()
    {
        return centralRows(QStringLiteral("SELECT filiale, terminal, to_char(von, 'YYYY-MM-DD HH24:MI:SS'), "
                                          "to_char(bis, 'YYYY-MM-DD HH24:MI:SS') FROM zaehlzeiten"));
    }
    QStringList centralAudits()
    {
        // A missing accuracy is spelled out as NULL, so it cannot be mistaken for an empty text.
        return centralRows(QStringLiteral(
            "SELECT filiale, terminal, to_char(beginn, 'YYYY-MM-DD HH24:MI:SS'), to_char(ende, 'YYYY-MM-DD "
            "HH24:MI:SS'), eingang_ein, eingang_aus, hand_ein, station_ein, hand_aus, station_aus, "
            "coalesce(genauigkeit_ein::text, 'NULL'), genauigkeit_aus FROM zaehlpruefungen"));
    }
    QStringList centralFactors()
    {
        // Rounded to four places, so that a quotient such as 1.2 can be compared as text.
        return centralRows(
            QStringLiteral("SELECT filiale, terminal, eingang, partner, round(basis::numeric, 4)::float8, "
                           "steigung, pruefungen FROM korrekturfaktoren"));
    }
    // Without a store's name the sum covers all stores. The name is bound twice because the
    // statement has two placeholders. A failed query gives -1, which no real sum equals.
    qint64 centralSum(const QString& store = QString())
    {
        QSqlQuery query(m_central);
        query.prepare(QStringLiteral(
            "SELECT coalesce(sum(anzahl), 0) FROM stundenwerte WHERE coalesce(?, '') = '' OR filiale = ?"));
        query.addBindValue(store);
        query.addBindValue(store);
        return query.exec() && query.next() ? query.value(0).toLongLong() : -1;
    }
    // Counts the hour keys waiting in the store's own file; events, spans and receipts are not
    // included. -1 means that the query failed.
    static qint64 pending(Store& store)
    {
        QSqlQuery query(store.db());
        return query.exec(QStringLiteral("SELECT COUNT(*) FROM tblZentraleStunden")) && query.next()
                   ? query.value(0).toLongLong()
                   : -1;
    }
    // Asks the store's file, not the server, which triggers are installed; -1 means that the query
    // failed.
    static int triggerCount(Store& store)
    {
        QSqlQuery query(store.db());
        return query.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'trgZentrale%'")) &&
                       query.next()
                   ? query.value(0).toInt()
                   : -1;
    }

    // Declared before the connection, so the server object is destroyed after it.
    PostgresTestServer m_server;
    QSqlDatabase m_central;
    QString m_database;
    // Counts up over the whole run and makes the database names differ.
    int m_databaseNumber = 0;
};

QTEST_GUILESS_MAIN(TestCentralUpload)
#include "tst_CentralUpload.moc"
