/*
 * Answers and records message boxes through a callback set for the recorder's lifetime, and
 * measures table texts against the widths of their columns.
 */
#include "tests/support/UiTestSupport.h"

#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>

MessageBoxRecorder::MessageBoxRecorder(QMessageBox::StandardButton answer) : m_answer(answer)
{
    // The callback holds this object's address, so the destructor must take it out; m_answer is
    // read afresh for each box.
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

bool everyCellShownInFull(const QTableWidget* table)
{
    if (table->horizontalHeader()->length() > table->viewport()->width())
        return false;
    // With a margin of 3 the padding is 8, so a text 40 pixels wide needs a column of 48.
    const int padding = 2 * table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 2;
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column) {
            const QTableWidgetItem* item = table->item(row, column);
            if (item && table->fontMetrics().horizontalAdvance(item->text()) + padding > table->columnWidth(column))
                return false;
        }
    }
    return true;
}
