/*
 * Checks the status server's HTTP answers inside the test process, against a counting station
 * connected to simulated terminals. A typical test starts counting, starts the server on a free
 * port, plays passages, waits until the station's day totals show them and only then asks the API.
 * Station, terminals, server and test share one event loop, so waiting must keep that loop
 * running. Tests of access rules, request limits and the served page leave the counting out. The
 * last tests cover the comparison of secrets and the loading of the service's settings, without a
 * server.
 */
#include "core/calibration/AuditStore.h"
#include "core/counting/CountingStation.h"
#include "core/service/StatusServer.h"
#include "core/settings/IniFile.h"
#include "core/settings/StationSettings.h"
#include "core/storage/Database.h"
#include "tests/support/AuditFixture.h"
#include "tests/support/CountFixture.h"
#include "tests/support/HttpTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/terminal-sim/SimulatedTerminal.h"

#include <QJsonObject>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Expands to string literals side by side, which the compiler joins, so it can stand between other
// literals in the expected metrics below.
#define PROJECT_VERSION_TEXT QT_STRINGIFY(PROJECT_VERSION_MAJOR) "." QT_STRINGIFY(PROJECT_VERSION_MINOR)

// These two must match Adresse0 and Adresse1 in westAndEast: the settings tell the station where
// to connect, the constants tell the simulated terminals where to listen.
const QString westAddress = QStringLiteral("127.0.12.1");
const QString eastAddress = QStringLiteral("127.0.12.2");

// etagenZaehler10 assigns the first place of floor 1 to West. East counts for no floor, and no
// capacity is set, so the API reports 0 for it.
const QByteArray westAndEast = "[Verbindung]\r\nAnzahl=2\r\nAdresse0=127.0.12.1\r\nAdresse1=127.0.12.2\r\n"
                               "[Namenszuweisungen]\r\nIPName0=West\r\nIPName1=Ost\r\n"
                               "[EtagenZaehlung]\r\naktiviert=1\r\nanzahlEtagen=1\r\netagenZaehler10=127.0.12.1\r\n";

// A counting station with two simulated terminals, West counting for floor 1, and its status API;
// or the terminals of the given settings at the given addresses.
struct ApiFixture {
    explicit ApiFixture(const QByteArray& ini = westAndEast, const QString& westAt = westAddress,
                        const QString& eastAt = eastAddress)
        : west(QHostAddress(westAt)), east(QHostAddress(eastAt))
    {
        // The file must exist before load() reads it. Whoever passes other settings must also pass
        // the addresses at which the two simulated terminals are to listen.
        dir.write(QStringLiteral("einstellung.ini"), ini);
        settings.load();
    }
    ~ApiFixture()
    {
        // The server was built on the station, so it goes first. The station is closed while the
        // terminals and the program directory still exist, as members are destroyed only after
        // this body.
        server.reset();
        station.close();
    }

    void startCounting()
    {
        // A failing check returns from this helper only; the calling test goes on with its next
        // line.
        QVERIFY(west.listen() && east.listen());
        // open() gives back a problem if there is one, so an empty result is the success.
        QVERIFY(!station.open());
        station.createLinks();
        for (int i = 0; i < station.linkCount(); ++i)
            station.link(i)->start();
        // Waits for links 0 and 1 only. Settings therefore need at least two terminals, and a
        // third one without a simulated terminal may stay offline.
        QTRY_VERIFY(station.link(0)->isOnline() && station.link(1)->isOnline());
    }

    // Listens on a free port of the address; the reason when it refuses.
    std::optional<QString> startServer(const QString& address, const QString& token = QString())
    {
        // Kept for url(), which has to know where the server listens.
        serverAddress = address;
        ServiceSettings service;
        service.address = address;
        // Port 0 lets the system choose a free one, so tests do not collide with each other or
        // with a running service. The chosen port is known only after the start, through
        // server->port().
        service.port = 0;
        service.token = token;
        server = std::make_unique<StatusServer>(station, service);
        // An empty result means the server is listening, which is why callers check for
        // !startServer(...).
        return server->start();
    }

    // The server's address as a client reaches it: every address means loopback too.
    QString url(const QString& path) const
    {
        const QString host = serverAddress == QLatin1String("0.0.0.0") ? QStringLiteral("127.0.0.1") : serverAddress;
        // The path is inserted last, so a percent sign in it cannot be taken for a placeholder of
        // a later argument.
        return QStringLiteral("http://%1:%2%3").arg(host).arg(server->port()).arg(path);
    }

    // Declaration order is construction order: dir comes before settings, whose file lies in it,
    // and settings before the station that takes them. Destruction runs the other way round.
    SimulatedTerminal west;
    SimulatedTerminal east;
    TempProgramDir dir;
    StationSettings settings{settingsFile()};
    CountingStation station{settings};
    std::unique_ptr<StatusServer> server;
    QString serverAddress;
};

