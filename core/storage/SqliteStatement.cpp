/*
 * Runs prepared statements directly on the SQLite connection that Qt has opened, without going
 * through QSqlQuery. The constructor prepares once; after that the caller binds, steps until Done
 * or Failed and may bind again, as both ends reset the statement. Errors are kept for lastError()
 * and, if a location was given, also go to the shared log and error count.
 */
#include "core/storage/SqliteStatement.h"

#include "core/storage/Database.h"

#include <QSqlDriver>
#include <QVariant>
#include <sqlite3.h>

sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    if (!db.isOpen())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // Drivers return handles of different types, so the type name is checked before the cast.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    // The handle still belongs to Qt: it must not be closed here, and statements have to be
    // destroyed before the connection is closed.
    return *static_cast<sqlite3* const*>(handle.constData());
}

SqliteStatement::SqliteStatement(const QSqlDatabase& db, const char* sql, const QString& location)
    : m_db(sqliteHandle(db)), m_location(location)
{
    if (!m_db) {
        m_error = QSqlError(QString(), QStringLiteral("Datenbank nicht geöffnet"), QSqlError::ConnectionError);
        if (!m_location.isEmpty())
            logFailedStatement(m_location, m_error.text(), 0);
        return;
    }
    if (sqlite3_prepare_v2(m_db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
        fail();
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

void SqliteStatement::bind(int position, const QString& text)
{
    // In the database's own encoding, so that SQLite need not translate it.
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because utf8 is gone when this method returns.
    sqlite3_bind_text(m_statement, position, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::bind(int position, qint64 number)
{
    sqlite3_bind_int64(m_statement, position, number);
}

SqliteStatement::Step SqliteStatement::step()
{
    if (!m_statement)
        return Step::Failed;
    switch (sqlite3_step(m_statement)) {
    case SQLITE_ROW:
        return Step::Row;
    case SQLITE_DONE:
        // Without a reset SQLite would refuse new values. The bound ones survive it, so only those
        // that change need binding again.
        sqlite3_reset(m_statement);
        return Step::Done;
    default:
        fail();
        sqlite3_reset(m_statement);
        return Step::Failed;
    }
}

qint64 SqliteStatement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

QByteArrayView SqliteStatement::utf8(int column) const
{
    // The text has to be fetched before its length, since fetching may convert the value to UTF-8.
    // The view is valid only until the next step or reset.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return QByteArrayView(bytes, sqlite3_column_bytes(m_statement, column));
}

QString SqliteStatement::text(int column) const
{
    return isNull(column) ? QString() : QString::fromUtf8(utf8(column));
}

// Needed when a caller stops after a Row: the statement otherwise stays open and keeps its read
// lock.
void SqliteStatement::reset()
{
    sqlite3_reset(m_statement);
}

void SqliteStatement::fail()
{
    const int code = sqlite3_errcode(m_db);
    m_error =
        QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(m_db)), QSqlError::StatementError, QString::number(code));
    if (!m_location.isEmpty())
        logFailedStatement(m_location, m_error.text(), code);
}
