#pragma once

#include <QString>

#include <vector>

// True and counted passages per scenario and counting variant, with the errors in percent:
// IN and OUT each against their truth, net = all counted against all true.
class AccuracyTable {
public:
    struct Row {
        QString scenario;
        QString variant;
        int people = 0; // everyone who came, turn-backs included
        int trueIn = 0;
        int trueOut = 0;
        int countedIn = 0;
        int countedOut = 0;
    };

    void add(const Row& row);
    const std::vector<Row>& rows() const;

    // (counted - truth) / truth in percent; 0 when both are 0.
    static double errorPercent(int counted, int truth);
    // Aligned columns for the terminal.
    QString text() const;
    // A Markdown table for the documentation.
    QString markdown() const;
    bool writeCsv(const QString& fileName) const;

private:
    std::vector<Row> m_rows;
};
