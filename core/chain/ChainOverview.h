#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>
#include <array>
#include <optional>

// The chain as the central server holds it at one read: every store with its last report, today's
// visitors against the same weekday a year earlier, its terminals and floors.
struct ChainOverview {
    struct Terminal {
        int number = 0;
        QString name;
        QString address;
        QString state; // online, offline, sabotage
        QDateTime since;
        QDateTime asOf;
    };
    struct Floor {
        int number = 0;
        QString name;
        qint64 occupancy = 0;
        int capacity = 0;
        QDateTime asOf;
    };
    struct Store {
        QString name;
        QDateTime lastReport;      // by the server's clock; invalid when none is known
        double lastReportAge = -1; // seconds by the server's clock; -1 when none is known
        bool behind = false;       // no report for longer than the delay setting
        qint64 visitorsToday = 0;  // entrances from the start of the day to the end of upToHour
        qint64 visitorsLastYear = 0;
        std::optional<double> changePercent; // none without visitors a year earlier
        int rankByVisitors = 0;
        int rankByChange = 0;
        QVector<Terminal> terminals;
        QVector<Floor> floors;
        int terminalsDown() const;
    };

    QDateTime readAt; // the program's clock
    QDate today;
    QDate comparisonDay; // 364 days back: the same weekday
    int upToHour = 0;
    double delayMinutes = 0;
    QVector<Store> stores; // in the order of names
};

// One store's day by the hour and door (terminal): entrances today and on the comparison day.
struct StoreHours {
    struct Door {
        QString name;
        std::array<qint64, 24> today{};
        std::array<qint64, 24> lastYear{};
    };
    QString store;
    QDate today;
    QDate comparisonDay;
    int currentHour = 0;
    QVector<Door> doors; // in the order of names
};

// Whether an input counts people entering, as the central server can tell it: by its name.
bool countsEntrances(const QString& input);
// Ranks by visitors (most first) and by the change against the year before (best first, stores
// without a comparison last); equal values keep the order of names.
void rankStores(QVector<ChainOverview::Store>& stores);
