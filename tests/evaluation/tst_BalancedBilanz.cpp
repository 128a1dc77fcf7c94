/*
 * Checks the "Bilanz ausgeglichen" column, in which exits are scaled so that doors that miss some
 * people still balance. Each test starts with forty days of generated counts in a temporary
 * directory and an INI file with or without the setting. The values shown by the command line
 * export and by the evaluation window are compared with balancedBySql(), which works them out in
 * SQL apart from the program's own calculation. The fixture, the export period and the SQL all
 * count back from the same m_today, so they have to be changed together.
 */
#include "core/storage/Database.h"
#include "core/support/DateValues.h"
#include "evaluation/EvaluationSettingsDialog.h"
#include "evaluation/EvaluationWindow.h"
#include "tests/support/CountFixture.h"
#include "tests/support/StatistikProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "ui/FlexGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QtTest>
#include <memory>

namespace {

// The shop's main door T1 (IN1 in, OUT1 out) and the car park's door T2, whose "Parkhaus Zugang"
// would leave by its name but is set to come in.
QByteArray shopSettings(const QByteArray& auswertung)
{
    // In the Input and Richtung keys the first digit is the input and the second the door, so
    // Richtung01 applies to Input01, "Parkhaus Zugang". The parameter lands in the last section
    // and needs its own line ends, or may be empty.
    return "[Verbindung]\r\nAnzahl=2\r\nAdresse0=127.0.56.21\r\nAdresse1=127.0.56.22\r\n"
           "[Namenszuweisungen]\r\nIPName0=T1\r\nInput00=IN1\r\nInput10=OUT1\r\n"
           "IPName1=T2\r\nInput01=Parkhaus Zugang\r\nInput11=OUT2\r\nRichtung01=Eingang\r\n"
           "[Auswertung]\r\n" +
           auswertung;
}

// Forty days before today, every day its own counts, the exits always short.
QList<CountRow> fortyDays(const QDate& today)
{
    QList<CountRow> rows;
    // Counting starts at yesterday, so today has no rows. Forty days are more than the 28 that
    // make up the ratio, so a calculation over all days would show up as a difference.
    for (int back = 1; back <= 40; ++back) {
        const QDate day = today.addDays(-back);
        // The product is taken before the remainder: 8 days back gives 300 + 56 % 50 = 306.
        // Entrances of both doors come to at least 340 a day and exits to at most 334, so the
        // ratio stays above 1.
        rows.append({QStringLiteral("T1"), QStringLiteral("IN1"), day, 10, 300 + back * 7 % 50});
        rows.append({QStringLiteral("T1"), QStringLiteral("OUT1"), day, 17, 250 + back * 13 % 40});
        rows.append({QStringLiteral("T2"), QStringLiteral("Parkhaus Zugang"), day, 11, 40 + back % 10});
        rows.append({QStringLiteral("T2"), QStringLiteral("OUT2"), day, 18, 45});
    }
    return rows;
}

// Entrances and exits per day as plain SQL sums them, with the directions written out.
const QString dayPassages = QStringLiteral(
    "SELECT Datum, SUM(CASE WHEN Eingang IN ('IN1', 'Parkhaus Zugang') THEN Haeufigkeit ELSE 0 END) AS e, "
    "SUM(CASE WHEN Eingang IN ('OUT1', 'OUT2') THEN Haeufigkeit ELSE 0 END) AS x FROM tblstatistik "
    "WHERE Datum < ? GROUP BY Datum");

// The balanced "Bilanz" of each day from..to, by SQL alone: the ratio of entrances to exits of
// the 28 latest days before today scales each day's exits.
QStringList balancedBySql(const QDate& today, const QDate& from, const QDate& to)
{
    QStringList values;
    const QString connection = QStringLiteral("balanced_check");
    {
        // The block makes the query and the handle go away before closeDatabase() is called on
        // their connection.
        OpenedDatabase opened = openDatabase(databaseFile(), connection, OpenMode::ReadOnly);
        QSqlQuery query(opened.db);
        // The ratio is taken over the 28 latest days whatever from and to are, and the factor 1.0
        // keeps SQLite from dividing integers, which would cut it to 1. For the fixture it is
        // 10388 / 8858, about 1.1727. Yesterday has 348 entrances and 308 exits, so the result is
        // 348 - ROUND(361.2) = -13, where the raw difference is 40.
        const QString statement = QStringLiteral("WITH days AS (") + dayPassages +
                                  QStringLiteral("), factor AS (SELECT SUM(e) * 1.0 / SUM(x) AS f FROM (SELECT e, x "
                                                 "FROM days ORDER BY Datum DESC LIMIT 28)) "
                                                 "SELECT CAST(e - ROUND((SELECT f FROM factor) * x) AS INTEGER) "
                                                 "FROM days WHERE Datum BETWEEN ? AND ? ORDER BY Datum");
        if (!query.prepare(statement))
            qWarning() << query.lastError().text();
        // The values are bound by position: the first placeholder sits inside dayPassages, ahead
        // of the two of the BETWEEN.
        query.addBindValue(dayValue(today));
        query.addBindValue(dayValue(from));
        query.addBindValue(dayValue(to));
        if (!query.exec())
            qWarning() << query.lastError().text();
        while (query.next())
            values << query.value(0).toString();
    }
    closeDatabase(connection);
    return values;
}

// One column of a CSV export's data rows (without "Summe" and "Mittelwert"); empty without it.
QStringList csvColumn(const QByteArray& csv, const QString& title)
{
    // The first three bytes are skipped before the header is split, or they would become part of
    // the first title.
    const QStringList lines = textLines(csv.mid(3));
    // The title has to match a whole cell, so "Bilanz" does not find "Bilanz ausgeglichen".
    const int column = int(lines.value(0).split(QLatin1Char(';')).indexOf(title));
    QStringList values;
    if (column < 0)
        return values;
    for (const QString& line : lines.mid(1)) {
        const QStringList cells = line.split(QLatin1Char(';'));
        if (cells.value(0) != QLatin1String("Summe") && cells.value(0) != QLatin1String("Mittelwert"))
            values << cells.value(column);
    }
    return values;
}

} // namespace

