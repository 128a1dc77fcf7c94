#pragma once

#include <QMessageBox>
#include <functional>

class QWidget;

// Every message box of both programs goes through here, so tests can answer them.
namespace MessageBox {

struct Shown {
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
};

using Answerer = std::function<QMessageBox::StandardButton(const Shown&)>;

QMessageBox::StandardButton show(QWidget* parent, const QString& title, const QString& text,
                                 QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                 QMessageBox::Icon icon = QMessageBox::NoIcon,
                                 QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton information(QWidget* parent, const QString& text);
QMessageBox::StandardButton question(QWidget* parent, const QString& text);

// The title every box shows unless it names its own.
void setProgramTitle(const QString& title);
QString programTitle();

// While an answerer is set no box is shown; the answerer's button is returned instead.
void setAnswerer(Answerer answerer);

// Texts use a lone CR as line break; a box shows it as a real line break.
QString displayText(const QString& text);

} // namespace MessageBox
