/*
 * Sets up the surroundings a test needs and reads back what files and programs give. The classes
 * change something outside themselves in the constructor (an environment variable, directory
 * rights, a database lock) and undo it in the destructor, so the order in which a test declares
 * them matters: they are undone in reverse. The functions run other programs or split bytes and
 * hand the result back as strings for comparison.
 */
#include "tests/support/TestSupport.h"

#include "core/storage/Database.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

TempProgramDir::TempProgramDir()
{
    QVERIFY2(m_dir.isValid(), "no temporary directory");
    // The variable belongs to the whole process: with two of these objects alive the later path
    // counts, and the first one destroyed unsets it for both.
    qputenv("TALLERO_HOME", m_dir.path().toUtf8());
}

TempProgramDir::~TempProgramDir()
{
    qunsetenv("TALLERO_HOME");
}

QString TempProgramDir::file(const QString& name) const
{
    return QDir(m_dir.path()).filePath(name);
}

QByteArray TempProgramDir::read(const QString& name) const
{
    QFile in(file(name));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

void TempProgramDir::write(const QString& name, const QByteArray& bytes) const
{
    QFile out(file(name));
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(out.write(bytes), bytes.size());
}

ReadOnlyDirectory::ReadOnlyDirectory(const QString& path) : m_path(path), m_before(QFile::permissions(path))
{
    // Execute stays set, so files already inside can still be reached; creating or removing
    // entries needs the write right taken here.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther));
    QFile probe(QDir(path).filePath(QStringLiteral("schreibprobe")));
    m_stopsWrites = !probe.open(QIODevice::WriteOnly);
    if (!m_stopsWrites)
        probe.remove();
}

ReadOnlyDirectory::~ReadOnlyDirectory()
{
    // A temporary directory can delete its contents only with the write right back, so this object
    // must go before the one that owns the directory.
    QFile::setPermissions(m_path, m_before);
}

QStringList textLines(const QByteArray& bytes)
{
    // The text "a\r\nb\r\n" splits into "a", "b" and an empty piece, which is dropped; a blank
    // line before it stays.
    QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

namespace {

const QString heldConnection = QStringLiteral("held_by_another_program");

} // namespace

HeldDatabase::HeldDatabase()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), heldConnection);
    db.setDatabaseName(databaseFile());
    if (!db.open())
        return;
    QSqlQuery hold(db);
    m_holds = hold.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")) &&
              hold.exec(QStringLiteral("BEGIN IMMEDIATE")) &&
              hold.exec(QStringLiteral("DELETE FROM tblstatistik WHERE Datum = '2099-01-01'")) &&
              hold.exec(QStringLiteral("COMMIT"));
}

HeldDatabase::~HeldDatabase()
{
    release();
}

void HeldDatabase::release()
{
    if (!QSqlDatabase::contains(heldConnection))
        return;
    // The temporary handle is gone before removeDatabase(), which wants none in use; false keeps
    // the lookup from reopening the connection.
    QSqlDatabase::database(heldConnection, false).close();
    QSqlDatabase::removeDatabase(heldConnection);
    m_holds = false;
}

QRegularExpressionMatch waitForOutput(QProcess& process, const QRegularExpression& pattern, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray output;
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        process.waitForReadyRead(static_cast<int>(qMax<qint64>(deadline.remainingTime(), 1)));
        // Output is collected across reads because the text to match may arrive in pieces.
        output += process.readAllStandardOutput();
        const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(output));
        if (match.hasMatch())
            return match;
    }
    return {};
}

std::optional<QStringList> prometheusSeries(const QByteArray& text)
{
    QProcess parser;
    // Debian's Python packages load in the system interpreter only.
    parser.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys\n"
                        "from prometheus_client.parser import text_string_to_metric_families\n"
                        "for family in text_string_to_metric_families(sys.stdin.read()):\n"
                        "    for sample in family.samples:\n"
                        "        labels = ','.join(k + '=' + repr(v) for k, v in sorted(sample.labels.items()))\n"
                        "        print(sample.name + '{' + labels + '}')\n")});
    parser.write(text);
    // The script reads its input to the end, so it prints nothing until this channel is closed.
    parser.closeWriteChannel();
    // A refused text raises an exception in Python, which then exits with a non-zero code.
    if (!parser.waitForFinished(30000) || parser.exitStatus() != QProcess::NormalExit || parser.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(parser.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

std::optional<QStringList> prometheusSampleNames(const QByteArray& text)
{
    std::optional<QStringList> series = prometheusSeries(text);
    if (series) {
        for (QString& one : *series)
            one = one.section(QLatin1Char('{'), 0, 0);
    }
    return series;
}

QString toolOutput(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return QString();
    // The exit code plays no part: what a failing program printed before it ended is returned too.
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString pdfText(const QString& path)
{
    return toolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
}

QString zipEntry(const QString& file, const QString& entry)
{
    return toolOutput(QStringLiteral("unzip"), {QStringLiteral("-p"), file, entry});
}
