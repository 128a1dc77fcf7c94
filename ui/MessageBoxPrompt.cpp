/*
 * Passes messages and yes-or-no questions on to MessageBox; an answer other than Yes counts as
 * false.
 */
#include "ui/MessageBoxPrompt.h"

#include "ui/MessageBox.h"

void MessageBoxPrompt::inform(const QString& text)
{
    MessageBox::information(m_owner, text);
}

bool MessageBoxPrompt::ask(const QString& title, const QString& question)
{
    return MessageBox::show(m_owner, title, question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}
