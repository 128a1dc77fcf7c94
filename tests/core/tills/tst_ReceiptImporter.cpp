/*
 * Imports small CSV files into a database in a temporary program directory and reads the table
 * back to see what was stored. importText() writes the text to a file and runs the importer on it,
 * and storedRows() fetches the result over a connection of its own. The tests pin down that an
 * import replaces whole days, that one bad line stops the whole file, and that the table is
 * created when it is absent.
 */
#include "core/storage/Database.h"
#include "core/tills/ReceiptImporter.h"
#include "tests/support/TestSupport.h"

#include <QSqlQuery>
#include <QtTest>
#include <memory>

class TestReceiptImporter : public QObject {
    Q_OBJECT

private:
    // init() makes a fresh directory before each test and cleanup() drops it, so no test sees the
    // rows of another.
    std::unique_ptr<TempProgramDir> m_dir;

    // Every row of tblKassenbons: "2026-03-02 9 12 3.5" (turnover "-" when none).
    QStringList storedRows()
    {
        QStringList rows;
        {
            // The inner block ends the lives of the query and the database handle before
            // closeDatabase() runs, as Qt wants neither in use when a connection is removed.
            OpenedDatabase opened = openDatabase(databaseFile(), QStringLiteral("check"), OpenMode::ReadOnly);
            QSqlQuery query(opened.db);
            if (!query.exec(QStringLiteral("SELECT Datum, Stunde, Bons, Umsatz FROM tblKassenbons ORDER BY Datum, "
                                           "Stunde")))
                return {QStringLiteral("no table")};
            while (query.next())
                rows << QStringLiteral("%1 %2 %3 %4")
                            .arg(query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                                 query.value(3).isNull() ? QStringLiteral("-") : query.value(3).toString());
        }
        closeDatabase(QStringLiteral("check"));
        return rows;
    }

    ReceiptImportResult importText(const QByteArray& text)
    {
        m_dir->write(QStringLiteral("kasse.csv"), text);
        return ReceiptImporter(databaseFile()).importFile(m_dir->file(QStringLiteral("kasse.csv")));
    }

private Q_SLOTS:
    void init() { m_dir = std::make_unique<TempProgramDir>(); }
    void cleanup() { m_dir.reset(); }

    void anImportAgainReplacesTheDaysOfTheFile()
    {
        const QByteArray march = "Datum;Stunde;Bons;Umsatz\n02.03.2026;9;12;30,5\n02.03.2026;10;8;20\n"
                                 "03.03.2026;9;5;10\n03.03.2026;11;6;12\n";
        const ReceiptImportResult first = importText(march);
        QVERIFY2(first.ok(), qPrintable(first.errors.join(QLatin1Char('\n'))));
        // The four hours add up to 12 + 8 + 5 + 6 = 31 receipts.
        QCOMPARE(first.summary(), QStringLiteral("4 Stunden mit 31 Bons importiert (02.03.2026 bis 03.03.2026)."));
        const QStringList once = storedRows();
        QCOMPARE(once, (QStringList{"2026-03-02 9 12 30.5", "2026-03-02 10 8 20", "2026-03-03 9 5 10",
                                    "2026-03-03 11 6 12"}));

        // Importing the same file twice must leave the same four rows, neither doubled nor summed.
        QVERIFY(importText(march).ok());
        QCOMPARE(storedRows(), once);

        // A day of the file loses the hours the new file no longer has; other days stay.
        const ReceiptImportResult corrected = importText("Datum;Stunde;Bons\n2026-03-03;10;7\n2026-03-04;9;1\n");
        QVERIFY(corrected.ok());
        // 3 March swaps its hours 9 and 11 for hour 10, 4 March is new, and 2 March keeps its rows
        // because the second file does not mention it. Without an Umsatz column the turnover is
        // stored as null.
        QCOMPARE(storedRows(),
                 (QStringList{"2026-03-02 9 12 30.5", "2026-03-02 10 8 20", "2026-03-03 10 7 -", "2026-03-04 9 1 -"}));
    }

    void aBadLineWritesNothing()
    {
        QVERIFY(importText("Datum;Stunde;Bons\n02.03.2026;9;12\n").ok());
        const ReceiptImportResult bad =
            importText("Datum;Stunde;Bons\n02.03.2026;9;99\n02.03.2026;10;5\n03.03.2026;24;1\n");
        QCOMPARE(bad.errors, QStringList{"Zeile 4: Stunde 24 ist keine Stunde zwischen 0 und 23."});
        QCOMPARE(storedRows(), QStringList{"2026-03-02 9 12 -"});
    }

    // A file of an older version gets the table with its first import; statistik's own read-only
    // connection never could create it.
    void anOlderFileGetsTheTable()
    {
        {
            OpenedDatabase opened = openDatabase(databaseFile(), QStringLiteral("old"), OpenMode::ReadWrite);
            QVERIFY(opened.ok());
            // Opening the file for writing does not create the table by itself, so the import
            // below has to do it.
            QVERIFY(!hasTable(opened.db, QStringLiteral("tblKassenbons")));
        }
        closeDatabase(QStringLiteral("old"));
        QVERIFY(importText("Datum;Stunde;Bons\n02.03.2026;9;12\n").ok());
        QCOMPARE(storedRows(), QStringList{"2026-03-02 9 12 -"});
    }

    void aMissingFileIsNamed()
    {
        const ReceiptImportResult result = ReceiptImporter(databaseFile()).importFile(m_dir->file("fehlt.csv"));
        QCOMPARE(result.errors.size(), 1);
        // Just the start of the message is compared, up to and including the full path; the text
        // after it is left open.
        QVERIFY2(result.errors.first().startsWith(QStringLiteral("Die Datei ") + m_dir->file("fehlt.csv") +
                                                  QStringLiteral(" lässt sich nicht lesen")),
                 qPrintable(result.errors.first()));
    }
};

QTEST_GUILESS_MAIN(TestReceiptImporter)
#include "tst_ReceiptImporter.moc"
