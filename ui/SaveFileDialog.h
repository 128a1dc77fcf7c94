#pragma once

#include <QString>
#include <functional>

class QWidget;

// Every "save as" file dialog goes through here, so tests can answer it.
namespace SaveFileDialog {

struct Asked {
    QString caption;
    QString proposedPath; // the directory the dialog starts in and the file name it proposes
    QString filter;
};

using Answerer = std::function<QString(const Asked&)>;

// The chosen path, or an empty text when the user cancelled.
QString ask(QWidget* parent, const QString& caption, const QString& proposedPath, const QString& filter);

// While an answerer is set no dialog is shown; the answerer's path is returned instead.
void setAnswerer(Answerer answerer);

} // namespace SaveFileDialog
