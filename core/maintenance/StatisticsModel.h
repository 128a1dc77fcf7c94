#pragma once

#include <QAbstractTableModel>
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVector>
#include <array>
#include <optional>

// A range of days, both days included.
struct DayRange {
    QDate from;
    QDate to;
};

// The hourly count rows of tblstatistik as the statistics view shows them. Korrektur can always
// be edited, Haeufigkeit only while the frequency lock is off; an edit is written back to its row
// at once.
class StatisticsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { IP, Eingang, Datum, Stunde, Haeufigkeit, Korrektur, ColumnCount };

    // "IP,Eingang,Datum,Stunde,Haeufigkeit,Korrektur"
    static QString Felder();

    using QAbstractTableModel::QAbstractTableModel;

    // All rows, or those of a day range, ordered by Datum, read through the named connection.
    // False when the query failed; the rows shown before then stay.
    bool load(const QString& connectionName, const std::optional<DayRange>& range);

    void setFrequencyLocked(bool locked);
    bool frequencyLocked() const { return m_frequencyLocked; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // The cell as the grid shows it; Null is the empty text.
    QString shownText(int row, int column) const;
    // The field as printed: a Null number gives 0, any other Null the empty text.
    QString FeldInhalt(int row, int column) const;
    static bool isRightAligned(int column);

Q_SIGNALS:
    // An edited value was not taken; message tells the user why.
    void editRefused(const QString& message);

private:
    struct Row {
        qint64 rowId = 0;
        std::array<QVariant, ColumnCount> values;
    };

    std::optional<QVariant> editedValue(int column, const QVariant& value) const;
    bool writeBack(int row, int column, const QVariant& value);
    void reread(int row);

    QSqlDatabase db() const;

    QString m_connectionName;
    QVector<Row> m_rows;
    bool m_frequencyLocked = true;
};
