#pragma once

#include <QString>
#include <functional>

class QWidget;

// Every "open" file dialog goes through here, so tests can answer it.
namespace OpenFileDialog {

struct Asked {
    QString caption;
    QString directory; // where the dialog starts
    QString filter;
};

using Answerer = std::function<QString(const Asked&)>;

// The chosen file, or an empty text when the user cancelled.
QString ask(QWidget* parent, const QString& caption, const QString& directory, const QString& filter);

// While an answerer is set no dialog is shown; the answerer's path is returned instead.
void setAnswerer(Answerer answerer);

} // namespace OpenFileDialog
