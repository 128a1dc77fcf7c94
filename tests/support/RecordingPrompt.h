#pragma once

#include "core/support/UserPrompt.h"

#include <QList>
#include <QStringList>

// Answers every question with a fixed answer and keeps what was told and asked.
class RecordingPrompt : public UserPrompt {
public:
    struct Shown {
        QString title; // empty for what was only told
        QString text;
    };

    explicit RecordingPrompt(bool answer = false) : m_answer(answer) {}

    void inform(const QString& text) override { m_shown.append({QString(), text}); }
    bool ask(const QString& title, const QString& question) override
    {
        m_shown.append({title, question});
        return m_answer;
    }

    const QList<Shown>& shown() const { return m_shown; }
    QStringList texts() const
    {
        QStringList result;
        for (const Shown& one : m_shown)
            result << one.text;
        return result;
    }

private:
    bool m_answer;
    QList<Shown> m_shown;
};
