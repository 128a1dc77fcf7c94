#pragma once

#include <QString>
#include <QVector>
#include <optional>

class StatisticsModel;

// The export file for a name typed by the user: the name taken inside the program directory. No
// value when the resulting path leaves the program directory (also through a link), names no
// file there, or names one of the system's own files (settings, database, logs, programs).
std::optional<QString> exportPath(const QString& name);

// The shown rows as Windows-1252 bytes: every cell followed by a TAB, every row by a CR; no
// header.
QByteArray exportBytes(const StatisticsModel& model);

// Creates or replaces the file with the shown rows. False (and logged) when it could not be
// written; an existing file then stays as it was.
bool writeExport(const QString& path, const StatisticsModel& model);
