#pragma once

#include "core/storage/Database.h"

#include <QDate>
#include <QList>
#include <QSqlQuery>
#include <QtTest>

// Hourly counts of a shop written into the program directory's tallero.mdb (or another file), as
// the station would have stored them.
struct CountRow {
    QString ip;
    QString eingang;
    QDate day;
    int hour = 0;
    int count = 0;
};

inline void writeCountRows(const QList<CountRow>& rows, const QString& path = databaseFile())
{
    const QString writer = QStringLiteral("fixture_writer");
    {
        OpenedDatabase opened = openDatabase(path, writer, OpenMode::ReadWrite);
        QVERIFY2(opened.ok(), qPrintable(opened.error));
        QVERIFY(beginImmediate(opened.db, QStringLiteral("fixture")));
        QSqlQuery insert(opened.db);
        QVERIFY(insert.prepare(QStringLiteral(
            "INSERT INTO tblstatistik (IP, Eingang, Datum, Stunde, Haeufigkeit) VALUES (?, ?, ?, ?, ?)")));
        for (const CountRow& row : rows) {
            insert.addBindValue(row.ip);
            insert.addBindValue(row.eingang);
            insert.addBindValue(row.day.toString(QStringLiteral("yyyy-MM-dd")));
            insert.addBindValue(row.hour);
            insert.addBindValue(row.count);
            QVERIFY(insert.exec());
        }
        QVERIFY(commit(opened.db, QStringLiteral("fixture")));
    }
    closeDatabase(writer);
}

// A shop open Monday to Saturday from 9 to 19 o'clock, closed on Sundays and on the listed
// holidays; terminal T1 counts "IN1" and "OUT1", terminal T2 "IN1" and "Ausgang Süd". The counts
// follow the day and hour so that no two weeks are alike.
inline bool isShopClosed(const QDate& day)
{
    static const QList<QDate> holidays = {QDate(2023, 12, 25), QDate(2023, 12, 26), QDate(2024, 1, 1),
                                          QDate(2024, 12, 25), QDate(2024, 12, 26), QDate(2025, 1, 1)};
    return day.dayOfWeek() == Qt::Sunday || holidays.contains(day);
}

inline QList<CountRow> shopRows(const QDate& first, const QDate& last)
{
    const QList<QPair<QString, QString>> inputs = {{QStringLiteral("T1"), QStringLiteral("IN1")},
                                                   {QStringLiteral("T1"), QStringLiteral("OUT1")},
                                                   {QStringLiteral("T2"), QStringLiteral("IN1")},
                                                   {QStringLiteral("T2"), QStringLiteral("Ausgang Süd")}};
    QList<CountRow> rows;
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        if (isShopClosed(day))
            continue;
        for (int hour = 9; hour <= 19; ++hour)
            for (int input = 0; input < inputs.size(); ++input) {
                const qint64 seed = day.toJulianDay() * 31 + hour * 17 + input * 7;
                rows.append({inputs[input].first, inputs[input].second, day, hour,
                             static_cast<int>(seed % 23) + (hour == 12 ? 10 : 0)});
            }
    }
    return rows;
}
