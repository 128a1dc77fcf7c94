#pragma once

#include <QString>

// Single-key access to a settings file; see IniDocument for the file's rules.

// An empty or missing value gives the default.
QString ReadINI(const QString& file, const QString& section, const QString& key, const QString& defaultValue);

// Changes one key and keeps every other line; replaces the file atomically. False when the
// value is refused or the file could not be written.
bool WriteINI(const QString& file, const QString& section, const QString& key, const QString& value);

// "<program directory>/einstellung.ini"
QString settingsFile();
