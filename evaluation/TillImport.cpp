/*
 * Runs a receipt import on a worker thread and reports its outcome on the thread of this object.
 * start() asks for the file and hands the job to m_import, whose finished signal leads to
 * report(), which shows the box and then emits finished().
 */
#include "evaluation/TillImport.h"

#include "core/storage/Database.h"
#include "core/support/ProgramDir.h"
#include "ui/MessageBox.h"
#include "ui/OpenFileDialog.h"

#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString caption = QStringLiteral("Kassendaten importieren");
// More would not fit a message box; the first lines show what is wrong.
constexpr int shownErrors = 10;

QString failureText(const QStringList& errors)
{
    // mid() copes with shorter lists. Twelve errors give ten lines and "… und 2 weitere Fehler."
    QString text = QStringLiteral("Es wurde nichts importiert:\r") + errors.mid(0, shownErrors).join(QLatin1Char('\r'));
    if (errors.size() > shownErrors)
        text += QStringLiteral("\r… und %1 weitere Fehler.").arg(errors.size() - shownErrors);
    return text;
}

} // namespace

TillImport::TillImport(QWidget* dialogParent) : QObject(dialogParent), m_dialogParent(dialogParent)
{
    connect(&m_import, &QFutureWatcher<ReceiptImportResult>::finished, this, &TillImport::report);
}

TillImport::~TillImport()
{
    // A job started by QtConcurrent::run cannot be cancelled, so destruction blocks until the
    // import has ended.
    m_import.waitForFinished();
}

void TillImport::start()
{
    if (isRunning())
        return;
    const QString file = OpenFileDialog::ask(m_dialogParent, caption, programDir(),
                                             QStringLiteral("Kassendaten (*.csv *.txt);;Alle Dateien (*)"));
    if (file.isEmpty())
        return;
    const QString database = databaseFile();
    // The lambda holds copies of both paths and not this object, and the importer is created on
    // the worker thread.
    m_import.setFuture(QtConcurrent::run([database, file] { return ReceiptImporter(database).importFile(file); }));
}

void TillImport::report()
{
    const ReceiptImportResult result = m_import.result();
    if (result.ok())
        MessageBox::show(m_dialogParent, caption, result.summary(), QMessageBox::Ok, QMessageBox::Information);
    else
        MessageBox::show(m_dialogParent, caption, failureText(result.errors), QMessageBox::Ok, QMessageBox::Warning);
    Q_EMIT finished(result.ok());
}
