/*
 * Checks the live page and the entrance display end to end: a real service process counts at a
 * farm of simulated terminals, and a headless browser shows what it serves. Settings text goes
 * into the service's directory before it starts; passages are then played at the terminals, and
 * the page's elements are compared with the JSON answer of the same service. Passages meant only
 * to set up a count run one at a time, each waiting until the API shows it. Page assertions follow
 * a wait for a state the page's script sets, because the numbers arrive after loading. Screenshots
 * are kept along the way.
 */
#include "core/support/Cp1252.h"
#include "tests/support/HeadlessBrowser.h"
#include "tests/support/ServiceProcess.h"
#include "tests/support/TestSupport.h"
#include "tools/terminal-sim/TerminalFarm.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextStream>
#include <csignal>

namespace {

// The host must equal the Adresse that shopSettings writes under [Dienst]. The port is not written
// there, so it has to be the service's default.
const QString apiBase = QStringLiteral("http://127.0.54.100:8470");
const QHostAddress firstTerminal(QStringLiteral("127.0.54.1"));

// terminals doors on 127.0.54.1.., every one counting for a floor (terminal i for floor
// i % floors + 1), each floor with the given capacity (0: none). Names repeat and carry markup,
// as the settings allow.
QByteArray shopSettings(int terminals, int floors, const QList<int>& capacities)
{
    // floors must be at least 1, because the door assignment below divides by it.
    QString ini;
    QTextStream out(&ini);
    out << "[Verbindung]\r\nAnzahl=" << terminals << "\r\n";
    for (int i = 0; i < terminals; ++i)
        out << "Adresse" << i << "=" << TerminalFarm::addressAt(firstTerminal, i).toString() << "\r\n";
    // The second and third door share a name, and so their counts.
    out << "[Namenszuweisungen]\r\nIPName0=Haupteingang\r\n";
    // Door 1 becomes "Tür 2", door 2 also "Tür 2", door 3 "Tür 4"; there is no "Tür 3". The markup
    // is there for the page to show as plain text.
    for (int i = 1; i < terminals; ++i)
        out << "IPName" << i << "=Tür " << (i == 2 ? 2 : i + 1) << " <b>Lager</b>\r\n";
    out << "[EtagenZaehlung]\r\naktiviert=1\r\nanzahlEtagen=" << floors << "\r\n";
    // The key is the floor number followed by the door's position within that floor. With 3
    // terminals and 2 floors, i = 0, 1, 2 give etagenZaehler10, etagenZaehler20 and
    // etagenZaehler11.
    for (int i = 0; i < terminals; ++i)
        out << "etagenZaehler" << i % floors + 1 << i / floors << "="
            << TerminalFarm::addressAt(firstTerminal, i).toString() << "\r\n";
    out << "[Etagen]\r\n";
    // The list may be longer or shorter than the number of floors: {20, 0, 5} with 2 floors also
    // writes Kapazitaet3, for a floor that is not counted.
    for (int f = 0; f < capacities.size(); ++f)
        out << "Kapazitaet" << f + 1 << "=" << capacities[f] << "\r\n";
    out << "[Dienst]\r\nAdresse=127.0.54.100\r\n";
    out.flush();
    // The door names contain "ü", so the bytes depend on the encoding: one byte in Cp1252, two in
    // UTF-8.
    return Cp1252::encode(ini);
}

// Asks the service anew on every call. A body that is not a JSON object gives an empty object, so
// callers that poll just see no doors and try again.
QJsonObject live()
{
    return QJsonDocument::fromJson(httpGet(apiBase + QStringLiteral("/api/live")).body).object();
}

int onlineDoors(const QJsonObject& answer)
{
    int online = 0;
    for (const QJsonValue& door : answer.value(QStringLiteral("doors")).toArray())
        online += door.toObject().value(QStringLiteral("state")).toString() == QLatin1String("online") ? 1 : 0;
    return online;
}

// door is the position in the "doors" array and direction is its "in" or "out" key. A missing door
// or key reads as 0 rather than failing.
int doorTotal(int door, const char* direction)
{
    return live().value(QStringLiteral("doors")).toArray().at(door).toObject().value(QLatin1String(direction)).toInt();
}

// One person through a door of the farm, once the station has counted it.
bool enter(TerminalFarm& farm, int door, const char* direction, int first, int second)
{
    // Must be read before the passage starts, as the expected value is exactly one more; a passage
    // counted twice would run into the timeout.
    const int before = doorTotal(door, direction);
    // The second index is the input that counts: passage(1, 0) adds to IN1, passage(0, 1) to OUT1.
    farm.terminal(door)->passage(first, second);
    if (!QTest::qWaitFor([&] { return doorTotal(door, direction) == before + 1; }, 10000))
        return false;
    // A passage that has been counted need not be over yet; the pause separates it from the next
    // one at the same door.
    QTest::qWait(500);
    return true;
}

QString screenshotPath(const QString& name)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/") + name + QStringLiteral(".png");
}

