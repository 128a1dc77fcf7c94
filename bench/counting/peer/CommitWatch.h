#pragma once

#include "bench/counting/peer/RunRecord.h"

#include <atomic>
#include <map>
#include <string>
#include <thread>

struct sqlite3;
struct sqlite3_stmt;

// Watches the counting program's database from outside: woken by every write to the file or
// its WAL, it reads today's totals per terminal and input and hands what grew to the record, with
// the time of the wake-up as the time of the commit.
class CommitWatch {
public:
    CommitWatch(const std::string& databasePath, int terminals, RunRecord& record);
    ~CommitWatch();
    CommitWatch(const CommitWatch&) = delete;
    CommitWatch& operator=(const CommitWatch&) = delete;

    bool start();
    // Reads once more and stops.
    void stop();

private:
    void watchLoop();
    void readTotals(int64_t atUs);

    std::string m_path;
    int m_terminals;
    RunRecord& m_record;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_totals = nullptr;
    int m_inotify = -1;
    std::map<std::pair<int, int>, int64_t> m_known;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
};
