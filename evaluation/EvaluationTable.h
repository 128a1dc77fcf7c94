#pragma once

#include "core/evaluation/ExportSheet.h"
#include "ui/FlexGrid.h"

// The result table "flex": the list of a period or a single day, sorted by the column clicked,
// its column widths kept as [Druckparameter] param1; or a grouped evaluation's categories in
// their order with the total rows at the bottom.
class EvaluationTable : public FlexGrid {
    Q_OBJECT

public:
    explicit EvaluationTable(QWidget* parent = nullptr);

    // A plain list is asked for: a click on a column title sorts it again.
    void sortAsList();
    // Clears the table and sets up a list's columns (ResultGrid::Layout) with the stored widths.
    // Returns the error description when those could not be applied.
    QString formatList(int layout, bool withIncompleteColumn);
    // The list's rows below the columns set up, and its total rows.
    void showList(const QVector<QStringList>& rows);
    int listEntries() const { return rows() - 1; }
    ExportSheet listSheet(const QString& title) const;
    // Writes the list's column widths to [Druckparameter] param1.
    void keepListWidths() const;

    // A grouped evaluation, as its export has it.
    void showSheet(const ExportSheet& sheet);
};
