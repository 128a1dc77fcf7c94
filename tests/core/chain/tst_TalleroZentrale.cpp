/*
 * Runs a small chain end to end and compares what the chain view serves as JSON, as rendered pages
 * and as metrics with the rows on the database server. Simulated terminals feed two station
 * processes, these upload to a temporary PostgreSQL server, and the chain view reads it and
 * answers over HTTP. A third store exists as seeded rows alone. The expected figures are counted
 * by the test's own SQL over a separate connection, so a mistake in the program's queries does not
 * repeat itself in the expectation.
 */
#include "core/support/Cp1252.h"
#include "tests/support/ChromiumRun.h"
#include "tests/support/PostgresTestServer.h"
#include "tests/support/ServiceProcess.h"
#include "tests/support/TestSupport.h"
#include "tools/terminal-sim/SimulatedTerminal.h"

#include <QDir>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <memory>

// Two stores upload through the real tallerod, one of them is stopped; the real tallero-zentrale
// reads the server with a login that may only read, and a browser shows what it serves.
namespace {

const QString stationPassword = QStringLiteral("station-geheim");
// The role name also stands as plain text in the grants, in the chain view's settings and password
// file, and in the pg_stat_activity query, so a change here has to be made there too.
const QString readerRole = QStringLiteral("tallero_zentrale");
const QString readerPassword = QStringLiteral("leser-geheim");
// Must agree with Adresse and Port under [Filialuebersicht] in startChainView.
const QString chainBase = QStringLiteral("http://127.0.55.30:8471");
const QString north = QStringLiteral("Nord");
// The ü takes the name through the encodings on its way: Windows-1252 in the settings file, and
// UTF-8 as %C3%BC in links and API paths.
const QString south = QStringLiteral("Süd");
// A store name that would run as markup if the page took it as such.
const QString hostileName = QStringLiteral("<img src=x onerror=\"document.title='XSS'\">");

QString program()
{
    return QStringLiteral(TEST_BIN_DIR "/tallero-zentrale");
}

// A station: its terminals on this test's loopback range, its status API on an address of its
// own, floor 1 counted by its first terminal, uploads to the chain's server. The file is
// Windows-1252, as einstellung.ini always is.
QByteArray stationSettings(const QString& store, const QStringList& terminals, const QString& api, int port)
{
    // Anzahl is the number of addresses, while the keys count from 0: two terminals give Anzahl=2,
    // Adresse0 and Adresse1.
    QByteArray ini = "[Verbindung]\r\nAnzahl=" + QByteArray::number(terminals.size()) + "\r\n";
    for (int i = 0; i < terminals.size(); ++i)
        ini += "Adresse" + QByteArray::number(i) + '=' + terminals[i].toUtf8() + "\r\n";
    // The list must not be empty, because terminals[0] becomes the counter of floor 1. IPName1 is
    // written for a station with one terminal as well. Addresses and password are plain ASCII,
    // where toUtf8 yields the same bytes as Windows-1252; the store name is not, so it goes
    // through Cp1252::encode.
    ini += "[Namenszuweisungen]\r\nIPName0=Haupteingang\r\nIPName1=Seiteneingang\r\n"
           "[Sabotage]\r\nisOn=False\r\n[Zeiten]\r\nuhrzeitTagBeginn=00:00\r\nuhrzeitTagEnde=23:59\r\n"
           "[EtagenZaehlung]\r\naktiviert=1\r\nanzahlEtagen=1\r\netagenZaehler10=" +
           terminals[0].toUtf8() + "\r\n[Etagen]\r\nKapazitaet1=50\r\n[Dienst]\r\nAdresse=" + api.toUtf8() +
           "\r\n[Zentrale]\r\nAktiv=1\r\nServer=127.0.0.1\r\nPort=" + QByteArray::number(port) +
           "\r\nDatenbank=kette\r\nBenutzer=tallero\r\nPasswort=" + stationPassword.toUtf8() +
           "\r\nSSL=disable\r\nFiliale=" + Cp1252::encode(store) + "\r\n";
    return ini;
}

// The status is not looked at: an answer that is no JSON object, or no answer body at all, comes
// back as an empty object. That lets callers poll with this while the program is still starting.
QJsonObject getObject(const QString& url)
{
    return QJsonDocument::fromJson(httpGet(url).body).object();
}

// A store that is not listed gives an empty object, whose fields then read as 0, false or an empty
// string. Where presence itself matters, ask for the name, as startChainView does.
QJsonObject storeIn(const QJsonObject& overview, const QString& name)
{
    for (const QJsonValue& store : overview.value(QStringLiteral("stores")).toArray()) {
        if (store.toObject().value(QStringLiteral("name")).toString() == name)
            return store.toObject();
    }
    return {};
}

// The part of the rendered page that shows one store's row.
QString rowOf(const QString& dom, const QString& store)
{
    // The name is searched in its escaped form, as the serialized page holds it. The data-verzug
    // that has to follow picks the store's main row, since the rows for terminals and floors carry
    // data-filiale too. From there the search goes back to the opening <tr, and the result ends
    // just before </tr>.
    const QString escaped = store.toHtmlEscaped();
    const qsizetype start = dom.indexOf(QStringLiteral("data-filiale=\"%1\" data-verzug").arg(escaped));
    if (start < 0)
        return QString();
    const qsizetype rowStart = dom.lastIndexOf(QStringLiteral("<tr"), start);
    return dom.mid(rowStart, dom.indexOf(QStringLiteral("</tr>"), start) - rowStart);
}

// The number a cell of the given class holds (its data-wert), -1 when there is none.
double cellValue(const QString& html, const QString& cellClass)
{
    // The class has to follow zahl directly, and data-wert has to be the next attribute. Anything
    // may follow the class name up to the quote, so a longer class that begins the same way
    // matches as well.
    const QRegularExpression pattern(
        QStringLiteral("class=\"zahl %1[^\"]*\" data-wert=\"([^\"]*)\"").arg(QRegularExpression::escape(cellClass)));
    const QRegularExpressionMatch match = pattern.match(html);
    // The first match in the text counts, so callers cut the HTML down to the row they mean. An
    // empty data-wert also gives -1: class="zahl heute" data-wert="3" reads as 3, data-wert="" as
    // -1.
    return match.hasMatch() && !match.captured(1).isEmpty() ? match.captured(1).toDouble() : -1;
}

QString screenshotDir()
{
    const QString dir = QStringLiteral(TEST_OUTPUT_DIR "/screenshots");
    QDir().mkpath(dir);
    return dir;
}

} // namespace

