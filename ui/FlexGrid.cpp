/*
 * Holds a grid's cells as text and shows them in a table view that sorts by a pressed header and
 * moves columns by dragging. Data rows and total rows live in separate lists that the model
 * presents as one run of rows, which is how sorting leaves the totals in place. A header press
 * records the column and sorts by it; a drop moves the cells themselves with their widths and
 * sorts again. Until resetGrid sets the columns, width settings and sorts are ignored.
 */
#include "ui/FlexGrid.h"

#include <QDateTime>
#include <QFont>
#include <QHeaderView>
#include <algorithm>
#include <numeric>

namespace {

constexpr int twipsPerPixel = 15;
constexpr int defaultTwips = 2000;

// What a cell compares as. Kinds rank numbers before dates before texts.
struct SortKey {
    enum Kind { Number, Date, Text } kind = Text;
    double number = 0;
    qint64 moment = 0;
    QString text;
};

// Tries the formats in turn and takes the first that fits the entire text. A date without a time
// counts as midnight, so it sorts before later times of that day.
std::optional<QDateTime> cellMoment(const QString& cell)
{
    static const QStringList formats = {QStringLiteral("d.M.yyyy"), QStringLiteral("d.M.yyyy H:mm:ss"),
                                        QStringLiteral("d.M.yyyy H:mm"), QStringLiteral("yyyy-MM-dd"),
                                        QStringLiteral("yyyy-MM-dd HH:mm:ss")};
    for (const QString& format : formats) {
        const QDateTime moment = QDateTime::fromString(cell, format);
        if (moment.isValid())
            return moment;
    }
    return std::nullopt;
}

// Number is tried before date, and both ignore surrounding blanks. "9" sorts before "10" as a
// number and "31.1.2024" before "1.2.2024" as a date, where plain text would reverse both. An
// empty cell stays Text, so in ascending order it follows numbers and dates.
SortKey genericKey(const QString& cell)
{
    SortKey key;
    const QString trimmed = cell.trimmed();
    bool isNumber = false;
    key.number = trimmed.toDouble(&isNumber);
    if (isNumber && !trimmed.isEmpty()) {
        key.kind = SortKey::Number;
        return key;
    }
    if (const auto moment = cellMoment(trimmed)) {
        key.kind = SortKey::Date;
        key.moment = moment->toMSecsSinceEpoch();
        return key;
    }
    key.text = cell;
    return key;
}

bool keyLess(const SortKey& left, const SortKey& right)
{
    if (left.kind != right.kind)
        return left.kind < right.kind;
    switch (left.kind) {
    case SortKey::Number:
        return left.number < right.number;
    case SortKey::Date:
        return left.moment < right.moment;
    case SortKey::Text:
        break;
    }
    // Texts that differ only in case are ordered by the exact comparison, so "a" and "A" are not
    // ties and their order does not depend on the input.
    const int folded = left.text.compare(right.text, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : left.text < right.text;
}

double numericValue(const QString& cell)
{
    bool isNumber = false;
    const double value = cell.trimmed().toDouble(&isNumber);
    return isNumber ? value : 0.0;
}

} // namespace

bool genericLess(const QString& left, const QString& right)
{
    return keyLess(genericKey(left), genericKey(right));
}

int FlexModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size() + m_totals.size());
}

// row must be below rowCount(), since at() does not accept a position outside the list. With 5
// data rows, row 6 is entry 1 of the totals.
const QStringList& FlexModel::rowAt(int row) const
{
    return row < m_rows.size() ? m_rows.at(row) : m_totals.at(row - m_rows.size());
}

int FlexModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_headers.size());
}

QVariant FlexModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::FontRole && index.row() >= m_rows.size()) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    return rowAt(index.row()).value(index.column());
}

QVariant FlexModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_headers.value(section);
    return section + 1;
}

void FlexModel::reset(const QStringList& headers)
{
    beginResetModel();
    m_headers = headers;
    m_rows.clear();
    m_totals.clear();
    endResetModel();
}

void FlexModel::appendRows(const QVector<QStringList>& rows)
{
    if (rows.isEmpty())
        return;
    // New rows go in behind the data rows and in front of the totals, so the announced range
    // starts at m_rows.size(), not at rowCount().
    const int first = static_cast<int>(m_rows.size());
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    m_rows += rows;
    endInsertRows();
}

void FlexModel::setTotals(const QVector<QStringList>& totals)
{
    // Removal and insertion are announced separately, as the number of total rows may differ.
    // m_totals changes inside each begin/end pair so that attached views keep a matching row
    // count.
    const int first = static_cast<int>(m_rows.size());
    if (!m_totals.isEmpty()) {
        beginRemoveRows({}, first, first + static_cast<int>(m_totals.size()) - 1);
        m_totals.clear();
        endRemoveRows();
    }
    if (totals.isEmpty())
        return;
    beginInsertRows({}, first, first + static_cast<int>(totals.size()) - 1);
    m_totals = totals;
    endInsertRows();
}

