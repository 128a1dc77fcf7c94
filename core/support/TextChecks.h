#pragma once

#include <QString>
#include <optional>

// Small checks on texts typed by users or read from settings.
bool FileExists(const QString& path);

// Day and month with one or two digits, year with two or four; the values are not checked.
bool isDateText(const QString& text);

// "1.7.2008" -> "01.07.2008"; parts after the third are dropped; no value for fewer than two dots.
std::optional<QString> normalizeDate(const QString& text);

// Any text with at least three dots.
bool isIPText(const QString& text);

// The hour of an "hh:mm" text, plus one from minute 30 on ("23:59" gives 24).
int roundedHour(const QString& timeText);
