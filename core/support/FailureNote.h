#pragma once

#include <QString>

// A job that may fail at every try for a while (a copy, a message, an estimate) writes error.log
// once when it starts failing and once when it works again, not at every try.
class FailureNote {
public:
    // The outcome of one try.
    void note(bool ok, const QString& failedMessage, const QString& recoveredMessage);
    // The last try failed.
    bool failing() const { return m_failing; }

private:
    bool m_failing = false;
};
