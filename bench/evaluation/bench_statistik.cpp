// Times the evaluations of statistik on one year of hourly rows of 51 terminals with 4 inputs
// each, and the period chart computed with one query per input and day for comparison.
//
//   bench_statistik [--dir DIR] [--part-inputs N] [--names default] [--only chart-query]
//
// Inputs are named apart per terminal (204 inputs), or with --names default all terminals use the
// station's default names IN1, OUT1, IN2, OUT2 (4 inputs, each summed over 51 terminals).
// DIR keeps the generated tallero.mdb between runs (default: a temporary directory).
// N limits the per-input-and-day comparison to the first N inputs and scales its time up.
// --only chart-query runs the year chart's query once and ends, to be timed as a whole process
// against the same grouping in the sqlite3 shell.

#include "bench/support/BenchSupport.h"
#include "core/evaluation/EvaluationQueries.h"
#include "core/storage/Database.h"
#include "core/support/Clock.h"
#include "core/support/DateValues.h"
#include "evaluation/EvaluationChart.h"
#include "evaluation/EvaluationWindow.h"
#include "ui/FlexGrid.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlError>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// With the year below this gives 51 x 4 x 24 x 365 = 1,787,040 rows, one per terminal, input, day
// and hour. Changing any of these changes what the timings can be compared with.
constexpr int terminals = 51;
constexpr int inputsPerTerminal = 4;
const QDate firstDay(2011, 1, 1);
const QDate lastDay(2011, 12, 31);
// The text forms must name the same days as firstDay and lastDay: the evaluations get the text,
// the comparison query gets the dates, and main compares the two matrices at the end.
const QString von = QStringLiteral("1.1.2011");
const QString bis = QStringLiteral("31.12.2011");
const QString singleDay = QStringLiteral("15.6.2011");

// Every input named apart ("T07 IN2"), or all terminals with the station's default names.
bool defaultNames = false;

// Both numbers count from zero, so terminal 6 with input 2 gives "T07 IN2". The padding to two
// digits makes the names sort in terminal order as plain text.
QString inputName(int terminal, int input)
{
    static const char* names[] = {"IN1", "OUT1", "IN2", "OUT2"};
    const QString name = QString::fromLatin1(names[input]);
    if (defaultNames)
        return name;
    return QStringLiteral("T%1 %2").arg(terminal + 1, 2, 10, QLatin1Char('0')).arg(name);
}

// Writes all rows through one prepared insert inside a single transaction, on a connection of its
// own named "generate". Nothing here creates tblstatistik, so it has to exist once openDatabase
// returns. Returns false after printing the error if opening or an insert fails.
bool generate(const QString& path)
{
    OpenedDatabase opened = openDatabase(path, QStringLiteral("generate"), OpenMode::ReadWrite);
    if (!opened.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(opened.error));
        return false;
    }
    // The fixed seed yields the same counts on every generation, so runs on freshly generated
    // databases work on equal data.
    QRandomGenerator random(2011);
    // One transaction spans all inserts. Without it SQLite would commit each of the nearly 1.8
    // million rows separately.
    beginImmediate(opened.db, QStringLiteral("bench"));
    QSqlQuery insert(opened.db);
    insert.prepare(
        QStringLiteral("INSERT INTO tblstatistik (IP, Eingang, Datum, Stunde, Haeufigkeit) VALUES (?, ?, ?, ?, ?)"));
    qint64 rows = 0;
    for (QDate day = firstDay; day <= lastDay; day = day.addDays(1)) {
        const QString stored = dayValue(day);
        for (int terminal = 0; terminal < terminals; ++terminal) {
            const QString ip = QStringLiteral("Terminal %1").arg(terminal + 1);
            for (int input = 0; input < inputsPerTerminal; ++input) {
                const QString name = inputName(terminal, input);
                for (int hour = 0; hour < 24; ++hour) {
                    // The values are bound by position, so their order must follow the column list
                    // of the prepared statement.
                    insert.addBindValue(ip);
                    insert.addBindValue(name);
                    insert.addBindValue(stored);
                    insert.addBindValue(hour);
                    // bounded(n) returns 0 to n - 1: hours 8 to 19 get counts from 0 to 59, the
                    // other hours from 0 to 3. Rows with a count of 0 are stored too, so the
                    // number of rows does not depend on the random values.
                    insert.addBindValue(static_cast<int>(random.bounded(hour >= 8 && hour < 20 ? 60 : 4)));
                    if (!insert.exec()) {
                        std::fprintf(stderr, "%s\n", qPrintable(insert.lastError().text()));
                        return false;
                    }
                    ++rows;
                }
            }
        }
    }
    commit(opened.db, QStringLiteral("bench"));
    opened.db = QSqlDatabase();
    closeDatabase(QStringLiteral("generate"));
    std::printf("generated %lld rows\n", static_cast<long long>(rows));
    return true;
}

