#pragma once

#include <QString>

// The evaluation program's error lines: written to the log while [Optionen] logging is 1, as read
// when the program started.
class EvaluationLog {
public:
    explicit EvaluationLog(int logging = 1) : m_enabled(logging == 1) {}

    void write(const QString& message) const;

private:
    bool m_enabled;
};
