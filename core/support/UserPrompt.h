#pragma once

#include <QString>

// What the core tells or asks a person. The desktop programs answer with message boxes; code
// that runs unattended passes no prompt at all.
class UserPrompt {
public:
    virtual ~UserPrompt() = default;
    virtual void inform(const QString& text) = 0;
    // True when the answer is yes.
    virtual bool ask(const QString& title, const QString& question) = 0;
};