// Best of three runs, in milliseconds.
double bestOf(const std::function<void()>& run, int runs = 3)
{
    // Starts above any real time, so the first run replaces it. Taking the minimum leaves out runs
    // slowed by a cold cache or other load on the machine.
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

void report(const char* what, double ms, const QString& detail = {})
{
    std::printf("%-52s %10.1f ms  %s\n", what, ms, qPrintable(detail));
}

// The period chart with one detail query per input and one sum query per input and day.
ChartMatrix periodChartPerInputAndDay(QSqlDatabase db, int inputLimit, int* inputsDone)
{
    // Both ends of the range are included, in the same stored form that generate wrote.
    const QString from = dayValue(firstDay);
    const QString to = dayValue(lastDay);
    QStringList inputs;
    QStringList days;
    {
        QSqlQuery query(db);
        query.prepare(QStringLiteral(
            "SELECT Eingang FROM (SELECT DISTINCT Eingang FROM tblstatistik WHERE Datum BETWEEN ? AND ?)"));
        query.addBindValue(from);
        query.addBindValue(to);
        query.exec();
        while (query.next())
            if (!query.value(0).isNull())
                inputs << query.value(0).toString();
        query.prepare(
            QStringLiteral("SELECT Datum FROM (SELECT DISTINCT Datum FROM tblstatistik WHERE Datum BETWEEN ? AND ?)"));
        query.addBindValue(from);
        query.addBindValue(to);
        query.exec();
        while (query.next())
            days << query.value(0).toString();
    }
    // The column order matters beyond this function: main compares the columns with those of the
    // grouped chart by position, so both must sort the inputs alike.
    std::sort(inputs.begin(), inputs.end());
    std::sort(days.begin(), days.end());
    QSqlQuery detail(db);
    detail.setForwardOnly(true);
    detail.prepare(
        QStringLiteral("SELECT * FROM tblstatistik WHERE Eingang=? AND (Datum BETWEEN ? AND ?) ORDER BY Datum"));
    QSqlQuery sum(db);
    sum.setForwardOnly(true);
    sum.prepare(QStringLiteral("SELECT SUM(Haeufigkeit) FROM tblstatistik WHERE Eingang=? AND Datum = ?"));
    // The position of Datum in the result of SELECT *, counted from 0. It depends on the column
    // order of the table and has to follow if that order changes.
    const int datumField = 2;

    ChartMatrix matrix;
    matrix.rowLabels = days;
    // A limit of 0 or less means all inputs, and a limit above the number present is cut down to
    // it: 500 with 204 inputs gives 204.
    const int count =
        inputLimit > 0 ? std::min<int>(inputLimit, static_cast<int>(inputs.size())) : static_cast<int>(inputs.size());
    for (int column = 0; column < count; ++column) {
        const QString& input = inputs.at(column);
        matrix.columnLabels << input;
        // Starts with 0 for each day, so a day on which this input has no row keeps 0 and the
        // column still has one value per row label.
        QVector<qint64> values(days.size(), 0);
        // The days of this input that have not been summed yet. The first detail row of a day
        // removes it and triggers the sum; the later rows of that day find it gone and are
        // skipped. With inputs named apart, 8,760 detail rows thus lead to 365 sum queries; with
        // the default names it is 446,760 rows for the same 365 sums.
        QSet<QString> pending(days.cbegin(), days.cend());
        detail.addBindValue(input);
        detail.addBindValue(from);
        detail.addBindValue(to);
        detail.exec();
        while (detail.next()) {
            const QString day = detail.value(datumField).toString();
            if (!pending.remove(day))
                continue;
            // The sum runs while the detail query is still being read, which is why the two are
            // separate query objects.
            sum.addBindValue(input);
            sum.addBindValue(day);
            sum.exec();
            sum.next();
            values[static_cast<int>(days.indexOf(day))] = sum.value(0).toLongLong();
            // Releases the result so that the prepared statement can be bound and run again for
            // the next day.
            sum.finish();
        }
        detail.finish();
        matrix.values << values;
    }
    *inputsDone = count;
    return matrix;
}

// The code goes to setChartType, the name only into the report. Each entry costs two timed clicks
// in main, one for the year and one for the single day, in this order.
const struct {
    int code;
    const char* name;
} chartTypes[] = {{1, "2D bars"},        {3, "2D lines"}, {5, "2D areas"},      {7, "2D steps"},
                  {9, "2D combination"}, {14, "2D pie"},  {0, "3D bars"},       {2, "3D lines"},
                  {4, "3D areas"},       {6, "3D steps"}, {8, "3D combination"}};

constexpr int rounds = 5;

// The dates are written into the text instead of being bound, because the shell receives the
// statement as one argument. plainMs runs the identical text, so both sides do the same work.
QString yearGrouping()
{
    return QStringLiteral("SELECT Eingang, Datum, SUM(Haeufigkeit) FROM tblstatistik WHERE Datum >= '%1' AND "
                          "Datum <= '%2' GROUP BY Datum, Eingang ORDER BY Datum, Eingang")
        .arg(dayValue(firstDay), dayValue(lastDay));
}

// The sqlite3 shell, as a process of its own, rows thrown away.
double shellMs(const QString& path)
{
    QProcess shell;
    shell.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), path, yearGrouping()});
    // Waits without a time limit. The time therefore covers starting the process, opening the
    // database, running the query and formatting the rows.
    shell.waitForFinished(-1);
    return timer.nsecsElapsed() / 1e6;
}

