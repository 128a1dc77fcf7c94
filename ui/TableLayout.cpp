/*
 * Divides a table into pages by measured text widths. The constructor runs three steps whose order
 * matters: column widths and the header height come first, then the columns are gathered into sets
 * that fit the page width, then the rows are cut by the height left under the header. Each row
 * block is paired with each column set. Widths, heights and metrics must share one unit, because
 * they are compared and added directly.
 */
#include "ui/TableLayout.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double rowLines = 1.4;    // a row's height in text lines
constexpr double headerSpace = 0.4; // below and above the header lines, in text lines
constexpr double tolerance = 1e-6;  // sums of widths compared with the room on a page

// A word too wide for a line, in pieces that each fit (at least one character each).
QStringList brokenWord(const QString& word, double width, const std::function<double(const QString&)>& textWidth)
{
    QStringList pieces;
    QString piece;
    for (const QChar character : word) {
        // A piece is closed just before it would grow too wide: with a width of 10 and characters
        // 4 wide, "abcde" gives "ab", "cd", "e". An empty piece takes its character unchecked.
        if (!piece.isEmpty() && textWidth(piece + character) > width) {
            pieces.append(piece);
            piece.clear();
        }
        piece += character;
    }
    if (!piece.isEmpty())
        pieces.append(piece);
    return pieces;
}

// The first column of each series: a column whose header is that of the series' first column
// followed by a word ("IN Vorjahr" after "IN") belongs to it.
QVector<QVector<int>> seriesGroups(const QStringList& headers, int from)
{
    QVector<QVector<int>> groups;
    for (int column = from; column < headers.size(); ++column) {
        // Compares with the group's first header, not the previous one, so "IN Differenz" still
        // joins after "IN Vorjahr". The added space keeps "INX" out, and an empty header gathers
        // no followers.
        const bool continues = !groups.isEmpty() && !headers.at(groups.last().first()).isEmpty() &&
                               headers.at(column).startsWith(headers.at(groups.last().first()) + QLatin1Char(' '));
        if (continues)
            groups.last().append(column);
        else
            groups.append(QVector<int>{column});
    }
    return groups;
}

} // namespace

QStringList wrappedLines(const QString& text, double width, const std::function<double(const QString&)>& textWidth)
{
    QStringList lines;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // After a broken word the last line is its final piece, so the next word may still join
        // that piece.
        if (!lines.isEmpty() && textWidth(lines.last() + QLatin1Char(' ') + word) <= width) {
            lines.last() += QLatin1Char(' ') + word;
            continue;
        }
        lines += textWidth(word) <= width ? QStringList{word} : brokenWord(word, width, textWidth);
    }
    return lines;
}

TableLayout::TableLayout(const PrintTable& table, const TableMetrics& metrics, double width, double height)
    : m_metrics(metrics), m_rowHeight(metrics.lineHeight * rowLines)
{
    measureColumns(table, width);
    splitColumns(table, width);
    splitRows(table, height);
}

void TableLayout::measureColumns(const PrintTable& table, double width)
{
    const int labels = std::min(table.labelColumns, static_cast<int>(table.headers.size()));
    double labelWidth = 0;
    for (int column = 0; column < table.headers.size(); ++column) {
        double widest = 0;
        for (const QString& word : table.headers.at(column).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            widest = std::max(widest, m_metrics.boldWidth(word));
        for (int row = 0; row < table.rows.size(); ++row) {
            // Total rows are printed bold, so they are measured bold too; the normal font could
            // make the column too narrow.
            const auto& measure = row >= table.totalsFrom ? m_metrics.boldWidth : m_metrics.textWidth;
            widest = std::max(widest, measure(table.rows.at(row).value(column)));
        }
        // A label column leaves half the page to the others, and no column is wider than a page.
        const double room = column < labels ? width / 2 : std::max(width - labelWidth, width / 2);
        // With a width of 100 and labels taking 20, another column may use up to 80; with labels
        // taking 70, it may still use 50.
        const double cell = std::min(widest + 2 * m_metrics.padding, room);
        if (column < labels)
            labelWidth += cell;
        m_widths.append(cell);
        m_headerLines.append(wrappedLines(table.headers.at(column), cell - 2 * m_metrics.padding, m_metrics.boldWidth));
    }
    for (const QStringList& header : std::as_const(m_headerLines))
        m_headerLineCount = std::max(m_headerLineCount, static_cast<int>(header.size()));
    // One header line gives 1 + 2 * 0.4 = 1.8 text lines of height.
    m_headerHeight = (m_headerLineCount + 2 * headerSpace) * m_metrics.lineHeight;
}

void TableLayout::splitColumns(const PrintTable& table, double width)
{
    const int labels = std::min(table.labelColumns, static_cast<int>(m_widths.size()));
    QVector<int> labelColumns;
    double room = width;
    for (int column = 0; column < labels; ++column) {
        labelColumns.append(column);
        room -= m_widths.at(column);
    }
    QVector<int> current;
    double used = 0;
    // Does nothing while no column is waiting, so a call before the first column adds no page.
    const auto startPage = [&] {
        if (!current.isEmpty())
            m_columnPages.append(labelColumns + current);
        current.clear();
        used = 0;
    };
    const auto place = [&](int column) {
        current.append(column);
        used += m_widths.at(column);
    };
    for (const QVector<int>& group : seriesGroups(table.headers, labels)) {
        double groupWidth = 0;
        for (int column : group)
            groupWidth += m_widths.at(column);
        // A series that fits a page whole moves to a new one instead of being split. With room 100
        // and 60 used, a series of 50 starts a new page, while one of 120 begins here and is split
        // below.
        if (used + groupWidth > room + tolerance && groupWidth <= room + tolerance)
            startPage();
        for (int column : group) {
            // The first column of a page is placed even when it exceeds the room, so none is
            // dropped.
            if (!current.isEmpty() && used + m_widths.at(column) > room + tolerance)
                startPage();
            place(column);
        }
    }
    startPage();
    // A table with nothing but label columns still gets one column set.
    if (m_columnPages.isEmpty())
        m_columnPages.append(labelColumns);
}

void TableLayout::splitRows(const PrintTable& table, double height)
{
    // The tolerance saves a row from rounding: 9.9999999 counts as 10. The minimum of 1 keeps the
    // loop below advancing on a page too low for a row.
    m_rowsPerPage = std::max(1, static_cast<int>(std::floor((height - m_headerHeight) / m_rowHeight + tolerance)));
    const int rows = static_cast<int>(table.rows.size());
    int first = 0;
    // The body runs once even without rows, which gives a page with just the header.
    do {
        const int end = std::min(rows, first + m_rowsPerPage);
        for (const QVector<int>& columns : std::as_const(m_columnPages))
            m_pages.append(TablePage{first, end, columns});
        first = end;
    } while (first < rows);
}

bool TableLayout::fitsBetterThan(const TableLayout& other) const
{
    if (columnPageCount() != other.columnPageCount())
        return columnPageCount() < other.columnPageCount();
    return m_pages.size() < other.m_pages.size();
}
