/*
 * Compares evaluations read from the central server with the same evaluations read from local
 * database files. A CentralChain supplies both: a file for each of two stores, a file for the
 * whole chain, and a server holding the same counts. Results are turned into lists of text lines,
 * so that one comparison covers failures, labels and values alike. The connections opened in
 * initTestCase() are shared by the tests and released in cleanupTestCase(); the tests of
 * EvaluationRun instead let it reach the server through the saved settings.
 */
#include "core/central/CentralConnection.h"
#include "core/evaluation/CentralEvaluationConnection.h"
#include "core/evaluation/EvaluationRun.h"
#include "core/evaluation/ExportSheet.h"
#include "core/settings/IniFile.h"
#include "core/storage/Database.h"
#include "tests/support/CentralChain.h"
#include "tests/support/TestSupport.h"

#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>

namespace {

using Stores = EvaluationSource::Stores;

// Gives no line at all without a failure, so an empty list from tableText() means both no rows and
// no error.
QStringList failureText(const std::optional<Failure>& failure)
{
    return failure ? QStringList{QStringLiteral("Fehler: ") + failure->description} : QStringList();
}

// The failure, if there is one, comes first; sameResultsOnBothSources() relies on this when it
// looks at the first line.
QStringList tableText(const TableResult& result)
{
    QStringList text = failureText(result.failure);
    for (const QStringList& row : result.rows)
        text << row.join(QLatin1Char('|'));
    return text;
}

// Writes the row labels on one line and then one line per column with its label and values, so two
// charts are equal as text only if their order agrees as well. A chart reduced to a single day
// gets a line of its own for that.
QStringList chartText(const ChartResult& result)
{
    QStringList text = failureText(result.failure);
    if (result.onlyDay)
        text << QStringLiteral("nur ") + result.onlyDay->toString(Qt::ISODate);
    text << result.matrix.rowLabels.join(QLatin1Char('|'));
    for (int column = 0; column < result.matrix.columnCount(); ++column) {
        QStringList values;
        for (qint64 value : result.matrix.values.at(column))
            values << QString::number(value);
        text << result.matrix.columnLabels.at(column) + QStringLiteral(": ") + values.join(QLatin1Char(' '));
    }
    return text;
}

// Goes through the export sheet and shownRows(), so the comparison covers the title, the headers
// and the rows that are shown, not just the raw series.
QStringList groupedText(const GroupedResult& result)
{
    QStringList text = failureText(result.failure);
    const ExportSheet sheet = result.table.sheet();
    text << sheet.title << sheet.headers.join(QLatin1Char('|'));
    for (const QStringList& row : shownRows(sheet))
        text << row.join(QLatin1Char('|'));
    return text;
}

// One evaluation of the program, read as text: the same on both sources for the same counts.
using Evaluation = std::function<QStringList(const QSqlDatabase&, const EvaluationSource&)>;

// Returns the evaluation for later use with any database and source. The options are captured by
// value, because the parameters are gone by the time a test row runs it.
Evaluation grouped(Grouping grouping, Comparison comparison, bool perTerminal, bool balance, bool hideClosed)
{
    return [=](const QSqlDatabase& db, const EvaluationSource& source) {
        EvaluationRequest request;
        request.from = QDate(2025, 1, 6);
        // Both ranges run from a Monday to a Sunday: 7 days for the hours, 70 days or ten whole
        // weeks for the other groupings.
        request.to = grouping == Grouping::Hours ? QDate(2025, 1, 12) : QDate(2025, 3, 16);
        request.grouping = grouping;
        request.comparison = comparison;
        request.perTerminal = perTerminal;
        request.balance = balance;
        request.hideClosedDays = hideClosed;
        return groupedText(GroupedEvaluation(db, source).run(request));
    };
}

} // namespace

// Lets an Evaluation travel through QTest's data columns. The macro specialises a Qt template and
// therefore has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Evaluation)