void FlexModel::sortBy(int column, SortOrder order)
{
    if (order == SortOrder::None || column < 0 || column >= m_headers.size())
        return;
    // Sorting positions rather than rows lets the keys be worked out once per row and looked up by
    // original index. Values 3, 1, 2 give positions 1, 2, 0.
    std::vector<int> positions(static_cast<size_t>(m_rows.size()));
    std::iota(positions.begin(), positions.end(), 0);
    if (order == SortOrder::NumericAscending) {
        std::vector<double> values;
        values.reserve(positions.size());
        for (const QStringList& row : std::as_const(m_rows))
            values.push_back(numericValue(row.value(column)));
        std::stable_sort(positions.begin(), positions.end(),
                         [&](int a, int b) { return values[size_t(a)] < values[size_t(b)]; });
    } else {
        std::vector<SortKey> keys;
        keys.reserve(positions.size());
        for (const QStringList& row : std::as_const(m_rows))
            keys.push_back(genericKey(row.value(column)));
        const bool descending = order == SortOrder::GenericDescending;
        std::stable_sort(positions.begin(), positions.end(), [&](int a, int b) {
            // Descending swaps the arguments instead of reversing the result, so rows with equal
            // keys keep their existing order.
            return descending ? keyLess(keys[size_t(b)], keys[size_t(a)]) : keyLess(keys[size_t(a)], keys[size_t(b)]);
        });
    }
    Q_EMIT layoutAboutToBeChanged();
    QVector<QStringList> sorted;
    sorted.reserve(m_rows.size());
    for (int position : positions)
        sorted.append(m_rows.at(position));
    m_rows = std::move(sorted);
    Q_EMIT layoutChanged();
}

void FlexModel::moveColumn(int from, int to)
{
    const int count = static_cast<int>(m_headers.size());
    if (from == to || from < 0 || to < 0 || from >= count || to >= count)
        return;
    Q_EMIT layoutAboutToBeChanged();
    m_headers.move(from, to);
    for (QVector<QStringList>* part : {&m_rows, &m_totals}) {
        for (QStringList& row : *part) {
            // Short rows are filled up first because move() needs both positions to exist. Moving
            // 0 to 2 turns A, B, C into B, C, A.
            while (row.size() < count)
                row.append(QString());
            row.move(from, to);
        }
    }
    Q_EMIT layoutChanged();
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, count - 1);
}

FlexGrid::FlexGrid(QWidget* parent) : QTableView(parent)
{
    setModel(&m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    connect(horizontalHeader(), &QHeaderView::sectionPressed, this, &FlexGrid::pressHeader);
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, &FlexGrid::onSectionMoved);
}

void FlexGrid::resetGrid(const QStringList& headers)
{
    m_tag.reset();
    m_model.reset(headers);
    // Widths of columns that existed before survive the reset; added entries start at 0 and get
    // the default.
    m_twips.resize(headers.size());
    for (int column = 0; column < headers.size(); ++column) {
        if (m_twips[column] == 0)
            m_twips[column] = defaultTwips;
        setColumnWidth(column, twipsToPixels(m_twips[column]));
    }
}

void FlexGrid::addItem(const QString& tabSeparated)
{
    m_model.appendRows({tabSeparated.split(QLatin1Char('\t'))});
}

void FlexGrid::addRows(const QVector<QStringList>& rows)
{
    m_model.appendRows(rows);
}

void FlexGrid::setTotalRows(const QVector<QStringList>& totals)
{
    m_model.setTotals(totals);
}

QString FlexGrid::textMatrix(int row, int column) const
{
    if (row == 0)
        return m_model.headers().value(column);
    if (row < rows())
        return m_model.rows().value(row - 1).value(column);
    // With 3 data rows, rows() is 4: row 3 is the last data row and row 4 the first total.
    return m_model.totals().value(row - rows()).value(column);
}

void FlexGrid::setColWidthTwips(int column, int twips)
{
    if (column < 0 || column >= cols())
        return;
    m_twips[column] = twips;
    setColumnWidth(column, twipsToPixels(twips));
}

int FlexGrid::colWidthTwips(int column) const
{
    // Whole pixels lose the remainder: 2000 twips become 133 pixels, which convert back to 1995.
    // The kept value is returned while it still matches the width on screen; after a drag to 140
    // pixels the result is 2100.
    const int pixels = columnWidth(column);
    const int kept = m_twips.value(column);
    return twipsToPixels(kept) == pixels ? kept : pixelsToTwips(pixels);
}

void FlexGrid::setSortOrderFor(std::function<SortOrder(int)> orderFor)
{
    m_orderFor = std::move(orderFor);
}

void FlexGrid::DoSort(int column)
{
    if (column < 0 || column >= cols())
        return;
    setCurrentIndex(m_model.index(currentIndex().isValid() ? currentIndex().row() : 0, column));
    m_model.sortBy(column, m_orderFor ? m_orderFor(column) : SortOrder::GenericAscending);
}

void FlexGrid::pressHeader(int column)
{
    m_tag = column;
    DoSort(column);
}

void FlexGrid::dropOnColumn(int column)
{
    if (!m_tag || column < 0 || column >= cols())
        return;
    const int from = *m_tag;
    setUpdatesEnabled(false);
    // Widths are read before the move, because they belong to positions and would otherwise stay
    // behind when the cells move.
    QVector<int> widths;
    for (int c = 0; c < cols(); ++c)
        widths.append(colWidthTwips(c));
    widths.move(from, column);
    m_model.moveColumn(from, column);
    for (int c = 0; c < cols(); ++c)
        setColWidthTwips(c, widths[c]);
    m_tag = column;
    DoSort(column);
    setUpdatesEnabled(true);
}

void FlexGrid::onSectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex)
{
    Q_UNUSED(logicalIndex)
    // The header only shows the drag; the data itself moves, so column numbers stay positions.
    QHeaderView* header = horizontalHeader();
    {
        // Moving the section back would emit sectionMoved again and re-enter this slot; the
        // blocker prevents that.
        const QSignalBlocker blocker(header);
        header->moveSection(newVisualIndex, oldVisualIndex);
    }
    // With the header restored, visual and logical positions agree, so both visual indexes serve
    // as column numbers.
    m_tag = oldVisualIndex;
    dropOnColumn(newVisualIndex);
}

int FlexGrid::twipsToPixels(int twips)
{
    return twips / twipsPerPixel;
}

int FlexGrid::pixelsToTwips(int pixels)
{
    return pixels * twipsPerPixel;
}
