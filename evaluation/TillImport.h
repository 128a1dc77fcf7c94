#pragma once

#include "core/tills/ReceiptImporter.h"

#include <QFutureWatcher>
#include <QObject>

class QWidget;

// "Kassendaten importieren …": a till export the user picks goes into tblKassenbons, off the user
// interface's thread (the station may hold the write lock for seconds). The outcome in a message
// box: "… Stunden mit … Bons importiert" or the bad lines with their numbers.
class TillImport : public QObject {
    Q_OBJECT

public:
    explicit TillImport(QWidget* dialogParent);
    ~TillImport() override;

    // Asks for the file and imports it; nothing while an import runs.
    void start();
    bool isRunning() const { return m_import.isRunning(); }

Q_SIGNALS:
    // After the message box was answered.
    void finished(bool imported);

private:
    void report();

    QWidget* m_dialogParent;
    QFutureWatcher<ReceiptImportResult> m_import;
};
