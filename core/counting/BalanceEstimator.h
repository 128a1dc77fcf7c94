#pragma once

#include "core/counting/BalanceFactor.h"
#include "core/support/FailureNote.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <memory>

class QThread;

// Estimates the floors' balance factors from tallero.mdb on a thread of its own, with a read-only
// connection of that thread, so a poll never waits for the reading: in WAL mode a reader holds
// no writer up.
class BalanceEstimator : public QObject {
    Q_OBJECT

public:
    // The settings file names the floors, their terminals and the counting day.
    BalanceEstimator(QString settingsFile, QString databaseFile, QObject* parent = nullptr);
    ~BalanceEstimator() override;

    // Estimates the factors for the counting day today; a request while one runs is taken up
    // after it.
    void estimate(const QDate& today);
    // Waits for an estimate in progress; its result is dropped.
    void stop();

Q_SIGNALS:
    void estimated(const BalanceFactors& factors);

private:
    void finished(const BalanceFactors& factors, const QString& problem);

    QString m_settingsFile;
    QString m_databaseFile;
    std::unique_ptr<QThread> m_thread;
    QDate m_pending;
    FailureNote m_failure;
};
