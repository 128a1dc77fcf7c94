/*
 * Sets up the result grid's columns for a layout and converts their widths between the grid and
 * one comma-separated text. formatFlex reads that text and widthsText produces it, so both have to
 * agree on its form. A bad width never stops the setup; it only leaves an error text for the
 * caller.
 */
#include "evaluation/ResultGrid.h"

#include "core/evaluation/CountingCoverage.h"

#include <cmath>

namespace ResultGrid {

namespace {

constexpr int defaultTwips = 2000;
constexpr int storedColumns = 4;
const QString notFound = QStringLiteral("Ungültiger Prozeduraufruf oder ungültiges Argument");
const QString noNumber = QStringLiteral("Typen unverträglich");

// The stored widths of columns 0, 1 and 2: up to the first comma, between the first and the
// second, from the second up to the next comma or the end. A width without its commas is missing.
QVector<std::optional<QString>> storedWidths(const QString& param1)
{
    // "1500,900" yields only width 0, because width 1 needs a second comma; "1500,900,700,400"
    // yields the first three and ignores the fourth.
    const QStringList parts = param1.split(QLatin1Char(','));
    QVector<std::optional<QString>> widths(3);
    if (parts.size() >= 2)
        widths[0] = parts[0];
    if (parts.size() >= 3) {
        widths[1] = parts[1];
        widths[2] = parts[2];
    }
    return widths;
}

} // namespace

QString formatFlex(FlexGrid& grid, int layout, const QString& param1, bool withIncompleteColumn)
{
    QStringList headers = {QStringLiteral("Eingang/Ausgang"), QStringLiteral("Datum")};
    if (layout == SingleDay)
        headers << QStringLiteral("Stunde") << QStringLiteral("Häufigkeit");
    else
        headers << QStringLiteral("Häufigkeit");
    if (withIncompleteColumn)
        headers << incompleteColumn;
    grid.resetGrid(headers);

    QString error;
    if (param1.isEmpty()) {
        for (int column = 0; column < 3; ++column)
            grid.setColWidthTwips(column, defaultTwips);
    } else {
        const auto widths = storedWidths(param1);
        for (int column = 0; column < widths.size(); ++column) {
            if (!widths[column]) {
                error = notFound;
                // The loop goes on so that the usable widths still apply. A later error replaces
                // an earlier one: "x,900" fails as a number at column 0, but the missing columns 1
                // and 2 make notFound the text returned.
                continue;
            }
            bool ok = false;
            const double twips = widths[column]->trimmed().toDouble(&ok);
            if (!ok || twips < 0) {
                error = noNumber;
                continue;
            }
            grid.setColWidthTwips(column, static_cast<int>(std::nearbyint(twips)));
        }
    }
    // Column 3 exists as "Häufigkeit" only in this layout and gets the default whatever param1
    // holds.
    if (layout == SingleDay)
        grid.setColWidthTwips(3, defaultTwips);
    return error;
}

SortOrder orderForColumn(int column)
{
    switch (column) {
    case 1:
        return SortOrder::GenericAscending;
    case 2:
        return SortOrder::GenericDescending;
    case 3:
        return SortOrder::NumericAscending;
    // Column 0 ends here, and so does index 4, where the incomplete column of a single day stands.
    default:
        return SortOrder::None;
    }
}

QString widthsText(const FlexGrid& grid)
{
    QStringList widths;
    // A grid of three columns gives "2000,2000,2000", whose two commas are what storedWidths needs
    // to find all three again.
    for (int column = 0; column < std::min(grid.cols(), storedColumns); ++column)
        widths << QString::number(grid.colWidthTwips(column));
    return widths.join(QLatin1Char(','));
}

} // namespace ResultGrid
