#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

// How days and moments are stored in the database, and the one parser of dates typed by users.

// "YYYY-MM-DD", the stored form of Datum in tblstatistik.
QString dayValue(const QDate& day);
std::optional<QDate> fromDayValue(const QString& stored);

// "YYYY-MM-DD HH:MM:SS", the stored form of event timestamps.
QString timestampValue(const QDateTime& moment);

// The timestamp of now, from the program clock.
QString jetDateNow();

// "d.m.yyyy" or "d.m.yy" (two-digit years 00-29 are 20xx, 30-99 are 19xx); no value for a
// text that is no real date.
std::optional<QDate> parseUserDate(const QString& text);

// The short date form shown to users: "dd.MM.yyyy".
QString shortDate(const QDate& day);
