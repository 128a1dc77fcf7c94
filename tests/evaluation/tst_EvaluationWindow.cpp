/*
 * Drives a real evaluation window through its named controls and checks what it shows, stores in
 * its ini file, logs and prints to PDF. Before each test or data row, init lays out a new
 * temporary program directory with a filled SQLite database and a fixed clock, and cleanup takes
 * them down again. The window is built on the first call of window(), so a test that needs special
 * settings, a missing database or a held lock must arrange that before it touches a control.
 * Evaluations run on their own thread, so runPeriod, runDay and trigger wait for the end before
 * results are compared. Printouts are read back through command line PDF tools, and the expected
 * figures follow from the rows of fixtureRows.
 */
#include "core/settings/IniFile.h"
#include "core/storage/Database.h"
#include "core/support/Clock.h"
#include "core/support/DateValues.h"
#include "core/support/LocalIP.h"
#include "evaluation/DayPicker.h"
#include "evaluation/EvaluationChart.h"
#include "evaluation/EvaluationSettingsDialog.h"
#include "evaluation/EvaluationWindow.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "ui/FlexGrid.h"
#include "ui/PrinterChoice.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPieSeries>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QValueAxis>
#include <QtTest>
#include <memory>

namespace {

// The name of the database connection the tests write through. It is used again by several tests,
// so whoever opens it also closes it with closeDatabase before the next one opens.
const QString writer = QStringLiteral("station");

// One record of tblstatistik. Both text members are borrowed pointers, not copies: they must stay
// valid until insertRows has run, which string literals do and temporary byte arrays do not.
struct Row {
    const char* ip;
    const char* eingang;
    QDate day;
    int hour;
    int count;
};

// August 2011: IN1 at 8, 9 and 10 o'clock with day, day+1, day+2; OUT1 at 8 o'clock with day;
// a second terminal adds 4 to IN1 on 2 August at 9. 15 September 2011: IN1 1, 5, 0, 7 from
// 8 o'clock on, OUT1 3 at 9 o'clock.
QList<Row> fixtureRows()
{
    QList<Row> rows;
    for (int day = 1; day <= 31; ++day) {
        const QDate date(2011, 8, day);
        // For 2 August this gives 2, 3 and 4 at 8, 9 and 10 o'clock. A whole day therefore sums to
        // 3 * day + 3 for IN1, for example 6 on the 1st and 96 on the 31st.
        for (int hour = 8; hour <= 10; ++hour)
            rows.append({"T1", "IN1", date, hour, day + hour - 8});
        rows.append({"T1", "OUT1", date, 8, day});
    }
    // The extra 4 share day, hour and input with a row of T1. That tells apart results that add
    // terminals (7 at 9 o'clock) from results that list them singly (3 and 4).
    rows.append({"T2", "IN1", QDate(2011, 8, 2), 9, 4});
    const int counts[] = {1, 5, 0, 7};
    // The stored 0 at 10 o'clock is deliberate data: it makes a row in the table and a category in
    // the chart, yet adds nothing to totals or averages.
    for (int i = 0; i < 4; ++i)
        rows.append({"T1", "IN1", QDate(2011, 9, 15), 8 + i, counts[i]});
    rows.append({"T1", "OUT1", QDate(2011, 9, 15), 9, 3});
    return rows;
}

// Works inside whatever transaction the caller has opened; without one, SQLite commits each insert
// by itself. A failing QVERIFY marks the running test as failed but returns from this helper
// alone, so the caller continues with its next line.
void insertRows(QSqlDatabase& db, const QList<Row>& rows)
{
    QSqlQuery insert(db);
    // Prepared once and executed per row. The five bound values are positional, so the
    // addBindValue calls below must keep the order of this column list.
    QVERIFY(insert.prepare(
        QStringLiteral("INSERT INTO tblstatistik (IP, Eingang, Datum, Stunde, Haeufigkeit) VALUES (?, ?, ?, ?, ?)")));
    for (const Row& row : rows) {
        insert.addBindValue(QString::fromLatin1(row.ip));
        insert.addBindValue(QString::fromLatin1(row.eingang));
        // Dates are stored as ISO text. corruptPagesHolding is later given a day in this same form
        // to find its pages, so both have to change together.
        insert.addBindValue(row.day.toString(QStringLiteral("yyyy-MM-dd")));
        insert.addBindValue(row.hour);
        insert.addBindValue(row.count);
        QVERIFY(insert.exec());
    }
}

// Fills the database every test starts from. The rows go in under one transaction, which spares a
// disk sync per row.
void createFixtureDatabase()
{
    {
        // The inner block ends the life of this handle before closeDatabase runs below. Qt regards
        // a connection as still in use while a QSqlDatabase object refers to it.
        OpenedDatabase opened = openDatabase(databaseFile(), writer, OpenMode::ReadWrite);
        QVERIFY2(opened.ok(), qPrintable(opened.error));
        QVERIFY(beginImmediate(opened.db, QStringLiteral("fixture")));
        insertRows(opened.db, fixtureRows());
        QVERIFY(commit(opened.db, QStringLiteral("fixture")));
    }
    closeDatabase(writer);
}

QString ini(const QString& section, const QString& key)
{
    return ReadINI(settingsFile(), section, key, QStringLiteral("<none>"));
}

// The images pdfimages lists (below its two header lines).
int pdfImageCount(const QString& file)
{
    // The two header lines are taken off the line count. A tool that prints nothing gives -2, so a
    // comparison with 0 images fails then instead of passing by accident.
    return static_cast<int>(toolOutput(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                .size() -
                            2);
}

int pdfPageCount(const QString& file)
{
    // Static, so the pattern is compiled once for all calls.
    static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    // Without a "Pages:" line the capture is empty and toInt yields 0, a count none of the callers
    // accepts.
    return pages.match(toolOutput(QStringLiteral("pdfinfo"), {file})).captured(1).toInt();
}

// One row per input and hour from 8 to 19 o'clock for ten inputs, every day of the year.
void addYearOfRows(int year)
{
    QList<Row> rows;
    static const char* inputs[] = {"IN1", "OUT1", "IN2", "OUT2", "IN3", "OUT3", "IN4", "OUT4", "IN5", "OUT5"};
    // Stops at the first day whose year differs, so leap days need no special care. For 2012 this
    // makes 366 days * 10 inputs * 12 hours = 43920 rows.
    for (QDate day(year, 1, 1); day.year() == year; day = day.addDays(1))
        for (const char* input : inputs)
            for (int hour = 8; hour < 20; ++hour)
                rows.append({"T1", input, day, hour, hour});
    // Runs while no window is open yet in its callers, and leaves the connection closed. Like
    // insertRows it reports a failure through QVERIFY, which ends this helper and not the calling
    // test.
    OpenedDatabase station = openDatabase(databaseFile(), writer, OpenMode::ReadWrite);
    QVERIFY(station.ok());
    QVERIFY(beginImmediate(station.db, QStringLiteral("year")));
    insertRows(station.db, rows);
    QVERIFY(commit(station.db, QStringLiteral("year")));
    // Replacing the handle with an empty one drops the last reference to the connection, which Qt
    // wants gone before the connection is closed under its name.
    station.db = QSqlDatabase();
    closeDatabase(writer);
}

// Damages every b-tree leaf page that holds the text, as a failing disk would: the page's kind
// byte becomes one SQLite does not know. Pages before it read as before.
bool corruptPagesHolding(const QString& path, const QByteArray& text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    // SQLite keeps the page size in bytes 16 and 17 of its header, high byte first: 0x10 0x00
    // means 4096. The casts prevent a byte above 0x7F from being sign-extended.
    const int pageSize = (static_cast<unsigned char>(bytes.at(16)) << 8) | static_cast<unsigned char>(bytes.at(17));
    int damaged = 0;
    // Starts with the second page. The first one begins with the file header, so its kind byte is
    // not at offset 0, and damaging it would make the whole database unreadable rather than part
    // of it.
    for (int start = pageSize; start + pageSize <= bytes.size(); start += pageSize) {
        const char kind = bytes.at(start);
        // 0x0A marks a leaf page of an index and 0x0D one of a table. Interior pages stay intact,
        // so the tree can still be walked up to the damaged leaf.
        if ((kind == 0x0A || kind == 0x0D) && bytes.mid(start, pageSize).contains(text)) {
            bytes[start] = 0x07;
            ++damaged;
        }
    }
    file.seek(0);
    file.write(bytes);
    // False means the text was on no leaf page; the caller checks this so that its test cannot run
    // on an undamaged file.
    return damaged > 0;
}

// The height in points from the value axis's "0" to its highest label: the numbers that stand
// right-aligned above the "0" on its page (a digit's width differs a little between glyphs).
double valueAxisSpan(const QString& file)
{
    // With -bbox the tool writes one word element per word with its rectangle in points. The
    // vertical coordinate grows downwards, so the highest label is the one with the smallest yMin.
    const QString html = toolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
    // Captures are yMin, xMax, yMax and the text, in that order. The text must be digits from end
    // to end, which leaves out dates and words that merely contain a number.
    static const QRegularExpression number(QStringLiteral(
        "<word xMin=\"[0-9.]+\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([0-9]+)</word>"));
    const QStringList pages = html.split(QStringLiteral("<page "));
    for (const QString& page : pages) {
        QList<QRegularExpressionMatch> numbers;
        auto matches = number.globalMatch(page);
        while (matches.hasNext())
            numbers << matches.next();
        // The first "0" on a page decides the result. Pages without one, such as pure text pages,
        // are passed over.
        for (const auto& zero : numbers) {
            if (zero.captured(4) != QStringLiteral("0"))
                continue;
            // Starts at the zero's own upper edge, so a zero with no other label above it gives
            // just its own height. Labels join in if their right edge lies within 1.5 points of
            // the zero's.
            double top = zero.captured(1).toDouble();
            for (const auto& label : numbers)
                if (std::abs(label.captured(2).toDouble() - zero.captured(2).toDouble()) < 1.5)
                    top = std::min(top, label.captured(1).toDouble());
            return zero.captured(3).toDouble() - top;
        }
    }
    // No "0" on any page gives 0, which fails the caller's minimum height.
    return 0;
}

// The printed files in name order, as paths inside the test's directory. Tests use the count to
// tell whether printing made a file, none or a second one.
QStringList pdfFiles(const TempProgramDir& dir)
{
    QStringList files = QDir(dir.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    for (QString& file : files)
        file = dir.file(file);
    return files;
}

} // namespace

// Qt Test runs each private slot as a test, apart from the reserved names initTestCase, init and
// cleanup and the _data slots that supply rows. The members above the slots are the shared state
// of one test run, and the small helpers keep the tests in terms of what a user does and sees.
class TestStatistikWindow : public QObject {
    Q_OBJECT

private:
    // The three objects are built in init or on demand and released in cleanup in a fixed order,
    // window first. Do not rely on member order for that.
    std::unique_ptr<TempProgramDir> m_dir;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<EvaluationWindow> m_window;

    // Builds and shows the window on first use and returns the same one afterwards. A mere look at
    // a control thus starts the program, so settings meant for the start must be written earlier.
    // After restart the reference belongs to a new object.
    EvaluationWindow& window()
    {
        if (!m_window) {
            m_window = std::make_unique<EvaluationWindow>();
            m_window->show();
        }
        return *m_window;
    }
    // Closes the window before deleting it, so its close handling runs as when a user quits, then
    // starts a new one that reads the settings again. Pointers to controls taken before this call
    // are dangling afterwards.
    void restart()
    {
        if (m_window)
            m_window->close();
        m_window.reset();
        window();
    }
    QLineEdit* edit(const char* name) { return control<QLineEdit>(&window(), name); }
    // Text of one status bar label. Panel 1 holds the result count or the description of the
    // chart, panel 2 the data source, panel 3 the totals or an error text.
    QString panel(int number)
    {
        return control<QLabel>(&window(), QStringLiteral("StatusBar_") + QString::number(number))->text();
    }
    // Evaluations are read on a thread of their own; what they show comes a moment later.
    void finish() { QTRY_VERIFY_WITH_TIMEOUT(!window().isEvaluating(), 30000); }
    // Waits after the action because switching between table and chart runs the last evaluation
    // again. For actions that evaluate nothing, finish returns at once.
    void trigger(const char* name)
    {
        control<QAction>(&window(), name)->trigger();
        finish();
    }
    FlexGrid* flex() { return control<FlexGrid>(&window(), "flex"); }
    EvaluationChart* chart() { return control<EvaluationChart>(&window(), "MSChart"); }
    QWidget* leer() { return control<QLabel>(&window(), "leer"); }
    int currentTab() { return control<QTabWidget>(&window(), "SSTab")->currentIndex(); }

    // Types the dates as a user would and presses the period button. The texts are passed on
    // unchanged, so "1.8.2011" also checks input without leading zeros.
    void runPeriod(const QString& von, const QString& bis)
    {
        edit("von")->setText(von);
        edit("bis")->setText(bis);
        control<QPushButton>(&window(), "OK_btn_0")->click();
        finish();
    }
    // Same for the single day; both hours are texts and both belong to the range, so "9" to "10"
    // covers two hours.
    void runDay(const QString& datum, const QString& s1, const QString& s2)
    {
        edit("datum_")->setText(datum);
        edit("s1")->setText(s1);
        edit("s2")->setText(s2);
        control<QPushButton>(&window(), "OK_btn_1")->click();
        finish();
    }
    // Row 0 is the header and data starts at row 1. The row just after the last data row, at index
    // rows(), is the sum line.
    QStringList gridRow(int row)
    {
        QStringList cells;
        for (int c = 0; c < flex()->cols(); ++c)
            cells << flex()->textMatrix(row, c);
        return cells;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Print headers name this computer's address; the tests resolve only the loopback name.
        setLocalHostNameSource([] { return QStringLiteral("localhost"); });
    }

    void init()
    {
        // The directory comes first, because the fixture database created at the end of this
        // method is part of it and the message recorder and clock must be in place before a window
        // starts.
        m_dir = std::make_unique<TempProgramDir>();
        m_boxes = std::make_unique<MessageBoxRecorder>();
        // Lies after the last fixture day, 15 September 2011, and determines the default dates and
        // the time stamps in the log. Without a fixed time those comparisons would change from day
        // to day.
        Clock::setNow(QDateTime(QDate(2011, 9, 20), QTime(10, 0)));
        createFixtureDatabase();
    }
    void cleanup()
    {
        // The window goes while the message recorder, the directory and the fixed clock still
        // exist, since closing may still write settings or show something. The clock is handed
        // back last, so the next test does not inherit it.
        if (m_window)
            m_window->close();
        m_window.reset();
        m_boxes.reset();
        m_dir.reset();
        Clock::reset();
    }

    // Logging is switched off and the end hour stored empty, to show that the version line is
    // logged nevertheless and that an empty hour falls back to 23.
    void firstStartShowsDefaultsAndLogsTheVersion()
    {
        WriteINI(settingsFile(), QStringLiteral("Optionen"), QStringLiteral("logging"), QStringLiteral("0"));
        WriteINI(settingsFile(), QStringLiteral("Daten"), QStringLiteral("zuStunde"), QString());
        window();
        QCOMPARE(window().windowTitle(), QStringLiteral("Quenvaro"));
        // The default period starts one year and one day before the fixed today: 20.09.2011 leads
        // to 19.09.2010.
        QCOMPARE(edit("von")->text(), QStringLiteral("19.09.2010"));
        QCOMPARE(edit("bis")->text(), QStringLiteral("20.09.2011"));
        QCOMPARE(edit("datum_")->text(), QStringLiteral("20.09.2011"));
        QCOMPARE(edit("s1")->text(), QStringLiteral("0"));
        QCOMPARE(edit("s2")->text(), QStringLiteral("23"));
        QCOMPARE(chart()->chartType(), 1);
        QVERIFY(control<QAction>(&window(), "mnuAutoDruck")->isChecked());
        QVERIFY(control<QAction>(&window(), "mnutab")->isChecked());
        QVERIFY(!control<QAction>(&window(), "mnustat")->isEnabled());
        QVERIFY(!control<QAction>(&window(), "mnuprint")->isEnabled());
        QCOMPARE(control<QComboBox>(&window(), "statistikTyp")->currentText(), QStringLiteral("Tallero Datenbank"));
        QCOMPARE(currentTab(), 0);
        // -1 stands for no evaluation yet; a period sets 0 and a single day sets 1.
        QCOMPARE(window().lastKind(), -1);
        const QStringList log = textLines(m_dir->read(QStringLiteral("statistik.log")));
        QCOMPARE(log.size(), 1);
        QVERIFY2(log.first().endsWith(QStringLiteral("S: Programmversion: 7.0.0")), qPrintable(log.first()));
        QVERIFY(log.first().startsWith(QStringLiteral("20.09.2011|10:00:00")));
    }

    void augustPeriodTableHasOneRowPerInputAndDay()
    {
        runPeriod(QStringLiteral("1.8.2011"), QStringLiteral("31.8.2011"));
        QCOMPARE(panel(1), QStringLiteral("62 Einträge gefunden."));
        QCOMPARE(panel(2), QStringLiteral("Tallero"));
        // 31 days * 2 inputs = 62 data rows, plus the header row that rows() counts as well.
        QCOMPARE(flex()->rows(), 63);
        QCOMPARE(gridRow(0), (QStringList{"Eingang/Ausgang", "Datum", "Häufigkeit"}));
        QCOMPARE(gridRow(1), (QStringList{"IN1", "01.08.2011", "6"}));
        QCOMPARE(gridRow(2), (QStringList{"OUT1", "01.08.2011", "1"}));
        // 2 + 3 + 4 from T1 and 4 from T2. The period table adds up hours and terminals per input
        // and day.
        QCOMPARE(gridRow(3), (QStringList{"IN1", "02.08.2011", "13"})); // both terminals
        QCOMPARE(gridRow(62), (QStringList{"OUT1", "31.08.2011", "31"}));
        QCOMPARE(currentTab(), 1);
        QVERIFY(flex()->isVisible());
        QVERIFY(!chart()->isVisible());
        QVERIFY(!leer()->isVisible());
        QVERIFY(control<QAction>(&window(), "mnuprint")->isEnabled());
        // The settings keep the text exactly as typed; no leading zero is added.
        QCOMPARE(ini(QStringLiteral("Daten"), QStringLiteral("vonDatum")), QStringLiteral("1.8.2011"));
        QCOMPARE(ini(QStringLiteral("Daten"), QStringLiteral("zuDatum")), QStringLiteral("31.8.2011"));
        QCOMPARE(window().lastKind(), 0);
    }

    // Covers 62 rows from August and the two of 15 September, with empty weeks on both sides that
    // must not produce rows.
    void longPeriodKeepsEveryDayOnceAndInOrder()
    {
        // Long periods are read in parts; the rows must join without gap or overlap.
        runPeriod(QStringLiteral("1.7.2011"), QStringLiteral("30.9.2011"));
        QCOMPARE(panel(1), QStringLiteral("64 Einträge gefunden."));
        QCOMPARE(gridRow(1), (QStringList{"IN1", "01.08.2011", "6"}));
        QCOMPARE(gridRow(64), (QStringList{"OUT1", "15.09.2011", "3"}));
        QStringList days;
        // Steps in pairs, because every day with data has one IN1 row followed by one OUT1 row.
        // Collecting one date per pair gives 31 + 1 = 32 days.
        for (int row = 1; row < flex()->rows(); row += 2) {
            QCOMPARE(flex()->textMatrix(row, 1), flex()->textMatrix(row + 1, 1));
            days << flex()->textMatrix(row, 1);
        }
        QCOMPARE(days.size(), 32);
        // removeDuplicates returns how many entries it took out, so 0 proves that no day was
        // delivered twice where two parts meet.
        QCOMPARE(days.removeDuplicates(), 0);
        // Compares parsed dates: as text, "15.09.2011" would sort before "31.08.2011" and correct
        // rows would look unordered.
        QVERIFY(std::is_sorted(days.begin(), days.end(), [](const QString& a, const QString& b) {
            return QDate::fromString(a, QStringLiteral("dd.MM.yyyy")) <
                   QDate::fromString(b, QStringLiteral("dd.MM.yyyy"));
        }));
        // Pair 16 begins at row 2 * 16 - 1 = 31, and 3 * 16 + 3 = 51.
        QCOMPARE(gridRow(31), (QStringList{"IN1", "16.08.2011", "51"}));

        // Switching to the chart repeats the same period, so the matrix must hold the same 32
        // days. Index 15 is again 16 August.
        trigger("mnugraph");
        QCOMPARE(chart()->matrix().rowCount(), 32);
        QCOMPARE(chart()->matrix().rowLabels.last(), QStringLiteral("15.09.2011"));
        QCOMPARE(chart()->matrix().values.at(0).at(15), 51);
        QCOMPARE(chart()->matrix().values.at(1).last(), 3);
    }

    // Unlike the period table, the day table adds nothing up. OUT1 is absent because its one row
    // lies at 8 o'clock, outside the range.
    void singleDayTableListsEveryStoredHour()
    {
        runDay(QStringLiteral("02.08.2011"), QStringLiteral("9"), QStringLiteral("10"));
        QCOMPARE(panel(1), QStringLiteral("3 Einträge gefunden."));
        QCOMPARE(gridRow(0), (QStringList{"Eingang/Ausgang", "Datum", "Stunde", "Häufigkeit"}));
        QCOMPARE(gridRow(1), (QStringList{"IN1", "02.08.2011", "9", "3"}));
        // The row of the second terminal stays separate: 3 and 4 at 9 o'clock, not 7.
        QCOMPARE(gridRow(2), (QStringList{"IN1", "02.08.2011", "9", "4"}));
        QCOMPARE(gridRow(3), (QStringList{"IN1", "02.08.2011", "10", "4"}));
        QCOMPARE(ini(QStringLiteral("Daten"), QStringLiteral("amDatum")), QStringLiteral("02.08.2011"));
        QCOMPARE(ini(QStringLiteral("Daten"), QStringLiteral("vonStunde")), QStringLiteral("9"));
        QCOMPARE(ini(QStringLiteral("Daten"), QStringLiteral("zuStunde")), QStringLiteral("10"));
    }

    void periodChartHasInputsAndDaysAscendingWithTotals()
    {
        trigger("mnugraph");
        runPeriod(QStringLiteral("30.8.2011"), QStringLiteral("31.8.2011"));
        const ChartMatrix& matrix = chart()->matrix();
        QCOMPARE(matrix.columnLabels, (QStringList{"IN1", "OUT1"}));
        QCOMPARE(matrix.rowLabels, (QStringList{"30.08.2011", "31.08.2011"}));
        // The outer index is the input, the inner one the day. IN1 has 3 * 30 + 3 = 93 and 96,
        // together the 189 of the totals panel; OUT1 has 30 + 31 = 61.
        QCOMPARE(matrix.values, (QVector<QVector<qint64>>{{93, 96}, {30, 31}}));
        QCOMPARE(panel(3), QStringLiteral("Gesamtzahl Kunden: IN1: 189, OUT1: 61"));
        QCOMPARE(chart()->categoryTitle(), QStringLiteral("Datum"));
        QVERIFY(chart()->isVisible());
        QVERIFY(!flex()->isVisible());
        QCOMPARE(panel(1), QStringLiteral("Quenvaro für die Periode zwischen dem 30.8.2011 bis 31.8.2011."));
    }

    // September holds data for 15 September alone. A chart of one day would be a single category,
    // so the window turns the period into a day evaluation over all hours and behaves from then on
    // as if the user had asked for that day.
    void periodWithOneDayBecomesTheHourlyChartOfThatDay()
    {
        trigger("mnugraph");
        runPeriod(QStringLiteral("1.9.2011"), QStringLiteral("30.9.2011"));
        QCOMPARE(window().lastKind(), 1);
        // The found day and the full range of hours are written into the fields and the settings,
        // so the day's input on screen matches the chart.
        QCOMPARE(edit("datum_")->text(), QStringLiteral("15.09.2011"));
        QCOMPARE(edit("s1")->text(), QStringLiteral("0"));
        QCOMPARE(edit("s2")->text(), QStringLiteral("23"));
        QCOMPARE(ini(QStringLiteral("Daten"), QStringLiteral("amDatum")), QStringLiteral("15.09.2011"));
        QCOMPARE(ini(QStringLiteral("Daten"), QStringLiteral("vonStunde")), QStringLiteral("0"));
        QCOMPARE(ini(QStringLiteral("Daten"), QStringLiteral("zuStunde")), QStringLiteral("23"));
        QCOMPARE(chart()->categoryTitle(), QStringLiteral("Stunde"));
        const ChartMatrix& matrix = chart()->matrix();
        QCOMPARE(matrix.columnLabels, (QStringList{"IN1", "OUT1"}));
        QCOMPARE(matrix.rowLabels, (QStringList{"8", "9", "10", "11"})); // hours without data get no row
        // Hour 10 has a category because a 0 is stored for it. OUT1 has a record at 9 o'clock
        // alone, and its other cells are filled with 0 so that both inputs have equally many
        // values.
        QCOMPARE(matrix.values, (QVector<QVector<qint64>>{{1, 5, 0, 7}, {0, 3, 0, 0}}));
        // Only cells above 1 count: 5 + 7 = 12, average 6.
        QCOMPARE(panel(3), QStringLiteral("Gesamtzahl Kunden: IN1: 12, OUT1: 3"));
        QCOMPARE(panel(1), QStringLiteral("Quenvaro für den 15.09.2011, zwischen 0 und 23 Uhr."));
        QVERIFY(chart()->isVisible());
    }

    // At 9 o'clock the chart adds 3 and 4 to 7, where the table of the same day lists both. OUT1
    // has no record at that hour and gets 0.
    void singleDayChartAddsTerminalsOfTheSameInput()
    {
        trigger("mnugraph");
        runDay(QStringLiteral("2.8.2011"), QStringLiteral("8"), QStringLiteral("9"));
        QCOMPARE(chart()->matrix().columnLabels, (QStringList{"IN1", "OUT1"}));
        QCOMPARE(chart()->matrix().values, (QVector<QVector<qint64>>{{2, 7}, {2, 0}}));
    }

    // An evaluation without rows switches to the result tab and shows the "leer" label in place of
    // grid and chart. This is checked in both modes, starting from a chart whose totals text must
    // survive.
    void emptyResultShowsKeinEintragAndKeepsPanel3()
    {
        trigger("mnugraph");
        runPeriod(QStringLiteral("30.8.2011"), QStringLiteral("31.8.2011"));
        const QString totals = panel(3);
        for (const char* mode : {"mnugraph", "mnutab"}) {
            trigger(mode);
            runPeriod(QStringLiteral("1.1.2012"), QStringLiteral("31.1.2012"));
            QCOMPARE(currentTab(), 1);
            QVERIFY(leer()->isVisible());
            QVERIFY(!flex()->isVisible());
            QVERIFY(!chart()->isVisible());
            QCOMPARE(panel(3), totals);
        }
        // With nothing to show, printing is refused with a text in panel 1, and no file may
        // appear.
        trigger("mnuprint");
        QCOMPARE(panel(1), QStringLiteral("Druckvorgang angehalten: Nichts zum drucken !"));
        QVERIFY(pdfFiles(*m_dir).isEmpty());
    }

    // Button 0 checks the period fields and button 1 the day fields; the title of the message
    // tells the two apart while its text stays the same. Dates in ISO form are rejected just like
    // empty fields.
    void rejectedFieldsShowTheirMessageAndStoreNothing_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::newRow("von empty") << 0 << "von"
                                   << ""
                                   << "Fehlermeldung 01";
        QTest::newRow("bis iso") << 0 << "bis"
                                 << "2011-08-31"
                                 << "Fehlermeldung 01";
        QTest::newRow("datum iso") << 1 << "datum_"
                                   << "2011-08-02"
                                   << "Fehlermeldung 02";
        QTest::newRow("s1 empty") << 1 << "s1"
                                  << ""
                                  << "Fehlermeldung 02";
        QTest::newRow("s2 empty") << 1 << "s2"
                                  << ""
                                  << "Fehlermeldung 02";
    }
    // The check happens before anything starts, so there is no evaluation to wait for and finish
    // is not called.
    void rejectedFieldsShowTheirMessageAndStoreNothing()
    {
        QFETCH(int, button);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, title);
        control<QLineEdit>(&window(), field)->setText(text);
        control<QPushButton>(&window(), QStringLiteral("OK_btn_") + QString::number(button))->click();
        QCOMPARE(m_boxes->shown().size(), 1);
        QCOMPARE(m_boxes->shown().first().title, title);
        QCOMPARE(m_boxes->shown().first().text, QStringLiteral("Ungültige Eingabe !\rBitte korrigieren."));
        // The window start alone creates no settings file, so its absence proves that the rejected
        // input was not stored.
        QVERIFY(!QFile::exists(settingsFile()));
        QCOMPARE(currentTab(), 0);
        QCOMPARE(panel(1), QString());
    }

