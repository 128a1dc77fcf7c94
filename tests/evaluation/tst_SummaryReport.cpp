/*
 * Checks the one-page PDF report that statistik writes with --bericht, and the window that shows
 * the same figures. Before each test a fresh program directory gets settings and two weeks of
 * computed counts, and a second database connection is opened on its file. The tests run the
 * program, turn the PDF into text and look for whole German phrases whose numbers they worked out
 * themselves in plain SQL, so the program's own evaluation is not used to check itself. The window
 * is then compared with the text of the PDF.
 */
#include "evaluation/EvaluationWindow.h"
#include "tests/support/CountFixture.h"
#include "tests/support/StatistikProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <QLocale>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <array>
#include <memory>

namespace {

// The main door counts both ways by its names and is floor 1; the car park's door only counts
// people coming in (its direction set) and is floor 2; the till counter inside counts for neither.
const QByteArray shopSettings = "[Verbindung]\r\nAnzahl=3\r\nAdresse0=127.0.41.1\r\nAdresse1=127.0.41.2\r\n"
                                "Adresse2=127.0.41.3\r\nAnzahlEinheiten0=2\r\nAnzahlEinheiten1=1\r\n"
                                "AnzahlEinheiten2=1\r\n"
                                "[Namenszuweisungen]\r\nIPName0=Haupteingang\r\nInput00=Eingang\r\nInput10=Ausgang\r\n"
                                "IPName1=Parkhaus\r\nInput01=Parkhaus Zugang\r\nRichtung01=Eingang\r\n"
                                "IPName2=Kasse\r\nInput02=Kasse\r\nRichtung02=keine\r\n";
// Separate from the shop's settings so that a test can write those alone and have a shop without
// floors. Floor 1 is tied to the address of Haupteingang, floor 2 to that of Parkhaus.
const QByteArray floorSettings = "[EtagenZaehlung]\r\naktiviert=1\r\nanzahlEtagen=2\r\n"
                                 "etagenZaehler10=127.0.41.1\r\netagenZaehler20=127.0.41.2\r\n";

// A week of March 2026 (Monday 2nd to Sunday 8th, closed on Sunday) and the same weekdays a
// year earlier, with counts that differ by day, hour and door; some rows lie outside both.
QList<CountRow> shopWeek(const QDate& monday, int seed)
{
    // Six days of ten hours with four inputs make 240 rows; Sunday gets no row at all, rather than
    // rows of zero.
    QList<CountRow> rows;
    for (int d = 0; d < 6; ++d) {
        const QDate day = monday.addDays(d);
        for (int hour = 9; hour <= 18; ++hour) {
            // Between 5 and 27. Monday at 9 with seed 0 gives 5 + 63 % 23 = 22, with seed 4 it
            // gives 5 + 67 % 23 = 26, so the two years differ.
            const int in = 5 + (hour * 7 + d * 13 + seed) % 23;
            rows.append({QStringLiteral("Haupteingang"), QStringLiteral("Eingang"), day, hour, in});
            // People leaving are between 4 fewer and 4 more than those entering, so at least 1,
            // and the occupancy of floor 1 can rise and fall during the day. Monday at 9: 22 - 4 +
            // 27 % 9 = 18.
            rows.append(
                {QStringLiteral("Haupteingang"), QStringLiteral("Ausgang"), day, hour, in - 4 + (hour * 3 + d) % 9});
            // From 0 to 5, so hours with a stored zero occur as well.
            rows.append(
                {QStringLiteral("Parkhaus"), QStringLiteral("Parkhaus Zugang"), day, hour, (hour + d * 5 + seed) % 6});
            // From 49 to 58, more than either door ever has in an hour, so a total that wrongly
            // took in the till counter would be far off.
            rows.append({QStringLiteral("Kasse"), QStringLiteral("Kasse"), day, hour, 40 + hour});
        }
    }
    // The rows are a pure function of Monday and seed, so a failing figure can be worked out again
    // by hand.
    return rows;
}

// The entrances as the test's settings name them, in plain SQL.
const QString entrances = QStringLiteral(
    "((IP = 'Haupteingang' AND Eingang = 'Eingang') OR (IP = 'Parkhaus' AND Eingang = 'Parkhaus Zugang'))");

// The form of the dates in the receipts file, two digits for day and month.
QString shortDay(const QDate& day)
{
    return day.toString(QStringLiteral("dd.MM.yyyy"));
}

// A German number with at most the given decimals: with 2, 12.5 becomes "12,50" and then "12,5",
// and 12 becomes "12,00", "12," and then "12". Zeros are cut only behind a comma, so 100 without
// decimals stays "100".
QString german(double value, int decimals)
{
    QLocale locale(QLocale::German, QLocale::Germany);
    // The expected texts write 1234 without a point, where the German locale would group it as
    // "1.234".
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = locale.toString(value, 'f', decimals);
    if (text.contains(QLatin1Char(','))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char(',')))
            text.chop(1);
    }
    return text;
}