// The same statement through Qt on one connection, optionally with the page cache that each
// reading connection once set.
double plainMs(QSqlDatabase db, bool bigCache)
{
    // A negative cache_size is in KiB, so -65536 is 64 MB and -2000 about 2 MB. The setting stays
    // on the connection, so it is set explicitly in both cases; otherwise a run with the small
    // cache would inherit the large one from the round before.
    QSqlQuery(db).exec(bigCache ? QStringLiteral("PRAGMA cache_size = -65536")
                                : QStringLiteral("PRAGMA cache_size = -2000"));
    QElapsedTimer timer;
    timer.start();
    QSqlQuery query(db);
    // Keeps Qt from caching the rows already read, which would add its own cost to the
    // measurement.
    query.setForwardOnly(true);
    query.exec(yearGrouping());
    qint64 rows = 0;
    // SQLite delivers rows as they are stepped through, so reading to the end belongs to the timed
    // work.
    while (query.next())
        ++rows;
    return timer.nsecsElapsed() / 1e6;
}

void compareWithShell(const QString& path, QSqlDatabase db, const EvaluationQueries& auswertung)
{
    QVector<double> shell;
    QVector<double> plain;
    QVector<double> bigCache;
    QVector<double> chart;
    // Each round runs all four variants once, so that a change in the machine's load during the
    // benchmark touches them alike rather than only the last one.
    for (int round = 0; round < rounds; ++round) {
        shell << shellMs(path);
        plain << plainMs(db, false);
        bigCache << plainMs(db, true);
        QElapsedTimer timer;
        timer.start();
        auswertung.periodChart(von, bis);
        chart << timer.nsecsElapsed() / 1e6;
    }
    // The medians of the other variants are divided by this one: 600 ms against a shell median of
    // 800 ms is reported as "0.75 x shell".
    const double base = median(shell);
    report("sqlite3 shell, whole process", base);
    report("the same through Qt, one connection", median(plain),
           QStringLiteral("%1 x shell").arg(median(plain) / base, 0, 'f', 2));
    report("  with a 64 MB page cache", median(bigCache),
           QStringLiteral("%1 x shell").arg(median(bigCache) / base, 0, 'f', 2));
    report("period chart query and matrix", median(chart),
           QStringLiteral("%1 x shell").arg(median(chart) / base, 0, 'f', 2));
}

