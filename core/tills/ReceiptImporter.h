#pragma once

#include "core/tills/ReceiptCsvParser.h"

#include <QDate>
#include <QString>
#include <QStringList>

struct ReceiptImportResult {
    QStringList errors; // the file's bad lines, or why it could not be stored; nothing was written then
    int hours = 0;
    qint64 receipts = 0;
    QDate first;
    QDate last;

    bool ok() const { return errors.isEmpty(); }
    // "8760 Stunden mit 123456 Bons importiert (01.01.2026 bis 31.12.2026)."
    QString summary() const;
};

// Stores a till export in tblKassenbons of a statistics database. The days the file covers are
// replaced, never added to, so importing the same period again gives the same rows; the whole file
// goes in one transaction, and a file with one bad line writes nothing.
class ReceiptImporter {
public:
    explicit ReceiptImporter(QString databasePath);

    ReceiptImportResult importFile(const QString& csvPath) const;
    ReceiptImportResult importReceipts(const ParsedReceipts& parsed) const;

private:
    QString store(const ParsedReceipts& parsed, const QString& connectionName) const;

    QString m_databasePath;
};
