/*
 * Gets a save path from one file-wide answerer if set, otherwise from Qt's file dialog.
 */
#include "ui/SaveFileDialog.h"

#include <QFileDialog>

namespace {
SaveFileDialog::Answerer answerer;
} // namespace

namespace SaveFileDialog {

void setAnswerer(Answerer newAnswerer)
{
    answerer = std::move(newAnswerer);
}

QString ask(QWidget* parent, const QString& caption, const QString& proposedPath, const QString& filter)
{
    // An empty function tests false, so setting one brings the dialog back.
    if (answerer)
        return answerer(Asked{caption, proposedPath, filter});
    return QFileDialog::getSaveFileName(parent, caption, proposedPath, filter);
}

} // namespace SaveFileDialog
