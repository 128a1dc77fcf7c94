/*
 * Records message boxes and answers them in the user's place while the recorder lives.
 */
#include "tests/support/UiTestSupport.h"

MessageBoxRecorder::MessageBoxRecorder(QMessageBox::StandardButton answer) : m_answer(answer)
{
    // The handler captures this, so the destructor must clear it; m_answer is read per box, so
    // answerWith() affects later ones.
    MessageBox::setAnswerer([this](const MessageBox::Shown& box) {
        m_shown.append(box);
        return m_answer;
    });
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    MessageBox::setAnswerer({});
}

QStringList MessageBoxRecorder::texts() const
{
    QStringList result;
    for (const auto& box : m_shown)
        result << box.text;
    return result;
}
