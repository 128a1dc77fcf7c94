#pragma once

#include "core/evaluation/EvaluationQueries.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// A table as the exports write it: typed cells below a header row, then the total rows.
struct ExportSheet {
    enum class Kind { Text, Date, DateTime, Month, Number, Percent };

    QString title; // what the evaluation shows, for the printout
    QString note;  // printed below the table; empty for none
    QStringList headers;
    QVector<Kind> kinds;               // per column
    QVector<bool> summed;              // per column: the sum row adds up the data rows
    QVector<QVector<QVariant>> rows;   // QDate, QDateTime, double or QString; null for an empty cell
    QVector<QVector<QVariant>> totals; // "Summe" and "Mittelwert", their label in the first cell

    int columnCount() const { return static_cast<int>(headers.size()); }
};

// A plain list of text cells (as the grid shows it) with typed cells: columns of countColumns
// as numbers, "dd.MM.yyyy" cells of dateColumns as dates; the sum and the average per row of each
// count column, labelled in the first column that is no count column.
ExportSheet listSheet(const QString& title, const QStringList& headers, const QVector<QStringList>& rows,
                      const QVector<int>& dateColumns, const QVector<int>& countColumns);

// The result list of the evaluation window as shown (its columns may have been moved): "Datum"
// as dates, "Häufigkeit" as counts.
ExportSheet shownListSheet(const QString& title, const QStringList& headers, const QVector<QStringList>& rows);
// Its total rows alone, as the table shows them.
QVector<QStringList> shownListTotals(const QStringList& headers, const QVector<QStringList>& rows);

// A chart's data: one row per category (days as dates when dated), one count column per input.
ExportSheet matrixSheet(const QString& title, const QString& categoryTitle, const ChartMatrix& matrix);

// The cells of one row as the table shows them.
QStringList rowTexts(const ExportSheet& sheet, const QVector<QVariant>& cells);
// The total rows, as the table shows them.
QVector<QStringList> totalRows(const ExportSheet& sheet);
// The data rows and then the total rows, as the table shows them.
QVector<QStringList> shownRows(const ExportSheet& sheet);

// German numbers without group separators, as the table shows them.
QLocale germanNumbers();
// A number with a decimal comma and at most two decimals, "253" rather than "253,".
QString numberText(double value);

// A cell as the table shows it: dates "dd.MM.yyyy", hours "dd.MM.yyyy HH:mm", months "MM.yyyy",
// numbers with a decimal comma and at most two decimals.
QString cellText(const QVariant& value, ExportSheet::Kind kind);
