// The head office's view of a whole chain: stores × 51 terminals × 4 inputs × 24 hours of today
// and of the day 364 days back made on the server, with each store's report, terminals and two
// floors; the shipped tallero-zentrale reads it once a second with a login that may only read.
// Measured: how long its overview read takes (its own metric), the server's CPU per read, the
// answer times of /api/filialen, of one store's hours and of /metrics, and beside them psql
// running the read's heaviest statement (the two days' sums) alone.
#include "core/central/CentralConnection.h"
#include "tests/support/HttpTestSupport.h"
#include "tests/support/PostgresTestServer.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <algorithm>

namespace {

const QString password = QStringLiteral("bench-pw-1");
const QString readerPassword = QStringLiteral("bench-leser-1");
// Address and port are written a second time in writeSettings, where the started process gets
// them; both places must agree.
const QString base = QStringLiteral("http://127.0.55.40:8471");

QTextStream out(stdout);

// Reports a failure with the first 80 characters of the statement and returns false, so that
// callers can chain calls with && and stop at the first error.
bool run(QSqlDatabase& db, const QString& statement)
{
    QSqlQuery query(db);
    if (query.exec(statement))
        return true;
    out << "failed: " << statement.left(80) << ": " << query.lastError().text() << Qt::endl;
    return false;
}

// Two days of every store, as the stations would have uploaded them.
bool fill(PostgresTestServer& server, int stores)
{
    QSqlDatabase db = server.connect(QStringLiteral("kette"));
    QElapsedTimer timer;
    timer.start();
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // 364 days are exactly 52 weeks, so both days fall on the same weekday.
    const QString lastYear = QDate::currentDate().addDays(-364).toString(Qt::ISODate);
    // SQL text, not a value: the server evaluates it for each s, and 50 becomes F050, the store
    // that main asks for by name.
    const QString storeName = QStringLiteral("'F' || lpad(s::text, 3, '0')");
    bool ok = true;
    for (const QString& day : {today, lastYear}) {
        // Each day makes 51 x 4 x 24 = 4896 rows a store, so 100 stores get 979,200 rows for both
        // days. All 24 hours of today are filled, including those still to come. The space in "%
        // 20" matters: without it QString::arg would take %20 for a place marker.
        ok = ok && run(db, QStringLiteral("SELECT zaehlwerte_monat(date '%1')").arg(day)) &&
             run(db, QStringLiteral("INSERT INTO zaehlwerte (filiale, terminal, eingang, datum, stunde, anzahl) "
                                    "SELECT %1, 'T' || t, e, date '%2', h, (s + t + h) % 20 FROM generate_series(0, "
                                    "%3) s, generate_series(0, 50) t, unnest(ARRAY['IN1', 'OUT1', 'IN2', 'OUT2']) e, "
                                    "generate_series(0, 23) h")
                         .arg(storeName, day)
                         .arg(stores - 1));
    }
    // One report per store, 51 terminal states and two floors. Terminals 17, 34 and 51 are
    // offline, so every store shows three of them.
    ok = ok &&
         run(db,
             QStringLiteral("INSERT INTO filialmeldung SELECT %1, now(), localtimestamp FROM generate_series(0, %2) s")
                 .arg(storeName)
                 .arg(stores - 1)) &&
         run(db, QStringLiteral("INSERT INTO terminalzustaende SELECT %1, t, 'T' || t, '10.0.0.' || t, CASE WHEN t % "
                                "17 = 0 THEN 'offline' ELSE 'online' END, localtimestamp, localtimestamp FROM "
                                "generate_series(0, %2) s, generate_series(1, 51) t")
                     .arg(storeName)
                     .arg(stores - 1)) &&
         run(db, QStringLiteral("INSERT INTO etagenbelegung SELECT %1, f, 'Etage ' || f, 40, 200, localtimestamp FROM "
                                "generate_series(0, %2) s, generate_series(1, 2) f")
                     .arg(storeName)
                     .arg(stores - 1)) &&
         run(db, QStringLiteral("VACUUM ANALYZE"));
    QSqlQuery count(db);
    count.exec(QStringLiteral("SELECT count(*) FROM zaehlwerte"));
    count.next();
    out << QStringLiteral("%1 stores, %2 hour rows made in %3 s")
               .arg(stores)
               .arg(count.value(0).toLongLong())
               .arg(timer.elapsed() / 1000.0, 0, 'f', 1)
        << Qt::endl;
    return ok;
}

// Creates the login that the chain process and timedPsql use, and lets it select from the five
// named relations only. The role has to exist before the grants, and the tables before the last of
// them, so this runs after the schema is made.
bool grantReading(PostgresTestServer& server)
{
    QSqlDatabase db = server.connect(QStringLiteral("kette"));
    return server.execute(QStringLiteral("CREATE ROLE tallero_zentrale LOGIN PASSWORD '%1'").arg(readerPassword)) &&
           run(db, QStringLiteral("GRANT CONNECT ON DATABASE kette TO tallero_zentrale")) &&
           run(db, QStringLiteral("GRANT USAGE ON SCHEMA public TO tallero_zentrale")) &&
           run(db, QStringLiteral("GRANT SELECT ON zaehlwerte, stundenwerte, filialmeldung, terminalzustaende, "
                                  "etagenbelegung TO tallero_zentrale"));
}

// Writes what the chain process needs to find its server and its own address. The password is left
// out of the settings and stands in zentrale.pgpass instead. Both files are closed, and so fully
// written, when the function returns, which must be before the process starts.
void writeSettings(const QString& dir, int port)
{
    QFile ini(QDir(dir).filePath(QStringLiteral("einstellung.ini")));
    ini.open(QIODevice::WriteOnly);
    ini.write("[Zentrale]\r\nServer=127.0.0.1\r\nPort=" + QByteArray::number(port) +
              "\r\nDatenbank=kette\r\nBenutzer=tallero_zentrale\r\nSSL=disable\r\n[Filialuebersicht]\r\n"
              "Adresse=127.0.55.40\r\nPort=8471\r\nAbfrageSekunden=1\r\n");
    QFile pass(QDir(dir).filePath(QStringLiteral("zentrale.pgpass")));
    pass.open(QIODevice::WriteOnly);
    // The line has libpq's password file format, host:port:database:user:password, and its first
    // four fields must match the connection settings above.
    pass.write(QStringLiteral("127.0.0.1:%1:kette:tallero_zentrale:%2\n").arg(port).arg(readerPassword).toUtf8());
    // libpq ignores a password file that group or others can access, so only the owner keeps
    // rights to it.
    pass.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

// Finds a metric without labels in the text format and returns its number, or -1 if no line has
// it.
double metric(const QByteArray& text, const QByteArray& name)
{
    for (const QByteArray& line : text.split('\n')) {
        // The space after the name keeps out longer names that begin the same way; comment lines
        // start with # and do not match either.
        if (line.startsWith(QByteArray(name + " ")))
            return line.mid(name.size() + 1).toDouble();
    }
    return -1;
}

// Sums up samples as one line of text, each multiplied by scale, so seconds with a scale of 1000
// are printed as milliseconds. It needs at least one value, because the first and last are read
// without a check.
QString figures(QVector<double> values, const char* unit, double scale)
{
    std::sort(values.begin(), values.end());
    // The index is cut down to a whole number: of 20 samples p50 is index 9 and p99 index 18, the
    // second largest. With the five psql runs p99 is likewise the second largest, index 3.
    const auto at = [&](double share) { return values[qsizetype(share * double(values.size() - 1))] * scale; };
    return QStringLiteral("min %1, p50 %2, p99 %3, max %4 %5 (%6 samples)")
        .arg(values.first() * scale, 0, 'f', 1)
        .arg(at(0.5), 0, 'f', 1)
        .arg(at(0.99), 0, 'f', 1)
        .arg(values.last() * scale, 0, 'f', 1)
        .arg(QLatin1String(unit))
        .arg(values.size());
}

// Sends the requests one after the other, so the times show a single client without competing
// ones. An answer other than 200 is reported, but its time stays among the samples.
QVector<double> answerTimes(const QString& url, int requests)
{
    QVector<double> times;
    for (int i = 0; i < requests; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (httpGet(url).status != 200)
            out << "no answer from " << url << Qt::endl;
        times.append(double(timer.nsecsElapsed()) / 1e9);
    }
    return times;
}

// Measures from before the process starts until it has ended, as the reader role.
double timedPsql(const PostgresTestServer& server, const QString& statement)
{
    QProcess psql;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Hands the password over in the environment, so psql does not stop to ask for it.
    environment.insert(QStringLiteral("PGPASSWORD"), readerPassword);
    psql.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    // The result goes to /dev/null, so writing the rows out does not weigh on the time.
    psql.start(QStringLiteral("psql"),
               {QStringLiteral("-h"), server.host(), QStringLiteral("-p"), QString::number(server.port()),
                QStringLiteral("-U"), QStringLiteral("tallero_zentrale"), QStringLiteral("-d"), QStringLiteral("kette"),
                QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-c"), statement});
    psql.waitForFinished(-1);
    if (psql.exitCode() != 0)
        out << "psql failed: " << psql.readAllStandardError() << Qt::endl;
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int stores = args.size() > 1 ? args[1].toInt() : 100;
    const int requests = args.size() > 2 ? args[2].toInt() : 200;
    QTemporaryDir home;
    qputenv("TALLERO_HOME", home.path().toUtf8());
    PostgresTestServer server;
    if (!server.start() || !server.createUserAndDatabase(QStringLiteral("kette"), password, QStringLiteral("kette"))) {
        out << "no server: " << server.error() << Qt::endl;
        return 1;
    }
    CentralSettings station;
    station.server = server.host();
    station.port = server.port();
    station.database = QStringLiteral("kette");
    station.user = QStringLiteral("kette");
    station.password = password;
    station.sslMode = QStringLiteral("disable");
    // The same name as the first store that fill makes.
    station.store = QStringLiteral("F000");
    // The schema as a station's first connection makes it.
    out << CentralConnection::test(station) << Qt::endl;
    // Filling comes first and reading rights second; the chain process is started only once both
    // have worked.
    if (!fill(server, stores) || !grantReading(server))
        return 1;

    QTemporaryDir chainDir;
    writeSettings(chainDir.path(), server.port());
    // Declared after the server and the directory, so on every return it is destroyed before them;
    // the destructor of QProcess kills a process that is still running.
    QProcess chain;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The variable set above for this program would be inherited by the child, which is to use the
    // directory given with --home.
    environment.remove(QStringLiteral("TALLERO_HOME"));
    chain.setProcessEnvironment(environment);
    chain.start(QStringLiteral(TEST_BIN_DIR "/tallero-zentrale"), {QStringLiteral("--home"), chainDir.path()});
    QElapsedTimer started;
    started.start();
    // Polls until the answer lists all stores. A body that is not the expected JSON gives an empty
    // array, so a process still starting up simply counts as 0 stores. The pause of 100 ms limits
    // how finely the start time can be told.
    while (QJsonDocument::fromJson(httpGet(base + QStringLiteral("/api/filialen")).body)
               .object()
               .value(QStringLiteral("stores"))
               .toArray()
               .size() < stores) {
        if (started.elapsed() > 60000) {
            out << "tallero-zentrale shows no chain: " << chain.readAllStandardError() << Qt::endl;
            return 1;
        }
        QThread::msleep(100);
    }
    out << QStringLiteral("first overview %1 s after the start").arg(started.elapsed() / 1000.0, 0, 'f', 2) << Qt::endl;

    // Reads once a second for 20 s: its own figure of each read, the server's CPU for them.
    QVector<double> reads;
    const double cpuBefore = server.cpuSeconds();
    for (int second = 0; second < 20; ++second) {
        QThread::msleep(1000);
        // A missing metric enters the samples as -1 and would be printed as a minimum of -1000.0
        // ms.
        reads.append(metric(httpGet(base + QStringLiteral("/metrics")).body, "tallero_chain_read_duration_seconds"));
    }
    const double cpu = server.cpuSeconds() - cpuBefore;
    out << "overview read (tallero_chain_read_duration_seconds): " << figures(reads, "ms", 1000) << Qt::endl;
    // CPU seconds over the 20 s of the loop: 1 s of CPU would be 5 % of one core.
    out << QStringLiteral("server CPU %1 s in 20 s of reads once a second = %2 % of one core")
               .arg(cpu, 0, 'f', 2)
               .arg(cpu / 20 * 100, 0, 'f', 1)
        << Qt::endl;
    out << "GET /api/filialen: " << figures(answerTimes(base + QStringLiteral("/api/filialen"), requests), "ms", 1000)
        << Qt::endl;
    // F050 exists only when at least 51 stores were filled.
    out << "GET /api/filialen/F050 (asks the server): "
        << figures(answerTimes(base + QStringLiteral("/api/filialen/F050"), requests), "ms", 1000) << Qt::endl;
    out << "GET /metrics: " << figures(answerTimes(base + QStringLiteral("/metrics"), requests), "ms", 1000)
        << Qt::endl;
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QString lastYear = QDate::currentDate().addDays(-364).toString(Qt::ISODate);
    // The comparison with today's date marks which of the two days a sum belongs to. With 100
    // stores and 4 inputs this gives 800 rows, and stunde <= 23 keeps every hour.
    const QString sums =
        QStringLiteral("SELECT filiale, eingang, datum = date '%1', sum(anzahl) FROM zaehlwerte WHERE "
                       "datum IN (date '%1', date '%2') AND stunde <= 23 GROUP BY filiale, eingang, datum")
            .arg(today, lastYear);
    QVector<double> plain;
    for (int i = 0; i < 5; ++i)
        plain.append(timedPsql(server, sums));
    out << "psql, the two days' sums alone (process start and login included): " << figures(plain, "ms", 1000)
        << Qt::endl;
    // Asks the process to end and gives it 10 s; if it is still running after that, its destructor
    // kills it.
    chain.terminate();
    chain.waitForFinished(10000);
    return 0;
}
