/*
 * Collects one entry per person and answers with totals per direction or a CSV text. Both totals
 * ask for crossed, so people who turned back are in neither.
 */
#include "tools/terminal-sim/GroundTruth.h"

#include <QIODevice>

#include <algorithm>

void GroundTruth::add(const Entry& entry)
{
    m_entries.push_back(entry);
}

const std::vector<GroundTruth::Entry>& GroundTruth::entries() const
{
    return m_entries;
}

int GroundTruth::crossedIn() const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return e.crossed && e.inward; }));
}

int GroundTruth::crossedOut() const
{
    return int(
        std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return e.crossed && !e.inward; }));
}

void GroundTruth::write(QIODevice& device, const QString& door, bool header) const
{
    // Sorting a copy leaves entries() in the order of add(); the stable sort keeps that order for
    // people with equal times as well.
    std::vector<Entry> ordered = m_entries;
    std::stable_sort(ordered.begin(), ordered.end(), [](const Entry& a, const Entry& b) { return a.atMs < b.atMs; });
    QByteArray text;
    if (header)
        text += "door,person,direction,crossed,time_ms,behaviour\n";
    for (const Entry& entry : ordered) {
        text += door.toUtf8() + ',' + QByteArray::number(entry.person) + ',' + (entry.inward ? "in" : "out") + ',' +
                (entry.crossed ? "1" : "0") + ',' + QByteArray::number(entry.atMs, 'f', 1) + ',' +
                entry.behaviour.toUtf8() + '\n';
    }
    device.write(text);
}