// Keeps the event loop turning while it waits, so that work which reports back through events can
// finish. Each pass handles events for at most about 5 ms before the state is checked again.
void waitWhileEvaluating(EvaluationWindow& window)
{
    while (window.isEvaluating())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct ClickTiming {
    double ms = 0;
    double stallMs = 0;
    double drawMs = 0; // the chart's picture alone
};

QString stallText(const ClickTiming& timing)
{
    return QStringLiteral("stall %1 ms (drawing %2 ms)").arg(timing.stallMs, 0, 'f', 1).arg(timing.drawMs, 0, 'f', 1);
}

// Clicks and lets the event loop run until the result is shown (and, for a chart, its picture
// drawn). The stall is the longest time between two turns of the event loop, the click and the
// drawing included.
ClickTiming clickTiming(EvaluationWindow& window, QPushButton* button, EvaluationChart* chart)
{
    ClickTiming timing;
    QElapsedTimer clock;
    clock.start();
    // Taken before the click. The timer can first fire inside loop.exec(), so its first turn also
    // measures the time click() itself blocked: a click that takes 30 ms shows up as a stall of at
    // least 30 ms.
    qint64 lastTurn = clock.nsecsElapsed();
    QEventLoop loop;
    QTimer turn;
    turn.setTimerType(Qt::PreciseTimer);
    // The interval limits the resolution: even an idle loop shows a stall of about 1 ms.
    turn.setInterval(1);
    QObject::connect(&turn, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        timing.stallMs = std::max(timing.stallMs, (now - lastTurn) / 1e6);
        lastTurn = now;
        // Checked on each turn, so an evaluation that already ended within click() quits the loop
        // on the first one.
        if (!window.isEvaluating())
            loop.quit();
    });
    turn.start();
    button->click();
    loop.exec();
    // Tables pass null here and keep a drawing time of 0. The picture is drawn after the loop has
    // ended, where no turn can measure it, so its time is compared with the longest stall
    // separately: a stall of 12 ms and a drawing of 40 ms give 40 ms.
    if (chart) {
        const qint64 before = clock.nsecsElapsed();
        chart->picture();
        timing.drawMs = (clock.nsecsElapsed() - before) / 1e6;
        timing.stallMs = std::max(timing.stallMs, timing.drawMs);
    }
    timing.ms = clock.nsecsElapsed() / 1e6;
    return timing;
}

// Finds a child by object name and type, and returns null if either does not match. The callers in
// main use the result without checking, so the names there must equal the object names set in the
// window.
template <class T> T* control(EvaluationWindow& window, const char* name)
{
    return window.findChild<T*>(QString::fromLatin1(name));
}

} // namespace