    // These texts pass the check for form but have no value: a letter as hour, a 32nd day in month
    // 13, and 31 February. The error must then come from the evaluation itself, in both modes.
    void acceptedFieldsThatAreNoValuesEndInAnErrorText_data()
    {
        QTest::addColumn<bool>("chartMode");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("panel3");
        const QString noDate = QStringLiteral("Fehler: Falsches Datum eingegeben. Bitte überprüfen.");
        for (bool chartMode : {false, true}) {
            const QByteArray mode = chartMode ? "chart, " : "table, ";
            QTest::addRow("%shour x", mode.constData()) << chartMode << 1 << "s1"
                                                        << "x"
                                                        << "Fehler: Typen unverträglich";
            QTest::addRow("%sno day", mode.constData()) << chartMode << 1 << "datum_"
                                                        << "32.13.2011" << noDate;
            QTest::addRow("%sno period end", mode.constData()) << chartMode << 0 << "bis"
                                                               << "31.2.2011" << noDate;
        }
    }
    void acceptedFieldsThatAreNoValuesEndInAnErrorText()
    {
        QFETCH(bool, chartMode);
        QFETCH(int, button);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, panel3);
        WriteINI(settingsFile(), QStringLiteral("Optionen"), QStringLiteral("logging"), QStringLiteral("1"));
        if (chartMode)
            trigger("mnugraph");
        // Fills in a valid period first, so that the field under test is the one wrong entry. The
        // day fields keep their valid defaults.
        edit("von")->setText(QStringLiteral("1.8.2011"));
        edit("bis")->setText(QStringLiteral("31.8.2011"));
        control<QLineEdit>(&window(), field)->setText(text);
        control<QPushButton>(&window(), QStringLiteral("OK_btn_") + QString::number(button))->click();
        finish();
        QVERIFY(m_boxes->shown().isEmpty());
        QCOMPARE(panel(3), panel3);
        QVERIFY(!chart()->isVisible());
        // In table mode the grid may already stand there with its header, but it must hold no data
        // row.
        QVERIFY(!flex()->isVisible() || flex()->rows() == 1);
        // The input is stored although the evaluation fails, in contrast to fields rejected
        // beforehand. For the bad hour this compares the day, which was valid.
        QCOMPARE(ini(QStringLiteral("Daten"), button == 0 ? QStringLiteral("zuDatum") : QStringLiteral("amDatum")),
                 button == 0 ? edit("bis")->text() : edit("datum_")->text());
    }

    // The database must be gone before window() is called, because the list of data sources is
    // filled at the start. It stays empty, the start logs an error, and a later evaluation reports
    // its own error in panel 3.
    void missingDatabaseShowsTheErrorOfEveryQuery()
    {
        QVERIFY(QFile::remove(databaseFile()));
        window();
        QCOMPARE(control<QComboBox>(&window(), "statistikTyp")->count(), 0);
        QVERIFY(textLines(m_dir->read(QStringLiteral("statistik.log")))
                    .last()
                    .endsWith(QStringLiteral("statistik.Form_load Ungültiger Eigenschaftswert 380")));
        runPeriod(QStringLiteral("1.8.2011"), QStringLiteral("31.8.2011"));
        QVERIFY2(panel(3).startsWith(QStringLiteral("Fehler: Die Datenbank ")), qPrintable(panel(3)));
    }

    // Follows one day evaluation through table, chart and back without pressing a button again.
    // The first switch, with nothing evaluated yet, must change neither tab nor result.
    void switchingTheModeRunsTheLastEvaluationAgain()
    {
        trigger("mnugraph"); // nothing evaluated yet: nothing runs
        QCOMPARE(currentTab(), 0);
        trigger("mnutab");
        runDay(QStringLiteral("15.9.2011"), QStringLiteral("0"), QStringLiteral("23"));
        QVERIFY(flex()->isVisible());
        trigger("mnugraph");
        QVERIFY(control<QAction>(&window(), "mnugraph")->isChecked());
        QVERIFY(!control<QAction>(&window(), "mnutab")->isChecked());
        QVERIFY(chart()->isVisible());
        QVERIFY(!flex()->isVisible());
        QCOMPARE(chart()->matrix().rowLabels, (QStringList{"8", "9", "10", "11"}));
        QCOMPARE(panel(3), QStringLiteral("Gesamtzahl Kunden: IN1: 12, OUT1: 3"));
        trigger("mnutab");
        QVERIFY(flex()->isVisible());
        // Header plus five records: four of IN1, the one with count 0 included, and one of OUT1.
        QCOMPARE(flex()->rows(), 6);
    }

    // Returning to the result tab makes printing available again but does not bring back the
    // earlier result; grid, chart and the "leer" label stay hidden until the next evaluation.
    void tabsShowOnlyWhatBelongsToThem()
    {
        runPeriod(QStringLiteral("1.8.2011"), QStringLiteral("31.8.2011"));
        auto* tabs = control<QTabWidget>(&window(), "SSTab");
        tabs->setCurrentIndex(0);
        QVERIFY(control<QWidget>(&window(), "Frame3")->isVisible());
        QVERIFY(!control<QAction>(&window(), "mnuprint")->isEnabled());
        tabs->setCurrentIndex(1);
        QVERIFY(control<QAction>(&window(), "mnuprint")->isEnabled());
        QVERIFY(!flex()->isVisible());
        QVERIFY(!chart()->isVisible());
        QVERIFY(!leer()->isVisible());
    }

    // Column widths live as a comma separated list in twips, with one entry per column, and
    // survive a restart. The period table has three columns and the day table four, and both use
    // the same entry.
    void gridWidthsAreKeptInParam1()
    {
        runPeriod(QStringLiteral("1.8.2011"), QStringLiteral("31.8.2011"));
        // 100 pixels are stored as 1500, that is 15 twips per pixel. The untouched columns keep
        // 2000.
        flex()->setColumnWidth(0, 100);
        restart();
        QCOMPARE(ini(QStringLiteral("Druckparameter"), QStringLiteral("param1")), QStringLiteral("1500,2000,2000"));
        QCOMPARE(
            ReadINI(settingsFile(), QStringLiteral("Druckparameter"), QStringLiteral("param0"), QStringLiteral("x")),
            QStringLiteral("x")); // written empty, which reads as missing
        QVERIFY(
            QString::fromLatin1(m_dir->read(QStringLiteral("einstellung.ini"))).contains(QStringLiteral("param0=")));

        runDay(QStringLiteral("2.8.2011"), QStringLiteral("0"), QStringLiteral("23"));
        QCOMPARE(flex()->colWidthTwips(0), 1500);
        restart();
        QCOMPARE(ini(QStringLiteral("Druckparameter"), QStringLiteral("param1")),
                 QStringLiteral("1500,2000,2000,2000"));

        // Two widths for a table of four columns. The window still open at this point has
        // evaluated nothing, and closing it leaves the entry as written here.
        WriteINI(settingsFile(), QStringLiteral("Druckparameter"), QStringLiteral("param1"),
                 QStringLiteral("1200,1500"));
        WriteINI(settingsFile(), QStringLiteral("Optionen"), QStringLiteral("logging"), QStringLiteral("1"));
        restart();
        runDay(QStringLiteral("2.8.2011"), QStringLiteral("0"), QStringLiteral("23"));
        // The missing third width shows up as an error text, but the widths that exist are applied
        // and the table is filled all the same: a header and the five records of 2 August.
        QCOMPARE(panel(3), QStringLiteral("Fehler: Ungültiger Prozeduraufruf oder ungültiges Argument"));
        QCOMPARE(flex()->colWidthTwips(0), 1200);
        QCOMPARE(gridRow(0), (QStringList{"Eingang/Ausgang", "Datum", "Stunde", "Häufigkeit"}));
        QCOMPARE(flex()->rows(), 6);
        QVERIFY(textLines(m_dir->read(QStringLiteral("statistik.log")))
                    .last()
                    .endsWith(
                        QStringLiteral("statistik.formatFlex(1,2)Ungültiger Prozeduraufruf oder ungültiges Argument")));
    }

    void headerPressSortsAndDragMovesColumns()
    {
        runPeriod(QStringLiteral("1.8.2011"), QStringLiteral("3.8.2011"));
        QHeaderView* header = flex()->horizontalHeader();
        // A point 5 pixels inside the count column at half the header's height. It is relative to
        // the viewport, which is where the mouse events are sent.
        const QPoint countHeader(header->sectionViewportPosition(2) + 5, header->height() / 2);
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, countHeader);
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, countHeader);
        QStringList counts;
        for (int row = 1; row < flex()->rows(); ++row)
            counts << flex()->textMatrix(row, 2);
        // Sorted as numbers. As text, descending order would have put 6 ahead of 13.
        QCOMPARE(counts, (QStringList{"13", "12", "6", "3", "2", "1"})); // generic descending
        header->moveSection(2, 0);                                       // what dropping the dragged header does
        QCOMPARE(gridRow(0), (QStringList{"Häufigkeit", "Eingang/Ausgang", "Datum"}));
        QCOMPARE(gridRow(1), (QStringList{"13", "IN1", "02.08.2011"}));
        // The grid takes over the new order into its own columns and puts the header back to its
        // natural order. Column indexes in textMatrix therefore match what is seen after a move.
        QCOMPARE(header->visualIndex(0), 0);
    }

    // The menu opened by the right mouse button must be closed again before the action is
    // triggered. The chosen type is applied, stored and marked as checked after a restart, while
    // the chart itself stays hidden until something is evaluated.
    void chartTypeMenuPersistsTheType()
    {
        trigger("mnugraph");
        runPeriod(QStringLiteral("30.8.2011"), QStringLiteral("31.8.2011"));
        QTest::mousePress(chart()->viewport(), Qt::RightButton, {}, QPoint(50, 50));
        auto* menu = control<QMenu>(&window(), "mnucharttype");
        QVERIFY(menu->isVisible());
        QCOMPARE(menu->title(), QStringLiteral("Chart Typ"));
        menu->close();
        trigger("mnu2dp");
        QCOMPARE(chart()->chartType(), 14);
        QCOMPARE(ini(QStringLiteral("Chart"), QStringLiteral("Typ")), QStringLiteral("14"));
        restart();
        QCOMPARE(chart()->chartType(), 14);
        QVERIFY(control<QAction>(&window(), "mnu2dp")->isChecked());
        QVERIFY(!chart()->isVisible());
    }

    // The entry must be written before the window starts. Code 12 is refused, so type 1 remains
    // and the start notes the problem in its log.
    void unknownStoredChartTypeKeepsTheDefault()
    {
        WriteINI(settingsFile(), QStringLiteral("Chart"), QStringLiteral("Typ"), QStringLiteral("12"));
        window();
        QCOMPARE(chart()->chartType(), 1);
        QVERIFY(textLines(m_dir->read(QStringLiteral("statistik.log")))
                    .last()
                    .contains(QStringLiteral("statistik.Form_load")));
    }

    // Renders the same data once per type and collects a hash of the pixels. Two types that looked
    // the same would share a hash and make the set smaller than eleven.
    void elevenChartTypesLookDifferent()
    {
        trigger("mnugraph");
        runPeriod(QStringLiteral("1.8.2011"), QStringLiteral("10.8.2011"));
        // A fixed size keeps the pictures comparable, so a difference can come from the type and
        // not from the layout.
        chart()->resize(640, 420);
        QSet<QByteArray> pictures;
        for (int code : EvaluationChart::chartTypes()) {
            QVERIFY(chart()->setChartType(code));
            // Even codes from 0 to 8 are drawn with depth; odd ones and the pie, code 14, are
            // flat.
            QCOMPARE(chart()->drawsDepth(), code <= 8 && code % 2 == 0);
            const QImage picture = chart()->picture();
            QVERIFY(!picture.isNull());
            pictures.insert(QCryptographicHash::hash(
                QByteArray(reinterpret_cast<const char*>(picture.constBits()), picture.sizeInBytes()),
                QCryptographicHash::Sha1));
        }
        QCOMPARE(pictures.size(), 11);
        // A refused code must leave the type set before it, here 14, untouched.
        QVERIFY(!chart()->setChartType(10));
        QCOMPARE(chart()->chartType(), 7 + 7); // the last one set
    }

    // Prints a day chart into a PDF and reads the page back as text. Printing also leaves its
    // marks on the window: the path in the status bar and one more "-" at the end of the title per
    // printout.
    void chartPageCarriesTheTotalsText()
    {
        WriteINI(settingsFile(), QStringLiteral("Optionen"), QStringLiteral("Drucker"), PrinterChoice::pdfTarget());
        trigger("mnugraph");
        runDay(QStringLiteral("15.9.2011"), QStringLiteral("0"), QStringLiteral("23"));
        trigger("mnuprint");
        QCOMPARE(window().windowTitle(), QStringLiteral("Quenvaro-"));
        const QStringList files = pdfFiles(*m_dir);
        QCOMPARE(files.size(), 1);
        QCOMPARE(window().statusBar()->currentMessage(),
                 QStringLiteral("Gedruckt in die Datei ") + QDir::toNativeSeparators(files.first()));
        // simplified turns line breaks and runs of blanks into single blanks, so sentences match
        // wherever the page wraps them.
        const QString text = pdfText(files.first()).simplified();
        QVERIFY2(text.contains(QStringLiteral("Tallerostatistik für IP 127.0.0.1 ")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Quenvaro für den 15.9.2011, zwischen 0 und 23 Uhr.")));
        QVERIFY2(text.contains(QStringLiteral("12 Kunden wurden während dieser Periode am Tallero 'IN1' gezählt. "
                                              "Mittlerer Durchschnitt von stündlich 6 Kunden.")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("3 Kunden wurden während dieser Periode am Tallero 'OUT1' gezählt. "
                                             "Mittlerer Durchschnitt von stündlich 3 Kunden.")));
        // Drawn as vectors: the axis titles are text of the page, and no picture is embedded.
        QVERIFY2(text.contains(QStringLiteral("8 9 10 11 Stunde")), qPrintable(text));
        QCOMPARE(pdfImageCount(files.first()), 0);
        QVERIFY(text.contains(QStringLiteral("Seite 1 von 1")));

        // A second printout must get a file of its own and not replace the first.
        trigger("mnuprint");
        QCOMPARE(window().windowTitle(), QStringLiteral("Quenvaro--"));
        QCOMPARE(pdfFiles(*m_dir).size(), 2);
    }

    // The amounts grow from a crowded legend to one that cannot stand beside a chart on a single
    // page.
    void chartPrintoutWithManyInputsKeepsChartAndLegendReadable_data()
    {
        QTest::addColumn<int>("inputs");
        QTest::newRow("30 inputs") << 30;
        QTest::newRow("45 inputs") << 45;
        QTest::newRow("120 inputs") << 120;
    }
    void chartPrintoutWithManyInputsKeepsChartAndLegendReadable()
    {
        QFETCH(int, inputs);
        {
            OpenedDatabase station = openDatabase(databaseFile(), writer, OpenMode::ReadWrite);
            QVERIFY(station.ok());
            QList<Row> rows;
            // Owns the bytes the rows point to and is filled completely before the rows are made.
            // It must outlive the insertRows call below, hence the same block.
            QList<QByteArray> names;
            for (int input = 0; input < inputs; ++input)
                names << QStringLiteral("Kasse %1 Eingang Nord").arg(input + 1, 3, 10, QLatin1Char('0')).toLatin1();
            for (int input = 0; input < inputs; ++input)
                for (int day = 1; day <= 5; ++day)
                    rows.append({"T9", names.at(input).constData(), QDate(2011, 10, day), 10, 10 + input + day});
            QVERIFY(beginImmediate(station.db, QStringLiteral("test")));
            insertRows(station.db, rows);
            QVERIFY(commit(station.db, QStringLiteral("test")));
            station.db = QSqlDatabase();
            closeDatabase(writer);
        }
        WriteINI(settingsFile(), QStringLiteral("Optionen"), QStringLiteral("Drucker"), PrinterChoice::pdfTarget());
        trigger("mnugraph");
        // October lies after the fixed today and still evaluates; a future date merely marks its
        // field. Having data on five days also keeps the period from turning into the hourly chart
        // of one day.
        runPeriod(QStringLiteral("1.10.2011"), QStringLiteral("5.10.2011"));
        QCOMPARE(chart()->matrix().columnCount(), inputs);
        trigger("mnuprint");
        const QStringList files = pdfFiles(*m_dir);
        QCOMPARE(files.size(), 1);
        // pdftotext ends a page with a form feed. Empty parts are skipped so that the last one
        // does not count as a page, and the result is checked against the count pdfinfo gives.
        const QStringList pages = pdfText(files.first()).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        const int count = pdfPageCount(files.first());
        QVERIFY2(count >= 2, qPrintable(QString::number(count)));
        QCOMPARE(pages.size(), count);
        for (int page = 0; page < count; ++page) {
            const QString text = pages.at(page).simplified();
            QVERIFY2(text.contains(QStringLiteral("Quenvaro für die Periode zwischen dem 1.10.2011 bis 5.10.2011.")),
                     qPrintable(text.left(300)));
            QVERIFY2(text.contains(QStringLiteral("Seite %1 von %2").arg(page + 1).arg(count)), qPrintable(text));
        }
        // Joined, because text block and legend may stand on different pages. Blanks are collapsed
        // so that a name counts even if it was wrapped.
        const QString all = pages.join(QLatin1Char(' ')).simplified();
        // Every input in the text block and once more in the legend, whole and on the page.
        for (const QString& input : chart()->matrix().columnLabels)
            QVERIFY2(all.count(input) >= 2, qPrintable(input));
        QCOMPARE(pdfImageCount(files.first()), 0);
        // The chart is drawn large: its value axis spans most of a landscape page's height.
        const double span = valueAxisSpan(files.first());
        // 250 points are about 88 mm. If no axis can be found the span is 0 and the check fails
        // too.
        QVERIFY2(span > 250, qPrintable(QString::number(span)));
    }

    // The stored printer does not exist, so the printout goes to a PDF file as long as the
    // computer has no printer at all; otherwise the test is skipped. The page header with address
    // and result count must be repeated on each page that has text.
    void printedTableHasTheHeaderLineOnEveryPage()
    {
        WriteINI(settingsFile(), QStringLiteral("Optionen"), QStringLiteral("Drucker"),
                 QStringLiteral("Alter Drucker"));
        runPeriod(QStringLiteral("1.8.2011"), QStringLiteral("31.8.2011"));
        trigger("mnuprint");
        const QStringList files = pdfFiles(*m_dir);
        if (!PrinterChoice::installedPrinters().isEmpty())
            QSKIP("an installed printer takes the printout");
        QCOMPARE(files.size(), 1);
        const QStringList pages = pdfText(files.first()).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        QVERIFY2(pages.size() >= 2, qPrintable(QString::number(pages.size())));
        int rows = 0;
        for (const QString& page : pages) {
            if (page.trimmed().isEmpty())
                continue;
            QVERIFY2(
                page.trimmed().startsWith(QStringLiteral("Tallerostatistik für IP 127.0.0.1 - 62 Einträge gefunden.")),
                qPrintable(page.left(200)));
            QVERIFY(page.contains(QStringLiteral("- 62 Einträge gefunden.")));
            QVERIFY2(page.contains(QStringLiteral("Eingang/Ausgang")), qPrintable(page.left(400)));
            // Counts table rows by their date. The page header carries no date in table mode and
            // the sum lines have none, so the total over all pages must be exactly 62.
            rows += static_cast<int>(page.count(QStringLiteral(".08.2011")));
        }
        QCOMPARE(rows, 62);
        QVERIFY(pdfText(files.first()).contains(QRegularExpression(QStringLiteral("OUT1\\s+31\\.08\\.2011\\s+31"))));
    }

    // An open write transaction must not block an evaluation, and its rows must not show before
    // the commit. IN1 on 1 August therefore reads 6 first and 6 + 100 = 106 afterwards.
    void evaluatesWhileTheStationHoldsTheWriteLock()
    {
        OpenedDatabase station = openDatabase(databaseFile(), writer, OpenMode::ReadWrite);
        QVERIFY(station.ok());
        QVERIFY(beginImmediate(station.db, QStringLiteral("test")));
        insertRows(station.db, {{"T1", "IN1", QDate(2011, 8, 1), 12, 100}});
        runPeriod(QStringLiteral("1.8.2011"), QStringLiteral("1.8.2011"));
        QCOMPARE(gridRow(1), (QStringList{"IN1", "01.08.2011", "6"}));
        QVERIFY(commit(station.db, QStringLiteral("test")));
        runPeriod(QStringLiteral("1.8.2011"), QStringLiteral("1.8.2011"));
        QCOMPARE(gridRow(1), (QStringList{"IN1", "01.08.2011", "106"}));
        station.db = QSqlDatabase();
        closeDatabase(writer);
    }

    // Walks through the options dialog once: values shown at opening, values stored by its button,
    // and values read again at the next opening.
    void settingsDialogListsPrintersAndStoresItsOptions()
    {
        WriteINI(settingsFile(), QStringLiteral("Optionen"), QStringLiteral("Drucker"),
                 QStringLiteral("Alter Drucker"));
        trigger("mnueinst");
        // The second call must reuse the dialog that is already open, so exactly one is found
        // among the window's children.
        trigger("mnueinst");
        const auto dialogs = window().findChildren<EvaluationSettingsDialog*>();
        QCOMPARE(dialogs.size(), 1);
        QVERIFY(dialogs.first()->isVisible());
        // Without a printer it still prints, into a PDF file: a note, no message box.
        QCOMPARE(m_boxes->shown().size(), 0);
        QCOMPARE(control<QLabel>(&window(), "lblKeinDrucker")->isVisible(),
                 PrinterChoice::installedPrinters().isEmpty());
        auto* combo = control<QComboBox>(&window(), "Combo1");
        QCOMPARE(combo->itemText(combo->count() - 1), PrinterChoice::pdfTarget());
        QCOMPARE(combo->currentText(), PrinterChoice::defaultChoice());
        QCOMPARE(control<QLineEdit>(&window(), "dbPfadKz")->text(),
                 QStringLiteral("C:\\\\Programme\\\\Zaehler\\\\tallero.mdb"));
        QCOMPARE(control<QLineEdit>(&window(), "uhr1")->text(), QStringLiteral("08"));
        control<QLineEdit>(&window(), "dbPfadKz")->setText(QStringLiteral("D:\\daten\\tallero.mdb"));
        control<QLineEdit>(&window(), "textTag")->setText(QStringLiteral("15"));
        // Set directly, since clicking the box switches between on and off and never reaches this
        // third state. It is stored as 2.
        control<QCheckBox>(&window(), "chk_timeRestriction")->setCheckState(Qt::PartiallyChecked);
        control<QLineEdit>(&window(), "uhr2")->setText(QStringLiteral("19"));
        control<QPushButton>(&window(), "Command3")->click();
        QVERIFY(!dialogs.first()->isVisible());
        QCOMPARE(ini(QStringLiteral("Optionen"), QStringLiteral("Drucker")), PrinterChoice::defaultChoice());
        QCOMPARE(ini(QStringLiteral("Datenbank"), QStringLiteral("pfadKZ")), QStringLiteral("D:\\daten\\tallero.mdb"));
        QCOMPARE(ini(QStringLiteral("Optionen"), QStringLiteral("monatsTag")), QStringLiteral("15"));
        QCOMPARE(ini(QStringLiteral("Optionen"), QStringLiteral("auswertungUhzeit")), QStringLiteral("2"));
        QCOMPARE(ini(QStringLiteral("Optionen"), QStringLiteral("uhrZeit2")), QStringLiteral("19"));
        // The new path also appears in the pfadKZ field at once, without a restart.
        QCOMPARE(control<QLineEdit>(&window(), "pfadKZ")->text(), QStringLiteral("D:\\daten\\tallero.mdb"));

        // Changes the file behind the hidden dialog. Opening it again must show the new value in
        // the same combo box, which proves that the settings are read at each opening and not just
        // when the dialog is built.
        WriteINI(settingsFile(), QStringLiteral("Optionen"), QStringLiteral("Drucker"), PrinterChoice::pdfTarget());
        trigger("mnueinst");
        QCOMPARE(combo->currentText(), PrinterChoice::pdfTarget());
        QCOMPARE(control<QCheckBox>(&window(), "chk_timeRestriction")->checkState(), Qt::PartiallyChecked);
    }

    void readErrorPartWayShowsTheErrorAndNoResult_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("table") << "mnutab";
        QTest::newRow("chart") << "mnugraph";
    }
    // The damage sits in October of a period read from January on, so earlier rows have already
    // arrived when the error occurs. They must not be shown as if they were the whole result,
    // neither as table nor as chart.
    void readErrorPartWayShowsTheErrorAndNoResult()
    {
        QFETCH(QString, mode);
        addYearOfRows(2012);
        // Done before the first call that builds the window, so no connection of the window has
        // the file open while its bytes are rewritten.
        QVERIFY(corruptPagesHolding(databaseFile(), "2012-10-15"));
        WriteINI(settingsFile(), QStringLiteral("Optionen"), QStringLiteral("logging"), QStringLiteral("1"));
        trigger(mode.toLatin1().constData());
        runPeriod(QStringLiteral("1.1.2012"), QStringLiteral("31.12.2012"));
        QVERIFY2(panel(3).startsWith(QStringLiteral("Fehler: Die Daten konnten nicht vollständig gelesen werden (")),
                 qPrintable(panel(3)));
        // Part of the message SQLite gives for a damaged database; it shows that the cause is
        // passed on to the user.
        QVERIFY2(panel(3).contains(QStringLiteral("malformed")), qPrintable(panel(3)));
        QVERIFY(!flex()->isVisible());
        QVERIFY(!chart()->isVisible());
        QVERIFY(!panel(1).contains(QStringLiteral("Einträge gefunden")));
        const QString logged = textLines(m_dir->read(QStringLiteral("statistik.log"))).last();
        QVERIFY2(logged.contains(QStringLiteral("Die Daten konnten nicht vollständig gelesen werden")),
                 qPrintable(logged));
        // The days before the damage still read.
        runPeriod(QStringLiteral("1.1.2012"), QStringLiteral("31.1.2012"));
        QVERIFY(flex()->isVisible() || chart()->isVisible());
    }

    void databaseLockedAtStartIsReadOnceTheLockIsGone()
    {
        // Takes the lock before the window exists, so the start itself meets a locked file.
        // Compare the missing database: there the list of sources is empty, here it has its one
        // entry.
        HeldDatabase held;
        QVERIFY(held.holds());
        // Held, the file is not called broken, and the window does not wait for it.
        window();
        QCOMPARE(control<QComboBox>(&window(), "statistikTyp")->count(), 1);
        QCOMPARE(panel(3), QStringLiteral("Fehler: Die Datenbank wird gerade von einem anderen Programm benutzt – "
                                          "bitte später erneut versuchen."));
        held.release();
        // The same window recovers without a restart as soon as the lock is released.
        runPeriod(QStringLiteral("1.8.2011"), QStringLiteral("31.8.2011"));
        QCOMPARE(panel(1), QStringLiteral("62 Einträge gefunden."));
        QVERIFY(flex()->isVisible());
        QCOMPARE(control<QComboBox>(&window(), "statistikTyp")->currentText(), QStringLiteral("Tallero Datenbank"));
    }

    // Presses the button directly, because runPeriod would wait for the end and leave nothing to
    // cancel. The default period is used.
    void runningEvaluationShowsProgressAndCanBeCancelled()
    {
        control<QPushButton>(&window(), "OK_btn_0")->click();
        QVERIFY(window().isEvaluating());
        auto* progress = control<QProgressBar>(&window(), "ProgressBar");
        auto* abbrechen = control<QPushButton>(&window(), "Abbrechen_btn");
        QVERIFY(progress->isVisible());
        QVERIFY(abbrechen->isVisible());
        QCOMPARE(abbrechen->text(), QStringLiteral("Abbrechen"));
        abbrechen->click();
        // The window counts as idle right after the click; it does not wait for the reading thread
        // to wind down.
        QVERIFY(!window().isEvaluating());
        QVERIFY(!progress->isVisible());
        QCOMPARE(panel(3), QStringLiteral("Auswertung abgebrochen."));
        // Gives late results time to arrive through the event loop. If they were taken, the grid
        // would appear and the tab would change.
        QTest::qWait(300); // the stopped reading's rows are dropped
        QVERIFY(!flex()->isVisible());
        QCOMPARE(currentTab(), 0);
        runPeriod(QStringLiteral("1.8.2011"), QStringLiteral("31.8.2011"));
        QVERIFY(!progress->isVisible());
        QCOMPARE(panel(1), QStringLiteral("62 Einträge gefunden."));
    }

    // Draws the pie once after a flat chart and once after one with depth, and compares the two
    // pictures pixel by pixel. Anything the depth drawing left behind would make them differ.
    void pieAfterA3DChartIsTheSameAsAfterA2DChart()
    {
        trigger("mnugraph");
        runPeriod(QStringLiteral("1.8.2011"), QStringLiteral("10.8.2011"));
        chart()->resize(640, 420);
        QVERIFY(chart()->setChartType(1));
        QVERIFY(chart()->setChartType(14));
        const QImage after2D = chart()->picture();
        QVERIFY(chart()->setChartType(0));
        QVERIFY(chart()->setChartType(14));
        QCOMPARE(chart()->picture(), after2D);
    }

    // The slices follow the rule of the totals panel that cells of 1 or less do not count: IN1 has
    // 5 + 7 = 12, where the plain sum would be 13.
    void pieShowsTheTotalsOfTheStatusBar()
    {
        trigger("mnugraph");
        QVERIFY(chart()->setChartType(14));
        runDay(QStringLiteral("15.9.2011"), QStringLiteral("0"), QStringLiteral("23"));
        QCOMPARE(panel(3), QStringLiteral("Gesamtzahl Kunden: IN1: 12, OUT1: 3"));
        const auto series = chart()->chart()->series();
        QCOMPARE(series.size(), 1);
        auto* pie = qobject_cast<QPieSeries*>(series.first());
        QVERIFY(pie);
        QCOMPARE(pie->slices().size(), 2);
        QCOMPARE(pie->slices().at(0)->value(), 12.0);
        QCOMPARE(pie->slices().at(0)->label(), QStringLiteral("IN1: 12"));
        QCOMPARE(pie->slices().at(1)->value(), 3.0);
    }

    void valueAxisReachesJustAboveTheLargestValue()
    {
        {
            OpenedDatabase station = openDatabase(databaseFile(), writer, OpenMode::ReadWrite);
            QVERIFY(station.ok());
            // Inserted without a transaction of its own, so the row is committed at once and the
            // window can read it.
            insertRows(station.db, {{"T1", "IN1", QDate(2011, 10, 3), 12, 101}});
            station.db = QSqlDatabase();
            closeDatabase(writer);
        }
        trigger("mnugraph");
        runDay(QStringLiteral("3.10.2011"), QStringLiteral("0"), QStringLiteral("23"));
        const auto axes = chart()->chart()->axes(Qt::Vertical);
        QCOMPARE(axes.size(), 1);
        auto* values = qobject_cast<QValueAxis*>(axes.first());
        QVERIFY(values);
        // The largest value 101 is rounded up to 120, with seven ticks from 0 in steps of 20.
        QCOMPARE(values->max(), 120.0);
        QCOMPARE(values->tickCount(), 7);
    }

    // The tooltip appears exactly when the text does not fit. Chart mode is chosen because its
    // panel text is longer than the count of the table; the short source panel next to it serves
    // as the counterexample.
    void clippedStatusPanelShowsItsTextAsTooltip()
    {
        window().resize(420, 300);
        trigger("mnugraph");
        runPeriod(QStringLiteral("1.8.2011"), QStringLiteral("31.8.2011"));
        auto* periodPanel = control<QLabel>(&window(), "StatusBar_1");
        auto* sourcePanel = control<QLabel>(&window(), "StatusBar_2");
        // Sizes settle only after the layout has run, so this waits for the panel to become too
        // narrow before the tooltip is compared. The same holds for widening below.
        QTRY_VERIFY(periodPanel->fontMetrics().horizontalAdvance(periodPanel->text()) > periodPanel->width());
        QCOMPARE(periodPanel->toolTip(), periodPanel->text());
        QCOMPARE(sourcePanel->text(), QStringLiteral("Tallero"));
        QCOMPARE(sourcePanel->toolTip(), QString());
        window().resize(1800, 300);
        QTRY_COMPARE(periodPanel->toolTip(), QString());
    }

    // Although the box can display a third state that comes from the settings, a click alternates
    // between two. Three clicks must give on, off, on, and leave 1 in the file.
    void timeRestrictionBoxSwitchesOnlyOnAndOff()
    {
        trigger("mnueinst");
        auto* box = control<QCheckBox>(&window(), "chk_timeRestriction");
        QCOMPARE(box->checkState(), Qt::Unchecked);
        QList<Qt::CheckState> states;
        for (int click = 0; click < 3; ++click) {
            box->click();
            states << box->checkState();
        }
        QCOMPARE(states, (QList<Qt::CheckState>{Qt::Checked, Qt::Unchecked, Qt::Checked}));
        control<QPushButton>(&window(), "Command3")->click();
        // The file keeps the states as 0 off, 1 on, 2 undecided.
        QCOMPARE(ini(QStringLiteral("Optionen"), QStringLiteral("auswertungUhzeit")), QStringLiteral("1"));
        WriteINI(settingsFile(), QStringLiteral("Optionen"), QStringLiteral("auswertungUhzeit"), QStringLiteral("1"));
        trigger("mnueinst");
        QCOMPARE(box->checkState(), Qt::Checked);
    }

    // A double click on a date field opens the calendar window for that field. Picking a day fills
    // it and closes the calendar, the other date stays as it was, and Escape closes without
    // changing anything.
    void dateWindowFillsTheDoubleClickedField()
    {
        QTest::mouseDClick(edit("bis"), Qt::LeftButton);
        auto* dateWindow = window().findChild<DayPicker*>(QStringLiteral("datumW"));
        QVERIFY(dateWindow);
        QVERIFY(dateWindow->isVisible());
        QCOMPARE(dateWindow->windowTitle(), QStringLiteral("Datum festlegen"));
        auto* calendar = dateWindow->findChild<QCalendarWidget*>(QStringLiteral("calendarC"));
        // The fields hold dates in other months, so the page is turned to the month in which the
        // day is looked up.
        calendar->setCurrentPage(2011, 8);
        auto* days = calendar->findChild<QAbstractItemView*>();
        QModelIndex fifteenth;
        for (int row = 0; row < days->model()->rowCount() && !fifteenth.isValid(); ++row)
            for (int c = 0; c < days->model()->columnCount(); ++c) {
                const QModelIndex index = days->model()->index(row, c);
                // The search goes by the displayed text. Day 15 is unique in the grid, while
                // numbers near the start or end of a month may appear twice through the
                // neighbouring months.
                if (index.data().toString() == QStringLiteral("15"))
                    fifteenth = index;
            }
        QVERIFY(fifteenth.isValid());
        const QPoint centre = days->visualRect(fifteenth).center();
        QTest::mousePress(days->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseRelease(days->viewport(), Qt::LeftButton, {}, centre);
        QCOMPARE(edit("bis")->text(), QStringLiteral("15.08.2011"));
        QVERIFY(!dateWindow->isVisible());
        QCOMPARE(edit("von")->text(), QStringLiteral("19.09.2010"));

        QTest::mouseDClick(edit("von"), Qt::LeftButton);
        QVERIFY(dateWindow->isVisible());
        // A key press goes astray until the window is active, so this waits before sending Escape.
        // The calendar window is the same object that served the other field.
        QVERIFY(QTest::qWaitForWindowActive(dateWindow));
        QTest::keyClick(dateWindow, Qt::Key_Escape);
        QVERIFY(!dateWindow->isVisible());
        QCOMPARE(edit("von")->text(), QStringLiteral("19.09.2010"));
    }

    // A day that has not come yet can hold no counts: the field says so.
    void aDateInTheFutureIsFlagged()
    {
        const QString future = QStringLiteral("Dieses Datum liegt in der Zukunft; dafür gibt es noch keine Zählwerte.");
        for (const char* name : {"von", "bis", "datum_"}) {
            // Tomorrow is flagged and today is not, which fixes the boundary. Going back to today
            // must remove both the tooltip and the "zukunft" property.
            edit(name)->setText(shortDate(Clock::today().addDays(1)));
            QCOMPARE(edit(name)->toolTip(), future);
            QVERIFY(edit(name)->property("zukunft").toBool());
            edit(name)->setText(shortDate(Clock::today()));
            QCOMPARE(edit(name)->toolTip(), QString());
            QVERIFY(!edit(name)->property("zukunft").toBool());
        }
    }

    // The Return key runs the evaluation of the group the user clicked last. The clicks are
    // therefore part of the check: s1 leads to the day evaluation, bis to the period.
    void enterRunsTheEvaluationOfTheClickedFrame()
    {
        edit("datum_")->setText(QStringLiteral("15.9.2011"));
        QTest::mouseClick(edit("s1"), Qt::LeftButton);
        QTest::keyClick(edit("s1"), Qt::Key_Return);
        finish();
        QCOMPARE(window().lastKind(), 1);
        QCOMPARE(panel(1), QStringLiteral("5 Einträge gefunden."));
        edit("von")->setText(QStringLiteral("1.8.2011"));
        edit("bis")->setText(QStringLiteral("31.8.2011"));
        QTest::mouseClick(edit("bis"), Qt::LeftButton);
        QTest::keyClick(edit("bis"), Qt::Key_Return);
        finish();
        QCOMPARE(window().lastKind(), 0);
        QCOMPARE(panel(1), QStringLiteral("62 Einträge gefunden."));
    }

    void listTablesEndInSumAndAverageRows_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("countColumn");
        QTest::addColumn<QString>("sum");
        QTest::addColumn<QString>("average");
        // 13 + 12 + 6 + 3 + 2 + 1 over six rows; 3 + 4 + 4 over three.
        QTest::newRow("period per input and day") << 0 << 2 << QStringLiteral("37") << QStringLiteral("6,17");
        QTest::newRow("single day") << 1 << 3 << QStringLiteral("11") << QStringLiteral("3,67");
    }

    // Checks the two lines below the data, their content, their bold type and their place under
    // sorting and column moves. They are not counted in rows() nor in the text of panel 1, and
    // totalRows reports them separately.
    void listTablesEndInSumAndAverageRows()
    {
        QFETCH(int, kind);
        QFETCH(int, countColumn);
        QFETCH(QString, sum);
        QFETCH(QString, average);
        if (kind == 0)
            runPeriod(QStringLiteral("1.8.2011"), QStringLiteral("3.8.2011"));
        else
            runDay(QStringLiteral("02.08.2011"), QStringLiteral("9"), QStringLiteral("10"));
        const int dataRows = kind == 0 ? 6 : 3;
        QCOMPARE(flex()->rows(), 1 + dataRows);
        QCOMPARE(panel(1), QString::number(dataRows) + QStringLiteral(" Einträge gefunden."));
        QCOMPARE(flex()->totalRows(), 2);
        // Creates one empty text per column; label and figure are then put in their places and the
        // rest must stay blank.
        QStringList sumRow(flex()->cols());
        sumRow[0] = QStringLiteral("Summe");
        sumRow[countColumn] = sum;
        QStringList averageRow(flex()->cols());
        averageRow[0] = QStringLiteral("Mittelwert");
        averageRow[countColumn] = average;

        // Whatever column the user sorts by, the totals stay the last rows the grid shows.
        const QAbstractItemModel* shown = &flex()->model();
        // Reads a line counted from the end of what the grid shows: 1 is the average, 2 the sum.
        // The model has no header row, so its row 0 is the first data row.
        const auto lastShown = [shown](int fromEnd) {
            QStringList cells;
            for (int column = 0; column < shown->columnCount(); ++column)
                cells << shown->index(shown->rowCount() - fromEnd, column).data().toString();
            return cells;
        };
        for (int column = 0; column < flex()->cols(); ++column) {
            flex()->pressHeader(column);
            QCOMPARE(lastShown(2), sumRow);
            QCOMPARE(lastShown(1), averageRow);
            // textMatrix counts the header as row 0, so the sum line follows the data at index
            // rows().
            QCOMPARE(gridRow(flex()->rows()), sumRow);
        }
        QVERIFY(shown->index(shown->rowCount() - 1, 0).data(Qt::FontRole).value<QFont>().bold());
        QVERIFY(!shown->index(0, 0).data(Qt::FontRole).value<QFont>().bold());

        // A moved count column takes its totals along; the labels stay in the first column.
        flex()->horizontalHeader()->moveSection(countColumn, 0);
        // Follows the moved column in the expected lines. With the count in column 2, "Summe", "",
        // "37" becomes "37", "Summe", "".
        sumRow.move(countColumn, 0);
        averageRow.move(countColumn, 0);
        QCOMPARE(lastShown(2), sumRow);
        QCOMPARE(lastShown(1), averageRow);
    }

    // The list must end with its lowest count, OUT1 with 1, directly followed by the sum 37 and
    // the average 6,17. The number of entries in the page header stays 6, without the two extra
    // lines.
    void printedListEndsWithItsTotals()
    {
        WriteINI(settingsFile(), QStringLiteral("Optionen"), QStringLiteral("Drucker"),
                 QStringLiteral("Alter Drucker"));
        runPeriod(QStringLiteral("1.8.2011"), QStringLiteral("3.8.2011"));
        flex()->pressHeader(2); // sorted by count, the totals still come last
        trigger("mnuprint");
        if (!PrinterChoice::installedPrinters().isEmpty())
            QSKIP("an installed printer takes the printout");
        const QStringList files = pdfFiles(*m_dir);
        QCOMPARE(files.size(), 1);
        const QString text = pdfText(files.first());
        // Once in the whole document: the totals close the list and are not repeated per page.
        QCOMPARE(text.count(QStringLiteral("Summe")), 1);
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("OUT1\\s+01\\.08\\.2011\\s+1\\s+Summe\\s+37\\s+"
                                                                 "Mittelwert\\s+6,17"))),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("- 6 Einträge gefunden.")));
    }

    void groupingOptionsAreKeptForTheNextStart()
    {
        struct Options {
            int einteilung;
            int vergleich;
            bool jeTerminal;
            bool bilanz;
            bool ruhetage;
        };
        // Looked up anew at each use, because restart replaces the window and a pointer kept
        // across it would be dangling.
        const auto einteilung = [this] { return control<QComboBox>(&window(), "cmbEinteilung"); };
        const auto box = [this](const char* name) { return control<QCheckBox>(&window(), name); };
        const auto vergleich = [this] { return control<QComboBox>(&window(), "cmbVergleich"); };
        // The rounds end with every option at its first entry or switched off. That shows that
        // clearing an option is stored as well, not just setting one.
        const Options rounds[] = {{4, 1, true, false, true}, {2, 2, false, true, false}, {0, 0, false, false, false}};
        for (const Options& wanted : rounds) {
            einteilung()->setCurrentIndex(wanted.einteilung);
            vergleich()->setCurrentIndex(wanted.vergleich);
            box("chkJeTerminal")->setChecked(wanted.jeTerminal);
            box("chkBilanz")->setChecked(wanted.bilanz);
            box("chkRuhetage")->setChecked(wanted.ruhetage);
            restart();
            QCOMPARE(einteilung()->currentIndex(), wanted.einteilung);
            QCOMPARE(vergleich()->currentIndex(), wanted.vergleich);
            QCOMPARE(box("chkJeTerminal")->isChecked(), wanted.jeTerminal);
            QCOMPARE(box("chkBilanz")->isChecked(), wanted.bilanz);
            QCOMPARE(box("chkRuhetage")->isChecked(), wanted.ruhetage);
            QCOMPARE(ini(QStringLiteral("Auswertung"), QStringLiteral("Einteilung")),
                     QString::number(wanted.einteilung));
        }

        // An entry the lists do not have falls back to the first.
        WriteINI(settingsFile(), QStringLiteral("Auswertung"), QStringLiteral("Einteilung"), QStringLiteral("9"));
        WriteINI(settingsFile(), QStringLiteral("Auswertung"), QStringLiteral("Vergleich"), QStringLiteral("-1"));
        restart();
        QCOMPARE(einteilung()->currentIndex(), 0);
        QCOMPARE(vergleich()->currentIndex(), 0);
    }

    // The mark starts out checked, so triggering it once clears it; it is stored as the word
    // "False", not as a number. The info entry shows its text in a message box, which the recorder
    // takes down.
    void autoPrintMarkIsOnlyStored()
    {
        trigger("mnuAutoDruck");
        QCOMPARE(ini(QStringLiteral("Optionen"), QStringLiteral("autoDruck")), QStringLiteral("False"));
        restart();
        QVERIFY(!control<QAction>(&window(), "mnuAutoDruck")->isChecked());
        trigger("mnuinfo");
        QCOMPARE(m_boxes->shown().size(), 1);
        QCOMPARE(m_boxes->shown().first().title, QStringLiteral("Quenvaro"));
        QVERIFY(m_boxes->shown().first().text.contains(QStringLiteral("7.0")));
    }
};

// Supplies main and runs the class above. Since the class with Q_OBJECT lives in this source file,
// its generated moc code has to be included after it, or the program does not link.
QTEST_MAIN(TestStatistikWindow)
#include "tst_EvaluationWindow.moc"
