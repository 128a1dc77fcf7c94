#include "core/counting/CounterLock.h"

#include "core/storage/Database.h"
#include "core/support/ProgramDir.h"

#include <QSysInfo>
#include <cerrno>
#include <csignal>

CounterLock::CounterLock() : m_lock(file())
{
    // Never stale by age: a counter may run for months; only a dead holder gives it up.
    m_lock.setStaleLockTime(0);
}

QString CounterLock::file()
{
    return programFile(QStringLiteral("tallero.lock"));
}

bool CounterLock::acquire()
{
    if (m_lock.isLocked() || m_lock.tryLock(0))
        return true;
    QString host;
    if (!m_lock.getLockInfo(&m_holderPid, &host, &m_holderProgram)) {
        m_holderPid = 0;
        m_holderProgram.clear();
    }
    return false;
}

bool CounterLock::isFree()
{
    const QLockFile probe(file());
    qint64 pid = 0;
    QString host;
    QString program;
    if (!probe.getLockInfo(&pid, &host, &program))
        return true;
    return host == QSysInfo::machineHostName() && pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

void CounterLock::release()
{
    m_lock.unlock();
}

QString CounterLock::failureText() const
{
    if (m_lock.error() != QLockFile::LockFailedError) {
        // The lock lies beside the database: why that place cannot be written says more.
        const QString place = databaseWriteProblem(databaseFile());
        return place.isEmpty() ? QStringLiteral("Die Sperrdatei %1 kann nicht angelegt werden.").arg(file()) : place;
    }
    return QStringLiteral("Im Programmverzeichnis %1 zählt bereits ein anderes Programm (%2, Prozess %3).")
        .arg(programDir(), m_holderProgram.isEmpty() ? QStringLiteral("unbekannt") : m_holderProgram)
        .arg(m_holderPid);
}
