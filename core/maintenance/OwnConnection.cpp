/*
 * Opens a database under a numbered connection name and closes it by that name on destruction.
 */
#include "core/maintenance/OwnConnection.h"

#include "core/support/Logs.h"

#include <QSqlError>
#include <atomic>

OwnConnection::OwnConnection(const QString& path, OpenMode mode, const QString& purpose)
{
    static std::atomic<int> counter{0};
    m_name = purpose + QLatin1Char('_') + QString::number(++counter);
    m_error = openDatabase(path, m_name, mode).error;
}

OwnConnection::~OwnConnection()
{
    closeDatabase(m_name);
}

QSqlDatabase OwnConnection::db() const
{
    // With false, Qt returns the connection without trying to open it.
    return QSqlDatabase::database(m_name, false);
}
