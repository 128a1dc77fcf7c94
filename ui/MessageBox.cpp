/*
 * Shows message boxes through one function, show, which information and question call with the
 * program title. The answerer and the title are shared by the whole process. An empty answerer,
 * the initial state, lets real boxes appear.
 */
#include "ui/MessageBox.h"

#include <QCoreApplication>

namespace {
MessageBox::Answerer answerer;
QString title;
} // namespace

namespace MessageBox {

void setProgramTitle(const QString& programTitle)
{
    title = programTitle;
}

QString programTitle()
{
    return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

void setAnswerer(Answerer newAnswerer)
{
    answerer = std::move(newAnswerer);
}

QString displayText(const QString& text)
{
    QString shown = text;
    // CRLF goes first; otherwise its CR would become a second line break.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

QMessageBox::StandardButton show(QWidget* parent, const QString& boxTitle, const QString& text,
                                 QMessageBox::StandardButtons buttons, QMessageBox::Icon icon,
                                 QMessageBox::StandardButton defaultButton)
{
    // The answerer gets the text as passed in, before line breaks are converted.
    if (answerer)
        return answerer(Shown{boxTitle, text, buttons, defaultButton});
    QMessageBox box(icon, boxTitle, displayText(text), buttons, parent);
    box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QMessageBox::StandardButton information(QWidget* parent, const QString& text)
{
    return show(parent, programTitle(), text, QMessageBox::Ok);
}

QMessageBox::StandardButton question(QWidget* parent, const QString& text)
{
    return show(parent, programTitle(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Question);
}

} // namespace MessageBox
