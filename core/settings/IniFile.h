#pragma once

#include <QString>

// Settings-file access shared by both programs: Windows-1252 on disk, sections and keys
// matched without regard to case, values cut to 254 characters.

// An empty or missing value gives the default.
QString ReadINI(const QString& file, const QString& section, const QString& key, const QString& defaultValue);

// Changes one key and keeps every other line; replaces the file atomically. False when the
// file could not be written.
bool WriteINI(const QString& file, const QString& section, const QString& key, const QString& value);

// "<program directory>/einstellung.ini"
QString settingsFile();
