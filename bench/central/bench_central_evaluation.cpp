// A whole year of all stores evaluated on the central server: stores × 51 terminals × 4 inputs ×
// 365 days × 24 hours made on the server with generate_series (10 stores ≈ 17.9 M rows), then
// the time from the request to the chart matrix of statistik's year chart, all stores summed and
// side by side, and the plain GROUP BY of the same numbers in psql.
#include "core/central/CentralConnection.h"
#include "core/evaluation/EvaluationRun.h"
#include "core/settings/IniFile.h"
#include "tests/support/PostgresTestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <functional>

namespace {

const QString password = QStringLiteral("bench-pw-1");
const QString database = QStringLiteral("kette");
// The days asked for are those fill() makes: day 0 is 1 January and day 364 is 31 December 2025.
// The SQL statements in measure() name the same range and have to change with it.
const QString von = QStringLiteral("01.01.2025");
const QString bis = QStringLiteral("31.12.2025");

QTextStream out(stdout);

// The store stays unset, because the evaluation reads across stores; main() sets one only on the
// copy that makes the schema. User and database share one name, as main() creates them.
CentralSettings settingsFor(const PostgresTestServer& server)
{
    CentralSettings settings;
    settings.server = server.host();
    settings.port = server.port();
    settings.database = database;
    settings.user = database;
    settings.password = password;
    settings.sslMode = QStringLiteral("disable");
    return settings;
}

// Makes the rows on the server with one INSERT per store, so no row travels from here. A store
// gets 51 x 4 x 365 x 24 = 1,787,040 rows. The first failure is printed and ends the filling.
bool fill(PostgresTestServer& server, int stores)
{
    QSqlDatabase db = server.connect(database);
    QElapsedTimer timer;
    timer.start();
    QSqlQuery months(db);
    // Prepares the twelve months of 2025 before the first row goes in; the call gets the first day
    // of each month.
    if (!months.exec(QStringLiteral("SELECT zaehlwerte_monat(d::date) FROM generate_series(date '2025-01-01', "
                                    "date '2025-12-01', interval '1 month') d"))) {
        out << "no partitions: " << months.lastError().text() << Qt::endl;
        return false;
    }
    for (int store = 0; store < stores; ++store) {
        QSqlQuery insert(db);
        // The counts follow from the indices and lie between 0 and 39, so each run and each store
        // has the same numbers: terminal 50, input 3, day 2 and hour 23 give 78 % 40 = 38.
        insert.prepare(
            QStringLiteral("INSERT INTO zaehlwerte (filiale, terminal, eingang, datum, stunde, anzahl) "
                           "SELECT ?, 'T' || t, 'IN' || i, date '2025-01-01' + d, h, (t + i + d + h) % 40 "
                           "FROM generate_series(0, 364) d, generate_series(0, 50) t, generate_series(0, 3) i, "
                           "generate_series(0, 23) h"));
        // Three digits with leading zeros: F000, F001 and so on. The single store that measure()
        // asks for is the first of them.
        insert.addBindValue(QStringLiteral("F%1").arg(store, 3, 10, QLatin1Char('0')));
        if (!insert.exec()) {
            out << "fill failed: " << insert.lastError().text() << Qt::endl;
            return false;
        }
    }
    // Refreshes the planner's statistics after the bulk insert and does the clean-up now, so that
    // neither falls into the measured queries.
    QSqlQuery(db).exec(QStringLiteral("VACUUM ANALYZE zaehlwerte"));
    QSqlQuery count(db);
    count.exec(QStringLiteral("SELECT count(*) FROM zaehlwerte"));
    count.next();
    // The time covers the partitions, the inserts, the VACUUM and the count.
    out << QStringLiteral("%1 stores, %2 rows, made in %3 s")
               .arg(stores)
               .arg(count.value(0).toLongLong())
               .arg(timer.elapsed() / 1000.0, 0, 'f', 0)
        << Qt::endl;
    return true;
}

// From start() to finished(), as the window waits for it.
double timedChart(EvaluationRun& run, const EvaluationSource& source, EvaluationOutcome* outcome)
{
    EvaluationJob job;
    job.kind = EvaluationJob::Kind::Period;
    job.output = EvaluationJob::Output::Chart;
    job.von = von;
    job.bis = bis;
    job.source = source;
    QEventLoop loop;
    // Connected before start(), so the result cannot arrive unheard. The handler writes through
    // references into this call, and as the run is used again for the next chart, it is
    // disconnected at the end.
    const auto connection = QObject::connect(&run, &EvaluationRun::finished, &loop, [&](const EvaluationOutcome& done) {
        *outcome = done;
        loop.quit();
    });
    QElapsedTimer timer;
    timer.start();
    run.start(job);
    // Waits without a time limit, since with many stores a chart may take long.
    loop.exec();
    QObject::disconnect(connection);
    return timer.elapsed() / 1000.0;
}

// Measures psql as a whole: starting the process, connecting, running the statement and formatting
// the rows. The output goes to /dev/null, so no terminal slows it down.
double timedPsql(const PostgresTestServer& server, const QString& statement)
{
    QProcess psql;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With the password in the environment psql does not stop to ask for it.
    environment.insert(QStringLiteral("PGPASSWORD"), password);
    psql.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    psql.start(QStringLiteral("psql"),
               {QStringLiteral("-h"), server.host(), QStringLiteral("-p"), QString::number(server.port()),
                QStringLiteral("-U"), database, QStringLiteral("-d"), database, QStringLiteral("-o"),
                QStringLiteral("/dev/null"), QStringLiteral("-c"), statement});
    // -1 switches off QProcess's usual limit of 30 s, which a long GROUP BY could exceed.
    psql.waitForFinished(-1);
    if (psql.exitCode() != 0)
        out << "psql failed: " << psql.readAllStandardError() << Qt::endl;
    return timer.elapsed() / 1000.0;
}

void measure(const PostgresTestServer& server)
{
    // The local database named here does not exist and is not needed, as the sources below are all
    // central.
    EvaluationRun run(QStringLiteral("/nonexistent/tallero.mdb"));
    const QList<std::pair<QString, EvaluationSource>> sources = {
        {QStringLiteral("year chart, all stores summed"), EvaluationSource::central(EvaluationSource::Stores::All)},
        {QStringLiteral("year chart, stores side by side"),
         EvaluationSource::central(EvaluationSource::Stores::SideBySide)},
        {QStringLiteral("year chart, one store"),
         EvaluationSource::central(EvaluationSource::Stores::One, QStringLiteral("F000"))},
    };
    for (const auto& [caption, source] : sources) {
        EvaluationOutcome outcome;
        const double first = timedChart(run, source, &outcome);
        // The second run can find in the server's cache what the first one read, hence the two
        // times. It also replaces the outcome, so the failure and the matrix size printed below
        // are those of the second run.
        const double again = timedChart(run, source, &outcome);
        if (outcome.chart.failure)
            out << caption << ": " << outcome.chart.failure->description << Qt::endl;
        out << QStringLiteral("statistik %1: %2 series x %3 days, first %4 s, again %5 s")
                   .arg(caption)
                   .arg(outcome.chart.matrix.columnCount())
                   .arg(outcome.chart.matrix.rowCount())
                   .arg(first, 0, 'f', 2)
                   .arg(again, 0, 'f', 2)
            << Qt::endl;
    }
    // The same three questions in plain SQL, in the same order as the sources above, so the two
    // lists of times can be compared pair by pair.
    const QList<std::pair<QString, QString>> plain = {
        {QStringLiteral("all stores summed"),
         QStringLiteral("SELECT datum, eingang, sum(anzahl) FROM stundenwerte WHERE datum BETWEEN '2025-01-01' AND "
                        "'2025-12-31' GROUP BY 1, 2 ORDER BY 1, 2")},
        {QStringLiteral("stores side by side"),
         QStringLiteral("SELECT datum, filiale, eingang, sum(anzahl) FROM stundenwerte WHERE datum BETWEEN "
                        "'2025-01-01' AND '2025-12-31' GROUP BY 1, 2, 3 ORDER BY 1, 2, 3")},
        {QStringLiteral("one store"),
         QStringLiteral("SELECT datum, eingang, sum(anzahl) FROM stundenwerte WHERE filiale = 'F000' AND datum "
                        "BETWEEN '2025-01-01' AND '2025-12-31' GROUP BY 1, 2 ORDER BY 1, 2")},
    };
    for (const auto& [caption, statement] : plain) {
        const double first = timedPsql(server, statement);
        const double again = timedPsql(server, statement);
        out << QStringLiteral("psql GROUP BY, %1: first %2 s, again %3 s")
                   .arg(caption)
                   .arg(first, 0, 'f', 2)
                   .arg(again, 0, 'f', 2)
            << Qt::endl;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int stores = args.size() > 1 ? args[1].toInt() : 10;
    QTemporaryDir home;
    // Set before settingsFile() is asked for, so the settings are saved in the temporary directory
    // and not in a real installation on this machine.
    qputenv("TALLERO_HOME", home.path().toUtf8());
    PostgresTestServer server;
    if (!server.start() || !server.createUserAndDatabase(database, password, database)) {
        out << "no server: " << server.error() << Qt::endl;
        return 1;
    }
    const CentralSettings settings = settingsFor(server);
    // The schema is made as a station's first connection makes it.
    CentralSettings station = settings;
    // This copy alone has a store, as a counting station would; the settings saved below have
    // none.
    station.store = QStringLiteral("F000");
    // Has to come before fill(), which calls a function and writes to a table of the schema. The
    // text it returns is printed only if saving or filling fails.
    const QString schema = CentralConnection::test(station);
    // The settings must be on disk before measure(): its jobs name only the source, not the server
    // or the password.
    if (!settings.save(settingsFile()) || !fill(server, stores)) {
        out << schema << Qt::endl;
        return 1;
    }
    measure(server);
    return 0;
}
