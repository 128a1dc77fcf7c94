/*
 * Formats log entries and appends them to text files in the program directory. Each entry point
 * builds its lines first and hands them on to appendLines(), which opens the file anew, writes in
 * one piece and closes it. A failed write to log.txt is reported in error.log, while a failure of
 * error.log itself ends there, so reporting cannot recurse.
 */
#include "core/support/Logs.h"

#include "core/support/Clock.h"
#include "core/support/ProgramDir.h"

#include <QFile>

namespace {

bool appendLines(const QString& fileName, const QStringList& lines)
{
    QFile file(programFile(fileName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    // Joined into a single unbuffered write, so that a short write shows in the return value at
    // once and the group of lines can be undone as a whole.
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += (line + QStringLiteral("\r\n")).toUtf8();
    const qint64 before = file.size();
    if (file.write(bytes) == bytes.size())
        return true;
    // A full disk cuts the write: the piece would run into the next entry.
    file.resize(before);
    return false;
}

bool appendLine(const QString& fileName, const QString& line)
{
    return appendLines(fileName, {line});
}

QString stampedLine(const QString& marker, const QString& message)
{
    // Read once, so date and time cannot come from two sides of midnight.
    const QDateTime now = Clock::now();
    return now.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char('|') + now.toString(QStringLiteral("HH:mm:ss")) +
           marker + message;
}

} // namespace

void writeErrorLog(const QString& message)
{
    appendLine(QStringLiteral("error.log"), stampedLine(QStringLiteral("K: "), message));
}

QString errorMessage(const QString& location, const QString& description, int number)
{
    return location + description + QStringLiteral(" : ") + QString::number(number);
}

void logError(const QString& location, const QString& description, int number)
{
    writeErrorLog(errorMessage(location, description, number));
}

bool writelog(const QString& text1, const QString& text2, int number1, int number2)
{
    return writelog(QList<CountLogLine>{{text1, text2, number1, number2}});
}

bool writelog(const QList<CountLogLine>& lines)
{
    // Nothing to write counts as success and does not create the file.
    if (lines.isEmpty())
        return true;
    QStringList texts;
    for (const CountLogLine& line : lines)
        texts << line.text1 + QLatin1Char(' ') + line.text2 + QLatin1Char(' ') + QString::number(line.number1) +
                     QLatin1Char(' ') + QString::number(line.number2);
    if (appendLines(QStringLiteral("log.txt"), texts))
        return true;
    logError(QStringLiteral(" Public Sub writelog "), QStringLiteral("Datei log.txt nicht beschreibbar"), 75);
    return false;
}

void WriteLog(const QString& message)
{
    appendLine(QStringLiteral("statistik.log"), stampedLine(QStringLiteral("S: "), message));
}