class TestCentralEvaluation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The program directory must exist before settingsFile() is used, as the settings file
        // lies in it. The settings in turn are saved before the central connection is opened,
        // since that call is given nothing but a connection name.
        m_home = std::make_unique<TempProgramDir>();
        QVERIFY2(m_chain.build(), qPrintable(m_chain.error()));
        // The reading program's own settings: the password goes into the password file.
        QVERIFY(m_chain.readerSettings().save(settingsFile()));
        // Saving must leave no password in the ini file.
        QVERIFY(!m_home->read(QStringLiteral("einstellung.ini")).contains("Geheim"));
        for (int store = 0; store < 2; ++store)
            m_local[store] = open(m_chain.storeFile(store), QStringLiteral("filiale%1").arg(store));
        // The third file holds the counts of both stores together and is the yardstick for the
        // server's sum over all stores.
        m_local[2] = open(m_chain.chainFile(), QStringLiteral("kette"));
        const CentralEvaluationConnection central = CentralEvaluationConnection::open(QStringLiteral("zentrale"));
        QVERIFY2(central.ok(), qPrintable(central.error));
        m_central = central.db;
    }

    void sameResultsOnBothSources_data()
    {
        QTest::addColumn<Evaluation>("evaluation");
        QTest::addColumn<bool>("countsShown"); // the chain's result then differs from one store's
        // Turns a function on EvaluationQueries into an Evaluation, so that the same query can be
        // run on a file and on the server by changing only the database and the source.
        const auto queries = [](auto run) {
            return Evaluation([run](const QSqlDatabase& db, const EvaluationSource& source) {
                return run(EvaluationQueries(db, QString(), source));
            });
        };
        QTest::newRow("Periode als Liste") << queries([](const EvaluationQueries& q) {
            return tableText(q.periodTable(QStringLiteral("01.03.2024"), QStringLiteral("15.01.2025")));
        }) << true;
        // 15 months, given with short and long forms of day, month and year, which both sources
        // have to read alike.
        QTest::newRow("Periode als Grafik, lang genug für Teile") << queries([](const EvaluationQueries& q) {
            return chartText(q.periodChart(QStringLiteral("1.1.24"), QStringLiteral("31.3.2025")));
        }) << true;
        // On this one day the chain's chart equals that of store B, hence false.
        QTest::newRow("Periode mit einem Tag") << queries([](const EvaluationQueries& q) {
            return chartText(q.periodChart(QStringLiteral("10.01.2025"), QStringLiteral("10.01.2025")));
        }) << false;
        QTest::newRow("Tag als Liste") << queries([](const EvaluationQueries& q) {
            return tableText(q.dayTable(QStringLiteral("13.01.2025"), 10, 15));
        }) << true;
        QTest::newRow("Tag als Grafik") << queries([](const EvaluationQueries& q) {
            return chartText(q.dayChart(QStringLiteral("13.01.2025"), 0, 23));
        }) << true;
        // 31 February does not exist. Both sources have to answer with the same text, and the
        // chain gives no other than the store.
        QTest::newRow("kein Datum") << queries([](const EvaluationQueries& q) {
            return tableText(q.periodTable(QStringLiteral("31.02.2025"), QStringLiteral("01.03.2025")));
        }) << false;
        QTest::newRow("Stunden") << grouped(Grouping::Hours, Comparison::None, false, false, false) << true;
        QTest::newRow("Tage, Vorjahr, Bilanz")
            << grouped(Grouping::Days, Comparison::PreviousYear, false, true, false) << true;
        QTest::newRow("Wochen je Terminal, Vorperiode")
            << grouped(Grouping::Weeks, Comparison::PreviousPeriod, true, false, false) << true;
        QTest::newRow("Monate, Bilanz") << grouped(Grouping::Months, Comparison::None, false, true, false) << true;
        QTest::newRow("Wochentage ohne Ruhetage")
            << grouped(Grouping::Weekdays, Comparison::PreviousYear, true, true, true) << true;
        QTest::newRow("Tage ohne Ruhetage") << grouped(Grouping::Days, Comparison::None, true, false, true) << true;
    }

    // One store's file against the server filtered to that store, and the file of the whole
    // chain against all stores summed.
    void sameResultsOnBothSources()
    {
        QFETCH(Evaluation, evaluation);
        QFETCH(bool, countsShown);
        const QStringList storeB = evaluation(m_local[1], EvaluationSource::local());
        QVERIFY(!storeB.isEmpty());
        // Two equal failures would pass the comparisons below, so a result that begins with such
        // an error is ruled out first. The row with the impossible date passes here, as its text
        // begins differently.
        QVERIFY2(!storeB.first().startsWith(QStringLiteral("Fehler: Die")), qPrintable(storeB.first()));
        QCOMPARE(evaluation(m_central, EvaluationSource::central(Stores::One, CentralChain::storeName(1))), storeB);
        const QStringList chain = evaluation(m_local[2], EvaluationSource::local());
        QCOMPARE(evaluation(m_central, EvaluationSource::central(Stores::All)), chain);
        // Shows that the test data can tell the two sources apart: where this is true, a server
        // query that ignored the store would have returned the chain's figures and failed the
        // comparison with store B.
        QCOMPARE(chain != storeB, countsShown);
    }

    // Side by side, every store's series is that store's own evaluation under its name.
    void storesSideBySide()
    {
        const EvaluationSource apart = EvaluationSource::central(Stores::SideBySide);
        const ChartResult chart = EvaluationQueries(m_central, QString(), apart)
                                      .periodChart(QStringLiteral("06.01.2025"), QStringLiteral("31.01.2025"));
        QVERIFY(!chart.failure);
        // Three inputs for each of two stores make six columns, ordered by store and then by
        // input, each carrying its store's name in front.
        QCOMPARE(chart.matrix.columnLabels,
                 QStringList({QStringLiteral("Filiale A: Ausgang Süd"), QStringLiteral("Filiale A: IN1"),
                              QStringLiteral("Filiale A: OUT1"), QStringLiteral("Filiale B: Ausgang Süd"),
                              QStringLiteral("Filiale B: IN1"), QStringLiteral("Filiale B: OUT1")}));
        for (int store = 0; store < 2; ++store) {
            // No source is passed here, so the evaluation reads the store's own file.
            const ChartResult own = EvaluationQueries(m_local[store], QString())
                                        .periodChart(QStringLiteral("06.01.2025"), QStringLiteral("31.01.2025"));
            for (int column = 0; column < own.matrix.columnCount(); ++column) {
                // Columns are looked up by their full label, since a store's column 0 is not
                // column 0 of the joint chart for store B.
                const int apartColumn = chart.matrix.columnLabels.indexOf(
                    CentralChain::storeName(store) + QStringLiteral(": ") + own.matrix.columnLabels.at(column));
                QVERIFY(apartColumn >= 0);
                // Store A is closed on the Sunday B opened: its column holds 0 there.
                const QVector<qint64> values = chart.matrix.values.at(apartColumn);
                // Rows are matched by label too. The joint chart can have days that one store
                // lacks, which shifts the positions after them.
                for (int row = 0; row < own.matrix.rowCount(); ++row)
                    QCOMPARE(values.at(chart.matrix.rowLabels.indexOf(own.matrix.rowLabels.at(row))),
                             own.matrix.values.at(column).at(row));
            }
        }
        // A day on which only one store has counts still gets its row.
        QVERIFY(chart.matrix.rowLabels.contains(QStringLiteral("12.01.2025")));

        EvaluationRequest request;
        request.from = QDate(2025, 1, 6);
        // Two whole weeks, Monday 6 to Sunday 19 January.
        request.to = QDate(2025, 1, 19);
        request.grouping = Grouping::Weeks;
        request.perTerminal = true;
        request.balance = true;
        const GroupedResult weeks = GroupedEvaluation(m_central, apart).run(request);
        QVERIFY(!weeks.failure);
        const GroupedResult storeB = GroupedEvaluation(m_local[1]).run(request);
        const GroupedResult chain = GroupedEvaluation(m_local[2]).run(request);
        // The balance is there once, not per store. If a store has 4 series with its balance, the
        // 3 others are doubled and one balance is added, which makes 7.
        QCOMPARE(weeks.table.seriesCount(), 2 * (storeB.table.seriesCount() - 1) + 1);
        for (const ResultSeries& series : storeB.table.series) {
            // There is no balance under a store's name to look for; it is compared with the
            // chain's further down.
            if (series.name == QStringLiteral("Bilanz"))
                continue;
            const auto found = std::find_if(weeks.table.series.cbegin(), weeks.table.series.cend(),
                                            [&](const ResultSeries& candidate) {
                                                return candidate.name == QStringLiteral("Filiale B: ") + series.name;
                                            });
            // Has to come before the values are read, because the end iterator points to no
            // series.
            QVERIFY2(found != weeks.table.series.cend(), qPrintable(series.name));
            QCOMPARE(found->values, series.values);
        }
        // The balance of stores side by side is the chain's.
        QCOMPARE(weeks.table.series.last().name, QStringLiteral("Bilanz"));
        QCOMPARE(weeks.table.series.last().values, chain.table.series.last().values);

        const TableResult hours =
            EvaluationQueries(m_central, QString(), apart).dayTable(QStringLiteral("12.01.2025"), 0, 23);
        // On this Sunday store A has no counts, so the whole day comes down to the one row of
        // store B: 5 at hour 11.
        QCOMPARE(tableText(hours), QStringList{QStringLiteral("Filiale B: IN1|12.01.2025|11|5")});
    }

    // The store is a bound value: a name with quotes is one store's name, not SQL.
    void storeNamesAreValues()
    {
        // Pasted into the SQL text, this name would make the condition true for every row. Bound
        // as a value it matches no store, and the empty list shows that there was neither a row
        // nor an error.
        const EvaluationSource odd = EvaluationSource::central(Stores::One, QStringLiteral("A' OR '1'='1"));
        const TableResult result = EvaluationQueries(m_central, QString(), odd)
                                       .periodTable(QStringLiteral("01.01.2024"), QStringLiteral("31.12.2025"));
        QCOMPARE(tableText(result), QStringList());
    }

    void runsOnItsThreadAndListsTheStores()
    {
        // The run is given the file of store A, but the job below asks for all stores on the
        // server. A result equal to the chain's file therefore cannot have come from the run's own
        // file.
        EvaluationRun run(m_chain.storeFile(0));
        QSignalSpy stores(&run, &EvaluationRun::storesRead);
        run.listStores();
        // The answer comes back as a signal from the run's thread, so the test has to process
        // events until it arrives. The spy exists before the request is made and cannot miss it.
        QVERIFY(stores.wait(30000));
        const StoreList list = stores.at(0).at(0).value<StoreList>();
        QCOMPARE(list.error, QString());
        QCOMPARE(list.stores, QStringList({CentralChain::storeName(0), CentralChain::storeName(1)}));

        QSignalSpy finished(&run, &EvaluationRun::finished);
        EvaluationJob job;
        job.kind = EvaluationJob::Kind::Period;
        job.output = EvaluationJob::Output::Chart;
        job.von = QStringLiteral("06.01.2025");
        job.bis = QStringLiteral("31.03.2025");
        job.source = EvaluationSource::central(Stores::All);
        run.start(job);
        QVERIFY(finished.wait(30000));
        const EvaluationOutcome outcome = finished.at(0).at(0).value<EvaluationOutcome>();
        // The job's own date texts are used again, so both sides evaluate the same period.
        QCOMPARE(chartText(outcome.chart),
                 chartText(EvaluationQueries(m_local[2], QString()).periodChart(job.von, job.bis)));
    }

    // Nobody listens at the server's address: a German reason and nothing else, and the store
    // list says the same; the password is in neither.
    void serverDownGivesAGermanError()
    {
        QTcpServer placeholder;
        // Without a port number the system picks a free one. It is read before close(), as a
        // closed server reports port 0; afterwards nothing listens there and the connection is
        // refused.
        QVERIFY(placeholder.listen(QHostAddress::LocalHost));
        CentralSettings down = m_chain.readerSettings();
        down.port = placeholder.serverPort();
        placeholder.close();
        // The run is handed no settings for the server, so the unreachable port has to be in the
        // settings file before it starts.
        QVERIFY(down.save(settingsFile()));

        EvaluationRun run(m_chain.storeFile(0));
        QSignalSpy finished(&run, &EvaluationRun::finished);
        QSignalSpy stores(&run, &EvaluationRun::storesRead);
        EvaluationJob job;
        job.kind = EvaluationJob::Kind::Grouped;
        job.grouped.from = QDate(2025, 1, 6);
        job.grouped.to = QDate(2025, 3, 31);
        job.source = EvaluationSource::central(Stores::SideBySide);
        run.start(job);
        // Asked for while the evaluation is still under way, so both answers have to arrive, each
        // with its own error.
        run.listStores();
        QVERIFY(finished.wait(30000));
        const EvaluationOutcome outcome = finished.at(0).at(0).value<EvaluationOutcome>();
        QVERIFY(outcome.failure());
        QVERIFY2(outcome.failure()->description.startsWith(QStringLiteral("Die Zentrale ist nicht erreichbar: ")),
                 qPrintable(outcome.failure()->description));
        QVERIFY(!outcome.failure()->description.contains(QStringLiteral("Geheim")));
        // A failed evaluation brings no rows that could be taken for a result.
        QCOMPARE(outcome.grouped.table.rowCount(), 0);
        // The list was asked for after the evaluation and may have come while waiting for it.
        QTRY_COMPARE_WITH_TIMEOUT(stores.count(), 1, 30000);
        const StoreList list = stores.at(0).at(0).value<StoreList>();
        QVERIFY(list.stores.isEmpty());
        QVERIFY(list.error.startsWith(QStringLiteral("Die Zentrale ist nicht erreichbar: ")));

        // Puts the reachable server back into the settings file for whatever runs next.
        QVERIFY(m_chain.readerSettings().save(settingsFile()));
    }

    // Names that differ in ASCII case are one input on both sources, as the file's NOCASE
    // column makes them; other letters are not folded ("SÜD" is not "Süd"). Which spelling names
    // a merged input is the database's choice, so only the numbers are compared.
    void namesFoldOnlyAsciiCaseOnBothSources()
    {
        // This day lies before the dates the other tests ask for, so the rows added to the server
        // here, which are not removed, stay out of their results.
        const QDate day(2023, 6, 1);
        // The counts differ so that the sums reveal what was merged: 3 and 4 become 7, while 5 and
        // 6 stay apart because Ü and ü are not folded.
        const QList<CountRow> rows = {{QStringLiteral("T1"), QStringLiteral("IN1"), day, 9, 3},
                                      {QStringLiteral("t1"), QStringLiteral("in1"), day, 9, 4},
                                      {QStringLiteral("T1"), QStringLiteral("Ausgang Süd"), day, 9, 5},
                                      {QStringLiteral("T1"), QStringLiteral("AUSGANG SÜD"), day, 9, 6}};
        const QString path = m_home->file(QStringLiteral("faelle.mdb"));
        writeCountRows(rows, path);
        QSqlDatabase server = m_chain.server().connect(QStringLiteral("kette"));
        QSqlQuery insert(server);
        // Called for June 2023 before the first row of that month is inserted.
        QVERIFY(insert.exec(QStringLiteral("SELECT zaehlwerte_monat(date '2023-06-01')")));
        QVERIFY(insert.prepare(QStringLiteral("INSERT INTO zaehlwerte (filiale, terminal, eingang, datum, stunde, "
                                              "anzahl) VALUES ('Filiale C', ?, ?, ?, ?, ?)")));
        for (const CountRow& row : rows) {
            // The values are bound by position and must follow the order of the five placeholders.
            // The store is fixed in the statement.
            for (const QVariant& value :
                 {QVariant(row.ip), QVariant(row.eingang), QVariant(row.day), QVariant(row.hour), QVariant(row.count)})
                insert.addBindValue(value);
            QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
        }
        const QSqlDatabase local = open(path, QStringLiteral("faelle"));
        const EvaluationSource storeC = EvaluationSource::central(Stores::One, QStringLiteral("Filiale C"));
        // Flattens the chart to its numbers and sorts them, because the column order depends on
        // which spelling was chosen.
        const auto values = [](const ChartResult& result) {
            QList<qint64> found;
            for (const QVector<qint64>& column : result.matrix.values)
                found += QList<qint64>(column.cbegin(), column.cend());
            std::sort(found.begin(), found.end());
            return found;
        };
        const ChartResult fromFile = EvaluationQueries(local, QString()).dayChart(QStringLiteral("01.06.2023"), 0, 23);
        // Checks the file against fixed numbers first; otherwise the comparison with the server
        // would also hold if both were wrong in the same way.
        QCOMPARE(values(fromFile), (QList<qint64>{5, 6, 7}));
        QCOMPARE(values(EvaluationQueries(m_central, QString(), storeC).dayChart(QStringLiteral("01.06.2023"), 0, 23)),
                 values(fromFile));
        const QStringList shown =
            tableText(EvaluationQueries(m_central, QString(), storeC).dayTable(QStringLiteral("01.06.2023"), 0, 23));
        QCOMPARE(shown.size(), 4); // the day list shows every row as stored
    }

    void cleanupTestCase()
    {
        // The handles are cleared before their connections are closed by name, because Qt regards
        // a connection as in use as long as a copy of its QSqlDatabase exists.
        m_central = QSqlDatabase();
        closeCentralConnection(QStringLiteral("zentrale"));
        for (QSqlDatabase& db : m_local)
            db = QSqlDatabase();
        for (const QString& name : {QStringLiteral("filiale0"), QStringLiteral("filiale1"), QStringLiteral("kette"),
                                    QStringLiteral("faelle")})
            closeDatabase(name);
    }

private:
    // Opens read-only, so an evaluation cannot change the file it is compared with. If opening
    // fails, the result is an invalid QSqlDatabase.
    static QSqlDatabase open(const QString& path, const QString& name)
    {
        OpenedDatabase opened = openDatabase(path, name, OpenMode::ReadOnly);
        return opened.ok() ? opened.db : QSqlDatabase();
    }

    std::unique_ptr<TempProgramDir> m_home;
    CentralChain m_chain;
    // Index 0 and 1 are the stores' own files, in the numbering of CentralChain::storeName();
    // index 2 is the file of the whole chain.
    QSqlDatabase m_local[3];
    QSqlDatabase m_central;
};

// Runs with a QCoreApplication and no window system; the signal spies and the run's answers need
// its event loop.
QTEST_GUILESS_MAIN(TestCentralEvaluation)
#include "tst_CentralEvaluation.moc"
