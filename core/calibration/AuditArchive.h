#pragma once

#include "core/calibration/AuditResult.h"
#include "core/calibration/CorrectionFactor.h"

#include <QMetaType>
#include <QObject>
#include <vector>

// The station's audits as windows use them: read, stored and removed on the station writer's
// thread (behind the passages before them), the results coming back as signals. A write that finds
// the file locked by another program is tried again for a while rather than losing an audit.
class AuditArchive : public QObject {
    Q_OBJECT

public:
    static constexpr int saveAttempts = 15;
    static constexpr int retryMs = 1000;

    explicit AuditArchive(QObject* parent = nullptr);

    void reload();
    void save(const AuditResult& audit);
    void remove(qint64 id);

Q_SIGNALS:
    void loaded(const std::vector<AuditResult>& audits, const std::vector<CorrectionFactor>& factors);
    // The audit with its Nr; ok false when it could not be written.
    void saved(const AuditResult& audit, bool ok);
    void removed(qint64 id, bool ok);

private:
    void trySave(const AuditResult& audit, int attempt);
};

Q_DECLARE_METATYPE(std::vector<AuditResult>)
Q_DECLARE_METATYPE(std::vector<CorrectionFactor>)
