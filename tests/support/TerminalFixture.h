#pragma once

#include "core/counting/DatabaseWriter.h"
#include "core/settings/IniFile.h"
#include "core/settings/StationSettings.h"
#include "core/storage/Database.h"
#include "core/support/Clock.h"
#include "core/support/DateValues.h"
#include "tests/support/TestSupport.h"

#include <QSqlQuery>
#include <QtTest>

// A program directory with its database open as the station's shared connection, plus small
// database readers.
class StationFixture {
public:
    StationFixture()
    {
        m_db = openDatabase(databaseFile(), stationConnectionName, OpenMode::ReadWrite).db;
        createNewSabotageTable(m_db);
        openStationWriter();
    }
    ~StationFixture()
    {
        closeStationWriter();
        m_db = QSqlDatabase();
        closeDatabase(stationConnectionName);
        Clock::reset();
    }
    StationFixture(const StationFixture&) = delete;
    StationFixture& operator=(const StationFixture&) = delete;

    QSqlDatabase& db() { return m_db; }
    const TempProgramDir& dir() const { return m_dir; }

    // What the station has handed to its writer so far is written (a held lock keeps it waiting).
    void settle()
    {
        if (DatabaseWriter* writer = stationWriter())
            writer->waitUntilWritten(5000);
    }

    // Sum of the counts of one input over all rows, once written.
    int count(const QString& eingang)
    {
        settle();
        return storedCount(eingang);
    }

    // The same without waiting.
    int storedCount(const QString& eingang)
    {
        QSqlQuery query(m_db);
        query.prepare(QStringLiteral("SELECT SUM(Haeufigkeit) FROM tblstatistik WHERE Eingang=?"));
        query.addBindValue(eingang);
        return query.exec() && query.next() ? query.value(0).toInt() : -1;
    }

    int rows(const QString& table, const QString& where = QStringLiteral("1=1"))
    {
        settle();
        QSqlQuery query(m_db);
        return query.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE ") + where) &&
                       query.next()
                   ? query.value(0).toInt()
                   : -1;
    }

    // The events the station has handed to its writer so far, once written.
    QStringList events()
    {
        settle();
        QStringList result;
        QSqlQuery query(m_db);
        query.exec(QStringLiteral("SELECT Terminal, Eingang, Grund FROM tblSabotage ORDER BY Datum, rowid"));
        while (query.next())
            result << query.value(0).toString() + QLatin1Char('|') + query.value(1).toString() + QLatin1Char('|') +
                          query.value(2).toString();
        return result;
    }

private:
    TempProgramDir m_dir;
    QSqlDatabase m_db;
};

// Another program's connection that takes the database's write lock and keeps it.
class WriteLockHolder {
public:
    WriteLockHolder()
    {
        m_db = openDatabase(databaseFile(), QStringLiteral("lockHolder"), OpenMode::ReadWrite).db;
        QSqlQuery(m_db).exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    ~WriteLockHolder()
    {
        release();
        m_db = QSqlDatabase();
        closeDatabase(QStringLiteral("lockHolder"));
    }
    void release() { QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK")); }

private:
    QSqlDatabase m_db;
};
