/*
 * Matches each rise shown to a terminal with the flash and the commit that follow it. noteAnswer
 * puts every rise into two queues of its input; noteFlash and noteCommitted each take the oldest
 * entry from theirs, so the two may come in either order. A mutex guards the shared state, and
 * report works on a copy of the running totals.
 */
#include "bench/counting/peer/RunRecord.h"

#include "bench/counting/peer/MachineStalls.h"

#include <algorithm>

namespace {

double ms(int64_t us)
{
    return double(us) / 1000.0;
}

} // namespace

RunRecord::RunRecord(int terminals, int inputsPerTerminal)
    : m_inputs(inputsPerTerminal), m_toCommit(size_t(terminals * inputsPerTerminal)),
      m_toFlash(size_t(terminals * inputsPerTerminal)), m_lastPollUs(size_t(terminals), 0)
{
}

void RunRecord::setWindow(int64_t startUs, int64_t endUs)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_startUs = startUs;
    m_endUs = endUs;
}

void RunRecord::notePoll(int terminal, int64_t atUs)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    int64_t& last = m_lastPollUs[size_t(terminal)];
    if (inWindow(atUs)) {
        m_pollsUs.push_back(atUs);
        // 0 means this terminal has not polled yet, so there is no gap to measure.
        if (last > 0) {
            m_report.longestGapMs = std::max(m_report.longestGapMs, ms(atUs - last));
            m_report.gapsOver100Ms += atUs - last > 100000 ? 1 : 0;
            m_gapsUs.emplace_back(last, atUs);
        }
    }
    // Also kept outside the window, so the first poll inside it is measured from the last one of
    // the warm-up.
    last = atUs;
}

void RunRecord::noteAnswer(int terminal, uint8_t risen, int64_t atUs)
{
    if (risen == 0)
        return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    const size_t answer = m_answers.size();
    m_answers.push_back({atUs, 0, 0});
    for (int k = 0; k < m_inputs; ++k) {
        if ((risen & (1u << k)) == 0)
            continue;
        const size_t input = size_t(terminal * m_inputs + k);
        // An index, not a pointer, since m_answers moves as it grows.
        m_toCommit[input].push_back(answer);
        m_toFlash[input].push_back(atUs);
        ++m_answers[answer].waiting;
        ++m_report.shown;
    }
}

void RunRecord::noteFlash(int terminal, int input, int64_t atUs)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    auto& waiting = m_toFlash[size_t(terminal * m_inputs + input)];
    if (waiting.empty())
        return;
    m_report.flashMs.push_back(ms(atUs - waiting.front()));
    waiting.pop_front();
}

void RunRecord::noteCommitted(int terminal, int input, int64_t count, int64_t atUs)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    auto& waiting = m_toCommit[size_t(terminal * m_inputs + input)];
    for (; count > 0; --count) {
        ++m_report.committed;
        if (waiting.empty()) {
            // More passages than rises shown: counted as committed too, but without a latency.
            ++m_report.unexpected;
            continue;
        }
        Answer& answer = m_answers[waiting.front()];
        waiting.pop_front();
        answer.lastCommitUs = std::max(answer.lastCommitUs, atUs);
        // One value per answer, at its last commit: shown at 1000 us with two rises committed at
        // 4000 and 6000 gives 5 ms.
        if (--answer.waiting == 0)
            m_report.commitMs.push_back(ms(answer.lastCommitUs - answer.atUs));
    }
}

std::vector<int> RunRecord::pollsWithinOneMs() const
{
    // Takes no lock; report already holds the mutex, which can't be locked twice. Sorting is
    // needed because polls are noted in the order served, not by arrival time.
    std::vector<int64_t> polls = m_pollsUs;
    std::sort(polls.begin(), polls.end());
    std::vector<int> counts;
    size_t last = 0;
    for (size_t first = 0; first < polls.size(); ++first) {
        // last only moves forward, as the times are sorted. Polls at 0, 400, 900 and 1300 us give
        // 3, 3, 2 and 1.
        while (last < polls.size() && polls[last] - polls[first] < 1000)
            ++last;
        counts.push_back(int(last - first));
    }
    std::sort(counts.begin(), counts.end());
    return counts;
}

RunRecord::Report RunRecord::report(const MachineStalls& stalls) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    Report report = m_report;
    report.longestMachineStallMs = ms(stalls.longestUs(m_startUs, m_endUs));
    for (const auto& gap : m_gapsUs) {
        // A 60 ms gap with 45 ms of stalls inside it leaves 15 ms.
        const int64_t beyond = gap.second - gap.first - stalls.overlapUs(gap.first, gap.second);
        report.longestGapBeyondStallsMs = std::max(report.longestGapBeyondStallsMs, ms(beyond));
    }
    report.polls = int64_t(m_pollsUs.size());
    const std::vector<int> together = pollsWithinOneMs();
    if (!together.empty()) {
        report.mostPollsInOneMs = together.back();
        report.pollsInOneMsP50 = together[together.size() / 2];
        report.pollsInOneMsP99 = together[std::min(together.size() - 1, size_t(0.99 * double(together.size())))];
    }
    return report;
}
