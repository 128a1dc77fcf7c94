// Booking a terminal's offline log as users run it: the shipped tallerod synchronises one terminal
// (bench_peer keeps it online, a real FTP server holds its log) and books the log. Measured is the
// time from the download's request (RETR) to the deletion (DELE), which the program sends only
// after the booking's commit; beside it, in the same run, plain_booker books the same records into
// a database of the same history, measured as a whole process. Both databases must then hold
// every record's counts.
//   bench_booking [--runs 3] [--records 10000]
// The terminal's first synchronisation comes a minute after the program starts, so a run takes
// about 70 s.
#include "bench/support/BenchSupport.h"
#include "bench/support/StationHistory.h"
#include "tests/support/FtpTestServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

const QString terminalAddress = QStringLiteral("127.0.42.1");
const QDate firstBookedDay(2019, 1, 1);

QString benchBinary(const QString& name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

// The terminal's log: one record per hour from the first booked day on, with counts that vary.
struct OfflineLogFile {
    QByteArray bytes;
    qint64 total = 0;
};

OfflineLogFile offlineLog(int records)
{
    OfflineLogFile log;
    for (int i = 0; i < records; ++i) {
        const int counts[2] = {i % 7 + 1, i % 5};
        log.bytes += QStringLiteral("%1 %2:00 %3 %4\r\n")
                         .arg(firstBookedDay.addDays(i / 24).toString(QStringLiteral("dd.MM.yyyy")))
                         .arg(i % 24, 2, 10, QLatin1Char('0'))
                         .arg(counts[0], 6)
                         .arg(counts[1], 6)
                         .toLatin1();
        log.total += counts[0] + counts[1];
    }
    return log;
}

void writeSettings(const QString& dir, int ftpPort)
{
    QFile ini(QDir(dir).filePath(QStringLiteral("einstellung.ini")));
    ini.open(QIODevice::WriteOnly);
    QTextStream out(&ini);
    out << "[Verbindung]\r\nAnzahl=1\r\nAdresse0=" << terminalAddress << "\r\n"
        << "[Namenszuweisungen]\r\nIPName0=T0\r\n"
        << "[Dienst]\r\nAdresse=127.0.42.250\r\nPort=8471\r\n"
        << "[Synchronisation]\r\nIntervall=1\r\n"
        << "[FTPZugang]\r\nPort=" << ftpPort << "\r\n";
}

// The counts the database holds for the booked days.
qint64 bookedTotal(const QString& database)
{
    qint64 total = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("booked"));
        db.setDatabaseName(database);
        const bool opened = db.open();
        QSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT SUM(Haeufigkeit) FROM tblstatistik WHERE IP='T0' AND Datum<?"));
        query.addBindValue(QDate::currentDate().addDays(-60).toString(Qt::ISODate));
        if (opened && query.exec() && query.next())
            total = query.value(0).toLongLong();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("booked"));
    return total;
}

struct Booking {
    double ms = -1;
    bool complete = false;
};

// tallerod books the log the FTP server holds: RETR -> DELE as the server saw them.
Booking bookByProgram(const OfflineLogFile& log)
{
    QTemporaryDir dir;
    const QString database = QDir(dir.path()).filePath(QStringLiteral("tallero.mdb"));
    fillStationHistory(database, 1, 30, QDate::currentDate());
    FtpTestServer ftp;
    FtpTestServer::Options options;
    options.host = terminalAddress;
    if (!ftp.start(options))
        return {};
    ftp.write(QStringLiteral("clog.txt"), log.bytes);
    writeSettings(dir.path(), ftp.port());

    QProcess peer;
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(benchBinary(QStringLiteral("bench_peer")),
               {QStringLiteral("--first"), terminalAddress, QStringLiteral("--terminals"), QStringLiteral("1"),
                QStringLiteral("--rate"), QStringLiteral("0"), QStringLiteral("--seconds"), QStringLiteral("600")});
    peer.waitForReadyRead(10000);

    QProcess subject;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TALLERO_HOME"), dir.path());
    subject.setProcessEnvironment(environment);
    subject.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    subject.start(QStringLiteral(PROGRAM_DIR "/tallerod"), {});
    QElapsedTimer waited;
    waited.start();
    while (ftp.lastArrival(QStringLiteral("DELE")) < 0 && waited.elapsed() < 120000)
        subject.waitForFinished(50);
    Booking booking;
    const double deleted = ftp.lastArrival(QStringLiteral("DELE"));
    if (deleted >= 0)
        booking.ms = 1000.0 * (deleted - ftp.lastArrival(QStringLiteral("RETR")));
    subject.terminate();
    if (!subject.waitForFinished(15000))
        subject.kill();
    peer.kill();
    peer.waitForFinished();
    booking.complete = bookedTotal(database) == log.total;
    return booking;
}

// plain_booker books the same records as a whole process.
Booking bookPlainly(const OfflineLogFile& log)
{
    QTemporaryDir dir;
    const QString database = QDir(dir.path()).filePath(QStringLiteral("tallero.mdb"));
    fillStationHistory(database, 1, 30, QDate::currentDate());
    const QString logPath = QDir(dir.path()).filePath(QStringLiteral("clog.txt"));
    QFile file(logPath);
    file.open(QIODevice::WriteOnly);
    file.write(log.bytes);
    file.close();
    QProcess plain;
    plain.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    plain.start(benchBinary(QStringLiteral("plain_booker")),
                {database, logPath, QStringLiteral("T0"), QStringLiteral("IN1"), QStringLiteral("OUT1")});
    const bool finished = plain.waitForFinished(60000) && plain.exitCode() == 0;
    Booking booking;
    booking.ms = finished ? double(timer.nsecsElapsed()) / 1e6 : -1;
    booking.complete = bookedTotal(database) == log.total;
    return booking;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs."), QStringLiteral("n"),
                                        QStringLiteral("3"));
    const QCommandLineOption recordsOption(QStringLiteral("records"), QStringLiteral("Records of the log."),
                                           QStringLiteral("n"), QStringLiteral("10000"));
    parser.addOptions({runsOption, recordsOption});
    parser.process(app);
    const int runs = parser.value(runsOption).toInt();
    const OfflineLogFile log = offlineLog(parser.value(recordsOption).toInt());

    QTextStream out(stdout);
    QList<double> program;
    QList<double> plain;
    bool complete = true;
    for (int run = 0; run < runs; ++run) {
        const Booking byProgram = bookByProgram(log);
        const Booking byPlain = bookPlainly(log);
        complete = complete && byProgram.complete && byPlain.complete;
        if (byProgram.ms >= 0)
            program.append(byProgram.ms);
        if (byPlain.ms >= 0)
            plain.append(byPlain.ms);
        out << "run " << run + 1 << ": tallerod " << byProgram.ms << " ms" << (byProgram.complete ? "" : " INCOMPLETE")
            << ", plain " << byPlain.ms << " ms" << (byPlain.complete ? "" : " INCOMPLETE") << Qt::endl;
    }
    out << "\nbooking " << parser.value(recordsOption) << " offline records, " << runs << " runs, ms median [range]\n"
        << "tallerod (RETR -> DELE)  " << summary(program) << "\n"
        << "plain_booker (process)   " << summary(plain) << "\n"
        << "ratio                    " << QString::number(median(program) / median(plain), 'f', 2) << "\n"
        << "every record booked      " << (complete ? "yes" : "NO") << Qt::endl;
    return complete && program.size() == runs && plain.size() == runs ? 0 : 1;
}
