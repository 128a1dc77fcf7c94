/*
 * Makes checked daily copies of a SQLite database and puts one back. Both directions write a .teil
 * file beside the target through copyChecked and move it in by rename through putInPlace, so a
 * half-written copy never bears the target's name. backUp deletes old copies only once the new one
 * is in place, and restore checks the chosen copy before it touches anything. The steps return
 * nullopt on success and otherwise a reason, which ends the run.
 */
#include "core/storage/DatabaseBackup.h"

#include <QDir>
#include <QFile>
#include <sqlite3.h>

namespace {

// Matches the names fileName makes, but neither tallero.mdb nor a .teil file, so keepNewest leaves
// those alone.
const QString copyPattern = QStringLiteral("tallero-[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9].mdb");

// One raw SQLite connection, closed with its owner.
class Connection {
public:
    Connection(const QString& path, int flags)
    {
        // SQLite normally hands out a handle even when opening fails; the message is read from it,
        // and the destructor has to close it in both cases.
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr) != SQLITE_OK)
            m_error = sqlite3_errmsg(m_db);
        else
            sqlite3_busy_timeout(m_db, 10000);
    }
    ~Connection() { sqlite3_close(m_db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* db() const { return m_db; }
    const std::optional<QString>& error() const { return m_error; }

    bool run(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    // PRAGMA integrity_check says "ok" and the statistics table is there.
    bool intact() const
    {
        sqlite3_stmt* check = nullptr;
        // A sound file yields the single row "ok", a damaged one yields descriptions of its
        // faults, so the first row decides.
        bool ok = sqlite3_prepare_v2(m_db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
                  sqlite3_step(check) == SQLITE_ROW &&
                  qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok") == 0;
        sqlite3_finalize(check);
        // Without a column name the call only tests whether the table exists. An empty database
        // passes the integrity check and is caught here.
        return ok && sqlite3_table_column_metadata(m_db, "main", "tblstatistik", nullptr, nullptr, nullptr, nullptr,
                                                   nullptr, nullptr) == SQLITE_OK;
    }

private:
    sqlite3* m_db = nullptr;
    std::optional<QString> m_error;
};

// Every page in one step: a step-wise copy would start over with each commit of the station.
std::optional<QString> copyPages(const Connection& from, const Connection& to)
{
    sqlite3_backup* backup = sqlite3_backup_init(to.db(), "main", from.db(), "main");
    // The backup API leaves its error in the destination connection, hence to and not from.
    if (!backup)
        return QString::fromUtf8(sqlite3_errmsg(to.db()));
    int step = SQLITE_OK;
    // Busy and locked are passing states and are retried after 100 ms without a limit on tries.
    // Any other result ends the loop, and only SQLITE_DONE means a complete copy.
    while ((step = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || step == SQLITE_LOCKED)
        sqlite3_sleep(100);
    sqlite3_backup_finish(backup);
    if (step != SQLITE_DONE)
        return QString::fromUtf8(sqlite3_errstr(step));
    return std::nullopt;
}

// Copies source into a new file at path, as one self-contained file that passes its check.
std::optional<QString> copyChecked(const QString& source, const QString& path)
{
    // An interrupted run may have left a part file, and the copy has to start from a new one.
    QFile::remove(path);
    std::optional<QString> problem;
    {
        // The inner block closes both connections before the part file is removed or renamed,
        // which Windows refuses while a file is open.
        const Connection from(source, SQLITE_OPEN_READONLY);
        Connection to(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        problem = from.error() ? from.error() : to.error();
        if (!problem)
            problem = copyPages(from, to);
        // The copied pages carry over the source's WAL mode. DELETE mode makes the copy one file
        // without a log beside it, and it is set first so that the check sees the final state.
        if (!problem && (!to.run("PRAGMA journal_mode=DELETE") || !to.intact()))
            problem = QStringLiteral("die Kopie besteht die Prüfung nicht");
    }
    if (problem)
        QFile::remove(path);
    return problem;
}

// Puts the checked copy at part in target's place, with nothing of the old file's log left.
std::optional<QString> putInPlace(const QString& part, const QString& target)
{
    // SQLite finds a log by its name, so a leftover -wal could be applied to the new file. The
    // main file goes first: if it cannot be removed, the loop ends with its log still there.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QString old = target + QLatin1String(suffix);
        if (QFile::exists(old) && !QFile::remove(old)) {
            QFile::remove(part);
            return QStringLiteral("%1 kann nicht ersetzt werden").arg(old);
        }
    }
    // QFile::rename does not overwrite, which is why the old target had to be removed above.
    if (QFile::rename(part, target))
        return std::nullopt;
    QFile::remove(part);
    return QStringLiteral("%1 kann nicht angelegt werden").arg(target);
}

// ISO dates sort by name as they do by time, so the reversed list starts with the newest day. With
// generations 3 and five copies, indexes 3 and 4 are removed; 0 or less still keeps one.
void keepNewest(const QString& folder, int generations)
{
    const QDir dir(folder);
    const QStringList copies = dir.entryList({copyPattern}, QDir::Files, QDir::Name | QDir::Reversed);
    for (int i = std::max(generations, 1); i < copies.size(); ++i)
        QFile::remove(dir.filePath(copies[i]));
}

} // namespace

namespace DatabaseBackup {

QString fileName(const QDate& day)
{
    return QStringLiteral("tallero-%1.mdb").arg(day.toString(Qt::ISODate));
}

std::optional<QString> backUp(const QString& source, const QString& folder, int generations, const QDate& day)
{
    if (!QDir().mkpath(folder))
        return QStringLiteral("Ordner %1 kann nicht angelegt werden").arg(folder);
    const QString target = QDir(folder).filePath(fileName(day));
    // Lying in the same folder, the part file can be renamed without crossing file systems. A
    // second run on the same day replaces that day's copy and uses up no further generation.
    const QString part = target + QStringLiteral(".teil");
    if (auto problem = copyChecked(source, part))
        return problem;
    if (auto problem = putInPlace(part, target))
        return problem;
    keepNewest(folder, generations);
    return std::nullopt;
}

std::optional<QString> restore(const QString& copy, const QString& target)
{
    {
        // Opening read-only does not create a missing file, so the existence test may follow it.
        // The block closes the copy before copyChecked opens it again.
        const Connection from(copy, SQLITE_OPEN_READONLY);
        if (!QFile::exists(copy) || from.error() || !from.intact())
            return QStringLiteral("%1 ist keine unversehrte Sicherung").arg(copy);
    }
    const QString part = target + QStringLiteral(".teil");
    if (auto problem = copyChecked(copy, part))
        return problem;
    return putInPlace(part, target);
}

} // namespace DatabaseBackup
