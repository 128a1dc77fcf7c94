/*
 * Routes each file question to the stored answerer, or to Qt's own file dialog while none is
 * stored.
 */
#include "ui/OpenFileDialog.h"

#include <QFileDialog>

namespace {
OpenFileDialog::Answerer answerer;
} // namespace

namespace OpenFileDialog {

// An empty function brings the real dialog back.
void setAnswerer(Answerer newAnswerer)
{
    answerer = std::move(newAnswerer);
}

QString ask(QWidget* parent, const QString& caption, const QString& directory, const QString& filter)
{
    if (answerer)
        return answerer(Asked{caption, directory, filter});
    return QFileDialog::getOpenFileName(parent, caption, directory, filter);
}

} // namespace OpenFileDialog
