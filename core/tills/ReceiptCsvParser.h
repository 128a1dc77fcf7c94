#pragma once

#include <QByteArray>
#include <QChar>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

// One hour of a till export: the receipts (Bons) of all its tills summed, and their turnover
// (Umsatz) where the file gives one.
struct ReceiptHour {
    QDate day;
    int hour = 0;
    qint64 receipts = 0;
    std::optional<qint64> turnoverCents;
};

struct ParsedReceipts {
    QVector<ReceiptHour> hours; // by day and hour
    QStringList errors;         // "Zeile 17: …"; a file with any is imported not at all

    bool ok() const { return errors.isEmpty(); }
    // The days the file covers: an import replaces exactly these.
    QVector<QDate> days() const;
};

// Reads receipts per hour as till systems export them: a header line naming Datum, Stunde and Bons
// (and Umsatz), in any case and order, other columns ignored; fields separated by ";" or "," (as
// the header shows), quoted with '"' where needed; dates TT.MM.JJJJ or JJJJ-MM-TT, hours 0 to 23,
// turnover with a decimal comma or point; UTF-8 with or without BOM, else Windows-1252. Lines of
// the same day and hour (several tills) are summed.
class ReceiptCsvParser {
public:
    static ParsedReceipts parse(const QByteArray& bytes);

private:
    struct Columns {
        int day = -1;
        int hour = -1;
        int receipts = -1;
        int turnover = -1;
        int count = 0;
    };

    bool readHeader(const QString& line, int lineNumber);
    void readLine(const QString& line, int lineNumber);
    std::optional<QStringList> fields(const QString& line, int lineNumber);
    void fail(int lineNumber, const QString& text);
    ParsedReceipts finish();

    QChar m_separator = QLatin1Char(';');
    Columns m_columns;
    QStringList m_header;
    QVector<ReceiptHour> m_lines;
    QStringList m_errors;
};
