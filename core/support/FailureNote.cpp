/*
 * Compares each outcome with the previous one and logs only a change, so a first success stays
 * silent.
 */
#include "core/support/FailureNote.h"

#include "core/support/Logs.h"

void FailureNote::note(bool ok, const QString& failedMessage, const QString& recoveredMessage)
{
    if (!ok && !m_failing)
        writeErrorLog(failedMessage);
    else if (ok && m_failing)
        writeErrorLog(recoveredMessage);
    m_failing = !ok;
}
