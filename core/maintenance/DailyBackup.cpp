/*
 * Keeps a copy of the database for each day it runs. start notes the newest copy, looks at once
 * and then hourly; backUpWhenDue runs a due copy on a thread of its own, which reports to
 * copyFinished on this object's thread. m_copy is set from the start of a copy until that report
 * or a stop, and so marks a running one.
 */
#include "core/maintenance/DailyBackup.h"

#include "core/settings/StationSettings.h"
#include "core/storage/Database.h"
#include "core/storage/DatabaseBackup.h"
#include "core/support/Clock.h"
#include "core/support/ProgramDir.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QTimer>

namespace {

constexpr int lookIntervalMs = 60 * 60 * 1000;

} // namespace

DailyBackup::DailyBackup(const StationSettings& settings, QObject* parent)
    : QObject(parent), m_settings(settings), m_timer(new QTimer(this))
{
    m_timer->setInterval(lookIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &DailyBackup::backUpWhenDue);
}

DailyBackup::~DailyBackup()
{
    stop();
}

void DailyBackup::start()
{
    findLastCopy();
    m_timer->start();
    backUpWhenDue();
}

void DailyBackup::stop()
{
    m_timer->stop();
    // The thread uses this object to report, so it must have ended before the object goes; this
    // blocks until a running copy is done.
    if (m_copy)
        m_copy->wait();
    m_copy.reset();
}

// Only checked copies carry a copy's name; one in the making is a .teil file.
void DailyBackup::findLastCopy()
{
    const QFileInfoList copies =
        QDir(folder()).entryInfoList({QStringLiteral("tallero-*.mdb")}, QDir::Files, QDir::Time);
    m_lastCopy = copies.isEmpty() ? QDateTime() : copies.first().lastModified();
}

QString DailyBackup::folder() const
{
    return QDir(programDir()).absoluteFilePath(m_settings.backupFolder());
}

void DailyBackup::backUpWhenDue()
{
    const QDate today = Clock::now().date();
    // While today's file is absent each hourly look tries again, but not beside a running copy.
    if (m_copy || QFile::exists(QDir(folder()).filePath(DatabaseBackup::fileName(today))))
        return;
    // Settings and date are read before the thread starts, so a copy running past midnight keeps
    // its day.
    m_copy.reset(QThread::create(
        [this, source = databaseFile(), target = folder(), generations = m_settings.backupGenerations(), today] {
            const auto problem = DatabaseBackup::backUp(source, target, generations, today);
            QMetaObject::invokeMethod(
                this, [this, text = problem.value_or(QString())] { copyFinished(text); }, Qt::QueuedConnection);
        }));
    m_copy->start();
}

void DailyBackup::copyFinished(const QString& problem)
{
    // After a stop the thread is gone already.
    if (m_copy) {
        // The report is posted from inside the thread, which may still be finishing.
        m_copy->wait();
        m_copy.reset();
    }
    const bool ok = problem.isEmpty();
    m_failure.note(ok, QStringLiteral("Sicherung der Datenbank fehlgeschlagen: ") + problem,
                   QStringLiteral("Sicherung der Datenbank gelingt wieder."));
    if (ok)
        m_lastCopy = Clock::now();
}
