#pragma once

#include <QByteArrayView>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// The SQLite handle under a Qt connection; null when the connection is not an open SQLite one.
sqlite3* sqliteHandle(const QSqlDatabase& db);

// A statement prepared once on a connection's SQLite handle, for the statements that run once per
// counted hour or booked line: Qt's driver spends more on binding a value than SQLite on the whole
// statement. Values are bound by position from 1 and stay until bound anew; a failure is logged
// under the location and counted like every failed statement. Without a location nothing is
// logged: the caller reports lastError() itself.
class SqliteStatement {
public:
    SqliteStatement(const QSqlDatabase& db, const char* sql, const QString& location);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool isValid() const { return m_statement != nullptr; }

    // A null string binds as empty text, not as NULL.
    void bind(int position, const QString& text);
    void bind(int position, qint64 number);

    enum class Step { Row, Done, Failed };
    // The next row of a query, or the end of the statement; after Done or Failed it may run again.
    Step step();
    // Runs a statement that returns no rows.
    bool run() { return step() == Step::Done; }
    qint64 integer(int column) const;
    bool isNull(int column) const;
    // A text column's bytes, valid until the next step.
    QByteArrayView utf8(int column) const;
    // A null string for a NULL.
    QString text(int column) const;
    // Ends a query before its last row.
    void reset();

    QSqlError lastError() const { return m_error; }

private:
    void fail();

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    QString m_location;
    QSqlError m_error;
};
