#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QTableView>
#include <QVector>
#include <functional>
#include <optional>

// How DoSort orders the data rows by one column.
enum class SortOrder {
    None,              // rows stay as they are
    GenericAscending,  // numbers as numbers, dates as dates, other cells as text
    GenericDescending, // the reverse of GenericAscending
    NumericAscending,  // by numeric value; a cell that is no number counts as 0
};

// Text cells of a grid with one fixed header row; data rows in the order appended, then the
// total rows, which no sort moves.
class FlexModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void reset(const QStringList& headers);
    void appendRows(const QVector<QStringList>& rows);
    void setTotals(const QVector<QStringList>& totals);
    void sortBy(int column, SortOrder order);
    void moveColumn(int from, int to);

    const QStringList& headers() const { return m_headers; }
    const QVector<QStringList>& rows() const { return m_rows; }
    const QVector<QStringList>& totals() const { return m_totals; }

private:
    const QStringList& rowAt(int row) const;

    QStringList m_headers;
    QVector<QStringList> m_rows;
    QVector<QStringList> m_totals;
};

// The grid of both programs: header row, TAB-separated data rows, sorting by a pressed
// header, moving a column by dragging its header, column widths kept in twips.
class FlexGrid : public QTableView {
    Q_OBJECT

public:
    explicit FlexGrid(QWidget* parent = nullptr);

    // Clears all rows and sets the columns with their header texts.
    void resetGrid(const QStringList& headers);
    // One row; TABs split the text into the cells of columns 0, 1, 2, ...
    void addItem(const QString& tabSeparated);
    void addRows(const QVector<QStringList>& rows);
    // The rows below the data rows (sum, average); they stay at the bottom when sorting.
    void setTotalRows(const QVector<QStringList>& totals);

    // The header row and the data rows, as the grid counts them; the total rows follow.
    int rows() const { return static_cast<int>(m_model.rows().size()) + 1; }
    int totalRows() const { return static_cast<int>(m_model.totals().size()); }
    int cols() const { return m_model.columnCount(); }
    // Row 0 is the header row; rows() and after are the total rows.
    QString textMatrix(int row, int column) const;
    const FlexModel& model() const { return m_model; }

    void setColWidthTwips(int column, int twips);
    int colWidthTwips(int column) const;

    // Which order a sort by a given column uses; generic ascending unless set.
    void setSortOrderFor(std::function<SortOrder(int column)> orderFor);
    void DoSort(int column);

    // The press on a header cell and the drop of the dragged header, as the mouse does them.
    void pressHeader(int column);
    void dropOnColumn(int column);

    static int twipsToPixels(int twips);
    static int pixelsToTwips(int pixels);

private:
    void onSectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex);

    FlexModel m_model;
    QVector<int> m_twips; // width set per column, kept while the user leaves it as it is
    std::function<SortOrder(int)> m_orderFor;
    std::optional<int> m_tag; // the header column last pressed
};

// The sort key comparison used by the generic orders; exposed for tests of the order itself.
bool genericLess(const QString& left, const QString& right);
