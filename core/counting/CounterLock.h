#pragma once

#include <QLockFile>
#include <QString>

// One counter per program directory: whoever counts holds this lock file. The lock of a process
// that no longer runs is taken over.
class CounterLock {
public:
    // The program name the counting service runs under, as the lock file records it.
    static inline const QString serviceProgram = QStringLiteral("tallerod");

    CounterLock();
    CounterLock(const CounterLock&) = delete;
    CounterLock& operator=(const CounterLock&) = delete;

    // True when this process counts from now on.
    bool acquire();
    void release();
    bool isHeld() const { return m_lock.isLocked(); }

    // acquire() failed because another process counts (not for want of permission).
    bool heldElsewhere() const { return m_lock.error() == QLockFile::LockFailedError; }
    // Who holds the lock after acquire() failed; 0 and empty when that could not be read.
    qint64 holderPid() const { return m_holderPid; }
    QString holderProgram() const { return m_holderProgram; }
    bool heldByService() const { return m_holderProgram == serviceProgram; }
    // Why acquire() failed, for a message.
    QString failureText() const;

    static QString file();
    // Nobody counts: no lock file, or one left by a process of this machine that no longer runs.
    // Takes nothing, so a service that is about to be restarted is never kept out.
    static bool isFree();

private:
    QLockFile m_lock;
    qint64 m_holderPid = 0;
    QString m_holderProgram;
};
