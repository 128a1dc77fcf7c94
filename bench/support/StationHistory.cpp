/*
 * Writes 24 hourly rows per day, terminal and input through one prepared insert: 2 terminals over
 * 30 days make 5760 rows. One transaction spans them all, which avoids a commit per row.
 */
#include "bench/support/StationHistory.h"

#include "core/storage/Database.h"
#include "core/support/DateValues.h"

#include <QSqlQuery>

void fillStationHistory(const QString& path, int terminals, int days, const QDate& today)
{
    const QString name = QStringLiteral("history");
    {
        // The inner scope ends the query and the handle before closeDatabase gets the connection's
        // name.
        OpenedDatabase opened = openDatabase(path, name, OpenMode::ReadWrite);
        beginImmediate(opened.db, QString());
        QSqlQuery insert(opened.db);
        insert.prepare(
            QStringLiteral("INSERT INTO tblstatistik(IP,Eingang,Datum,Stunde,Haeufigkeit) VALUES(?,?,?,?,?)"));
        // Runs from the oldest day to yesterday; today gets no rows.
        for (int d = days; d >= 1; --d) {
            for (int t = 0; t < terminals; ++t) {
                for (const char* input : {"IN1", "OUT1", "IN2", "OUT2"}) {
                    for (int hour = 0; hour < 24; ++hour) {
                        insert.addBindValue(QStringLiteral("T%1").arg(t));
                        insert.addBindValue(QString::fromLatin1(input));
                        insert.addBindValue(dayValue(today.addDays(-d)));
                        insert.addBindValue(hour);
                        insert.addBindValue(hour * 3);
                        insert.exec();
                    }
                }
            }
        }
        commit(opened.db, QString());
    }
    closeDatabase(name);
}