int main(int argc, char* argv[])
{
    // Has to happen before QApplication is constructed, because that loads the platform plugin. A
    // platform already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString dir;
    int partInputs = 0;
    QString only;
    const QStringList args = QApplication::arguments();
    // Looks at each argument together with its successor, so an option standing last without a
    // value is ignored. A value of --part-inputs that is not a number becomes 0, which means all
    // inputs.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QStringLiteral("--dir"))
            dir = args[i + 1];
        else if (args[i] == QStringLiteral("--part-inputs"))
            partInputs = args[i + 1].toInt();
        else if (args[i] == QStringLiteral("--only"))
            only = args[i + 1];
        else if (args[i] == QStringLiteral("--names"))
            defaultNames = args[i + 1] == QStringLiteral("default");
    }
    QTemporaryDir temporary;
    if (dir.isEmpty())
        dir = temporary.path();
    // Set before databaseFile() is called and the window is created, since both are meant to work
    // on the database in dir.
    qputenv("TALLERO_HOME", dir.toUtf8());
    // Fixes the program's time just after the generated year, so that nothing depends on the day
    // the benchmark is run.
    Clock::setNow(QDateTime(QDate(2012, 1, 2), QTime(9, 0)));

    const QString path = databaseFile();
    // An existing database is used as it is. The input names are only applied while generating, so
    // --names has no effect on a database kept from an earlier run.
    if (!QFileInfo::exists(path)) {
        QElapsedTimer timer;
        timer.start();
        if (!generate(path))
            return 1;
        report("generating the database", timer.nsecsElapsed() / 1e6);
    }

    OpenedDatabase opened = openDatabase(path, QStringLiteral("bench"), OpenMode::ReadOnly);
    if (!opened.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(opened.error));
        return 1;
    }
    if (only == QStringLiteral("chart-query")) {
        // One year chart's query and matrix, nothing else read, for timing the whole process
        // against the shell.
        const ChartResult year = EvaluationQueries(opened.db, QString()).periodChart(von, bis);
        std::printf("%d inputs x %d days\n", year.matrix.columnCount(), year.matrix.rowCount());
        return year.failure ? 1 : 0;
    }
    {
        QSqlQuery count(opened.db);
        count.exec(QStringLiteral("SELECT COUNT(*) FROM tblstatistik"));
        count.next();
        std::printf("database %s: %lld rows\n\n", qPrintable(path), count.value(0).toLongLong());
    }
    auto evaluation = std::make_unique<EvaluationQueries>(opened.db, QString());
    const EvaluationQueries& auswertung = *evaluation;

    std::printf("Evaluation queries and matrix (no window):\n");

    TableResult periodTable;
    const double periodTableMs = bestOf([&] { periodTable = auswertung.periodTable(von, bis); });
    report("period table, whole year", periodTableMs,
           QString::number(periodTable.rows.size()) + QStringLiteral(" rows"));
    // Kept until the end of main: its matrix is the reference for the comparison with one query
    // per input and day, and its column count is the basis for scaling that time up.
    ChartResult periodChart;
    const double grouped = bestOf([&] { periodChart = auswertung.periodChart(von, bis); });
    report(
        "period chart, whole year", grouped,
        QStringLiteral("%1 inputs x %2 days").arg(periodChart.matrix.columnCount()).arg(periodChart.matrix.rowCount()));
    TableResult dayTable;
    const double dayTableMs = bestOf([&] { dayTable = auswertung.dayTable(singleDay, 0, 23); });
    report("single-day table, 0-23", dayTableMs, QString::number(dayTable.rows.size()) + QStringLiteral(" rows"));
    ChartResult dayChart;
    const double dayChartMs = bestOf([&] { dayChart = auswertung.dayChart(singleDay, 0, 23); });
    report("single-day chart, 0-23", dayChartMs,
           QStringLiteral("%1 inputs x %2 hours").arg(dayChart.matrix.columnCount()).arg(dayChart.matrix.rowCount()));

    std::printf("\nThe year's grouping alone, alternately, median of %d rounds:\n", rounds);
    compareWithShell(path, opened.db, auswertung);

    std::printf("\nThrough the window (click to picture drawn, offscreen; stall: longest time the event loop "
                "stood still):\n");
    {
        EvaluationWindow window;
        window.resize(1200, 800);
        window.show();
        // Handles the events of showing the window first, so that they do not count into the first
        // click.
        QApplication::processEvents();
        control<QLineEdit>(window, "von")->setText(von);
        control<QLineEdit>(window, "bis")->setText(bis);
        control<QLineEdit>(window, "datum_")->setText(singleDay);
        control<QLineEdit>(window, "s1")->setText(QStringLiteral("0"));
        control<QLineEdit>(window, "s2")->setText(QStringLiteral("23"));
        auto* period = control<QPushButton>(window, "OK_btn_0");
        auto* day = control<QPushButton>(window, "OK_btn_1");
        auto* chart = control<EvaluationChart>(window, "MSChart");
        control<QAction>(window, "mnutab")->trigger();
        ClickTiming table = clickTiming(window, period, nullptr);
        report("period table, whole year", table.ms,
               QStringLiteral("stall %1 ms, %2 rows in the grid")
                   .arg(table.stallMs, 0, 'f', 1)
                   .arg(control<FlexGrid>(window, "flex")->rows() - 1));
        table = clickTiming(window, day, nullptr);
        report("single-day table, 0-23", table.ms, QStringLiteral("stall %1 ms").arg(table.stallMs, 0, 'f', 1));
        // Switching the view may start an evaluation of its own, so the wait below lets it end
        // before the first chart click is timed.
        control<QAction>(window, "mnugraph")->trigger();
        waitWhileEvaluating(window);
        for (const auto& type : chartTypes) {
            // Done outside the timed span; the clock starts within clickTiming.
            chart->setChartType(type.code);
            const ClickTiming year = clickTiming(window, period, chart);
            report(qPrintable(QStringLiteral("period chart, whole year, %1").arg(QString::fromLatin1(type.name))),
                   year.ms, stallText(year));
            const ClickTiming oneDay = clickTiming(window, day, chart);
            report(qPrintable(QStringLiteral("single-day chart, 0-23, %1").arg(QString::fromLatin1(type.name))),
                   oneDay.ms, stallText(oneDay));
        }
        window.close();
    }

    std::printf("\nPeriod chart with one query per input and day, for comparison:\n");
    int inputsDone = 0;
    QElapsedTimer timer;
    timer.start();
    // Runs once, unlike the grouped chart with its best of three, so the ratio printed below
    // compares a single run with a best time.
    const ChartMatrix perDay = periodChartPerInputAndDay(opened.db, partInputs, &inputsDone);
    double perDayMs = timer.nsecsElapsed() / 1e6;
    const int allInputs = periodChart.matrix.columnCount();
    QString detail = QStringLiteral("%1 of %2 inputs").arg(inputsDone).arg(allInputs);
    // Scales only if some but not all inputs were measured, which also rules out dividing by zero.
    // For example, 10 of 204 inputs in 3,000 ms become 3,000 x 20.4 = 61,200 ms. The cast matters,
    // since integer division would give a factor of 20.
    if (inputsDone < allInputs && inputsDone > 0) {
        report("per input and day, measured part", perDayMs, detail);
        perDayMs *= static_cast<double>(allInputs) / inputsDone;
        detail = QStringLiteral("scaled to all %1 inputs").arg(allInputs);
    }
    report("period chart, whole year, per input and day", perDayMs, detail);
    // Only the columns actually measured are compared, each by label and by all its day values. A
    // difference also makes the process end with 1, so a script can notice it.
    bool agree = true;
    for (int column = 0; column < perDay.columnCount(); ++column)
        agree = agree && perDay.columnLabels.at(column) == periodChart.matrix.columnLabels.at(column) &&
                perDay.values.at(column) == periodChart.matrix.values.at(column);
    std::printf("\nratio per input and day / grouped: %.0f : 1 (matrices %s)\n", perDayMs / grouped,
                agree ? "agree" : "DIFFER");
    // The order counts: the queries object was built on this connection, so it goes first, then
    // the local handle, and only then is the connection closed by name. auswertung must not be
    // used from here on.
    evaluation.reset();
    opened.db = QSqlDatabase();
    closeDatabase(QStringLiteral("bench"));
    return agree ? 0 : 1;
}
