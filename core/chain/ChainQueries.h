#pragma once

#include "core/chain/ChainOverview.h"

#include <QSqlDatabase>
#include <optional>

// The head office's reads of the central server. Only SELECTs, every value bound. A server
// whose stations do not yet report their live state (no filialmeldung and friends) is read by
// its counts alone. error holds the server's reason when nothing comes.
std::optional<ChainOverview> readChainOverview(QSqlDatabase& db, const QDateTime& now, double delayMinutes,
                                               QString& error);
std::optional<StoreHours> readStoreHours(QSqlDatabase& db, const QString& store, const QDateTime& now, QString& error);

// The day a year back that is the same weekday.
QDate comparisonDayOf(const QDate& day);