// Builds the expected "inputs" array of one terminal. The order is that of the input indexes 0 to
// 3, so inputs(0, 0, 1, 0) means one passage at index 2, IN2. The comparison is exact: an
// additional key in the answer would fail it.
QJsonArray inputs(int in1, int out1, int in2, int out2)
{
    QJsonArray result;
    const QStringList names = {QStringLiteral("IN1"), QStringLiteral("OUT1"), QStringLiteral("IN2"),
                               QStringLiteral("OUT2")};
    const int totals[] = {in1, out1, in2, out2};
    for (int k = 0; k < 4; ++k)
        result.append(QJsonObject{{QStringLiteral("name"), names[k]}, {QStringLiteral("dayTotal"), totals[k]}});
    return result;
}

// Sends bytes as one client from the given address and returns the status of the answer (0: the
// connection closed without one). The event loop runs meanwhile, so the station can answer.
int rawStatus(quint16 port, const QByteArray& bytes, const QString& from = QStringLiteral("127.0.0.1"))
{
    QTcpSocket client;
    // Binding to another loopback address makes the request look like one from another client,
    // which the limit per address depends on.
    client.bind(QHostAddress(from));
    client.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), port);
    // This blocks without running the event loop, yet succeeds: the system completes the
    // connection for a listening socket before the server accepts it. -1 therefore means not
    // connected at all, unlike 0.
    if (!client.waitForConnected(5000))
        return -1;
    client.write(bytes);
    QDeadlineTimer deadline(10000);
    // Ends with a complete status line, a closed connection or the deadline. Running out of time
    // without a line also gives 0, so that value alone does not prove that the server closed.
    while (!client.canReadLine() && client.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired())
        QTest::qWait(10);
    const QByteArray statusLine = client.readLine();
    // In "HTTP/1.1 200 OK" the prefix takes 9 characters, and the 3 after it are the status, here
    // 200.
    return statusLine.startsWith("HTTP/1.1 ") ? statusLine.mid(9, 3).toInt() : 0;
}

// extraHeader has to bring its own line ending, because only the blank line that ends the headers
// is added after it.
QByteArray getRequest(const QByteArray& path, const QByteArray& extraHeader = QByteArray())
{
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeader + "\r\n";
}

} // namespace

class TestStatusServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void terminalsShowStateAndDayTotals()
    {
        ApiFixture api;
        api.startCounting();
        QVERIFY(!api.startServer(QStringLiteral("127.0.12.100")));
        // The second index is the input that counts: (1, 0) is IN1 of West, (3, 2) is IN2 of East.
        api.west.passage(1, 0);
        api.east.passage(3, 2);
        // Passages take time and are counted as the event loop runs. Without these waits the
        // request below could be answered with the totals from before.
        QTRY_COMPARE(api.station.link(0)->dayTotal(0), 1);
        QTRY_COMPARE(api.station.link(1)->dayTotal(2), 1);

        const HttpAnswer answer = httpGet(api.url(QStringLiteral("/api/terminals")));
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.contentType.startsWith("application/json"));
        const QJsonArray terminals = answer.json();
        QCOMPARE(terminals.size(), 2);
        const QJsonObject west = terminals[0].toObject();
        QCOMPARE(west.value(QStringLiteral("index")).toInt(), 0);
        QCOMPARE(west.value(QStringLiteral("name")).toString(), QStringLiteral("West"));
        QCOMPARE(west.value(QStringLiteral("address")).toString(), westAddress);
        QCOMPARE(west.value(QStringLiteral("state")).toString(), QStringLiteral("online"));
        QCOMPARE(west.value(QStringLiteral("inputs")).toArray(), inputs(1, 0, 0, 0));
        // Without sabotage the key is an empty array; a missing key would also read as one here.
        QCOMPARE(west.value(QStringLiteral("sabotage")).toArray(), QJsonArray());
        const QDateTime lastSeen =
            QDateTime::fromString(west.value(QStringLiteral("lastSeen")).toString(), Qt::ISODate);
        // The answer gives the time as text, so it is compared with a tolerance of a few seconds
        // instead of exactly.
        QVERIFY(qAbs(lastSeen.secsTo(QDateTime::currentDateTime())) < 5);
        const QJsonObject east = terminals[1].toObject();
        QCOMPARE(east.value(QStringLiteral("inputs")).toArray(), inputs(0, 0, 1, 0));

        api.east.close();
        QTRY_VERIFY(!api.station.link(1)->isOnline());
        // A terminal that is lost keeps its place in the array, so index 1 is still East.
        const QJsonObject lost = httpGet(api.url(QStringLiteral("/api/terminals"))).json()[1].toObject();
        QCOMPARE(lost.value(QStringLiteral("state")).toString(), QStringLiteral("offline"));
    }

    void floorsTodayAndMetrics()
    {
        ApiFixture api;
        api.startCounting();
        QVERIFY(!api.startServer(QStringLiteral("127.0.0.1")));
        api.west.passage(1, 0);
        QTRY_COMPARE(api.station.link(0)->dayTotal(0), 1);

        // The one passage into West makes the occupancy 1. Without a Kapazitaet1 in the settings
        // the capacity is 0, and the level stays "normal" although 1 is more than 0.
        QCOMPARE(httpGet(api.url(QStringLiteral("/api/floors"))).json(),
                 QJsonArray({QJsonObject{{QStringLiteral("floor"), 1},
                                         {QStringLiteral("name"), QStringLiteral("Etage 1")},
                                         {QStringLiteral("occupancy"), 1},
                                         {QStringLiteral("capacity"), 0},
                                         {QStringLiteral("level"), QStringLiteral("normal")}}}));

        const QJsonArray today = httpGet(api.url(QStringLiteral("/api/today"))).json();
        // Two terminals with four inputs each, listed terminal by terminal: 0 to 3 are West's, 4
        // to 7 are East's.
        QCOMPARE(today.size(), 8);
        const QJsonObject westIn = today[0].toObject();
        QCOMPARE(westIn.value(QStringLiteral("terminal")).toString(), QStringLiteral("West"));
        QCOMPARE(westIn.value(QStringLiteral("input")).toString(), QStringLiteral("IN1"));
        const QJsonArray hours = westIn.value(QStringLiteral("hours")).toArray();
        const QJsonObject now = hours.last().toObject();
        QCOMPARE(now.value(QStringLiteral("hour")).toInt(), QTime::currentTime().hour());
        QCOMPARE(now.value(QStringLiteral("date")).toString(), QDate::currentDate().toString(Qt::ISODate));
        QCOMPARE(now.value(QStringLiteral("count")).toInt(), 1);
        // There is one entry for each hour since midnight, including hours without passages. At
        // 14:30 that makes 15 entries, for the hours 0 to 14.
        QCOMPARE(hours.size(), QTime::currentTime().hour() + 1);

        const HttpAnswer metrics = httpGet(api.url(QStringLiteral("/metrics")));
        QCOMPARE(metrics.status, 200);
        QVERIFY(metrics.contentType.startsWith("text/plain"));
        const QByteArrayList lines = metrics.body.split('\n');
        // Compared with whole lines, so the value behind the labels is checked too and a longer
        // number cannot match by its beginning.
        for (const QByteArray& expected :
             {QByteArray("tallero_passages_today{index=\"0\",terminal=\"West\",input=\"IN1\",input_index=\"0\"} 1"),
              QByteArray("tallero_passages_today{index=\"1\",terminal=\"Ost\",input=\"OUT1\",input_index=\"1\"} 0"),
              QByteArray("tallero_terminal_up{index=\"0\",terminal=\"West\",address=\"127.0.12.1\"} 1"),
              QByteArray("tallero_terminal_offline_seconds{index=\"0\",terminal=\"West\",address=\"127.0.12.1\"} 0"),
              QByteArray("tallero_alerts_sent_total{channel=\"email\"} 0"),
              QByteArray("tallero_sabotage_active{index=\"0\",terminal=\"West\",input=\"IN1\",input_index=\"0\"} 0"),
              QByteArray("tallero_floor_occupancy{floor=\"1\",name=\"Etage 1\"} 1"),
              QByteArray("tallero_floor_capacity{floor=\"1\",name=\"Etage 1\"} 0"),
              QByteArray("tallero_offline_lines_booked_total 0"), QByteArray("tallero_database_errors_total 0"),
              QByteArray("# TYPE tallero_last_answer_age_seconds gauge")})
            QVERIFY2(lines.contains(expected), expected.constData());
        // The age changes from one scrape to the next, so only the text up to the value is
        // compared.
        QVERIFY(metrics.body.contains(
            "tallero_last_answer_age_seconds{index=\"1\",terminal=\"Ost\",address=\"127.0.12.2\"} "));
        // What a Prometheus server reads of it; a timestamp only once there is one.
        const std::optional<QStringList> parsed = prometheusSampleNames(metrics.body);
        QVERIFY(parsed.has_value());
        for (const char* name :
             {"tallero_passages_today", "tallero_terminal_offline_seconds", "tallero_alerts_sent_total",
              "tallero_alerts_failed_total", "tallero_passages_waiting"})
            QVERIFY2(parsed->contains(QLatin1String(name)), name);
        // Nothing has been uploaded in this test, so the series has to be absent rather than 0,
        // which would read as an upload in 1970.
        QVERIFY(!parsed->contains(QStringLiteral("tallero_last_upload_timestamp_seconds")));
        // Tests the parser itself: the closing brace is missing, and if that were accepted, the
        // successful parse above would say little.
        QVERIFY(!prometheusSampleNames("tallero_broken{terminal=\"West\" 1\n").has_value());
    }

    // The settings let terminals share a name; a Prometheus server refuses a scrape that names a
    // series twice.
    void metricsStayUniqueWhenTerminalsShareAName()
    {
        // Indexes 0 and 1 are both called "Kasse", and the first two inputs of index 1 are both
        // called "IN": in Input01 and Input11 the first digit is the input, the second the
        // terminal. Names alone would thus repeat series. Nothing listens at the third address.
        ApiFixture api("[Verbindung]\r\nAnzahl=3\r\nAdresse0=127.0.54.211\r\nAdresse1=127.0.54.212\r\n"
                       "Adresse2=127.0.54.213\r\n[Namenszuweisungen]\r\nIPName0=Kasse\r\nIPName1=Kasse\r\n"
                       "IPName2=Lager\r\nInput01=IN\r\nInput11=IN\r\n"
                       "[EtagenZaehlung]\r\naktiviert=1\r\nanzahlEtagen=2\r\netagenZaehler10=127.0.54.211\r\n"
                       "etagenZaehler20=127.0.54.212\r\n[Etagen]\r\nKapazitaet1=40\r\n",
                       QStringLiteral("127.0.54.211"), QStringLiteral("127.0.54.212"));
        api.startCounting();
        // The server is started only once the station has totals for both floors, so the first
        // scrape already contains them.
        QTRY_COMPARE(int(api.station.floorTotals().size()), 2);
        QVERIFY(!api.startServer(QStringLiteral("127.0.54.200")));

        const QByteArray text = httpGet(api.url(QStringLiteral("/metrics"))).body;
        QStringList duplicates;
        // Each series comes back as its name and its labels in alphabetical order, without quotes
        // and value. That makes two lines equal whenever their labels are, whatever their order;
        // such repetitions are collected in duplicates.
        const auto series = prometheusSeries(text, &duplicates);
        QVERIFY2(series.has_value(), text.constData());
        QVERIFY2(duplicates.isEmpty(), qPrintable(duplicates.join(QLatin1Char(' '))));
        // The two expected lines for index 1 differ in input_index only, the label that keeps
        // inputs of the same name apart.
        for (const char* expected :
             {"tallero_passages_today{index=0,input=IN1,input_index=0,terminal=Kasse}",
              "tallero_passages_today{index=1,input=IN,input_index=0,terminal=Kasse}",
              "tallero_passages_today{index=1,input=IN,input_index=1,terminal=Kasse}",
              "tallero_terminal_up{address=127.0.54.212,index=1,terminal=Kasse}",
              "tallero_floor_occupancy{floor=1,name=Etage 1}", "tallero_floor_occupancy{floor=2,name=Etage 2}",
              "tallero_floor_capacity{floor=1,name=Etage 1}", "tallero_build_info{version=" PROJECT_VERSION_TEXT "}",
              "process_start_time_seconds{}"})
            QVERIFY2(series->contains(QLatin1String(expected)), expected);
        // The line breaks at both ends tie the match to a complete line including its value. Floor
        // 2 has no Kapazitaet2 and so reports 0.
        QVERIFY(text.contains("\ntallero_floor_capacity{floor=\"1\",name=\"Etage 1\"} 40\n"));
        QVERIFY(text.contains("\ntallero_floor_capacity{floor=\"2\",name=\"Etage 2\"} 0\n"));
        QVERIFY(text.contains("\ntallero_build_info{version=\"" PROJECT_VERSION_TEXT "\"} 1\n"));
        // 28 is the length of the text searched for: a line break, 26 characters of name and a
        // space. What follows up to the next line break is the value. The check for the series
        // above makes sure that it is found.
        const qsizetype start = text.indexOf("\nprocess_start_time_seconds ") + 28;
        const double started = text.mid(start, text.indexOf('\n', start) - start).toDouble();
        QVERIFY(qAbs(started - double(QDateTime::currentSecsSinceEpoch())) < 600);
    }

    // Visitors are the passages of entering inputs: by the name, or as Richtung sets it. The year
    // before is the same weekday 364 days back, up to the hour now.
    void liveShowsDoorsVisitorsAndTheYearBefore()
    {
        // In Richtung21 the first digit is the input and the second the terminal: input 2 of
        // terminal 1, East's IN2, gets no direction.
        ApiFixture api("[Verbindung]\r\nAnzahl=2\r\nAdresse0=127.0.54.201\r\nAdresse1=127.0.54.202\r\n"
                       "[Namenszuweisungen]\r\nIPName0=West\r\nIPName1=Ost\r\nRichtung21=keine\r\n",
                       QStringLiteral("127.0.54.201"), QStringLiteral("127.0.54.202"));
        const QDateTime now = QDateTime::currentDateTime();
        // 364 days are exactly 52 weeks, so the weekday stays the same.
        const QDate lastYear = now.date().addDays(-364);
        // Only the first row may count, which makes 5. The second is an exit, the third an input
        // without direction, the fourth lies one day too early. The amounts all differ, so a wrong
        // total points to the row that slipped in.
        QList<CountRow> rows = {{QStringLiteral("West"), QStringLiteral("IN1"), lastYear, 0, 5},
                                {QStringLiteral("West"), QStringLiteral("OUT1"), lastYear, 0, 7},
                                {QStringLiteral("Ost"), QStringLiteral("IN2"), lastYear, 0, 50},
                                {QStringLiteral("West"), QStringLiteral("IN1"), lastYear.addDays(-1), 0, 1000}};
        // A row for hour 23 must be left out of the sum as long as that hour has not come. During
        // hour 23 itself it would rightly count, so the test does without it then.
        if (now.time().hour() < 23)
            rows.append({QStringLiteral("West"), QStringLiteral("IN1"), lastYear, 23, 100});
        api.startCounting();
        writeCountRows(rows);
        QVERIFY(!api.startServer(QStringLiteral("127.0.54.200")));
        api.west.passage(1, 0);
        QTRY_COMPARE(api.station.link(0)->dayTotal(0), 1);
        // Leaves time between two passages at the same door, since the count alone does not say
        // that the first is over.
        QTest::qWait(700);
        api.west.passage(0, 1);
        QTRY_COMPARE(api.station.link(0)->dayTotal(1), 1);
        api.east.passage(3, 2);
        QTRY_COMPARE(api.station.link(1)->dayTotal(2), 1);

        QJsonObject live;
        // Each try fetches the answer again and keeps it in live, because the year before may not
        // be there in the first answers. The checks below use the answer that had it.
        QTRY_VERIFY((live = QJsonDocument::fromJson(httpGet(api.url(QStringLiteral("/api/live"))).body).object())
                        .value(QStringLiteral("visitors"))
                        .toObject()
                        .value(QStringLiteral("lastYear"))
                        .isObject());
        const QJsonObject visitors = live.value(QStringLiteral("visitors")).toObject();
        // West's IN1 is the only entering passage: OUT1 is an exit, and East's IN2 was set to no
        // direction.
        QCOMPARE(visitors.value(QStringLiteral("today")).toInt(), 1);
        QCOMPARE(visitors.value(QStringLiteral("lastYear")).toObject(),
                 QJsonObject({{QStringLiteral("date"), lastYear.toString(Qt::ISODate)},
                              {QStringLiteral("untilHour"), now.time().hour()},
                              {QStringLiteral("visitors"), 5}}));
        const QDateTime time = QDateTime::fromString(live.value(QStringLiteral("time")).toString(), Qt::ISODate);
        QVERIFY(qAbs(time.secsTo(QDateTime::currentDateTime())) < 5);

        const QJsonArray doors = live.value(QStringLiteral("doors")).toArray();
        QCOMPARE(doors.size(), 2);
        const QJsonObject west = doors[0].toObject();
        QCOMPARE(west.value(QStringLiteral("name")).toString(), QStringLiteral("West"));
        QCOMPARE(west.value(QStringLiteral("in")).toInt(), 1);
        QCOMPARE(west.value(QStringLiteral("out")).toInt(), 1);
        QCOMPARE(west.value(QStringLiteral("problem")).toBool(), false);
        const QJsonObject east = doors[1].toObject();
        // East's IN2 did count a passage, as its day total showed, but an input without direction
        // adds to neither in nor out.
        QCOMPARE(east.value(QStringLiteral("in")).toInt(), 0);
        QCOMPARE(east.value(QStringLiteral("out")).toInt(), 0);
        QCOMPARE(east.value(QStringLiteral("inputs")).toArray().at(2).toObject().value(QStringLiteral("direction")),
                 QStringLiteral("none"));
        // No audit, no factor: nothing corrected.
        QCOMPARE(live.value(QStringLiteral("corrected")), QJsonValue(QJsonArray()));

        // Today's hours once the passages are in the database.
        const auto liveArray = [&api](const char* name) {
            // Every call sends a new request, which lets the retrying checks below see the answer
            // change.
            return QJsonDocument::fromJson(httpGet(api.url(QStringLiteral("/api/live"))).body)
                .object()
                .value(QLatin1String(name))
                .toArray();
        };
        // last() needs an array with at least one element. While the hours are still empty, this
        // gives null, which reads as an empty object, and the check is tried again.
        const auto lastOf = [](const QJsonArray& array) { return array.isEmpty() ? QJsonValue() : array.last(); };
        // The totals of all doors for this hour: West's one passage in and one out, with nothing
        // added for East's IN2.
        QTRY_COMPARE(lastOf(liveArray("hours")).toObject(),
                     QJsonObject({{QStringLiteral("date"), now.date().toString(Qt::ISODate)},
                                  {QStringLiteral("hour"), now.time().hour()},
                                  {QStringLiteral("in"), 1},
                                  {QStringLiteral("out"), 1}}));
        const QJsonArray doorHours = liveArray("doorHours");
        QCOMPARE(doorHours.size(), 2);
        QCOMPARE(lastOf(doorHours.at(0).toObject().value(QStringLiteral("in")).toArray()).toInt(), 1);
        QCOMPARE(lastOf(doorHours.at(1).toObject().value(QStringLiteral("in")).toArray()).toInt(), 0);

        api.east.close();
        QTRY_VERIFY(liveArray("doors").at(1).toObject().value(QStringLiteral("problem")).toBool());
    }

    // The settings have two floors, so 3 and 0 lie just outside the range. "01" has to fail as
    // well: a floor has one address only, the number without leading zeros.
    void entranceDisplaysAndTheirOccupancy_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("the shop") << QStringLiteral("/einlass") << 200;
        QTest::newRow("floor 1") << QStringLiteral("/einlass/1") << 200;
        QTest::newRow("floor 2") << QStringLiteral("/einlass/2") << 200;
        QTest::newRow("no floor 3") << QStringLiteral("/einlass/3") << 404;
        QTest::newRow("no floor 0") << QStringLiteral("/einlass/0") << 404;
        QTest::newRow("leading zero") << QStringLiteral("/einlass/01") << 404;
        QTest::newRow("no number") << QStringLiteral("/einlass/erste") << 404;
        QTest::newRow("trailing slash") << QStringLiteral("/einlass/") << 404;
    }

    void entranceDisplaysAndTheirOccupancy()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        ApiFixture api("[Verbindung]\r\nAnzahl=1\r\nAdresse0=127.0.54.221\r\n[Namenszuweisungen]\r\nIPName0=Tor\r\n"
                       "[EtagenZaehlung]\r\naktiviert=1\r\nanzahlEtagen=2\r\netagenZaehler10=127.0.54.221\r\n"
                       "[Etagen]\r\nKapazitaet1=10\r\n",
                       QStringLiteral("127.0.54.221"), QStringLiteral("127.0.54.222"));
        // These settings have one terminal, so startCounting(), which waits for two links, cannot
        // be used and its steps are repeated for the first one. The second simulated terminal
        // never listens.
        QVERIFY(api.west.listen());
        QVERIFY(!api.station.open());
        api.station.createLinks();
        api.station.link(0)->start();
        QTRY_COMPARE(int(api.station.floorTotals().size()), 2);
        QVERIFY(!api.startServer(QStringLiteral("127.0.54.200")));
        const HttpAnswer page = httpGet(api.url(path));
        QCOMPARE(page.status, status);
        // The 404 rows must bring a German HTML page too, not a bare error, as somebody may be
        // standing in front of the display.
        QVERIFY(page.contentType.startsWith("text/html"));
        QVERIFY(page.body.contains("<html lang=\"de\">"));
        // A page that exists has to mention the address its numbers come from; the other names the
        // floors that can be chosen.
        QVERIFY(page.body.contains(status == 200 ? "/api/occupancy"
                                                 : "Diese Etage gibt es nicht. Es gibt die "
                                                   "Etagen 1 bis 2."));

        const QJsonObject occupancy =
            QJsonDocument::fromJson(httpGet(api.url(QStringLiteral("/api/occupancy"))).body).object();
        QCOMPARE(occupancy.value(QStringLiteral("floorCounting")).toBool(), true);
        // One floor without a limit leaves the shop without one.
        QCOMPARE(occupancy.value(QStringLiteral("shop")).toObject(),
                 QJsonObject({{QStringLiteral("name"), QStringLiteral("Geschäft")},
                              {QStringLiteral("occupancy"), 0},
                              {QStringLiteral("capacity"), 0},
                              {QStringLiteral("level"), QStringLiteral("normal")}}));
        const QJsonArray floors = occupancy.value(QStringLiteral("floors")).toArray();
        QCOMPARE(floors.size(), 2);
        // The limit of floor 1 is still reported for the floor itself, although the shop as a
        // whole shows 0.
        QCOMPARE(floors[0].toObject().value(QStringLiteral("capacity")).toInt(), 10);
        QVERIFY(
            occupancy.value(QStringLiteral("time")).toString().startsWith(QDate::currentDate().toString(Qt::ISODate)));
    }

    // An audit of West's door gave IN1 the factor 2 and OUT1 the factor 1; the other inputs have none.
    void todayShowsCorrectedTotalsBesideTheCounted()
    {
        ApiFixture api;
        api.startCounting();
        const AuditResult audit =
            auditOf(QStringLiteral("West"), QDateTime::currentDateTime().addSecs(-3600), 15, 40, 20, 15, 15);
        {
            // The block ends the life of opened before the connection of that name is closed; Qt
            // wants no handle left in use when a connection is removed.
            OpenedDatabase opened = openDatabase(databaseFile(), QStringLiteral("audit"), OpenMode::ReadWrite);
            QVERIFY(AuditStore::save(opened.db, audit));
        }
        closeDatabase(QStringLiteral("audit"));
        // The audit is in the database before the server starts, so the first answer can already
        // use its factors.
        QVERIFY(!api.startServer(QStringLiteral("127.0.0.1")));
        bool fallen = false;
        // The callback reports the end of this passage. The second one at the same inputs starts
        // only after it, so the two are counted separately.
        api.west.passage(1, 0, 100, 150, [&fallen] { fallen = true; });
        QTRY_VERIFY(fallen);
        api.west.passage(1, 0);
        QTRY_COMPARE(api.station.link(0)->dayTotal(0), 2);

        const QJsonArray today = httpGet(api.url(QStringLiteral("/api/today"))).json();
        const QJsonObject westIn = today[0].toObject();
        QCOMPARE(westIn.value(QStringLiteral("total")).toInt(), 2);
        // Two counted passages times the factor 2 make 4, while "total" keeps the counted 2.
        QCOMPARE(westIn.value(QStringLiteral("correctedTotal")).toInt(), 4);
        // Derived from the hour's own count instead of a fixed 4: if the hour changes between the
        // two passages, the last entry holds 1 and has to show 2.
        QCOMPARE(westIn.value(QStringLiteral("hours")).toArray().last().toObject().value(QStringLiteral("corrected")),
                 QJsonValue(westIn.value(QStringLiteral("hours"))
                                .toArray()
                                .last()
                                .toObject()
                                .value(QStringLiteral("count"))
                                .toInt() *
                            2));
        const QJsonObject westOut = today[1].toObject();
        // A factor exists here, so the corrected total is the number 0 and not null.
        QCOMPARE(westOut.value(QStringLiteral("correctedTotal")), QJsonValue(0));
        // Four inputs per terminal put East's IN1 at index 4.
        const QJsonObject eastIn = today[4].toObject();
        QCOMPARE(eastIn.value(QStringLiteral("terminal")).toString(), QStringLiteral("Ost"));
        // Without a factor the total is an explicit null, while the entries of the hours leave the
        // key out.
        QCOMPARE(eastIn.value(QStringLiteral("correctedTotal")), QJsonValue(QJsonValue::Null));
        QVERIFY(
            !eastIn.value(QStringLiteral("hours")).toArray().last().toObject().contains(QStringLiteral("corrected")));
        // The live page's answer carries the same totals, for the audited inputs only.
        const QJsonArray corrected = QJsonDocument::fromJson(httpGet(api.url(QStringLiteral("/api/live"))).body)
                                         .object()
                                         .value(QStringLiteral("corrected"))
                                         .toArray();
        // The parentheses around the array keep the preprocessor from splitting the macro's
        // argument at the commas within the braces.
        QCOMPARE(corrected, (QJsonArray{QJsonObject{{QStringLiteral("terminal"), QStringLiteral("West")},
                                                    {QStringLiteral("input"), QStringLiteral("IN1")},
                                                    {QStringLiteral("total"), 2},
                                                    {QStringLiteral("correctedTotal"), 4}},
                                        QJsonObject{{QStringLiteral("terminal"), QStringLiteral("West")},
                                                    {QStringLiteral("input"), QStringLiteral("OUT1")},
                                                    {QStringLiteral("total"), 0},
                                                    {QStringLiteral("correctedTotal"), 0}}}));
        // The counted rows stay as they were.
        QCOMPARE(api.station.link(0)->dayTotal(0), 2);
    }

    void livePageIsServedAndOtherPathsAreNot()
    {
        ApiFixture api;
        QVERIFY(!api.startServer(QStringLiteral("127.0.0.1")));
        const HttpAnswer page = httpGet(api.url(QStringLiteral("/")));
        QCOMPARE(page.status, 200);
        QVERIFY(page.contentType.startsWith("text/html"));
        QVERIFY(page.body.contains("Besucher heute"));
        QVERIFY(page.body.contains("/api/live"));
        // The page must not name any absolute address, so that it also works in a network without
        // access to the outside.
        QVERIFY(!page.body.contains("http://") && !page.body.contains("https://"));
        QCOMPARE(httpGet(api.url(QStringLiteral("/api/unknown"))).status, 404);
        // The fixture has written this file into the program directory, so the 404 shows that
        // files there are not served.
        QCOMPARE(httpGet(api.url(QStringLiteral("/einstellung.ini"))).status, 404);
    }

    void tokenRules_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<int>("status"); // 0: refuses to start

        const QString token = QStringLiteral("s3cret-Token-0123456789");
        QTest::newRow("loopback without token") << QStringLiteral("127.0.0.1") << QString() << QByteArray() << 200;
        QTest::newRow("all addresses without token") << QStringLiteral("0.0.0.0") << QString() << QByteArray() << 0;
        // The header carries the very same token, so it is the token's length of 15 that makes the
        // start fail.
        QTest::newRow("all addresses, token of 15") << QStringLiteral("0.0.0.0") << QStringLiteral("123456789012345")
                                                    << QByteArray("Bearer 123456789012345") << 0;
        QTest::newRow("no header") << QStringLiteral("0.0.0.0") << token << QByteArray() << 401;
        // The wrong tokens are near misses: this one differs in the last character, the next lacks
        // it, and the third is complete but without "Bearer ".
        QTest::newRow("wrong token") << QStringLiteral("0.0.0.0") << token
                                     << QByteArray("Bearer s3cret-Token-0123456788") << 401;
        QTest::newRow("prefix of the token")
            << QStringLiteral("0.0.0.0") << token << QByteArray("Bearer s3cret-Token-012345678") << 401;
        QTest::newRow("token without scheme") << QStringLiteral("0.0.0.0") << token << token.toUtf8() << 401;
        QTest::newRow("right token") << QStringLiteral("0.0.0.0") << token << "Bearer " + token.toUtf8() << 200;
    }

    void tokenRules()
    {
        QFETCH(QString, address);
        QFETCH(QString, token);
        QFETCH(QByteArray, authorization);
        QFETCH(int, status);
        ApiFixture api;
        const auto refused = api.startServer(address, token);
        // Status 0 stands for a server that did not start, so a refusal is expected in exactly
        // those rows.
        QCOMPARE(bool(refused), status == 0);
        if (refused) {
            QVERIFY(refused->contains(QStringLiteral("Token")));
            // The reason may speak of the token but must not repeat it. Rows without a token are
            // exempt, because every text contains the empty one.
            QVERIFY(token.isEmpty() || !refused->contains(token));
            return;
        }
        // The page, the API and the metrics are all asked, so none of them can be left out of the
        // rule unnoticed.
        for (const QString& path :
             {QStringLiteral("/"), QStringLiteral("/api/terminals"), QStringLiteral("/metrics")}) {
            const HttpAnswer answer = httpGet(api.url(path), authorization);
            QCOMPARE(answer.status, status);
            QVERIFY(token.isEmpty() || !answer.body.contains(token.toUtf8()));
        }
        // The token must not reach the log either, whether the request was accepted or turned
        // away.
        QVERIFY(token.isEmpty() || !api.dir.read(QStringLiteral("error.log")).contains(token.toUtf8()));
    }

    void oversizedRequestsAreRefusedBeforeTheToken()
    {
        ApiFixture api;
        QVERIFY(!api.startServer(QStringLiteral("127.0.0.1")));
        const quint16 port = api.server->port();
        const QByteArray big(64 * 1024, 'a');
        // The same 64 KiB are sent once as a header and once in the address, which have different
        // status codes. The ordinary request afterwards shows that the server still answers.
        QCOMPARE(rawStatus(port, getRequest("/api/terminals", "X-Gross: " + big + "\r\n")), 431);
        QCOMPARE(rawStatus(port, getRequest("/api/terminals?" + big)), 414);
        QCOMPARE(rawStatus(port, getRequest("/api/terminals")), 200);

        ApiFixture guarded;
        // Only the headers are sent, announcing 100 million bytes. A server waiting for them would
        // let rawStatus() run into its deadline and return 0 instead of 401.
        QVERIFY(!guarded.startServer(QStringLiteral("0.0.0.0"), QStringLiteral("s3cret-Token-0123456789")));
        // The answer comes without the announced body: it is never waited for.
        QCOMPARE(rawStatus(guarded.server->port(),
                           "POST /api/terminals HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\n"),
                 401);
    }

    void connectionsAreCappedPerAddressAndIdleOnesClosed()
    {
        ApiFixture api;
        QVERIFY(!api.startServer(QStringLiteral("127.0.0.1")));
        const quint16 port = api.server->port();
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        // Sixteen connections that send nothing use up all places of this address. The sockets
        // stay in the vector, as destroying them would close the connections.
        for (int i = 0; i < 16; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            idle.back()->connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), port);
            QVERIFY(idle.back()->waitForConnected(5000));
        }
        // The seventeenth connection is told 503 instead of being left to wait, while another
        // address still gets its answer: the places are counted per client address.
        QCOMPARE(rawStatus(port, getRequest("/api/terminals")), 503);
        QCOMPARE(rawStatus(port, getRequest("/api/terminals"), QStringLiteral("127.0.12.77")), 200);
        // Idle connections are closed after a few seconds, and their places are free again.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(idle.cbegin(), idle.cend(),
                        [](const auto& socket) { return socket->state() == QAbstractSocket::UnconnectedState; }),
            15000);
        // The same request that was refused before now succeeds, so closed connections do give
        // their places back.
        QCOMPARE(rawStatus(port, getRequest("/api/terminals")), 200);
    }

    void sameSecretComparesWholeTexts_data()
    {
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("same");
        QTest::newRow("equal") << QByteArray("abcdef") << QByteArray("abcdef") << true;
        QTest::newRow("last byte") << QByteArray("abcdeg") << QByteArray("abcdef") << false;
        // This row and the next have one text as the beginning of the other, so comparing only the
        // common length would wrongly call them equal.
        QTest::newRow("shorter") << QByteArray("abcde") << QByteArray("abcdef") << false;
        QTest::newRow("longer") << QByteArray("abcdefg") << QByteArray("abcdef") << false;
        // Two empty texts are equal but must not pass as the same secret: a token that was never
        // set would otherwise match a request without one.
        QTest::newRow("both empty") << QByteArray() << QByteArray() << false;
    }

    void sameSecretComparesWholeTexts()
    {
        QFETCH(QByteArray, given);
        QFETCH(QByteArray, expected);
        QFETCH(bool, same);
        QCOMPARE(sameSecret(given, expected), same);
    }

    void settingsComeFromTheDienstSection()
    {
        TempProgramDir dir;
        // No settings file has been written yet, so these are the defaults: loopback only, and the
        // port that the tests of the live page rely on.
        QCOMPARE(loadServiceSettings(settingsFile()).address, QStringLiteral("127.0.0.1"));
        QCOMPARE(loadServiceSettings(settingsFile()).port, quint16(8470));
        dir.write(QStringLiteral("einstellung.ini"), "[Dienst]\r\nAdresse=127.0.12.9\r\nPort=9123\r\nToken=abc\r\n");
        const ServiceSettings settings = loadServiceSettings(settingsFile());
        QCOMPARE(settings.address, QStringLiteral("127.0.12.9"));
        QCOMPARE(settings.port, quint16(9123));
        QCOMPARE(settings.token, QStringLiteral("abc"));
        QVERIFY(!settings.needsToken());
        dir.write(QStringLiteral("einstellung.ini"), "[Dienst]\r\nAdresse=keine Adresse\r\n");
        // Loading takes an invalid address without complaint; the separate check is what reports
        // it, so it has to be called before the settings are used.
        QVERIFY(serviceSettingsProblem(loadServiceSettings(settingsFile())));
    }
};

QTEST_MAIN(TestStatusServer)
#include "tst_StatusServer.moc"
