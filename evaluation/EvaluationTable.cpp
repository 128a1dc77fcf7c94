/*
 * Switches one grid between two uses: a plain list that sorts by the clicked column, and a grouped
 * sheet whose row order is fixed. For a list, formatList() sets up the columns before showList()
 * fills them. Showing a sheet turns sorting off, and it stays off until sortAsList() is called
 * again.
 */
#include "evaluation/EvaluationTable.h"

#include "core/settings/EvaluationSettings.h"
#include "evaluation/ResultGrid.h"

namespace {

constexpr int groupedColumnTwips = 1800;

const QString printSection = QStringLiteral("Druckparameter");
const QString widthsKey = QStringLiteral("param1");

} // namespace

EvaluationTable::EvaluationTable(QWidget* parent) : FlexGrid(parent)
{
    setObjectName(QStringLiteral("flex"));
    sortAsList();
}

void EvaluationTable::sortAsList()
{
    setSortOrderFor(&ResultGrid::orderForColumn);
}

QString EvaluationTable::formatList(int layout, bool withIncompleteColumn)
{
    return ResultGrid::formatFlex(*this, layout, EvaluationSettings::read(printSection, widthsKey, QString()),
                                  withIncompleteColumn);
}

void EvaluationTable::showList(const QVector<QStringList>& rows)
{
    addRows(rows);
    // The totals are worked out from the headers and rows the model now holds, so the rows must be
    // added first.
    setTotalRows(shownListTotals(model().headers(), model().rows()));
}

ExportSheet EvaluationTable::listSheet(const QString& title) const
{
    return shownListSheet(title, model().headers(), model().rows());
}

void EvaluationTable::keepListWidths() const
{
    EvaluationSettings::write(printSection, widthsKey, ResultGrid::widthsText(*this));
}

void EvaluationTable::showSheet(const ExportSheet& sheet)
{
    // Categories keep their order and the total rows stay at the bottom.
    setSortOrderFor([](int) { return SortOrder::None; });
    // The headers define the sheet's columns, so this comes before the widths.
    resetGrid(sheet.headers);
    for (int column = 0; column < sheet.columnCount(); ++column)
        setColWidthTwips(column, groupedColumnTwips);
    addRows(shownRows(sheet));
}