class TestBalancedBilanz : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempProgramDir> m_dir;
    // Read once per test object, so the fixture rows, the export period and the SQL check share
    // one date.
    const QDate m_today = QDate::currentDate();

    StatistikRun exportDays(const QString& file)
    {
        // The period runs from 14 days ago to yesterday, both included, which makes 14 data rows.
        // The file name's ending decides between CSV and spreadsheet.
        return runStatistik(*m_dir,
                            {QStringLiteral("--export"), file, QStringLiteral("--von"), shortDate(m_today.addDays(-14)),
                             QStringLiteral("--bis"), shortDate(m_today.addDays(-1)), QStringLiteral("--art"),
                             QStringLiteral("tage"), QStringLiteral("--bilanz")});
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<TempProgramDir>();
        // The directory has to exist before the counts are written.
        writeCountRows(fortyDays(m_today));
    }
    void cleanup() { m_dir.reset(); }

    void theExportCarriesTheBalancedBilanzOfIndependentSql()
    {
        m_dir->write(QStringLiteral("einstellung.ini"), shopSettings("Ausgleich=True\r\n"));
        const StatistikRun run = exportDays(QStringLiteral("tage.csv"));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.errorOutput, QString());
        const QByteArray csv = m_dir->read(QStringLiteral("tage.csv"));
        const QStringList expected = balancedBySql(m_today, m_today.addDays(-14), m_today.addDays(-1));
        // Without this check a failed query, which just logs a warning and returns an empty list,
        // could match an export that lacks the column.
        QCOMPARE(expected.size(), 14);
        QCOMPARE(csvColumn(csv, QStringLiteral("Bilanz ausgeglichen")), expected);
        // The raw "Bilanz" stays beside it, as counted.
        const QStringList raw = csvColumn(csv, QStringLiteral("Bilanz"));
        QCOMPARE(raw.size(), 14);
        // If both columns were equal, the comparison above would not show that any scaling took
        // place.
        QVERIFY(raw != expected);
        // The spreadsheet has the same column.
        QCOMPARE(exportDays(QStringLiteral("tage.xlsx")).exitCode, 0);
        // An xlsx file is a zip archive that can keep its cell texts in this shared table, so the
        // title is looked up there.
        QVERIFY(zipEntry(m_dir->file(QStringLiteral("tage.xlsx")), QStringLiteral("xl/sharedStrings.xml"))
                    .contains(QStringLiteral("Bilanz ausgeglichen")));
    }

    // Switched on in the settings dialog, the window's table shows the column beside "Bilanz".
    void theSettingsDialogSwitchesTheWindowsColumnOn()
    {
        m_dir->write(QStringLiteral("einstellung.ini"), shopSettings(""));
        EvaluationSettingsDialog settings;
        settings.open();
        auto* ausgleich = control<QCheckBox>(&settings, "chkAusgleich");
        QVERIFY(!ausgleich->isChecked());
        ausgleich->setChecked(true);
        control<QPushButton>(&settings, "Command3")->click();
        // The click must already have written the setting, since the window below is created
        // afterwards and gets it from the file.
        QVERIFY(m_dir->read(QStringLiteral("einstellung.ini")).contains("Ausgleich=True\r\n"));

        EvaluationWindow window;
        window.show();
        control<QComboBox>(&window, "cmbEinteilung")->setCurrentText(QStringLiteral("Tage"));
        control<QCheckBox>(&window, "chkBilanz")->setChecked(true);
        control<QTabWidget>(&window, "SSTab")->setCurrentIndex(0);
        control<QLineEdit>(&window, "von")->setText(shortDate(m_today.addDays(-14)));
        control<QLineEdit>(&window, "bis")->setText(shortDate(m_today.addDays(-1)));
        control<QPushButton>(&window, "OK_btn_0")->click();
        auto* grid = control<FlexGrid>(&window, "flex");
        // The result may arrive some time after the click, so the test waits until the first data
        // row carries the oldest day. Row 0 holds the titles.
        QTRY_COMPARE(grid->textMatrix(1, 0), shortDate(m_today.addDays(-14)));
        int column = -1;
        for (int c = 0; c < grid->cols(); ++c) {
            if (grid->textMatrix(0, c) == QStringLiteral("Bilanz ausgeglichen"))
                column = c;
        }
        // Column 0 holds the dates, so a valid hit lies to the right of it; -1 means the title was
        // not found.
        QVERIFY(column > 0);
        QStringList shown;
        // Reading stops after the 14 days, so rows below them do not enter the comparison.
        for (int row = 1; row <= 14; ++row)
            shown << grid->textMatrix(row, column);
        QCOMPARE(shown, balancedBySql(m_today, m_today.addDays(-14), m_today.addDays(-1)));
    }

    void withoutTheSettingTheExportIsAsBefore()
    {
        m_dir->write(QStringLiteral("einstellung.ini"), shopSettings(""));
        QCOMPARE(exportDays(QStringLiteral("tage.csv")).exitCode, 0);
        const QByteArray csv = m_dir->read(QStringLiteral("tage.csv"));
        // The raw bytes are searched, so the word may not turn up anywhere in the export, not just
        // as a column title.
        QVERIFY(!csv.contains("ausgeglichen"));
        QCOMPARE(csvColumn(csv, QStringLiteral("Bilanz")).size(), 14);
    }
};

QTEST_MAIN(TestBalancedBilanz)
#include "tst_BalancedBilanz.moc"
