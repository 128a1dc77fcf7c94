#pragma once

#include "core/counting/FloorTotals.h"
#include "core/service/ServiceSettings.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVector>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// Reads the counting service's figures through its status API, every few seconds, for a
// program that shows them without counting itself.
class StatusClient : public QObject {
    Q_OBJECT

public:
    struct Input {
        QString name;
        qint64 dayTotal = 0;
    };
    struct Terminal {
        int index = 0;
        QString name;
        QString address;
        QString state;
        QDateTime lastSeen;
        QVector<Input> inputs;
        QStringList sabotage;
    };

    static constexpr int refreshMs = 2000;

    explicit StatusClient(ServiceSettings settings, QObject* parent = nullptr);

    // Asks at once and then every refreshMs.
    void start();

    bool reachable() const { return m_reachable; }
    const QVector<Terminal>& terminals() const { return m_terminals; }
    // People on floors 1..n as the service counts them.
    const std::vector<FloorReading>& floorTotals() const { return m_floorTotals; }

Q_SIGNALS:
    void terminalsChanged();
    void floorsChanged();
    void reachableChanged(bool reachable);

private:
    void refresh();
    QNetworkReply* get(const QString& path);
    void readTerminals(QNetworkReply* reply);
    void readFloors(QNetworkReply* reply);
    bool answered(QNetworkReply* reply);

    ServiceSettings m_settings;
    QNetworkAccessManager* m_network;
    QTimer* m_timer;
    bool m_reachable = false;
    bool m_heard = false;
    QVector<Terminal> m_terminals;
    std::vector<FloorReading> m_floorTotals;
};
