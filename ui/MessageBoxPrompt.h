#pragma once

#include "core/support/UserPrompt.h"

class QWidget;

// Answers the core's questions with message boxes over a window.
class MessageBoxPrompt : public UserPrompt {
public:
    explicit MessageBoxPrompt(QWidget* owner) : m_owner(owner) {}

    void inform(const QString& text) override;
    bool ask(const QString& title, const QString& question) override;

private:
    QWidget* m_owner;
};
