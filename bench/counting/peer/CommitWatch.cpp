/*
 * Watches the database from outside and reports how far each terminal input's count for the day
 * has grown, and when. A change in the database's directory wakes a thread, which sums the rows
 * again and passes each increase over the last known total to the run record. The statement and
 * the known totals need no lock: the caller's thread uses them only before the watch thread starts
 * and after it is joined.
 */
#include "bench/counting/peer/CommitWatch.h"

#include "bench/counting/peer/PeerClock.h"

#include <cstring>
#include <ctime>
#include <poll.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

const char* const inputNames[] = {"IN1", "OUT1", "IN2", "OUT2"};

std::string today()
{
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char day[16];
    strftime(day, sizeof day, "%Y-%m-%d", &local);
    return day;
}

int inputIndex(const char* name)
{
    for (int k = 0; k < 4; ++k) {
        if (strcmp(name, inputNames[k]) == 0)
            return k;
    }
    return -1;
}

std::string directoryOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

} // namespace

CommitWatch::CommitWatch(const std::string& databasePath, int terminals, RunRecord& record)
    : m_path(databasePath), m_terminals(terminals), m_record(record)
{
}

CommitWatch::~CommitWatch()
{
    stop();
    sqlite3_finalize(m_totals);
    sqlite3_close(m_db);
    if (m_inotify >= 0)
        close(m_inotify);
}

bool CommitWatch::start()
{
    m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Watching the directory also catches writes to the WAL beside the database file.
    if (m_inotify < 0 || inotify_add_watch(m_inotify, directoryOf(m_path).c_str(), IN_MODIFY) < 0)
        return false;
    // Opened for writing only so that it may map the WAL index; nothing is written.
    if (sqlite3_open_v2(m_path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return false;
    const char* sql = "SELECT IP, Eingang, SUM(Haeufigkeit) FROM tblstatistik WHERE Datum=?1 GROUP BY IP, Eingang";
    if (sqlite3_prepare_v2(m_db, sql, -1, &m_totals, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_text(m_totals, 1, today().c_str(), -1, SQLITE_TRANSIENT);
    // What is there before the run is nobody's passage.
    readTotals(0);
    m_running = true;
    m_thread = std::thread([this] { watchLoop(); });
    return true;
}

void CommitWatch::stop()
{
    // A second call, as from the destructor, or one after a failed start finds no thread to join.
    if (!m_running.exchange(false))
        return;
    m_thread.join();
    readTotals(nowUs());
}

void CommitWatch::watchLoop()
{
    char events[4096];
    while (m_running) {
        pollfd wake{m_inotify, POLLIN, 0};
        if (poll(&wake, 1, 100) <= 0)
            continue;
        // Taken before the query, so that its duration does not count as commit delay.
        const int64_t at = nowUs();
        // Emptied before the query: a commit during it leaves a new event and wakes the next pass.
        while (read(m_inotify, events, sizeof events) > 0) {
        }
        readTotals(at);
    }
}

void CommitWatch::readTotals(int64_t atUs)
{
    while (sqlite3_step(m_totals) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(m_totals, 0));
        const auto* input = reinterpret_cast<const char*>(sqlite3_column_text(m_totals, 1));
        if (!name || !input || name[0] != 'T')
            continue;
        const int terminal = atoi(name + 1);
        const int k = inputIndex(input);
        if (terminal < 0 || terminal >= m_terminals || k < 0)
            continue;
        const int64_t total = sqlite3_column_int64(m_totals, 2);
        // With 7 known and 10 read, 3 passages are noted at atUs.
        int64_t& known = m_known[{terminal, k}];
        if (atUs > 0 && total > known)
            m_record.noteCommitted(terminal, k, total - known, atUs);
        known = total;
    }
    // Ends the read transaction, so the next pass sees newer commits; the bound date stays.
    sqlite3_reset(m_totals);
}
