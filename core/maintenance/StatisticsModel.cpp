/*
 * Holds rows of tblstatistik in memory for a table view and writes single-cell edits straight back
 * to the database. load fills the rows and remembers the connection name, through which later
 * edits find the same connection. An edit runs from setData through editedValue, which checks it,
 * to writeBack, which changes the row only if it still holds the value read. The copy in memory
 * follows once the database has taken the edit. If the row has changed meanwhile, reread fetches
 * it again.
 */
#include "core/maintenance/StatisticsModel.h"

#include "core/maintenance/OwnConnection.h"

#include "core/storage/Database.h"
#include "core/storage/HourRows.h"
#include "core/support/DateValues.h"
#include "core/support/Logs.h"

#include <QSqlQuery>

namespace {

// The order has to match the Column enum, because a column number picks the name here. The names
// serve both as SQL column names and as headers.
const QStringList columnNames = {QStringLiteral("IP"),     QStringLiteral("Eingang"),     QStringLiteral("Datum"),
                                 QStringLiteral("Stunde"), QStringLiteral("Haeufigkeit"), QStringLiteral("Korrektur")};

const QString loadLocation = QStringLiteral(" Private Sub fuell_aus ");
const QString updateLocation = QStringLiteral(" Private Sub flex_Update ");

// The table has no key of its own; rowid names the row an edit belongs to.
QString selectStatement(bool withRange)
{
    // rowid comes first, so the cell values start at query index 1. It also settles the order of
    // rows with the same Datum, which would otherwise be open.
    return QStringLiteral("SELECT rowid, ") + StatisticsModel::Felder() + QStringLiteral(" FROM tblstatistik ") +
           (withRange ? QStringLiteral("WHERE Datum >= ? AND Datum <= ? ") : QString()) +
           QStringLiteral("ORDER BY Datum, rowid");
}

bool isNumberColumn(int column)
{
    return column == StatisticsModel::Stunde || column == StatisticsModel::Haeufigkeit;
}

} // namespace

QString StatisticsModel::Felder()
{
    return columnNames.join(QLatin1Char(','));
}

QSqlDatabase StatisticsModel::db() const
{
    // The false keeps the lookup from opening a closed connection by itself.
    return QSqlDatabase::database(m_connectionName, false);
}

bool StatisticsModel::load(const QString& connectionName, const std::optional<DayRange>& range)
{
    QSqlQuery query(QSqlDatabase::database(connectionName, false));
    query.setForwardOnly(true);
    if (!prepareLogged(query, selectStatement(range.has_value()), loadLocation))
        return false;
    // selectStatement adds the two placeholders only for a range, so the values are bound under
    // the same condition, from before to.
    if (range) {
        query.addBindValue(dayValue(range->from));
        query.addBindValue(dayValue(range->to));
    }
    if (!execLogged(query, loadLocation))
        return false;
    // The rows gather in a local vector, so the failed returns above leave the model and its views
    // untouched.
    QVector<Row> rows;
    while (query.next()) {
        Row row;
        row.rowId = query.value(0).toLongLong();
        // The 1 skips rowid: Stunde is column 3 and is read from query value 4.
        for (int column = 0; column < ColumnCount; ++column)
            row.values[column] = query.value(column + 1);
        rows.append(row);
    }
    query.finish();

    // The connection name changes together with the rows, since their row ids only have a meaning
    // in the database they were read from.
    beginResetModel();
    m_connectionName = connectionName;
    m_rows = std::move(rows);
    endResetModel();
    return true;
}

void StatisticsModel::setFrequencyLocked(bool locked)
{
    m_frequencyLocked = locked;
    // The editable flag of this column depends on the lock, so views are told that its cells
    // changed. Without rows there is no valid index to report.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, Haeufigkeit), index(rowCount() - 1, Haeufigkeit));
}

int StatisticsModel::rowCount(const QModelIndex& parent) const
{
    // A flat table has no rows below a cell, so a valid parent gives 0.
    return parent.isValid() ? 0 : m_rows.size();
}

int StatisticsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Row and column must be in range; neither is checked here.
QString StatisticsModel::shownText(int row, int column) const
{
    const QVariant& value = m_rows.at(row).values[column];
    if (value.isNull())
        return QString();
    if (column == Datum) {
        const auto day = fromDayValue(value.toString());
        // A text that fromDayValue cannot read is shown as stored.
        return day ? shortDate(*day) : value.toString();
    }
    return value.toString();
}

QString StatisticsModel::FeldInhalt(int row, int column) const
{
    if (m_rows.at(row).values[column].isNull() && isNumberColumn(column))
        return QStringLiteral("0");
    return shownText(row, column);
}

