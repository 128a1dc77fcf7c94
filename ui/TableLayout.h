#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

// A table as it goes on paper: texts only, the total rows after the data rows.
struct PrintTable {
    QStringList headers;
    QVector<QStringList> rows;  // the data rows, then the total rows
    int totalsFrom = 0;         // the first total row, printed bold
    QVector<bool> rightAligned; // per column: numbers stand right-aligned
    int labelColumns = 1;       // the leading columns that name a row, repeated on every page
};

// What the layout needs to know of the fonts, in the page's units.
struct TableMetrics {
    std::function<double(const QString&)> textWidth; // a data cell
    std::function<double(const QString&)> boldWidth; // a header or total cell
    double lineHeight = 0;
    double padding = 0; // inside a cell, left and right
};

// One page of a table: a run of rows and the columns shown beside the label columns.
struct TablePage {
    int firstRow = 0;
    int endRow = 0;       // one past the last row
    QVector<int> columns; // the label columns first
};

// Where a table's cells go on pages of a given size: every column as wide as its widest cell and
// the longest word of its header, so no number is ever cut; headers wrapped at spaces over as many
// lines as they need; the columns that do not fit beside the label columns go on further pages,
// which repeat the label columns and the header. The columns of one series ("IN", "IN Vorjahr",
// "IN Differenz", …) stay on one page when they fit on one. Pages go row block by row block, each
// row block over all its column pages.
class TableLayout {
public:
    TableLayout(const PrintTable& table, const TableMetrics& metrics, double width, double height);

    double columnWidth(int column) const { return m_widths.at(column); }
    // The header of a column in the lines it is printed in.
    const QStringList& headerLines(int column) const { return m_headerLines.at(column); }
    // The lines of the longest header; the header row is as high as they take.
    int headerLineCount() const { return m_headerLineCount; }
    double headerHeight() const { return m_headerHeight; }
    double rowHeight() const { return m_rowHeight; }
    int rowsPerPage() const { return m_rowsPerPage; }
    int columnPageCount() const { return static_cast<int>(m_columnPages.size()); }
    const QVector<TablePage>& pages() const { return m_pages; }

    // Fewer pages side by side first (a row read across fewer sheets), then fewer pages.
    bool fitsBetterThan(const TableLayout& other) const;

private:
    void measureColumns(const PrintTable& table, double width);
    void splitColumns(const PrintTable& table, double width);
    void splitRows(const PrintTable& table, double height);

    TableMetrics m_metrics;
    QVector<double> m_widths;
    QVector<QStringList> m_headerLines;
    int m_headerLineCount = 1;
    double m_headerHeight = 0;
    double m_rowHeight = 0;
    int m_rowsPerPage = 1;
    QVector<QVector<int>> m_columnPages;
    QVector<TablePage> m_pages;
};

// A text wrapped at spaces into lines no wider than width; a word wider than that is broken
// between characters.
QStringList wrappedLines(const QString& text, double width, const std::function<double(const QString&)>& textWidth);
