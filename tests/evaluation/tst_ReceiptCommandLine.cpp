/*
 * Runs statistik's import of till receipts from the command line and checks what it stores, prints
 * and returns. A generated year of receipts is imported beside a year of visitor counts, and the
 * exported Kaufquote of each day is held against a division done in plain SQL on the same
 * database. Further cases import the file twice, import one with a bad line and make wrong calls.
 * They share one program directory and database, so a case that needs stored receipts imports the
 * year itself first.
 */
#include "core/storage/Database.h"
#include "tests/support/CountFixture.h"
#include "tests/support/StatistikProcess.h"
#include "tests/support/TestSupport.h"

#include <QLocale>
#include <QSqlQuery>
#include <QtTest>
#include <cmath>
#include <memory>

namespace {

// Both ends belong to the year, which has 365 days; the day counts below rest on that.
const QDate yearStart(2026, 1, 1);
const QDate yearEnd(2026, 12, 31);

// A year of a shop's till export as its cash system writes it: BOM, ";", decimal comma, the two
// tills of the lunch hours on lines of their own.
QByteArray yearOfReceipts(int* lines)
{
    // The literal is split after the BOM because "\xBF" would otherwise take the "Da" of "Datum"
    // as further hex digits.
    QByteArray text = "\xEF\xBB\xBF"
                      "Datum;Stunde;Kasse;Bons;Umsatz\r\n";
    *lines = 1;
    const QLocale german(QLocale::German, QLocale::Germany);
    for (QDate day = yearStart; day <= yearEnd; day = day.addDays(1)) {
        if (isShopClosed(day))
            continue;
        // Eleven hours, two of them with two tills, make 13 lines per open day. With 313 open days
        // and the header that is 4070 lines.
        for (int hour = 9; hour <= 19; ++hour) {
            const int tills = hour == 12 || hour == 13 ? 2 : 1;
            for (int till = 1; till <= tills; ++till) {
                // The numbers depend on date, hour and till alone, so each run writes the same
                // file. 2 January 2026, 9 o'clock, till 1 gives seed 31993623, hence 2 receipts
                // and 34.70 + 0.23, written as "34,93".
                const qint64 seed = day.toJulianDay() * 13 + hour * 7 + till;
                const int receipts = int(seed % 9) + 2;
                // The turnover stays between 34.70 and 174.49, below the thousands where the
                // German locale would put a dot between the digits.
                const QString turnover = german.toString(double(receipts) * 17.35 + double(seed % 100) / 100, 'f', 2);
                text += (day.toString(QStringLiteral("dd.MM.yyyy")) +
                         QStringLiteral(";%1;%2;%3;%4\r\n").arg(hour).arg(till).arg(receipts).arg(turnover))
                            .toUtf8();
                ++*lines;
            }
        }
    }
    return text;
}

// Per day the receipts over the visitors entering (inputs without "OUT" or "AUS" in their name),
// in %, straight from the file.
QHash<QString, double> plainConversionPerDay()
{
    QHash<QString, double> result;
    {
        // The inner braces end the query and the database handle before closeDatabase(), since Qt
        // wants neither in use when a connection is removed.
        OpenedDatabase opened = openDatabase(databaseFile(), QStringLiteral("plain"), OpenMode::ReadOnly);
        QSqlQuery query(opened.db);
        // The visitors are summed in a subquery, because a join would count them once for each
        // receipt line of the day. 100.0 makes the division a real one: 30 receipts and 200
        // visitors give 15.0.
        if (!query.exec(QStringLiteral(
                "SELECT k.Datum, 100.0 * SUM(k.Bons) / (SELECT SUM(s.Haeufigkeit) FROM tblstatistik s WHERE "
                "s.Datum = k.Datum AND upper(s.Eingang) NOT LIKE '%OUT%' AND upper(s.Eingang) NOT LIKE '%AUS%') "
                "FROM tblKassenbons k GROUP BY k.Datum")))
            return result;
        while (query.next())
            result.insert(query.value(0).toString(), query.value(1).toDouble());
    }
    closeDatabase(QStringLiteral("plain"));
    return result;
}

// Packs the number of rows and the sum of receipts into one value, so a change in either shows: 3
// rows with 12 receipts give 3000012. This holds while the sum stays below a million; here it is
// at most about 40,000. An empty table gives 0, as its SUM is NULL, and a failed query -1.
qint64 storedReceipts()
{
    qint64 sum = -1;
    {
        OpenedDatabase opened = openDatabase(databaseFile(), QStringLiteral("sum"), OpenMode::ReadOnly);
        QSqlQuery query(opened.db);
        if (query.exec(QStringLiteral("SELECT COUNT(*) * 1000000 + SUM(Bons) FROM tblKassenbons")) && query.next())
            sum = query.value(0).toLongLong();
    }
    closeDatabase(QStringLiteral("sum"));
    return sum;
}

} // namespace

