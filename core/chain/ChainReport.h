#pragma once

#include "core/chain/ChainOverview.h"
#include "core/chain/ChainReader.h"

#include <QByteArray>
#include <QJsonObject>

// What tallero-zentrale answers: the overview and a store's hours as JSON, the chain as
// Prometheus metrics (one series per store, label filiale).
namespace ChainReport {

QJsonObject overview(const ChainOverview* chain, const ChainReader::Health& health, double refreshSeconds);
QJsonObject storeHours(const StoreHours& hours);
QByteArray metrics(const ChainOverview* chain, const ChainReader::Health& health);

} // namespace ChainReport
