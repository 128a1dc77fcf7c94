#pragma once

#include <QDate>
#include <QString>
#include <optional>

// Copies of the statistics database taken while it is in use (SQLite's backup API, never a copy
// of the file), each checked before it counts, and the way back from one.
namespace DatabaseBackup {

// The copy of one day: "tallero-2026-12-15.mdb".
QString fileName(const QDate& day);

// Copies source into folder (created when missing) as the day's copy and keeps the newest
// `generations` copies; the reason when it fails. A copy that fails its integrity check is
// removed.
std::optional<QString> backUp(const QString& source, const QString& folder, int generations, const QDate& day);

// Replaces target's content with a copy that passes its integrity check; the reason when it
// fails, and then target is untouched. Nobody may count meanwhile.
std::optional<QString> restore(const QString& copy, const QString& target);

} // namespace DatabaseBackup