bool StatisticsModel::isRightAligned(int column)
{
    return isNumberColumn(column);
}

QVariant StatisticsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return shownText(index.row(), index.column());
    case Qt::EditRole:
        return index.column() == Haeufigkeit || index.column() == Korrektur
                   ? m_rows.at(index.row()).values[index.column()].toString()
                   : shownText(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (isRightAligned(index.column()) ? Qt::AlignRight : Qt::AlignLeft));
    default:
        return {};
    }
}

QVariant StatisticsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // value() gives an empty text for a section beyond the last name, where at() would not allow
    // it.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return columnNames.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags StatisticsModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.column() == Korrektur || (index.column() == Haeufigkeit && !m_frequencyLocked))
        flags |= Qt::ItemIsEditable;
    return flags;
}

// Haeufigkeit takes a count an hour row can hold (an empty cell is Null); Korrektur any text.
std::optional<QVariant> StatisticsModel::editedValue(int column, const QVariant& value) const
{
    const QString text = value.toString().trimmed();
    // Korrektur keeps its blanks, as only text was trimmed. A null QString would be bound as SQL
    // Null, so it is turned into an empty text that is not null.
    if (column == Korrektur)
        return QVariant(value.toString().isNull() ? QStringLiteral("") : value.toString());
    // An entry of nothing but blanks becomes Null: a QVariant of type int without a value.
    if (text.isEmpty())
        return QVariant(QMetaType::fromType<int>());
    bool ok = false;
    const int count = text.toInt(&ok);
    // "12a" and "1.5" leave ok false, while "-1" is read as a number and stopped by the lower
    // bound. Both 0 and maxRowCount are accepted.
    if (!ok || count < 0 || count > HourRows::maxRowCount)
        return std::nullopt;
    return QVariant(count);
}

bool StatisticsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Asking flags here makes the frequency lock hold for callers that set a value without a view.
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const auto newValue = editedValue(index.column(), value);
    if (!newValue) {
        Q_EMIT editRefused(QStringLiteral("Bitte eine ganze Zahl von 0 bis %1 eingeben.").arg(HourRows::maxRowCount));
        return false;
    }
    // The database goes first. After a failure the cell keeps its old value, or shows what reread
    // found.
    if (!writeBack(index.row(), index.column(), *newValue))
        return false;
    m_rows[index.row()].values[index.column()] = *newValue;
    Q_EMIT dataChanged(index, index);
    return true;
}

// Optimistic: the row is only changed while it still holds the value read; otherwise the row is
// read again and the edit is refused.
bool StatisticsModel::writeBack(int row, int column, const QVariant& value)
{
    // A column name cannot be bound as a value, so it is put into the statement text; it comes
    // from the fixed list above.
    const QString name = columnNames.at(column);
    const QVariant& old = m_rows.at(row).values[column];
    QSqlQuery query(db());
    if (!prepareLogged(query,
                       QStringLiteral("UPDATE tblstatistik SET ") + name +
                           QStringLiteral(" = ? WHERE rowid = ? AND (") + name + QStringLiteral(" = ? OR (") + name +
                           QStringLiteral(" IS NULL AND ? IS NULL))"),
                       updateLocation))
        return false;
    // The values follow the placeholders: new value, row id, then the old value twice. In SQL, =
    // is not true for Null, so the second part of the condition covers an old Null. If Null was
    // read and the row now holds 5, neither part matches and no row is changed.
    query.addBindValue(value);
    query.addBindValue(m_rows.at(row).rowId);
    query.addBindValue(old);
    query.addBindValue(old);
    if (!execLogged(query, updateLocation))
        return false;
    // rowid is unique, so one changed row means success. A count of 0 means the row is gone or its
    // cell holds another value.
    if (query.numRowsAffected() == 1)
        return true;
    logError(updateLocation, QStringLiteral("Der Datensatz wurde inzwischen geändert oder gelöscht."));
    reread(row);
    return false;
}

void StatisticsModel::reread(int row)
{
    QSqlQuery query(db());
    query.setForwardOnly(true);
    if (!prepareLogged(query,
                       QStringLiteral("SELECT ") + Felder() + QStringLiteral(" FROM tblstatistik WHERE rowid = ?"),
                       updateLocation))
        return;
    query.addBindValue(m_rows.at(row).rowId);
    // A deleted row gives no result here, so its old values stay in the model.
    if (!execLogged(query, updateLocation) || !query.next())
        return;
    // This SELECT has no rowid in front, so query index and column are equal, unlike in load.
    for (int column = 0; column < ColumnCount; ++column)
        m_rows[row].values[column] = query.value(column);
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}
