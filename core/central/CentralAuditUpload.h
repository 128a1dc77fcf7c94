#pragma once

#include "core/calibration/AuditResult.h"
#include "core/calibration/CorrectionFactor.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <vector>

// Sends the store's audits (tblZaehlpruefung) and correction factors (tblKorrekturfaktor) to the
// central tables zaehlpruefungen and korrekturfaktoren. They are few and change seldom, so each change
// replaces the store's rows as a whole in one central transaction; unchanged since the last send,
// nothing goes. After a restart they are sent once again, which changes nothing.
class CentralAuditUpload {
public:
    // False with the reason when the local tables cannot be read or the server refused.
    bool send(const QSqlDatabase& local, QSqlDatabase& central, const QString& store, QString& error);

private:
    bool replace(QSqlDatabase& central, const QString& store, const std::vector<AuditResult>& audits,
                 const std::vector<CorrectionFactor>& factors, QString& error);

    QByteArray m_sent;
};