// The service counting at the farm's terminals, every one connected.
struct ServiceAtFarm {
    ServiceAtFarm(int terminals, const QByteArray& ini) : farm(terminals, firstTerminal)
    {
        // The settings have to be on disk before start() launches the process that reads them.
        dir.write(QStringLiteral("einstellung.ini"), ini);
    }
    bool start()
    {
        // The terminals listen before the service runs, so its first connection attempts already
        // find them.
        if (!farm.listen())
            return false;
        service.start();
        // The doors are asked for only once the API answers. Returning true means every terminal
        // of the farm is online, so tests can play passages at once.
        return service.waitForApi(apiBase) &&
               QTest::qWaitFor([&] { return onlineDoors(live()) == farm.terminalCount(); }, 30000);
    }

    // The order of these members matters: service takes its path from dir, and destruction runs
    // backwards, so the service goes before its directory and the terminals it is connected to.
    TerminalFarm farm;
    TempProgramDir dir;
    ServiceProcess service{dir.path()};
};

// Joins the display's state, its prompt and its line about places, for example "gelb|Bitte
// eintreten|Noch 1 Platz frei". One evaluation reads all three, so they belong to the same moment
// of the page.
QString entranceState(HeadlessBrowser& browser)
{
    return browser
        .evaluate(QStringLiteral("document.body.dataset.zustand + '|' + "
                                 "document.getElementById('aufforderung').textContent + '|' + "
                                 "document.getElementById('plaetze').textContent"))

        .toString();
}

} // namespace