// The PDF's text with runs of blanks as one, so the layout's columns read as words, and the
// font's ligatures ("ﬀ") as their letters.
QString simplifiedLines(const QString& text)
{
    // Line breaks are kept on purpose: the tests put "\n" around a phrase to match a whole line,
    // and simplified() on the full text would turn the breaks into blanks.
    QStringList lines;
    for (const QString& line : text.normalized(QString::NormalizationForm_KC).split(QLatin1Char('\n')))
        lines.append(line.simplified());
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// init and cleanup run around every test and every data row, so a test may overwrite the settings
// or import receipts without a trace in the next.
class TestSummaryReport : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempProgramDir> m_dir;
    // The tests' own view of the file, opened in init under the name "independent" and released in
    // cleanup.
    QSqlDatabase m_db;

    // One value of a statement over the program directory's file, the period bound first.
    QVariant sqlValue(const QString& sql, const QVariantList& values)
    {
        // Values are bound by position, so their order has to follow the question marks. A failed
        // statement or an empty result gives an invalid QVariant, which converts to 0; the callers
        // that divide by a result check for this first.
        QSqlQuery query(m_db);
        if (!query.prepare(sql)) {
            qWarning() << query.lastError().text();
            return QVariant();
        }
        for (const QVariant& value : values)
            query.addBindValue(value);
        if (!query.exec() || !query.next()) {
            qWarning() << query.lastError().text();
            return QVariant();
        }
        return query.value(0);
    }

    // Both ends belong to the period. The dates are ISO text, whose alphabetical order is the
    // order of the days, so plain comparison works.
    qint64 visitorsBetween(const QString& from, const QString& to)
    {
        // The entrance condition is joined on after the last AND; its outer brackets keep the OR
        // inside from letting in rows of other days.
        return sqlValue(QStringLiteral("SELECT COALESCE(SUM(Haeufigkeit), 0) FROM tblstatistik WHERE Datum >= ? "
                                       "AND Datum <= ? AND ") +
                            entrances,
                        {from, to})
            .toLongLong();
    }

    // The highest end-of-hour occupancy of a floor whose passages add delta, counted from 0 each day.
    QStringList floorPeak(const QString& delta)
    {
        // Delta is a piece of SQL put into the statement, not a bound value. The inner query nets
        // it per hour, the window sum adds the hours of a day up, and the outer one takes the
        // highest, the earliest on a tie. Net changes of +4, +2 and -1 from 9 to 11 give 4, 6 and
        // 5, so the peak is 6 in hour 10.
        QSqlQuery query(m_db);
        query.prepare(
            QStringLiteral("SELECT Datum, Stunde, people FROM (SELECT Datum, Stunde, SUM(d) OVER (PARTITION BY "
                           "Datum ORDER BY Stunde) AS people FROM (SELECT Datum, Stunde, SUM(") +
            delta +
            QStringLiteral(") AS d FROM tblstatistik WHERE Datum >= '2026-03-02' AND Datum <= "
                           "'2026-03-08' GROUP BY Datum, Stunde)) ORDER BY people DESC, Datum, Stunde "
                           "LIMIT 1"));
        // An empty list means failure; the caller checks for three entries before it takes them
        // out.
        if (!query.exec() || !query.next())
            return {};
        const QDate day = QDate::fromString(query.value(0).toString(), Qt::ISODate);
        // Day, time and people, in this order. The hour is raised by one because the occupancy is
        // that at its end: the counts of hour 10 are complete at 11:00.
        return {day.toString(QStringLiteral("dd.MM.yyyy")), QString::number(query.value(1).toInt() + 1),
                query.value(2).toString()};
    }

    // Dates are given in German form, unlike the ISO dates of the SQL helpers.
    StatistikRun report(const QString& file, const QString& from, const QString& to)
    {
        return runStatistik(
            *m_dir, {QStringLiteral("--bericht"), file, QStringLiteral("--von"), from, QStringLiteral("--bis"), to});
    }

    int pages(const QString& file)
    {
        // Reads the "Pages:" line of pdfinfo. Without a match the captured text is empty and the
        // result 0, so a missing PDF fails the comparison with one page.
        static const QRegularExpression count(QStringLiteral("Pages:\\s+(\\d+)"));
        return count.match(toolOutput(QStringLiteral("pdfinfo"), {m_dir->file(file)})).captured(1).toInt();
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<TempProgramDir>();
        m_dir->write(QStringLiteral("einstellung.ini"), shopSettings + floorSettings);
        // 364 days lie between the two Mondays, exactly 52 weeks, so the same weekdays face each
        // other.
        QList<CountRow> rows = shopWeek(QDate(2026, 3, 2), 0) + shopWeek(QDate(2025, 3, 3), 4);
        // This row and the next lie one day after and one day before the week. Their large counts
        // would show at once if either end of the period were off by a day.
        rows.append({QStringLiteral("Haupteingang"), QStringLiteral("Eingang"), QDate(2026, 3, 9), 10, 999});
        rows.append({QStringLiteral("Haupteingang"), QStringLiteral("Eingang"), QDate(2026, 3, 1), 10, 888});
        writeCountRows(rows);
        // A named connection, so it does not take the place of Qt's default one or of those the
        // program's classes open in this process.
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("independent"));
        m_db.setDatabaseName(databaseFile());
        QVERIFY(m_db.open());
    }

    void cleanup()
    {
        m_db.close();
        // Qt wants no handle left on a connection when it is removed, so the member is emptied
        // before removeDatabase. The directory goes last, once the file in it is closed.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("independent"));
        m_dir.reset();
    }

    // Every figure of the page against the file read by plain SQL.
    void figuresMatchTheFile()
    {
        const StatistikRun run =
            report(QStringLiteral("woche.pdf"), QStringLiteral("02.03.2026"), QStringLiteral("08.03.2026"));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.errorOutput, QString());
        QCOMPARE(pages(QStringLiteral("woche.pdf")), 1);
        const QString text = simplifiedLines(pdfText(m_dir->file(QStringLiteral("woche.pdf"))));
        QVERIFY2(text.contains(QStringLiteral("Kurzbericht 02.03.2026 – 08.03.2026")), qPrintable(text));

        // The previous year starts on 3 March 2025, not the 2nd: the report shifts by whole weeks
        // to compare Monday with Monday.
        const qint64 visitors = visitorsBetween(QStringLiteral("2026-03-02"), QStringLiteral("2026-03-08"));
        const qint64 earlier = visitorsBetween(QStringLiteral("2025-03-03"), QStringLiteral("2025-03-09"));
        // The earlier count is a divisor below, and equal counts would make the change 0 and prove
        // little.
        QVERIFY(visitors > 0 && earlier > 0 && visitors != earlier);
        // The line break belongs to the phrase; without it 123 would also be found in 1234.
        QVERIFY2(text.contains(QStringLiteral("Besucher: %1\n").arg(visitors)), qPrintable(text));
        // A fall brings its own minus from the number, so just the plus is added: 110 after 100
        // reads "+10,0", 90 after 100 "-10,0".
        const QString change = (visitors >= earlier ? QStringLiteral("+") : QString()) +
                               QLocale(QLocale::German).toString((visitors - earlier) * 100.0 / earlier, 'f', 1);
        QVERIFY2(text.contains(
                     QStringLiteral("Vorjahr (03.03.2025 – 09.03.2025): %1 Besucher, %2 %").arg(earlier).arg(change)),
                 qPrintable(text));

        // Counted over all inputs, without the entrance condition: a day is open as soon as
        // anything was counted on it.
        const int openDays = sqlValue(QStringLiteral("SELECT COUNT(DISTINCT Datum) FROM tblstatistik WHERE Datum >= "
                                                     "? AND Datum <= ? AND Haeufigkeit > 0"),
                                      {QStringLiteral("2026-03-02"), QStringLiteral("2026-03-08")})
                                 .toInt();
        QCOMPARE(openDays, 6);
        QVERIFY(text.contains(QStringLiteral("Öffnungstage: 6\n")));
        QVERIFY2(text.contains(QStringLiteral("Ø je Öffnungstag: %1 Besucher").arg(german(double(visitors) / 6, 2))),
                 qPrintable(text));

        // Sums the hour over the whole week and takes the earlier one on a tie. Hour 14 would
        // print as "14–15".
        QSqlQuery peak(m_db);
        QVERIFY(peak.exec(QStringLiteral("SELECT Stunde, SUM(Haeufigkeit) AS n FROM tblstatistik WHERE Datum >= "
                                         "'2026-03-02' AND Datum <= '2026-03-08' AND ") +
                          entrances + QStringLiteral(" GROUP BY Stunde ORDER BY n DESC, Stunde LIMIT 1")));
        QVERIFY(peak.next());
        const int hour = peak.value(0).toInt();
        QVERIFY2(text.contains(QStringLiteral("Spitzenstunde: %1–%2 Uhr (%3 Besucher)")
                                   .arg(hour)
                                   .arg(hour + 1)
                                   .arg(peak.value(1).toLongLong())),
                 qPrintable(text));

        // Every weekday of this week is open once, so its average is its sum; strftime: 0 is Sunday.
        QSqlQuery weekday(m_db);
        QVERIFY(weekday.exec(QStringLiteral("SELECT Datum, SUM(Haeufigkeit) AS n FROM tblstatistik WHERE Datum >= "
                                            "'2026-03-02' AND Datum <= '2026-03-08' AND ") +
                             entrances + QStringLiteral(" GROUP BY Datum ORDER BY n DESC, Datum LIMIT 1")));
        QVERIFY(weekday.next());
        // The date found stands for its weekday, whose German name the report prints.
        const QDate busiest = QDate::fromString(weekday.value(0).toString(), Qt::ISODate);
        QVERIFY2(text.contains(QStringLiteral("Stärkster Wochentag: %1 (Ø %2 Besucher je Öffnungstag)")
                                   .arg(QLocale(QLocale::German).dayName(busiest.dayOfWeek()))
                                   .arg(weekday.value(1).toLongLong())),
                 qPrintable(text));

        // The map's rows: hours 9 to 18, Sunday empty.
        const QStringList names = {QStringLiteral("Mo"), QStringLiteral("Di"), QStringLiteral("Mi"),
                                   QStringLiteral("Do"), QStringLiteral("Fr"), QStringLiteral("Sa"),
                                   QStringLiteral("So")};
        // The map has columns just for the hours with counts, not for all 24.
        QVERIFY(text.contains(QStringLiteral("\n9 10 11 12 13 14 15 16 17 18\n")));
        // Builds the line of a weekday as the PDF text shows it, its short name and ten sums.
        // COALESCE turns the missing Sunday rows into zeros, so that line reads "So" and ten times
        // 0.
        for (int d = 0; d < 7; ++d) {
            QStringList cells{names.at(d)};
            for (int h = 9; h <= 18; ++h) {
                cells.append(sqlValue(QStringLiteral("SELECT COALESCE(SUM(Haeufigkeit), 0) FROM tblstatistik WHERE "
                                                     "Datum = ? AND Stunde = ? AND ") +
                                          entrances,
                                      {QDate(2026, 3, 2).addDays(d).toString(Qt::ISODate), h})
                                 .toString());
            }
            // Breaks on both sides make it the complete line, so an extra or missing cell fails.
            QVERIFY2(text.contains(QLatin1Char('\n') + cells.join(QLatin1Char(' ')) + QLatin1Char('\n')),
                     qPrintable(cells.join(QLatin1Char(' '))));
        }

        // The entrance condition leaves out the people leaving by Haupteingang, so the shares of
        // the two doors are parts of the same visitor total.
        for (const QString& door : {QStringLiteral("Haupteingang"), QStringLiteral("Parkhaus")}) {
            const qint64 through =
                sqlValue(QStringLiteral("SELECT SUM(Haeufigkeit) FROM tblstatistik WHERE Datum >= '2026-03-02' AND "
                                        "Datum <= '2026-03-08' AND IP = ? AND ") +
                             entrances,
                         {door})
                    .toLongLong();
            QVERIFY2(text.contains(QStringLiteral("%1: %2 Besucher (%3 %)")
                                       .arg(door)
                                       .arg(through)
                                       .arg(QLocale(QLocale::German).toString(through * 100.0 / visitors, 'f', 1))),
                     qPrintable(door));
        }
        // The till counter has the direction "keine" and must not turn up as a door.
        QVERIFY(!text.contains(QStringLiteral("Kasse")));

        // Floor 1 gains the people entering and loses those leaving. Floor 2 has no exit count, so
        // it can only fill up during the day: on Tuesday its ten hours add up to 29, the week's
        // highest, reached at 19:00.
        const QStringList first = floorPeak(QStringLiteral(
            "CASE WHEN IP = 'Haupteingang' AND Eingang = 'Eingang' THEN Haeufigkeit WHEN IP = 'Haupteingang' AND "
            "Eingang = 'Ausgang' THEN -Haeufigkeit ELSE 0 END"));
        const QStringList second = floorPeak(
            QStringLiteral("CASE WHEN IP = 'Parkhaus' AND Eingang = 'Parkhaus Zugang' THEN Haeufigkeit ELSE 0 END"));
        QCOMPARE(first.size(), 3);
        QCOMPARE(second.size(), 3);
        // People and day go in with one arg call, and the hour is padded to two digits, so 9 reads
        // "09:00".
        for (const auto& [floor, peakOf] : {std::pair{1, first}, std::pair{2, second}}) {
            const QString expected = QStringLiteral("Etage %1: %2 Personen am %3 um %4:00 Uhr")
                                         .arg(floor)
                                         .arg(peakOf.at(2), peakOf.at(0))
                                         .arg(peakOf.at(1).toInt(), 2, 10, QLatin1Char('0'));
            QVERIFY2(text.contains(expected), qPrintable(expected + QLatin1Char('\n') + text));
        }
    }

    // Receipts imported for Monday to Friday (Saturday the tills gave nothing) and for the Monday a
    // year earlier: the Kaufquote divides by the visitors of those days only.
    void tillFiguresMatchTheFile()
    {
        // The year before gets a single hour with 7 receipts. Its visitors are still those of the
        // whole Monday, 161 + 25 = 186, which makes 3,8 %.
        QByteArray receipts = "Datum;Stunde;Bons;Umsatz\n03.03.2025;10;7;70,00\n";
        for (int d = 0; d < 5; ++d)
            for (int hour = 9; hour <= 18; ++hour)
                receipts += QStringLiteral("%1;%2;%3;12,5\n")
                                .arg(shortDay(QDate(2026, 3, 2).addDays(d)))
                                .arg(hour)
                                .arg(3 + hour % 4)
                                .toUtf8();
        m_dir->write(QStringLiteral("kasse.csv"), receipts);
        // The import has to come before the report and before the SQL below, since both need the
        // receipts in the database.
        QCOMPARE(
            runStatistik(*m_dir, {QStringLiteral("--kassendaten"), m_dir->file(QStringLiteral("kasse.csv"))}).exitCode,
            0);
        QCOMPARE(
            report(QStringLiteral("kasse.pdf"), QStringLiteral("02.03.2026"), QStringLiteral("08.03.2026")).exitCode,
            0);
        const QString text = simplifiedLines(pdfText(m_dir->file(QStringLiteral("kasse.pdf"))));

        // Receipts, visitors and turnover of a period, in the order of the array. The subquery
        // keeps visitors of days with receipts, whatever their hour, so Saturday drops out; it has
        // no bound values, so the two dates still match the two question marks.
        const auto tills = [this](const QString& from, const QString& to) {
            const QString days = QStringLiteral(" Datum >= ? AND Datum <= ? ");
            const double bons =
                sqlValue(QStringLiteral("SELECT SUM(Bons) FROM tblKassenbons WHERE") + days, {from, to}).toDouble();
            const double turnover =
                sqlValue(QStringLiteral("SELECT SUM(Umsatz) FROM tblKassenbons WHERE") + days, {from, to}).toDouble();
            const double visitors =
                sqlValue(QStringLiteral("SELECT SUM(Haeufigkeit) FROM tblstatistik WHERE Datum IN (SELECT Datum FROM "
                                        "tblKassenbons) AND") +
                             days + QStringLiteral("AND ") + entrances,
                         {from, to})
                    .toDouble();
            return std::array<double, 3>{bons, visitors, turnover};
        };
        const auto [bons, visitors, turnover] = tills(QStringLiteral("2026-03-02"), QStringLiteral("2026-03-08"));
        const auto earlier = tills(QStringLiteral("2025-03-03"), QStringLiteral("2025-03-09"));
        // Each of these three is a divisor below, and a failed statement would have given 0.
        QVERIFY(bons > 0 && visitors > 0 && earlier[1] > 0);
        QLocale locale(QLocale::German, QLocale::Germany);
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        const QString conversion = QStringLiteral("Kaufquote: %1 % (%2 Bons bei %3 Besuchern; Vorjahr %4 %)")
                                       .arg(locale.toString(bons * 100 / visitors, 'f', 1))
                                       .arg(qint64(bons))
                                       .arg(qint64(visitors))
                                       .arg(locale.toString(earlier[0] * 100 / earlier[1], 'f', 1));
        QVERIFY2(text.contains(conversion), qPrintable(conversion + QLatin1Char('\n') + text));
        const QString money = QStringLiteral("Umsatz: %1 €, Durchschnittsbon %2 €, Umsatz pro Besucher %3 €")
                                  .arg(locale.toString(turnover, 'f', 2), locale.toString(turnover / bons, 'f', 2),
                                       locale.toString(turnover / visitors, 'f', 2));
        QVERIFY2(text.contains(money), qPrintable(money + QLatin1Char('\n') + text));
    }

    // A period without counts and without a year before: zeros and dashes, still one page; a shop
    // without floors has no floor lines.
    void emptyPeriodWithoutFloors()
    {
        // Replaces the file written by init, this time without the floors.
        m_dir->write(QStringLiteral("einstellung.ini"), shopSettings);
        const StatistikRun run =
            report(QStringLiteral("leer.pdf"), QStringLiteral("01.06.2026"), QStringLiteral("07.06.2026"));
        // A period without counts is a valid question, not a failure.
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(pages(QStringLiteral("leer.pdf")), 1);
        const QString text = simplifiedLines(pdfText(m_dir->file(QStringLiteral("leer.pdf"))));
        // Averages and peaks show a dash because there is no open day to divide by. The year
        // before is again 364 days earlier, from Monday 2 June 2025.
        for (const QString& line :
             {QStringLiteral("Besucher: 0"), QStringLiteral("Vorjahr (02.06.2025 – 08.06.2025): keine Zählwerte"),
              QStringLiteral("Öffnungstage: 0"), QStringLiteral("Ø je Öffnungstag: –"),
              QStringLiteral("Spitzenstunde: –"), QStringLiteral("Stärkster Wochentag: –"),
              QStringLiteral("Keine Besucher im Zeitraum.")})
            QVERIFY2(text.contains(line), qPrintable(line + QLatin1Char('\n') + text));
        QVERIFY(!text.contains(QStringLiteral("Etage")));
        // Nor a Kaufquote without receipts: none, rather than 0 %.
        QVERIFY(!text.contains(QStringLiteral("Kaufquote")));
    }

    // Wrong calls end with 2, failures with 1, each with one line on standard error and no file.
    void failures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        const QStringList period = {QStringLiteral("--von"), QStringLiteral("02.03.2026"), QStringLiteral("--bis"),
                                    QStringLiteral("08.03.2026")};
        QTest::newRow("not a pdf") << (QStringList{QStringLiteral("--bericht"), QStringLiteral("b.csv")} + period) << 2
                                   << QStringLiteral("Der Bericht muss auf .pdf enden: b.csv");
        // The options are valid one by one; what is refused is their combination.
        QTest::newRow("with --art") << (QStringList{QStringLiteral("--bericht"), QStringLiteral("b.pdf"),
                                                    QStringLiteral("--art"), QStringLiteral("stunden")} +
                                        period)
                                    << 2
                                    << QStringLiteral(
                                           "--bericht kennt nur --von, --bis, --korrigiert, --quelle und --filiale.");
        QTest::newRow("with --export") << (QStringList{QStringLiteral("--bericht"), QStringLiteral("b.pdf"),
                                                       QStringLiteral("--export"), QStringLiteral("b.csv")} +
                                           period)
                                       << 2 << QStringLiteral("--export und --bericht schließen einander aus.");
        QTest::newRow("no dates") << QStringList{QStringLiteral("--bericht"), QStringLiteral("b.pdf")} << 2
                                  << QStringLiteral("--von und --bis brauchen ein Datum TT.MM.JJJJ.");
        // Just the folder's name is expected, as the test looks for the text anywhere in the
        // message.
        QTest::newRow("no directory") << (QStringList{QStringLiteral("--bericht"), QStringLiteral("fehlt/b.pdf")} +
                                          period)
                                      << 1 << QStringLiteral("fehlt");
    }

    void failures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        const StatistikRun run = runStatistik(*m_dir, arguments);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.errorOutput.startsWith(QStringLiteral("statistik: ")) && run.errorOutput.contains(error),
                 qPrintable(run.errorOutput));
        QCOMPARE(run.errorOutput.count(QLatin1Char('\n')), 1);
        // A refused or failed report must not leave a PDF that could be taken for a finished one.
        QVERIFY(!QFile::exists(m_dir->file(QStringLiteral("b.pdf"))));
    }

    // The query tab's panel shows what the page prints, read from the same file.
    void windowShowsTheSameFigures()
    {
        const StatistikRun run =
            report(QStringLiteral("woche.pdf"), QStringLiteral("02.03.2026"), QStringLiteral("08.03.2026"));
        QCOMPARE(run.exitCode, 0);
        const QString text = simplifiedLines(pdfText(m_dir->file(QStringLiteral("woche.pdf"))));
        EvaluationWindow window;
        window.show();
        control<QLineEdit>(&window, "von")->setText(QStringLiteral("2.3.2026"));
        control<QLineEdit>(&window, "bis")->setText(QStringLiteral("8.3.2026"));
        // The figures may arrive after the click returns, so QTRY_VERIFY below keeps the event
        // loop running until the visitors' label has text. The other labels and the map are read
        // right after that, and so have to be filled along with it.
        control<QPushButton>(&window, "btnKennzahlen")->click();
        auto* visitors = control<QLabel>(&window, "lblBesucher");
        QTRY_VERIFY(!visitors->text().isEmpty());
        QCOMPARE(visitors->text(),
                 QStringLiteral("Besucher: %1")
                     .arg(visitorsBetween(QStringLiteral("2026-03-02"), QStringLiteral("2026-03-08"))));
        for (const char* name : {"lblKurzbericht", "lblBesucher", "lblVorjahr", "lblOeffnungstage", "lblMittelwert",
                                 "lblSpitzenstunde", "lblWochentag", "lblTueren", "lblEtagen"}) {
            const QString shown = control<QLabel>(&window, name)->text();
            // The check for empty text matters, because every string contains the empty one. A
            // label of several lines has to match the PDF with its line breaks.
            QVERIFY2(!shown.isEmpty() && text.contains(shown), name);
        }
        auto* map = control<QTableWidget>(&window, "tblHeatmap");
        // Seven weekdays and the ten hours from 9 to 18, as on the page.
        QCOMPARE(map->rowCount(), 7);
        QCOMPARE(map->columnCount(), 10);
        for (int row = 0; row < map->rowCount(); ++row) {
            // Put together like the lines of the PDF, so a cell showing something else than the
            // printed number fails, even a zero.
            QStringList cells{map->verticalHeaderItem(row)->text()};
            for (int column = 0; column < map->columnCount(); ++column)
                cells.append(map->item(row, column)->text());
            QVERIFY2(text.contains(QLatin1Char('\n') + cells.join(QLatin1Char(' ')) + QLatin1Char('\n')),
                     qPrintable(cells.join(QLatin1Char(' '))));
        }
    }

    void helpNamesTheReport()
    {
        const StatistikRun run = runStatistik(*m_dir, {QStringLiteral("--help")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.output.contains(QStringLiteral("--bericht DATEI")));
    }
};

// The window needs a QApplication, which QTEST_MAIN creates when the widgets module is used; the
// variant without a GUI would not do here.
QTEST_MAIN(TestSummaryReport)
#include "tst_SummaryReport.moc"
