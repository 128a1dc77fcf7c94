/*
 * Puts hourly count rows into a database file and reads them back as text for comparison. Each
 * DatabaseFile call opens and closes its own connection through withDb(), so none is held between
 * calls. rows() and rowText() give the same pipe-separated form, so expected StatRow values can be
 * compared with stored ones. The remaining helpers compare such lists and find a visible child
 * window.
 */
#pragma once

#include "core/storage/Database.h"
#include "core/support/Clock.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <QtTest>

// One hourly count row; a null QVariant is stored as Null.
struct StatRow {
    QString ip;
    QVariant eingang;
    QString datum; // stored form YYYY-MM-DD
    QVariant stunde;
    QVariant haeufigkeit;
    // Null by default, so a row without a correction can leave out the last value.
    QVariant korrektur = {};
};

inline QVariant null()
{
    return QVariant();
}

// Runs statements on a database file through a short-lived connection of its own.
class DatabaseFile {
public:
    explicit DatabaseFile(const QString& path) : m_path(path) {}

    // Values bind by position to the question marks. A failed check leaves only the lambda, so
    // withDb() still closes the connection.
    void exec(const QString& statement, const QVariantList& values = {}) const
    {
        withDb([&](QSqlDatabase& db) {
            QSqlQuery query(db);
            QVERIFY2(query.prepare(statement), qPrintable(query.lastError().text()));
            for (const QVariant& value : values)
                query.addBindValue(value);
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        });
    }

    // Several statements through one connection.
    void script(const QStringList& statements) const
    {
        // Statements run in order on one connection, so temporary tables or connection settings
        // reach the later ones; the first failure skips the rest.
        withDb([&](QSqlDatabase& db) {
            for (const QString& statement : statements) {
                QSqlQuery query(db);
                QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
            }
        });
    }

    // Creates the statistics layout when the file is missing, then appends the rows.
    void insert(const QVector<StatRow>& rows) const
    {
        withDb([&](QSqlDatabase& db) {
            // One transaction for the batch: a row that fails leaves the lambda before commit().
            QVERIFY(db.transaction());
            QSqlQuery query(db);
            QVERIFY(query.prepare(QStringLiteral("INSERT INTO tblstatistik(IP,Eingang,Datum,Stunde,Haeufigkeit,"
                                                 "Korrektur) VALUES(?,?,?,?,?,?)")));
            // The statement is prepared once and bound anew for each row; the order of the values
            // must follow the column list above.
            for (const StatRow& row : rows) {
                query.addBindValue(row.ip);
                query.addBindValue(row.eingang);
                query.addBindValue(row.datum);
                query.addBindValue(row.stunde);
                query.addBindValue(row.haeufigkeit);
                query.addBindValue(row.korrektur);
                QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
            }
            QVERIFY(db.commit());
        });
    }

    // Every row in stored order as "IP|Eingang|Datum|Stunde|Haeufigkeit|Korrektur", Null as NULL.
    QStringList rows() const
    {
        QStringList result;
        withDb([&](QSqlDatabase& db) {
            QSqlQuery query(db);
            // Ordering by rowid makes the position of appended rows predictable, which
            // compareAppended() relies on.
            QVERIFY(query.exec(QStringLiteral(
                "SELECT IP,Eingang,Datum,Stunde,Haeufigkeit,Korrektur FROM tblstatistik ORDER BY rowid")));
            while (query.next()) {
                QStringList cells;
                // Null is tested first because its toString() is empty, just like an empty text. A
                // row reads for example T1|IN1|2024-01-02|9|5|NULL.
                for (int column = 0; column < 6; ++column)
                    cells << (query.value(column).isNull() ? QStringLiteral("NULL") : query.value(column).toString());
                result << cells.join(QLatin1Char('|'));
            }
        });
        return result;
    }

private:
    template <typename F> void withDb(F&& work) const
    {
        // The name is fixed, so work must not call another DatabaseFile method: both would use the
        // same connection name.
        const QString name = QStringLiteral("fixture");
        {
            // The inner block ends this handle before closeDatabase(), since Qt expects no handle
            // in use when a connection is removed.
            OpenedDatabase opened = openDatabase(m_path, name, OpenMode::ReadWrite);
            QVERIFY2(opened.ok(), qPrintable(opened.error));
            work(opened.db);
        }
        closeDatabase(name);
    }

    QString m_path;
};

// Column order and the NULL text must stay the same as in DatabaseFile::rows(), or equal rows
// would no longer compare equal.
inline QString rowText(const StatRow& row)
{
    const auto text = [](const QVariant& value) { return value.isNull() ? QStringLiteral("NULL") : value.toString(); };
    return QStringList{row.ip,           text(row.eingang),     row.datum,
                       text(row.stunde), text(row.haeufigkeit), text(row.korrektur)}
        .join(QLatin1Char('|'));
}

inline QStringList rowTexts(const QVector<StatRow>& rows)
{
    QStringList texts;
    for (const StatRow& row : rows)
        texts << rowText(row);
    return texts;
}

inline QStringList sorted(QStringList texts)
{
    texts.sort();
    return texts;
}

// The rows were appended behind the kept ones, in any order.
inline void compareAppended(const QStringList& all, const QStringList& kept, const QStringList& appended)
{
    // With 2 kept rows out of 5, the first 2 must match in order and the other 3 in any order.
    // Sorting keeps duplicates, so a row appended twice is noticed.
    QCOMPARE(all.mid(0, kept.size()), kept);
    QCOMPARE(sorted(all.mid(kept.size())), sorted(appended));
}

// The shown child window of a kind; closed ones may linger until the event loop deletes them.
template <typename T> T* shownChild(const QObject* parent)
{
    // The search covers children at every depth; the result is the first visible one, or null when
    // none is shown.
    const QList<T*> found = parent->findChildren<T*>();
    for (T* candidate : found) {
        if (candidate->isVisible())
            return candidate;
    }
    return nullptr;
}
