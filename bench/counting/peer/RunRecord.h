#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

class MachineStalls;

// What one run saw on the terminals' side: every poll, every rise an answer showed, when the
// database held it and when the terminal was told to flash for it. Polls, answers and flashes
// come from the peer's thread, commits from the commit watch's.
class RunRecord {
public:
    struct Report {
        int64_t shown = 0;
        int64_t committed = 0;
        int64_t unexpected = 0;
        std::vector<double> commitMs; // answer -> its last passage committed, per answer
        std::vector<double> flashMs;  // answer -> flash command, per passage
        double longestGapMs = 0;
        int64_t gapsOver100Ms = 0;
        double longestMachineStallMs = 0;
        double longestGapBeyondStallsMs = 0; // a gap less the time the machine itself stood still
        int64_t polls = 0;
        int mostPollsInOneMs = 0; // of different terminals
        int pollsInOneMsP50 = 0;
        int pollsInOneMsP99 = 0; // the same, for 99 % of the polls
    };

    RunRecord(int terminals, int inputsPerTerminal);

    void setWindow(int64_t startUs, int64_t endUs);
    void notePoll(int terminal, int64_t atUs);
    void noteAnswer(int terminal, uint8_t risen, int64_t atUs);
    void noteFlash(int terminal, int input, int64_t atUs);
    // count more passages of that input are in the database since the last call.
    void noteCommitted(int terminal, int input, int64_t count, int64_t atUs);

    Report report(const MachineStalls& stalls) const;

private:
    struct Answer {
        int64_t atUs;
        int waiting;
        int64_t lastCommitUs;
    };

    bool inWindow(int64_t atUs) const { return atUs >= m_startUs && atUs < m_endUs; }
    // Per poll, how many came within the millisecond from it on.
    std::vector<int> pollsWithinOneMs() const;

    int m_inputs;
    int64_t m_startUs = 0;
    int64_t m_endUs = INT64_MAX;
    mutable std::mutex m_mutex;
    std::vector<Answer> m_answers;
    std::vector<std::deque<size_t>> m_toCommit;
    std::vector<std::deque<int64_t>> m_toFlash;
    std::vector<int64_t> m_lastPollUs;
    std::vector<int64_t> m_pollsUs;
    std::vector<std::pair<int64_t, int64_t>> m_gapsUs;
    Report m_report;
};
