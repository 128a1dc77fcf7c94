#pragma once

#include "core/evaluation/PeriodSummary.h"

// A period's summary on one A4 page, readable in black and white: the headline figures, the
// weekday × hour map, the doors' shares and each floor's highest occupancy.
namespace SummaryPdf {

// The error description, or an empty text when the file was written.
QString write(const PeriodSummary& summary, const QString& path);

} // namespace SummaryPdf