class TestReceiptCommandLine : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempProgramDir> m_dir;
    int m_yearLines = 0;

private Q_SLOTS:
    void initTestCase()
    {
        m_dir = std::make_unique<TempProgramDir>();
        writeCountRows(shopRows(yearStart, yearEnd));
        m_dir->write(QStringLiteral("jahr.csv"), yearOfReceipts(&m_yearLines));
        // Guards the generator: a year with far fewer open days would make the later comparisons
        // say little.
        QVERIFY(m_yearLines > 4000);
    }

    // The year in one go; statistik's Kaufquote per day is the plain division of the file's sums.
    void aYearImportsAndItsDaysKaufquoteIsThePlainSums()
    {
        const StatistikRun imported =
            runStatistik(*m_dir, {QStringLiteral("--kassendaten"), m_dir->file(QStringLiteral("jahr.csv"))});
        QCOMPARE(imported.errorOutput, QString());
        QCOMPARE(imported.exitCode, 0);
        QVERIFY2(imported.output.contains(QStringLiteral(" Bons importiert (01.01.2026 bis 31.12.2026).")),
                 qPrintable(imported.output));
        const QHash<QString, double> plain = plainConversionPerDay();
        QCOMPARE(plain.size(), 365 - 52); // open but on Sundays

        const StatistikRun exported =
            runStatistik(*m_dir, {QStringLiteral("--export"), QStringLiteral("tage.csv"), QStringLiteral("--von"),
                                  QStringLiteral("01.01.2026"), QStringLiteral("--bis"), QStringLiteral("31.12.2026"),
                                  QStringLiteral("--art"), QStringLiteral("tage"), QStringLiteral("--kaufquote")});
        QCOMPARE(exported.errorOutput, QString());
        QCOMPARE(exported.exitCode, 0);
        const QStringList lines = textLines(m_dir->read(QStringLiteral("tage.csv")).mid(3));
        const QStringList header = lines.first().split(QLatin1Char(';'));
        // A missing title gives -1 and the first column is the day, so the check for a value above
        // 0 rules out both.
        const int quote = int(header.indexOf(QStringLiteral("Kaufquote")));
        QVERIFY(header.contains(QStringLiteral("Bons")));
        QVERIFY(header.contains(QStringLiteral("Durchschnittsbon")));
        QVERIFY(quote > 0);
        int compared = 0;
        // Takes the 365 days and leaves out the titles above and the totals below them.
        for (const QString& line : lines.mid(1, 365)) {
            const QStringList cells = line.split(QLatin1Char(';'));
            // The SQL result is keyed by ISO date, so the German date is converted; one that
            // cannot be read becomes an empty text and fails the next check.
            const QString day = QDate::fromString(cells.first(), QStringLiteral("dd.MM.yyyy")).toString(Qt::ISODate);
            QVERIFY2(!day.isEmpty(), qPrintable(line));
            // Without receipts the cell has to be blank, as a 0 would claim that visitors came and
            // nobody bought.
            if (!plain.contains(day)) {
                QCOMPARE(cells.at(quote), QString());
                continue;
            }
            bool ok = false;
            const double shown = QLocale(QLocale::German).toDouble(cells.at(quote), &ok);
            QVERIFY2(ok, qPrintable(line));
            // Rounding to two decimals moves a value by up to 0.005, and the rest is room for
            // floating point: 12.345678 shown as 12,35 is off by 0.0043.
            QVERIFY2(std::abs(shown - plain.value(day)) < 0.0051,
                     qPrintable(day + QStringLiteral(": %1 against %2").arg(shown).arg(plain.value(day))));
            ++compared;
        }
        // Without this count, days left out of the export would go unnoticed.
        QCOMPARE(compared, plain.size());
    }

    void theSameFileAgainReplacesAndAddsNothing()
    {
        const QStringList arguments{QStringLiteral("--kassendaten"), m_dir->file(QStringLiteral("jahr.csv"))};
        QCOMPARE(runStatistik(*m_dir, arguments).exitCode, 0);
        const qint64 once = storedReceipts();
        // Rules out -1 and 0, with which the comparison below would hold even if nothing had been
        // stored.
        QVERIFY(once > 0);
        QCOMPARE(runStatistik(*m_dir, arguments).exitCode, 0);
        QCOMPARE(storedReceipts(), once);
    }

    void aBadLineIsNamedAndNothingIsImported()
    {
        QCOMPARE(
            runStatistik(*m_dir, {QStringLiteral("--kassendaten"), m_dir->file(QStringLiteral("jahr.csv"))}).exitCode,
            0);
        const qint64 before = storedReceipts();
        QByteArray bad = "Datum;Stunde;Bons\n";
        for (int line = 2; line <= 20; ++line)
            bad += line == 17 ? "05.01.2026;24;3\n" : "05.01.2026;10;1\n";
        m_dir->write(QStringLiteral("fehler.csv"), bad);
        const StatistikRun run =
            runStatistik(*m_dir, {QStringLiteral("--kassendaten"), m_dir->file(QStringLiteral("fehler.csv"))});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.output, QString());
        QCOMPARE(run.errorOutput, QStringLiteral("statistik: Zeile 17: Stunde 24 ist keine Stunde zwischen 0 und 23.\n"
                                                 "statistik: Es wurde nichts importiert.\n"));
        QCOMPARE(storedReceipts(), before);
    }

    // Exit code 2 stands for a call that is wrong in itself, 1 for a proper call whose file cannot
    // be imported.
    void wrongCallsSayWhatIsWrong_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        QTest::newRow("no file") << QStringList{"--kassendaten"} << 2
                                 << "statistik: Nach --kassendaten fehlt ein Wert.\n";
        QTest::newRow("with an evaluation's options")
            << QStringList{"--kassendaten", "jahr.csv", "--von", "01.01.2026"} << 2
            << "statistik: --kassendaten steht allein, nur mit dem Namen der Datei.\n";
        // The part after the last colon of the first message is the system's own error text, so it
        // depends on platform and language.
        QTest::newRow("a missing file") << QStringList{"--kassendaten", "fehlt.csv"} << 1
                                        << "statistik: Die Datei fehlt.csv lässt sich nicht lesen: No such file or "
                                           "directory\nstatistik: Es wurde nichts importiert.\n";
    }
    void wrongCallsSayWhatIsWrong()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        const StatistikRun run = runStatistik(*m_dir, arguments);
        QCOMPARE(run.errorOutput, error);
        QCOMPARE(run.exitCode, exitCode);
    }

    void theHelpNamesTheImport()
    {
        const StatistikRun help = runStatistik(*m_dir, {QStringLiteral("--help")});
        QVERIFY(help.output.contains(QStringLiteral("--kassendaten DATEI")));
        QVERIFY(help.output.contains(QStringLiteral("--kaufquote")));
    }
};

// Nothing here opens a window, so the test needs no display.
QTEST_GUILESS_MAIN(TestReceiptCommandLine)
#include "tst_ReceiptCommandLine.moc"
