#pragma once

#include <QtGlobal>
#include <algorithm>
#include <atomic>

// Shared by a running evaluation and the one who waits for it: how far the reading got and
// whether it is to stop. Parts read side by side advance the same count.
class RunControl {
public:
    void cancel() { m_cancelled.store(true); }
    bool cancelled() const { return m_cancelled.load(); }

    void setTotal(qint64 units) { m_total.store(units); }
    void advance(qint64 units) { m_done.fetch_add(units); }
    // Per mille of the total; 0 while the total is unknown.
    int progress() const
    {
        const qint64 total = m_total.load();
        return total > 0 ? static_cast<int>(std::min<qint64>(1000, m_done.load() * 1000 / total)) : 0;
    }

private:
    std::atomic<bool> m_cancelled{false};
    std::atomic<qint64> m_total{0};
    std::atomic<qint64> m_done{0};
};