// Qt Test runs the slots in the order they are declared, and here that order matters.
// figuresEqualTheServersRows makes the passages whose counts later slots read,
// theStoppedStoreTurnsRed ends Süd's station, and metricsParseWithOneSeriesPerStore expects Süd to
// be behind because of it. New slots that need Süd running belong before theStoppedStoreTurnsRed.
class TestTalleroZentrale : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Checked before anything is started. A skip in initTestCase skips the test slots as well,
        // but cleanupTestCase still runs and finds the process pointers null.
        if (chromium().isEmpty())
            QSKIP("chromium is not installed (scripts/setup.sh installs it)");
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        QVERIFY2(m_server.createUserAndDatabase(QStringLiteral("tallero"), stationPassword, QStringLiteral("kette")),
                 qPrintable(m_server.error()));
        // The stations come first because they create the tables. Seeding and granting both name
        // those tables, and the chain view needs its login and rights before it can read.
        startStations();
        // While the tables do not exist yet, sqlNumber answers -1, so the wait below simply goes
        // on until both reports are in. It has to end before the seeding, which adds a third
        // report.
        m_central = m_server.connect(QStringLiteral("kette"));
        // Both stations made the schema and report.
        QTRY_COMPARE_WITH_TIMEOUT(sqlNumber(QStringLiteral("SELECT count(*) FROM filialmeldung")), 2.0, 30000);
        seedLastYearAndAHostileStore();
        grantReading();
        startChainView();
    }

    void helpAndVersionAnswerInGerman()
    {
        const QString help = toolOutput(program(), {QStringLiteral("--help")});
        QVERIFY2(help.contains(QStringLiteral("--home <DIR>")), qPrintable(help));
        QVERIFY(help.contains(QStringLiteral("Filialübersicht")));
        QVERIFY(help.contains(QStringLiteral("nur lesend")));
        // The version has to be the whole output, apart from white space at its ends.
        QCOMPARE(toolOutput(program(), {QStringLiteral("--version")}).trimmed(),
                 QStringLiteral("tallero-zentrale %1.%2").arg(PROJECT_VERSION_MAJOR).arg(PROJECT_VERSION_MINOR));
    }

    void theReadingLoginCannotWrite()
    {
        // A named connection of its own keeps this login apart from m_central, which has the
        // rights to write.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("leser"));
        db.setHostName(m_server.host());
        db.setPort(m_server.port());
        db.setDatabaseName(QStringLiteral("kette"));
        db.setUserName(readerRole);
        db.setPassword(readerPassword);
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        {
            // The queries live in this inner block so that they are gone before the connection is
            // closed and removed below.
            QSqlQuery read(db);
            QVERIFY(read.exec(QStringLiteral("SELECT count(*) FROM filialmeldung")) && read.next());
            // The two stations and the seeded store.
            QCOMPARE(read.value(0).toInt(), 3);
            // Even a session that asks for writing gets no right to.
            QVERIFY(read.exec(QStringLiteral("SET default_transaction_read_only = off")));
            // Each statement holds one placeholder for the store, which the loop binds. With the
            // read-only default still on, a refusal could come from that setting and would say
            // nothing about the grants.
            for (const QString& statement :
                 {QStringLiteral("INSERT INTO filialmeldung (filiale, gemeldet, stationszeit) VALUES (?, now(), "
                                 "localtimestamp)"),
                  QStringLiteral("DELETE FROM zaehlwerte WHERE filiale = ?"),
                  QStringLiteral("UPDATE terminalzustaende SET zustand = 'online' WHERE filiale = ?")}) {
                QSqlQuery write(db);
                // Preparing must succeed, so that a mistake in the statement, such as a wrong
                // column name, fails here and does not pass for a refusal.
                QVERIFY(write.prepare(statement));
                write.addBindValue(north);
                QVERIFY2(!write.exec(), qPrintable(statement));
                QCOMPARE(write.lastError().nativeErrorCode(), QStringLiteral("42501")); // insufficient_privilege
            }
        }
        db.close();
        // removeDatabase expects that no QSqlDatabase object still refers to the connection, so
        // the local handle is emptied first.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("leser"));
        // The program's own session is read-only too.
        QCOMPARE(sqlNumber(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = 'tallero_zentrale' "
                                          "AND application_name = 'tallero-zentrale'")),
                 1.0);
    }

    void figuresEqualTheServersRows()
    {
        // Nord: three in at the main door; Süd: two in. Exits are in last year's rows.
        for (int i = 0; i < 3; ++i)
            passage(*m_northDoor, 1, 0);
        for (int i = 0; i < 2; ++i)
            passage(*m_southDoor, 1, 0);
        // A passage travels through terminal, station and server before the chain view's next
        // query sees it, so the figures are polled. The floor's occupancy is waited for
        // separately, as it comes from a table of its own.
        QTRY_COMPARE_WITH_TIMEOUT(storeIn(overview(), north).value(QStringLiteral("visitorsToday")).toInt(), 3, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(storeIn(overview(), south).value(QStringLiteral("visitorsToday")).toInt(), 2, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(storeIn(overview(), north)
                                      .value(QStringLiteral("floors"))
                                      .toArray()
                                      .at(0)[QStringLiteral("occupancy")]
                                      .toInt(),
                                  3, 20000);

        // One answer is kept for the comparisons that follow, so that its figures belong together.
        // The day and the hour are taken from it too, not from the test's clock, because the
        // program decides up to which hour it compares.
        const QJsonObject chain = overview();
        const QDate today = QDate::fromString(chain.value(QStringLiteral("today")).toString(), Qt::ISODate);
        const int hour = chain.value(QStringLiteral("upToHour")).toInt();
        // 364 days are 52 whole weeks, so the comparison day falls on the same weekday.
        QCOMPARE(chain.value(QStringLiteral("comparisonDay")).toString(), today.addDays(-364).toString(Qt::ISODate));
        for (const QString& store : {north, south, hostileName}) {
            const QJsonObject row = storeIn(chain, store);
            // The hours run from 0 to upToHour, both included. With upToHour 10 the seeded rows of
            // last year give Nord 11 entrances and Süd 110; the hostile store has no row there and
            // gives 0.
            QCOMPARE(row.value(QStringLiteral("visitorsToday")).toDouble(), entrances(store, today, hour));
            QCOMPARE(row.value(QStringLiteral("visitorsLastYear")).toDouble(),
                     entrances(store, today.addDays(-364), hour));
        }
        QVERIFY(storeIn(chain, south).value(QStringLiteral("visitorsLastYear")).toDouble() > 0);
        QCOMPARE(storeIn(chain, north).value(QStringLiteral("behind")).toBool(), false);
        // Its one report is an hour old, and the limit set in startChainView is a quarter of a
        // minute.
        QCOMPARE(storeIn(chain, hostileName).value(QStringLiteral("behind")).toBool(), true);

        // Nord's side door has no terminal: reported down, as the server holds it.
        const QJsonArray down = storeIn(chain, north).value(QStringLiteral("terminalsDown")).toArray();
        QCOMPARE(down.size(), 1);
        QCOMPARE(down[0][QStringLiteral("name")].toString(), QStringLiteral("Seiteneingang"));
        QCOMPARE(down[0][QStringLiteral("state")].toString(), QStringLiteral("offline"));
        QCOMPARE(down[0][QStringLiteral("address")].toString(), QStringLiteral("127.0.55.19"));
        QCOMPARE(sqlNumber(QStringLiteral("SELECT count(*) FROM terminalzustaende WHERE filiale = 'Nord' AND "
                                          "zustand = 'offline' AND name = 'Seiteneingang' AND seit IS NOT NULL")),
                 1.0);
        QCOMPARE(storeIn(chain, south).value(QStringLiteral("terminalsDown")).toArray().size(), 0);
        // Three entered and nobody left, so the floor holds 3; the 50 below is Kapazitaet1 from
        // stationSettings.
        QCOMPARE(sqlNumber(QStringLiteral("SELECT belegung FROM etagenbelegung WHERE filiale = 'Nord' AND etage = 1")),
                 3.0);
        QCOMPARE(
            storeIn(chain, north).value(QStringLiteral("floors")).toArray().at(0)[QStringLiteral("capacity")].toInt(),
            50);
        // Each store's floor as its own station shows it.
        for (const auto& [store, api] : {std::pair{north, QStringLiteral("http://127.0.55.21:8470")},
                                         std::pair{south, QStringLiteral("http://127.0.55.22:8470")}}) {
            // Read once and then waited for in the overview. That works because no passage is
            // under way any more, so the station's own figure stands still.
            const int shown =
                httpGet(api + QStringLiteral("/api/floors")).json().at(0)[QStringLiteral("occupancy")].toInt();
            QTRY_COMPARE_WITH_TIMEOUT(storeIn(overview(), store)
                                          .value(QStringLiteral("floors"))
                                          .toArray()
                                          .at(0)[QStringLiteral("occupancy")]
                                          .toInt(),
                                      shown, 10000);
        }

        // Ranks: Süd's year before was busier, so Nord leads by visitors and Süd by neither.
        QCOMPARE(storeIn(chain, north).value(QStringLiteral("rankByVisitors")).toInt(), 1);
        QCOMPARE(storeIn(chain, south).value(QStringLiteral("rankByVisitors")).toInt(), 2);
        // Today's entrances are 3 for Nord, 2 for Süd and 1 for this store. Its single visitor is
        // seeded at hour 0, so it counts at whatever hour the test runs.
        QCOMPARE(storeIn(chain, hostileName).value(QStringLiteral("rankByVisitors")).toInt(), 3);
        QCOMPARE(storeIn(chain, hostileName).value(QStringLiteral("rankByChange")).toInt(), 3); // no year before
    }

    void aStoreRowOpensItsHours()
    {
        const QString dom = renderedPage(chainBase + QStringLiteral("/"));
        const QString row = rowOf(dom, south);
        QVERIFY2(!row.isEmpty(), qPrintable(dom));
        // Takes the first link in the row. The href is relative, so it is joined to chainBase with
        // a slash further down. The store's name stands behind the #, which a browser does not
        // send to the server, so the page itself has to pick the store from it.
        const QRegularExpressionMatch link = QRegularExpression(QStringLiteral("<a href=\"([^\"]+)\">")).match(row);
        QVERIFY(link.hasMatch());
        QCOMPARE(link.captured(1), QStringLiteral("filiale.html#S%C3%BCd"));

        const QJsonObject chain = overview();
        const int hour = chain.value(QStringLiteral("upToHour")).toInt();
        const QDate today = QDate::fromString(chain.value(QStringLiteral("today")).toString(), Qt::ISODate);
        const QString hours = renderedPage(chainBase + QLatin1Char('/') + link.captured(1));
        QVERIFY2(hours.contains(QStringLiteral("<h1 id=\"titel\">Filiale Süd – heute nach Stunden</h1>")),
                 qPrintable(hours));
        QVERIFY(hours.contains(QStringLiteral(">Haupteingang</th>")));
        // The row is cut from its data-stunde attribute up to the end of the row, so that
        // cellValue cannot pick a cell of another hour.
        const qsizetype now = hours.indexOf(QStringLiteral("data-stunde=\"%1\"").arg(hour));
        QVERIFY(now > 0);
        const QString hourRow = hours.mid(now, hours.indexOf(QStringLiteral("</tr>"), now) - now);
        // The upper hour is the first of the two arguments; giving the same hour twice counts that
        // hour alone. Last year's figure for Süd is then 10.
        QCOMPARE(cellValue(hourRow, QStringLiteral("summeHeute")), entrances(south, today, hour, hour));
        QCOMPARE(cellValue(hourRow, QStringLiteral("summeVorjahr")), entrances(south, today.addDays(-364), hour, hour));
        // The hour rows use the same cell classes as the sum, so the text before the sum's id is
        // cut off.
        const qsizetype sum = hours.indexOf(QStringLiteral("id=\"summe\""));
        QCOMPARE(cellValue(hours.mid(sum), QStringLiteral("summeHeute")), entrances(south, today, hour));
        QCOMPARE(cellValue(hours.mid(sum), QStringLiteral("summeVorjahr")),
                 entrances(south, today.addDays(-364), hour));

        const QJsonObject api = getObject(chainBase + QStringLiteral("/api/filialen/S%C3%BCd"));
        QCOMPARE(api.value(QStringLiteral("store")).toString(), south);
        QCOMPARE(api.value(QStringLiteral("visitorsToday")).toDouble(), entrances(south, today, hour));
        QCOMPARE(httpGet(chainBase + QStringLiteral("/api/filialen/Niemand")).status, 404);
    }

    void namesFromTheServerStayText()
    {
        const QString dom = renderedPage(chainBase + QStringLiteral("/"));
        // Had the name been taken as markup, its onerror handler would have changed the title. The
        // unchanged title shows that the script did not run.
        QVERIFY2(dom.contains(QStringLiteral("<title>Tallero – Filialübersicht</title>")), qPrintable(dom));
        // In serialized text the angle brackets are escaped and the quotes stay as they are. The
        // closing </a> shows that the name is the text of the link.
        QVERIFY(dom.contains(QStringLiteral("&lt;img src=x onerror=\"document.title='XSS'\"&gt;</a>")));
        // Looks through the whole page, attributes included, so data-filiale has to hold the name
        // escaped as well.
        QVERIFY(!dom.contains(QStringLiteral("<img")));
        QVERIFY(!rowOf(dom, hostileName).isEmpty());
        // Percent-encoding covers the blanks, quotes, brackets and the equals sign, so the same
        // string serves as a path segment for the API and as the fragment for the page of hours.
        const QString encoded = QString::fromUtf8(QUrl::toPercentEncoding(hostileName));
        QCOMPARE(
            getObject(chainBase + QStringLiteral("/api/filialen/") + encoded).value(QStringLiteral("store")).toString(),
            hostileName);
        const QString hours = renderedPage(chainBase + QStringLiteral("/filiale.html#") + encoded);
        QVERIFY2(hours.contains(QStringLiteral("<title>Tallero – Filiale nach Stunden</title>")), qPrintable(hours));
        QVERIFY(!hours.contains(QStringLiteral("<img")));
    }

    void theStoppedStoreTurnsRed()
    {
        // terminate has to report exit code 0, so the station must also shut down in good order.
        QCOMPARE(m_southStation->terminate(), 0);
        // [Filialuebersicht] VerzugMinuten=0,25: red after 15 s without a report.
        QTRY_VERIFY_WITH_TIMEOUT(storeIn(overview(), south).value(QStringLiteral("behind")).toBool(), 45000);
        // Fetched again, because the macro above keeps nothing of the answer that ended the wait.
        const QJsonObject chain = overview();
        QVERIFY(storeIn(chain, south).value(QStringLiteral("lastReportAgeSeconds")).toDouble() >= 15);
        QCOMPARE(storeIn(chain, north).value(QStringLiteral("behind")).toBool(), false);

        const QString shot = screenshotDir() + QStringLiteral("/zentrale-gestoppt.png");
        // The picture only has to be written; its content is not compared with anything.
        QVERIFY(screenshotOf(chainBase + QStringLiteral("/"), shot));
        const QString dom = renderedPage(chainBase + QStringLiteral("/"));
        const QString southRow = rowOf(dom, south);
        const QString northRow = rowOf(dom, north);
        // The closing quote is part of both patterns: Nord's row matches only when no further
        // class such as verzug follows filiale.
        QVERIFY2(southRow.startsWith(QStringLiteral("<tr class=\"filiale verzug\"")), qPrintable(dom));
        QVERIFY2(northRow.startsWith(QStringLiteral("<tr class=\"filiale\"")), qPrintable(northRow));
        QVERIFY(dom.contains(QStringLiteral("rot: keine Meldung seit mehr als 0,25 Minuten")));
        // The page shows what the API says.
        const QJsonObject now = overview();
        // The hostile store stays out of this loop: without a year before it has no change to
        // show, and cellValue would give -1 where the missing JSON value reads as 0.
        for (const QString& store : {north, south}) {
            const QString row = rowOf(dom, store);
            const QJsonObject api = storeIn(now, store);
            QCOMPARE(cellValue(row, QStringLiteral("heute")), api.value(QStringLiteral("visitorsToday")).toDouble());
            QCOMPARE(cellValue(row, QStringLiteral("vorjahr")),
                     api.value(QStringLiteral("visitorsLastYear")).toDouble());
            QCOMPARE(cellValue(row, QStringLiteral("veraenderung")),
                     api.value(QStringLiteral("changePercent")).toDouble());
            QCOMPARE(cellValue(row, QStringLiteral("gestoert")),
                     double(api.value(QStringLiteral("terminalsDown")).toArray().size()));
            QCOMPARE(cellValue(row, QStringLiteral("rang")), api.value(QStringLiteral("rankByVisitors")).toDouble());
        }
        // The side door is IPName1 in the settings, counted from 0, and terminal 2 on the page.
        QVERIFY(dom.contains(QStringLiteral("<tr data-filiale=\"Nord\" data-terminal=\"2\">")));
        QVERIFY(dom.contains(QStringLiteral("<tr data-filiale=\"Nord\" data-etage=\"1\">")));

        // error.log lies in the program's own directory. It has to name the silent store and must
        // not hold the login's password.
        const QString log = QString::fromUtf8(m_chainDir->read(QStringLiteral("error.log")));
        QVERIFY2(log.contains(QStringLiteral("Filiale \"Süd\" meldet sich nicht mehr; letzte Meldung: ")),
                 qPrintable(log));
        QVERIFY(!log.contains(readerPassword));
    }

    void metricsParseWithOneSeriesPerStore()
    {
        const HttpAnswer answer = httpGet(chainBase + QStringLiteral("/metrics"));
        QCOMPARE(answer.status, 200);
        QStringList duplicates;
        // No value means that the text could not be parsed, and duplicates collects series that
        // occur more than once. Both are checked before single series are looked up.
        const auto series = prometheusSeries(answer.body, &duplicates);
        QVERIFY2(series.has_value(), answer.body.constData());
        QVERIFY2(duplicates.isEmpty(), qPrintable(duplicates.join(QLatin1Char(' '))));
        const QJsonObject chain = overview();
        QCOMPARE(series->value(QStringLiteral("tallero_chain_central_up{}")), 1.0);
        // Süd is behind because theStoppedStoreTurnsRed ended its station. The keys are written
        // without quotes around label values, and with empty braces where a series has no labels.
        QCOMPARE(series->value(QStringLiteral("tallero_chain_store_behind{filiale=Süd}")), 1.0);
        QCOMPARE(series->value(QStringLiteral("tallero_chain_store_behind{filiale=Nord}")), 0.0);
        QCOMPARE(series->value(QStringLiteral("tallero_chain_store_behind{filiale=%1}").arg(hostileName)), 1.0);
        QCOMPARE(series->value(QStringLiteral("tallero_chain_store_visitors_today{filiale=Nord}")),
                 storeIn(chain, north).value(QStringLiteral("visitorsToday")).toDouble());
        QCOMPARE(series->value(QStringLiteral("tallero_chain_store_terminals_down{filiale=Nord}")), 1.0);
        QCOMPARE(series->value(QStringLiteral("tallero_chain_floor_occupancy{etage=1,filiale=Nord}")), 3.0);
    }

    void cleanupTestCase()
    {
        // The pointers are null when initTestCase ended early. Süd's station is not listed, as
        // theStoppedStoreTurnsRed ends it and checks its exit code.
        if (m_chain)
            QCOMPARE(m_chain->terminate(), 0);
        if (m_northStation)
            QCOMPARE(m_northStation->terminate(), 0);
        // Lets go of the connection while the server is still running.
        m_central = QSqlDatabase();
    }

private:
    void startStations()
    {
        // Both doors listen before the stations start, so that the first attempt to connect finds
        // them. Nord uses terminal addresses .11 and .19 and API address .21, Süd uses .12 and
        // .22; the figures and the floor check rely on these.
        m_northDoor = std::make_unique<SimulatedTerminal>(QHostAddress(QStringLiteral("127.0.55.11")));
        m_southDoor = std::make_unique<SimulatedTerminal>(QHostAddress(QStringLiteral("127.0.55.12")));
        QVERIFY(m_northDoor->listen() && m_southDoor->listen());
        m_northDir = std::make_unique<TempProgramDir>();
        m_southDir = std::make_unique<TempProgramDir>();
        m_northDir->write(QStringLiteral("einstellung.ini"),
                          stationSettings(north, {QStringLiteral("127.0.55.11"), QStringLiteral("127.0.55.19")},
                                          QStringLiteral("127.0.55.21"), m_server.port()));
        m_southDir->write(
            QStringLiteral("einstellung.ini"),
            stationSettings(south, {QStringLiteral("127.0.55.12")}, QStringLiteral("127.0.55.22"), m_server.port()));
        m_northStation = std::make_unique<ServiceProcess>(m_northDir->path());
        m_southStation = std::make_unique<ServiceProcess>(m_southDir->path());
        m_northStation->start();
        m_southStation->start();
        QVERIFY(m_northStation->waitForApi(QStringLiteral("http://127.0.55.21:8470")));
        QVERIFY(m_southStation->waitForApi(QStringLiteral("http://127.0.55.22:8470")));
        // An API that answers does not mean that the terminals are connected yet. Passages are
        // made only after both doors report a connection.
        QVERIFY(QTest::qWaitFor([&] { return m_northDoor->inputConnected() && m_southDoor->inputConnected(); }, 15000));
    }

    // The same weekday a year back, as the stations would have uploaded it: every hour at the main
    // door, entrances and exits; and a store whose name is markup, behind for an hour.
    void seedLastYearAndAHostileStore()
    {
        // The same 364 days as in the program's comparison; any other distance would leave these
        // rows out of visitorsLastYear.
        const QString lastYear = QDate::currentDate().addDays(-364).toString(Qt::ISODate);
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        for (const QString& day : {lastYear, today})
            QVERIFY(sql(QStringLiteral("SELECT zaehlwerte_monat(CAST(? AS date))"), {day}));
        for (int hour = 0; hour < 24; ++hour) {
            const QString insert = QStringLiteral("INSERT INTO zaehlwerte (filiale, terminal, eingang, datum, stunde, "
                                                  "anzahl) VALUES (?, 'Haupteingang', ?, CAST(? AS date), ?, ?)");
            // The values follow the placeholders: store, input, day, hour, count. Nord's exits
            // make a wrong count show: with them an hour would give 8 instead of 1.
            QVERIFY(sql(insert, {north, QStringLiteral("IN1"), lastYear, hour, 1}));
            QVERIFY(sql(insert, {north, QStringLiteral("OUT1"), lastYear, hour, 7}));
            QVERIFY(sql(insert, {south, QStringLiteral("IN1"), lastYear, hour, 10}));
        }
        // One entrance today and none last year: the store has visitors to rank but no change in
        // percent.
        QVERIFY(sql(QStringLiteral("INSERT INTO zaehlwerte (filiale, terminal, eingang, datum, stunde, anzahl) VALUES "
                                   "(?, 'Tür', 'IN1', CAST(? AS date), 0, 1)"),
                    {hostileName, today}));
        QVERIFY(sql(QStringLiteral("INSERT INTO filialmeldung (filiale, gemeldet, stationszeit) VALUES (?, now() - "
                                   "interval '1 hour', localtimestamp - interval '1 hour')"),
                    {hostileName}));
        // The count row's time is set back like the report, so that neither of the two tables
        // holds a fresh time for this store.
        QVERIFY(sql(QStringLiteral("UPDATE zaehlwerte SET geaendert = now() - interval '1 hour' WHERE filiale = ?"),
                    {hostileName}));
    }

    // As docs/central.md tells an administrator.
    void grantReading()
    {
        // CREATE ROLE takes no bound values, so name and password are put into the text. The
        // password must therefore not contain a single quote.
        QVERIFY2(m_server.execute(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(readerRole, readerPassword)),
                 qPrintable(m_server.error()));
        // SELECT is the only right given on the tables, which is what theReadingLoginCannotWrite
        // relies on. The ALTER ROLE setting applies to sessions opened afterwards, so this has to
        // run before the chain view logs in.
        for (const QString& grant :
             {QStringLiteral("GRANT CONNECT ON DATABASE kette TO tallero_zentrale"),
              QStringLiteral("GRANT USAGE ON SCHEMA public TO tallero_zentrale"),
              QStringLiteral("GRANT SELECT ON zaehlwerte, stundenwerte, filialmeldung, terminalzustaende, "
                             "etagenbelegung TO tallero_zentrale"),
              QStringLiteral("ALTER ROLE tallero_zentrale SET default_transaction_read_only = on")})
            QVERIFY2(sql(grant, {}), qPrintable(grant));
    }

    void startChainView()
    {
        m_chainDir = std::make_unique<TempProgramDir>();
        // The settings hold no password. VerzugMinuten and AbfrageSekunden use a decimal comma:
        // 0,25 minutes are 15 seconds, and the server is asked every half second.
        m_chainDir->write(QStringLiteral("einstellung.ini"),
                          "[Zentrale]\r\nServer=127.0.0.1\r\nPort=" + QByteArray::number(m_server.port()) +
                              "\r\nDatenbank=kette\r\nBenutzer=tallero_zentrale\r\nSSL=disable\r\n"
                              "[Filialuebersicht]\r\nAdresse=127.0.55.30\r\nPort=8471\r\nVerzugMinuten=0,25\r\n"
                              "AbfrageSekunden=0,5\r\n");
        // The password as libpq's password file, owner-only.
        const QString passFile = m_chainDir->file(QStringLiteral("zentrale.pgpass"));
        // The fields are host, port, database, user and password. The first four have to match the
        // connection, so the host must be written just as Server is above.
        m_chainDir->write(QStringLiteral("zentrale.pgpass"), QStringLiteral("127.0.0.1:%1:kette:tallero_zentrale:%2\n")
                                                                 .arg(m_server.port())
                                                                 .arg(readerPassword)
                                                                 .toUtf8());
        // On Unix, libpq ignores a password file that group or others may access, and the login
        // would then have no password.
        QVERIFY(QFile::setPermissions(passFile, QFile::ReadOwner | QFile::WriteOwner));
        m_chain = std::make_unique<ServiceProcess>(m_chainDir->path(), program());
        m_chain->start();
        // Until the program answers, overview gives an empty object without a name, so this waits
        // for both the HTTP server and the first reading of the stores.
        QVERIFY(QTest::qWaitFor([&] { return storeIn(overview(), north).contains(QStringLiteral("name")); }, 20000));
        const QString announced = m_chain->standardError();
        QVERIFY2(announced.contains(QStringLiteral("tallero-zentrale liest 127.0.0.1:%1/kette als tallero_zentrale, "
                                                   "Filialübersicht http://127.0.55.30:8471/")
                                        .arg(m_server.port())),
                 qPrintable(announced));
        QVERIFY(!announced.contains(readerPassword));
    }

    void passage(SimulatedTerminal& door, int first, int second)
    {
        // The simulated passage goes on after the call returns and reports through the callback.
        // Both waits keep the event loop running, which the door needs because it lives in this
        // thread.
        bool fallen = false;
        door.passage(first, second, 100, 150, [&fallen] { fallen = true; });
        QVERIFY(QTest::qWaitFor([&] { return fallen; }, 5000));
        QTest::qWait(700);
    }

    // Each call is a new request, so two calls can differ. Keep one result where several figures
    // have to agree.
    QJsonObject overview() { return getObject(chainBase + QStringLiteral("/api/filialen")); }

    // Statements without values go as they are: the server prepares no GRANT.
    bool sql(const QString& statement, const QVariantList& values)
    {
        QSqlQuery query(m_central);
        // The order of values must be that of the question marks. A failed prepare gives false
        // without a message; a failed exec also logs the server's error.
        if (!values.isEmpty() && !query.prepare(statement))
            return false;
        for (const QVariant& value : values)
            query.addBindValue(value);
        if (!(values.isEmpty() ? query.exec(statement) : query.exec())) {
            qWarning() << query.lastError().text();
            return false;
        }
        return true;
    }

    double sqlNumber(const QString& statement, const QVariantList& values = {})
    {
        // Gives -1 when the statement fails or returns no row, so a caller can tell that from a
        // count of 0. A failed prepare needs no check of its own, as exec then fails too.
        QSqlQuery query(m_central);
        query.prepare(statement);
        for (const QVariant& value : values)
            query.addBindValue(value);
        return query.exec() && query.next() ? query.value(0).toDouble() : -1;
    }

    // Entrances (inputs whose names hold neither OUT nor AUS) of the store's day, hours from..to.
    double entrances(const QString& store, const QDate& day, int to, int from = 0)
    {
        // The hours are bound as from, to, the reverse of the parameters. A sum over no rows is
        // NULL in SQL, which coalesce turns into 0. upper makes the name test ignore case, so Out2
        // is an exit just like OUT1.
        return sqlNumber(QStringLiteral("SELECT coalesce(sum(anzahl), 0) FROM zaehlwerte WHERE filiale = ? AND datum = "
                                        "CAST(? AS date) AND stunde BETWEEN ? AND ? AND upper(eingang) NOT LIKE "
                                        "'%OUT%' AND upper(eingang) NOT LIKE '%AUS%'"),
                         {store, day.toString(Qt::ISODate), from, to});
    }

    // Members are destroyed in reverse order: the processes go first, then their directories and
    // the doors, and the server last. A new process belongs below what it uses.
    PostgresTestServer m_server;
    // Opened in initTestCase and used by sql and sqlNumber, for seeding and for counting what is
    // expected.
    QSqlDatabase m_central;
    std::unique_ptr<SimulatedTerminal> m_northDoor;
    std::unique_ptr<SimulatedTerminal> m_southDoor;
    std::unique_ptr<TempProgramDir> m_northDir;
    std::unique_ptr<TempProgramDir> m_southDir;
    std::unique_ptr<TempProgramDir> m_chainDir;
    std::unique_ptr<ServiceProcess> m_northStation;
    std::unique_ptr<ServiceProcess> m_southStation;
    std::unique_ptr<ServiceProcess> m_chain;
};

QTEST_MAIN(TestTalleroZentrale)
#include "tst_TalleroZentrale.moc"
