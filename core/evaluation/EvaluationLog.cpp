/*
 * Passes a message to the log only while logging is enabled.
 */
#include "core/evaluation/EvaluationLog.h"

#include "core/support/Logs.h"

void EvaluationLog::write(const QString& message) const
{
    if (m_enabled)
        WriteLog(message);
}
