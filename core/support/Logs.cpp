#include "core/support/Logs.h"

#include "core/support/Clock.h"
#include "core/support/ProgramDir.h"

#include <QFile>

namespace {

bool appendLine(const QString& fileName, const QString& line)
{
    QFile file(programFile(fileName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray bytes = (line + QStringLiteral("\r\n")).toUtf8();
    return file.write(bytes) == bytes.size();
}

QString stampedLine(const QString& marker, const QString& message)
{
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
    const QString line = text1 + QLatin1Char(' ') + text2 + QLatin1Char(' ') + QString::number(number1) +
                         QLatin1Char(' ') + QString::number(number2);
    if (appendLine(QStringLiteral("log.txt"), line))
        return true;
    logError(QStringLiteral(" Public Sub writelog "), QStringLiteral("Datei log.txt nicht beschreibbar"), 75);
    return false;
}

void WriteLog(const QString& message)
{
    appendLine(QStringLiteral("statistik.log"), stampedLine(QStringLiteral("S: "), message));
}