class TestLivePage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and data row, so a machine without the browser skips instead
    // of failing.
    void init()
    {
        if (HeadlessBrowser::program().isEmpty())
            QSKIP("chromium is not installed (scripts/setup.sh installs it)");
    }

    // Both sizes of shop are shown at both window sizes. The width is also the limit for the
    // page's own width at the end of the test.
    void readableAtAGlance_data()
    {
        QTest::addColumn<int>("terminals");
        QTest::addColumn<int>("floors");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<QString>("screenshot");
        QTest::newRow("3 terminals, desktop") << 3 << 2 << 1280 << 800 << false << QStringLiteral("livepage-3");
        QTest::newRow("3 terminals, phone") << 3 << 2 << 390 << 844 << true << QStringLiteral("livepage-3-telefon");
        QTest::newRow("51 terminals, desktop") << 51 << 10 << 1280 << 800 << false << QStringLiteral("livepage-51");
        QTest::newRow("51 terminals, phone") << 51 << 10 << 390 << 844 << true << QStringLiteral("livepage-51-telefon");
    }

    void readableAtAGlance()
    {
        QFETCH(int, terminals);
        QFETCH(int, floors);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, phone);
        QFETCH(QString, screenshot);
        ServiceAtFarm shop(terminals, shopSettings(terminals, floors, {20, 0, 5}));
        QVERIFY(shop.start());
        // In twice at the first door, out once at the third; the second door goes offline.
        QVERIFY(enter(shop.farm, 0, "in", 1, 0));
        QVERIFY(enter(shop.farm, 0, "in", 1, 0));
        QVERIFY(enter(shop.farm, 2, "out", 0, 1));
        // Closed before the page is opened, so the first data the page receives already has this
        // door as a problem.
        shop.farm.terminal(1)->close();
        QTRY_VERIFY_WITH_TIMEOUT(
            live().value(QStringLiteral("doors")).toArray().at(1).toObject().value(QStringLiteral("problem")).toBool(),
            15000);

        HeadlessBrowser browser;
        QVERIFY(browser.start(width, height, phone));
        // Fourteen hours ahead of the machine: a page showing the browser's clock would be off.
        QVERIFY(browser.setTimeZone(QStringLiteral("Pacific/Kiritimati")));
        QVERIFY(browser.open(apiBase + QStringLiteral("/")));
        QVERIFY(browser.waitFor(QStringLiteral("document.getElementById('stand').dataset.zeit !== undefined"), 10000));
        // Fetched after the page has its data. No passage is played from here on, so the counts of
        // both answers must agree, while their times may differ a little.
        const QJsonObject data = live();

        const auto text = [&](const QString& expression) { return browser.evaluate(expression).toString(); };
        QCOMPARE(
            text(QStringLiteral("document.getElementById('besucherHeute').textContent")),
            QString::number(data.value(QStringLiteral("visitors")).toObject().value(QStringLiteral("today")).toInt()));
        // Comparing page and API alone would pass if both were wrong. Two passages in and one out
        // make 2 visitors, since leaving does not count.
        QCOMPARE(data.value(QStringLiteral("visitors")).toObject().value(QStringLiteral("today")).toInt(), 2);

        // Every door with its IN and OUT; the offline door first.
        const QJsonArray rows =
            browser
                .evaluate(QStringLiteral("[...document.querySelectorAll('#tueren tbody tr')].map(r => [r.id, "
                                         "r.querySelector('.tuer-in').textContent, "
                                         "r.querySelector('.tuer-out').textContent, r.className])"))

                .toArray();
        QCOMPARE(rows.size(), terminals);
        // Row ids use the index from zero, so terminal(1), closed above, is "terminal-1".
        QCOMPARE(rows.at(0).toArray().at(0).toString(), QStringLiteral("terminal-1"));
        QCOMPARE(rows.at(0).toArray().at(3).toString(), QStringLiteral("problem"));
        for (const QJsonValue& door : data.value(QStringLiteral("doors")).toArray()) {
            const QJsonObject d = door.toObject();
            const QString id = QStringLiteral("terminal-%1").arg(d.value(QStringLiteral("index")).toInt());
            // Rows are looked up by id, not by position, because the page moves the offline door
            // to the top.
            const auto row = std::find_if(rows.cbegin(), rows.cend(),
                                          [&](const QJsonValue& r) { return r.toArray().at(0).toString() == id; });
            QVERIFY(row != rows.cend());
            QCOMPARE(row->toArray().at(1).toString(), QString::number(d.value(QStringLiteral("in")).toInt()));
            QCOMPARE(row->toArray().at(2).toString(), QString::number(d.value(QStringLiteral("out")).toInt()));
        }
        QCOMPARE(doorTotal(0, "in"), 2);
        QCOMPARE(doorTotal(2, "out"), 1);
        // Names from the settings are text, never markup.
        QCOMPARE(browser.evaluate(QStringLiteral("document.querySelectorAll('#tueren b').length")).toInt(), 0);
        QVERIFY(text(QStringLiteral("document.getElementById('terminal-2').textContent"))
                    .contains(QStringLiteral("Tür 2 <b>Lager</b>")));

        // "Stand" is the server's time of the data, not the browser's clock.
        const QRegularExpressionMatch stand =
            QRegularExpression(QStringLiteral("^Stand: (\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d)$"))
                .match(text(QStringLiteral("document.getElementById('stand').textContent")));
        QVERIFY(stand.hasMatch());
        const QDateTime shown = QDateTime::fromString(stand.captured(1), QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        const QDateTime served = QDateTime::fromString(data.value(QStringLiteral("time")).toString(), Qt::ISODate);
        // The page and data come from separate requests, so a few seconds between their times are
        // allowed.
        QVERIFY2(qAbs(shown.secsTo(served)) <= 5, qPrintable(stand.captured(1)));
        const int browserHour = browser.evaluate(QStringLiteral("new Date().getHours()")).toInt();
        // Proves that the time zone override took effect. With equal hours, the check above could
        // not tell the server's time from the browser's.
        QVERIFY(browserHour != served.time().hour());

        QCOMPARE(
            text(QStringLiteral("document.getElementById('imHaus').textContent")),
            QString::number(data.value(QStringLiteral("shop")).toObject().value(QStringLiteral("occupancy")).toInt()));
        // Floors with occupancy and capacity; every hour of today a bar, the doors' hours on demand.
        QCOMPARE(browser.evaluate(QStringLiteral("document.querySelectorAll('#etagen .etage').length")).toInt(),
                 floors);
        QCOMPARE(text(QStringLiteral("document.querySelector('#etage-1 .belegung').textContent")),
                 QStringLiteral("2 / 20"));
        QCOMPARE(text(QStringLiteral("document.getElementById('etage-1').dataset.level")), QStringLiteral("normal"));
        // Floor 2 has capacity 0, which means no limit, and the page marks that as "ohne".
        QCOMPARE(text(QStringLiteral("document.getElementById('etage-2').dataset.level")), QStringLiteral("ohne"));
        QCOMPARE(browser.evaluate(QStringLiteral("document.querySelectorAll('#stunden .stunde').length")).toInt(),
                 data.value(QStringLiteral("hours")).toArray().size());
        QCOMPARE(browser.evaluate(QStringLiteral("document.querySelectorAll('#tuerStunden tbody tr').length")).toInt(),
                 terminals);
        QCOMPARE(browser.evaluate(QStringLiteral("document.getElementById('stundenJeTuer').open")).toBool(), false);

        // A scroll width above the window's width would mean that the page has to be scrolled
        // sideways, which matters most in the 390 pixel phone rows.
        const int pageWidth = browser.evaluate(QStringLiteral("document.documentElement.scrollWidth")).toInt();
        QVERIFY2(pageWidth <= width, qPrintable(QString::number(pageWidth)));
        QVERIFY(browser.screenshot(screenshotPath(screenshot)));
        QCOMPARE(shop.service.terminate(), 0);
    }

    // Green while there is room, amber from 90 %, red once a passage fills the floor, grey as
    // soon as the service stops answering.
    void entranceDisplayFollowsTheFloor()
    {
        ServiceAtFarm shop(1, shopSettings(1, 1, {10}));
        QVERIFY(shop.start());
        // Eight people against a capacity of 10 are 80 %, below the amber threshold, and leave the
        // 2 places the green text names.
        for (int person = 0; person < 8; ++person)
            QVERIFY(enter(shop.farm, 0, "in", 1, 0));
        HeadlessBrowser browser;
        QVERIFY(browser.start(1280, 800));
        QVERIFY(browser.open(apiBase + QStringLiteral("/einlass/1")));
        QVERIFY(browser.waitFor(QStringLiteral("document.body.dataset.zustand === 'gruen'"), 5000));
        QCOMPARE(entranceState(browser), QStringLiteral("gruen|Bitte eintreten|Noch 2 Plätze frei"));
        QVERIFY(browser.screenshot(screenshotPath(QStringLiteral("einlass-gruen"))));

        // The ninth person makes exactly 90 %, so this covers the threshold itself as well as the
        // singular "1 Platz".
        QVERIFY(enter(shop.farm, 0, "in", 1, 0));
        QVERIFY(browser.waitFor(QStringLiteral("document.body.dataset.zustand === 'gelb'"), 2000));
        QCOMPARE(entranceState(browser), QStringLiteral("gelb|Bitte eintreten|Noch 1 Platz frei"));

        const double before = browser.evaluate(QStringLiteral("performance.now()")).toDouble();
        // Played directly instead of through enter(), whose polling and closing pause of 500 ms
        // would be part of the measured time. The time is only logged; the limit is the 2000 ms
        // wait below.
        shop.farm.terminal(0)->passage(1, 0);
        QVERIFY(browser.waitFor(QStringLiteral("document.body.dataset.zustand === 'rot'"), 2000));
        const double after = browser.evaluate(QStringLiteral("performance.now()")).toDouble();
        qInfo("The display turned red %.0f ms after the passage began.", after - before);
        QCOMPARE(entranceState(browser), QStringLiteral("rot|Bitte warten|Alle 10 Plätze sind belegt"));
        QVERIFY(browser.screenshot(screenshotPath(QStringLiteral("einlass-rot"))));

        ::kill(pid_t(shop.service.process.processId()), SIGSTOP);
        // A stopped process keeps its sockets open, so no connection error tells the page. It has
        // to turn grey because answers fail to arrive.
        QVERIFY(browser.waitFor(QStringLiteral("document.body.dataset.zustand === 'grau'"), 10000));
        QCOMPARE(entranceState(browser),
                 QStringLiteral("grau|Keine Verbindung|Die Anzeige erhält keine Zahlen vom Zähldienst."));
        QVERIFY(browser.screenshot(screenshotPath(QStringLiteral("einlass-keine-verbindung"))));
        ::kill(pid_t(shop.service.process.processId()), SIGCONT);
        // The floor is still full, so the same page returns to red without being reloaded. The
        // process must run again before it can be told to end.
        QVERIFY(browser.waitFor(QStringLiteral("document.body.dataset.zustand === 'rot'"), 10000));
        QCOMPARE(shop.service.terminate(), 0);
        // This time the service is gone rather than silent, and the display has to end up grey as
        // well.
        QVERIFY(browser.waitFor(QStringLiteral("document.body.dataset.zustand === 'grau'"), 10000));
    }

    void entranceDisplayWithoutALimitOrFloor()
    {
        ServiceAtFarm shop(2, shopSettings(2, 2, {10, 0}));
        QVERIFY(shop.start());
        // Door 1 belongs to floor 1 % 2 + 1 = 2, the floor without a limit.
        QVERIFY(enter(shop.farm, 1, "in", 1, 0));
        HeadlessBrowser browser;
        QVERIFY(browser.start(390, 844, true));
        QVERIFY(browser.open(apiBase + QStringLiteral("/einlass/2")));
        QVERIFY(browser.waitFor(QStringLiteral("document.body.dataset.zustand === 'ohne'"), 5000));
        QCOMPARE(entranceState(browser), QStringLiteral("ohne|Keine Höchstzahl eingestellt|1 Person auf der Etage"));
        QVERIFY(browser.screenshot(screenshotPath(QStringLiteral("einlass-ohne-hoechstzahl"))));
        // The whole shop has no limit while one floor has none.
        QVERIFY(browser.open(apiBase + QStringLiteral("/einlass")));
        QVERIFY(browser.waitFor(QStringLiteral("document.body.dataset.zustand === 'ohne'"), 5000));
        QCOMPARE(entranceState(browser), QStringLiteral("ohne|Keine Höchstzahl eingestellt|1 Person im Geschäft"));
        QCOMPARE(browser.evaluate(QStringLiteral("document.getElementById('ort').textContent")).toString(),
                 QStringLiteral("Geschäft"));

        QVERIFY(browser.open(apiBase + QStringLiteral("/einlass/3")));
        // The error text is part of the served page and needs no data from the API, so nothing is
        // waited for.
        QCOMPARE(browser.evaluate(QStringLiteral("document.title")).toString(), QStringLiteral("Seite nicht gefunden"));
        QVERIFY(browser.evaluate(QStringLiteral("document.body.textContent"))
                    .toString()
                    .contains(QStringLiteral("Diese Etage gibt es nicht. Es gibt die Etagen 1 bis 2.")));
        // The browser checks cover only the text, so the status is asked for separately.
        QCOMPARE(httpGet(apiBase + QStringLiteral("/einlass/3")).status, 404);
        QCOMPARE(shop.service.terminate(), 0);
    }
};

QTEST_MAIN(TestLivePage)
#include "tst_LivePage.moc"
