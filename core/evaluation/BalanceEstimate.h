#pragma once

#include "core/counting/BalanceFactor.h"
#include "core/evaluation/BalanceDirections.h"
#include "core/evaluation/EvaluationQueries.h"
#include "core/evaluation/EvaluationSource.h"

#include <QDate>
#include <QSqlDatabase>
#include <optional>

class StationSettings;

// The factors of the automatic balance (BalanceFactor) read from the hour rows.

// The whole shop's factor for "Bilanz" over the source's hour rows by calendar day, each input
// counted in or out by the directions.
struct ShopBalanceResult {
    std::optional<BalanceFactor> factor;
    std::optional<Failure> failure;
};
ShopBalanceResult estimateShopBalance(const QSqlDatabase& db, const EvaluationSource& source,
                                      const BalanceDirections& directions, const QDate& today);

// Each floor's factor (index 0 is floor 1) over the local file's hour rows by counting day, the
// floors' terminals and inputs counted as the station counts their occupancy. today is the
// counting day now; nothing is read while floor counting is off.
struct FloorBalanceResult {
    BalanceFactors factors;
    std::optional<Failure> failure;
};
FloorBalanceResult estimateFloorBalance(const QSqlDatabase& db, const StationSettings& settings, const QDate& today);
