#pragma once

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
    }
    ~StationFixture()
    {
        m_db = QSqlDatabase();
        closeDatabase(stationConnectionName);
        Clock::reset();
    }
    StationFixture(const StationFixture&) = delete;
    StationFixture& operator=(const StationFixture&) = delete;

    QSqlDatabase& db() { return m_db; }
    const TempProgramDir& dir() const { return m_dir; }

    // Sum of the counts of one input over all rows.
    int count(const QString& eingang)
    {
        QSqlQuery query(m_db);
        query.prepare(QStringLiteral("SELECT SUM(Haeufigkeit) FROM tblstatistik WHERE Eingang=?"));
        query.addBindValue(eingang);
        return query.exec() && query.next() ? query.value(0).toInt() : -1;
    }

    int rows(const QString& table, const QString& where = QStringLiteral("1=1"))
    {
        QSqlQuery query(m_db);
        return query.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE ") + where) &&
                       query.next()
                   ? query.value(0).toInt()
                   : -1;
    }

    QStringList events()
    {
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
