#pragma once

#include "ui/MessageBox.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtTest>

// Answers every message box with a fixed button and keeps what was shown.
class MessageBoxRecorder {
public:
    explicit MessageBoxRecorder(QMessageBox::StandardButton answer = QMessageBox::Ok);
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    void answerWith(QMessageBox::StandardButton answer) { m_answer = answer; }
    const QList<MessageBox::Shown>& shown() const { return m_shown; }
    QStringList texts() const;

private:
    QMessageBox::StandardButton m_answer;
    QList<MessageBox::Shown> m_shown;
};

// The control a window names so; the test fails when it is missing.
template <typename T> T* control(const QObject* parent, const QString& name)
{
    T* found = parent->findChild<T*>(name);
    if (!found)
        QTest::qFail(qPrintable(QStringLiteral("no control ") + name), __FILE__, __LINE__);
    return found;
}

template <typename T> T* control(const QObject* parent, const char* name)
{
    return control<T>(parent, QString::fromLatin1(name));
}

class QTableWidget;

// Every cell's text within its column (the font's advance plus the item's margins), and every
// column within the visible part of the table: nothing elided, nothing cut off.
bool everyCellShownInFull(const QTableWidget* table);
