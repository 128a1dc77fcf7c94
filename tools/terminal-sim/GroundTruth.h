#pragma once

#include <QString>

#include <vector>

class QIODevice;

// Who came to a door, in which direction, and whether and when they crossed it.
class GroundTruth {
public:
    struct Entry {
        int person;
        bool inward;
        bool crossed;
        double atMs; // the front reached the second beam; for a turn-back, when it left again
        QString behaviour;
    };

    void add(const Entry& entry);
    const std::vector<Entry>& entries() const;
    int crossedIn() const;
    int crossedOut() const;

    // Lines "door,person,direction,crossed,time_ms,behaviour" in time order; with header when asked.
    void write(QIODevice& device, const QString& door, bool header) const;

private:
    std::vector<Entry> m_entries;
};
