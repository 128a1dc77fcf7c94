#pragma once

#include <QList>
#include <QString>

// Plain-text logs of the program directory, appended a line at a time.

// error.log: "dd.MM.yyyy|HH:mm:ssK: <message>"; a line that cannot be written is lost silently.
void writeErrorLog(const QString& message);

// The message of a caught error: location text, description, " : ", number.
QString errorMessage(const QString& location, const QString& description, int number);

// writeErrorLog(errorMessage(...)).
void logError(const QString& location, const QString& description, int number = 0);

// log.txt: four values separated by single blanks. False when the line could not be written
// (the failure itself then goes to the error log).
bool writelog(const QString& text1, const QString& text2, int number1, int number2);

// One line of log.txt.
struct CountLogLine {
    QString text1;
    QString text2;
    qint32 number1;
    qint32 number2;
};
// The lines in their order, in one opening of log.txt; false and one error-log line as above.
bool writelog(const QList<CountLogLine>& lines);

// statistik.log of the evaluation program: like the error log with the marker "S: ".
void WriteLog(const QString& message);
