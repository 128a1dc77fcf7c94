/*
 * Checks that evaluations read from the central server equal those read from local database files,
 * in the window as well as through statistik --export. A chain of two stores is built once, and a
 * copy of the file holding the whole chain serves as the local database, which gives both sources
 * the same truth. The cases share the program directory with its settings, the chain and one
 * window that is created on demand. Cases that point the settings at a closed port put the working
 * ones back at their end, because later cases read the same settings file.
 */
#include "core/evaluation/CsvWriter.h"
#include "core/evaluation/GroupedEvaluation.h"
#include "core/settings/IniFile.h"
#include "core/storage/Database.h"
#include "core/tills/ReceiptImporter.h"
#include "evaluation/EvaluationChart.h"
#include "evaluation/EvaluationWindow.h"
#include "tests/support/CentralChain.h"
#include "tests/support/StatistikProcess.h"
#include "tests/support/UiTestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QtTest>
#include <memory>

namespace {

// Must match the dates and grouping in localCsv(), or the exports compared with it differ. 6
// January 2025 is a Monday and so is 31 March, which makes twelve whole weeks and one day.
const QStringList period = {QStringLiteral("--von"),      QStringLiteral("06.01.2025"), QStringLiteral("--bis"),
                            QStringLiteral("31.03.2025"), QStringLiteral("--art"),      QStringLiteral("wochen")};

// Reads the file anew on each call, so it shows what the window has saved by then. The fallback
// text tells a missing key from a stored value.
QString datenquelle(const QString& key)
{
    return ReadINI(settingsFile(), QStringLiteral("Datenquelle"), key, QStringLiteral("<keiner>"));
}

// A loopback port nobody listens at: the server is down.
int closedPort()
{
    // The system picks a free port, which is given up again when the placeholder is destroyed on
    // return. Port 1 is the fallback if not even listening works.
    QTcpServer placeholder;
    return placeholder.listen(QHostAddress::LocalHost) ? placeholder.serverPort() : 1;
}

} // namespace

class TestStatistikCentral : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Comes first because the settings and the database copied below are put in place for this
        // program directory. QFile::copy() does not overwrite, so no database may exist there yet.
        m_home = std::make_unique<TempProgramDir>();
        QVERIFY2(m_chain.build(), qPrintable(m_chain.error()));
        QVERIFY(m_chain.readerSettings().save(settingsFile()));
        // The local file holds the whole chain, so both sources must agree.
        QVERIFY(QFile::copy(m_chain.chainFile(), databaseFile()));
        m_boxes = std::make_unique<MessageBoxRecorder>();
    }

    void windowChoosesTheServerAndItsStores()
    {
        window();
        QCOMPARE(source()->currentText(), QStringLiteral("Lokale Datenbank"));
        QVERIFY(!stores()->isEnabled());
        // The measure for the server's charts further down.
        const ChartMatrix local = periodChart();

        choose(source(), Qt::Key_Down);
        QVERIFY(stores()->isEnabled());
        // The list is filled from the server after the source was chosen, hence the wait. Its four
        // entries are the sum, the stores side by side and then the two stores themselves.
        QTRY_COMPARE_WITH_TIMEOUT(stores()->count(), 4, 30000);
        QCOMPARE(stores()->itemText(2), CentralChain::storeName(0));
        QCOMPARE(stores()->itemText(3), CentralChain::storeName(1));
        QCOMPARE(stores()->currentText(), QStringLiteral("Alle Filialen (Summe)"));
        const ChartMatrix summed = periodChart();
        QCOMPARE(summed.columnLabels, local.columnLabels);
        QCOMPARE(summed.rowLabels, local.rowLabels);
        QCOMPARE(summed.values, local.values);
        QCOMPARE(panel(2), QStringLiteral("Zentrale, alle Filialen"));

        // One step down from the sum is the side by side view, in which each store brings its own
        // full set of columns.
        choose(stores(), Qt::Key_Down);
        const ChartMatrix apart = periodChart();
        QCOMPARE(apart.columnCount(), 2 * local.columnCount());
        QCOMPARE(apart.columnLabels.first(), QStringLiteral("Filiale A: Ausgang Süd"));
        QCOMPARE(panel(2), QStringLiteral("Zentrale, Filialen nebeneinander"));
        // Values are addressed by column, then row. Store A's columns come first and IN1 is the
        // second of each set, so with 3 local columns the pair would be columns 1 and 4.
        for (int row = 0; row < apart.rowCount(); ++row) {
            qint64 both = 0;
            for (int store = 0; store < 2; ++store)
                both += apart.values.at(store * local.columnCount() + 1).at(row);
            QCOMPARE(both, local.values.at(1).at(row)); // IN1 of A and B make the chain's IN1
        }

        choose(stores(), Qt::Key_Down);
        QCOMPARE(stores()->currentText(), CentralChain::storeName(0));
        // The choice is expected in the settings file at once, not only when the window closes.
        QCOMPARE(datenquelle(QStringLiteral("Quelle")), QStringLiteral("zentrale"));
        QCOMPARE(datenquelle(QStringLiteral("Filialen")), QStringLiteral("eine"));
        QCOMPARE(datenquelle(QStringLiteral("Filiale")), CentralChain::storeName(0));

        // Opened again, the window reads where it read before.
        m_window.reset();
        // source() opens a new window here, since the old one is gone. The saved store has to be
        // shown before the server's list arrives and must still be selected when the list has
        // replaced it, so it is checked on both sides of the wait.
        QCOMPARE(source()->currentText(), QStringLiteral("Zentrale (Server)"));
        QCOMPARE(stores()->currentText(), CentralChain::storeName(0));
        QTRY_COMPARE_WITH_TIMEOUT(stores()->count(), 4, 30000);
        QCOMPARE(stores()->currentText(), CentralChain::storeName(0));
        QCOMPARE(periodChart().columnLabels, local.columnLabels);
        QCOMPARE(panel(2), QStringLiteral("Zentrale, Filiale Filiale A"));

        // Leaves the local source saved, from which the next case again takes one step down to
        // reach the server.
        choose(source(), Qt::Key_Up);
        QCOMPARE(datenquelle(QStringLiteral("Quelle")), QStringLiteral("lokal"));
    }

    void windowShowsAServerThatIsDown()
    {
        // The changed port is saved before the old window is dropped, so the window opened next
        // starts with it.
        CentralSettings down = m_chain.readerSettings();
        down.port = closedPort();
        QVERIFY(down.save(settingsFile()));
        m_window.reset();
        choose(source(), Qt::Key_Down);
        // Only the evaluation is wanted here; its outcome is read from the status bar, so the
        // matrix is ignored.
        periodChart();
        QVERIFY2(panel(3).startsWith(QStringLiteral("Fehler: Die Zentrale ist nicht erreichbar: ")),
                 qPrintable(panel(3)));
        QVERIFY(!panel(3).contains(QStringLiteral("Geheim")));
        // isHidden() asks about the chart itself: it must have been taken away, so that no earlier
        // result stands beside the error.
        QVERIFY(control<EvaluationChart>(&window(), "MSChart")->isHidden());
        choose(source(), Qt::Key_Up);
        QVERIFY(m_chain.readerSettings().save(settingsFile()));
    }

    void exportReadsTheServer_data()
    {
        QTest::addColumn<QString>("filiale");
        QTest::addColumn<QString>("file");
        // A single store is measured against its own file, the sum over the stores against the
        // file of the whole chain.
        QTest::newRow("eine Filiale") << CentralChain::storeName(1) << m_chain.storeFile(1);
        QTest::newRow("alle Filialen") << QStringLiteral("alle") << m_chain.chainFile();
    }

    void exportReadsTheServer()
    {
        QFETCH(QString, filiale);
        QFETCH(QString, file);
        const StatistikRun run = runStatistik(
            *m_home, QStringList{QStringLiteral("--export"), QStringLiteral("zentrale.csv"), QStringLiteral("--quelle"),
                                 QStringLiteral("zentrale"), QStringLiteral("--filiale"), filiale} +
                         period);
        // Compared before the exit code, so a failed run shows its message and not just a number.
        QCOMPARE(run.errorOutput, QString());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(m_home->read(QStringLiteral("zentrale.csv")), localCsv(file));
    }

    void exportSideBySideAndServerDown()
    {
        const QStringList apart = {QStringLiteral("--export"),  QStringLiteral("nebeneinander.csv"),
                                   QStringLiteral("--quelle"),  QStringLiteral("zentrale"),
                                   QStringLiteral("--filiale"), QStringLiteral("nebeneinander")};
        QCOMPARE(runStatistik(*m_home, apart + period).exitCode, 0);
        // The three bytes before the first title are skipped, and the text up to the first line
        // end is the header.
        const QString header = QString::fromUtf8(m_home->read(QStringLiteral("nebeneinander.csv")).mid(3))
                                   .section(QStringLiteral("\r\n"), 0, 0);
        QVERIFY2(header.startsWith(QStringLiteral("Woche;Filiale A: Ausgang Süd;Filiale A: IN1;")), qPrintable(header));
        QVERIFY(header.contains(QStringLiteral(";Filiale B: OUT1")));

        CentralSettings down = m_chain.readerSettings();
        down.port = closedPort();
        QVERIFY(down.save(settingsFile()));
        // The very call that has just worked, so the closed port is the only difference.
        const StatistikRun run = runStatistik(*m_home, apart + period);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errorOutput.startsWith(QStringLiteral("statistik: Die Zentrale ist nicht erreichbar: ")),
                 qPrintable(run.errorOutput));
        QVERIFY(!run.errorOutput.contains(QStringLiteral("Geheim")));
        QVERIFY(m_chain.readerSettings().save(settingsFile()));
    }

    // Store B's receipts reach the server with its upload; its Kaufquote there is that of its own
    // file. All stores together show none: a day one store's tills gave would be divided by the
    // visitors of every store.
    void kaufquoteOfOneStoreReadsTheServer()
    {
        QByteArray receipts = "Datum;Stunde;Bons;Umsatz\n";
        // Receipts fall on every third day, 29 days with three hours each, so the weeks also hold
        // days without any. The first line is "06.01.2025;10;16;12,34", the 16 being 6 % 7 + 10.
        for (QDate day(2025, 1, 6); day <= QDate(2025, 3, 31); day = day.addDays(3))
            for (int hour = 10; hour <= 12; ++hour)
                receipts += day.toString(QStringLiteral("dd.MM.yyyy;")).toUtf8() + QByteArray::number(hour) + ';' +
                            QByteArray::number(day.day() % 7 + hour) + ";12,34\n";
        QFile csv(m_chain.file(QStringLiteral("kasse.csv")));
        QVERIFY(csv.open(QIODevice::WriteOnly) && csv.write(receipts) == receipts.size());
        // Closing writes out what is still buffered; the importer opens the file by name and has
        // to find it complete.
        csv.close();
        // The receipts go into the store's own file first and from there to the server, so the
        // upload must come second. Both sides of the comparison below then hold them.
        QVERIFY(ReceiptImporter(m_chain.storeFile(1)).importFile(csv.fileName()).ok());
        QVERIFY(m_chain.upload(CentralChain::storeName(1), m_chain.storeFile(1), CentralChain::storeRows(1).size()));

        // Ends with --filiale on purpose: the store's name has to be the very next argument,
        // before the period.
        const QStringList kaufquote = {QStringLiteral("--export"),    QStringLiteral("quote.csv"),
                                       QStringLiteral("--quelle"),    QStringLiteral("zentrale"),
                                       QStringLiteral("--kaufquote"), QStringLiteral("--filiale")};
        const StatistikRun one = runStatistik(*m_home, kaufquote + QStringList{CentralChain::storeName(1)} + period);
        QCOMPARE(one.errorOutput, QString());
        QCOMPARE(one.exitCode, 0);
        const QByteArray expected = localCsv(m_chain.storeFile(1), true);
        QVERIFY(expected.contains(";Kaufquote;Umsatz;Durchschnittsbon;Umsatz pro Besucher"));
        QCOMPARE(m_home->read(QStringLiteral("quote.csv")), expected);

        QCOMPARE(runStatistik(*m_home, kaufquote + QStringList{QStringLiteral("alle")} + period).exitCode, 0);
        const QStringList lines = textLines(m_home->read(QStringLiteral("quote.csv")).mid(3));
        // The column is still there for all stores together, but its cells have to be blank in the
        // totals as well as in the weeks. The check above 0 also keeps at() from being called with
        // -1.
        const int bons = int(lines.first().split(QLatin1Char(';')).indexOf(QStringLiteral("Bons")));
        QVERIFY(bons > 0);
        for (const QString& line : lines.mid(1))
            QCOMPARE(line.split(QLatin1Char(';')).at(bons), QString());
    }

    void cleanupTestCase()
    {
        // The window goes first, while the recorder, the chain and the program directory it worked
        // with still exist.
        m_window.reset();
        m_boxes.reset();
    }

private:
    // Creates the window on first use and again after m_window.reset(), so a case that wants
    // changed settings to be read drops the window and simply goes on with the helpers. References
    // and pointers obtained earlier are invalid from then on.
    EvaluationWindow& window()
    {
        if (!m_window) {
            m_window = std::make_unique<EvaluationWindow>();
            m_window->show();
        }
        return *m_window;
    }
    QComboBox* source() { return control<QComboBox>(&window(), "cmbDatenquelle"); }
    QComboBox* stores() { return control<QComboBox>(&window(), "cmbFiliale"); }
    QString panel(int number)
    {
        return control<QLabel>(&window(), QStringLiteral("StatusBar_") + QString::number(number))->text();
    }
    // Uses a key press as a user would, because setting the index from code does not make a
    // QComboBox emit activated(). Key_Down selects the next entry and Key_Up the one before, so
    // the outcome depends on what is selected now.
    static void choose(QComboBox* box, Qt::Key key)
    {
        box->setFocus();
        QTest::keyClick(box, key);
    }
    // The chart of the first quarter of 2025 by day, as the window shows it.
    ChartMatrix periodChart()
    {
        control<QAction>(&window(), "mnugraph")->trigger();
        control<QLineEdit>(&window(), "von")->setText(QStringLiteral("06.01.2025"));
        control<QLineEdit>(&window(), "bis")->setText(QStringLiteral("31.03.2025"));
        control<QPushButton>(&window(), "OK_btn_0")->click();
        // On failure the macro executes a plain return, which a function returning a ChartMatrix
        // cannot contain; the lambda gives it a void function to leave. After a timeout the test
        // is marked as failed, yet the matrix is still read and returned.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!window().isEvaluating(), 30000); }();
        return control<EvaluationChart>(&window(), "MSChart")->matrix();
    }
    // Computes the expected bytes in this process, straight from the given file and without
    // statistik or the server. With conversion set, the columns that --kaufquote adds are
    // included.
    static QByteArray localCsv(const QString& file, bool conversion = false)
    {
        EvaluationRequest request;
        request.conversion = conversion;
        request.from = QDate(2025, 1, 6);
        request.to = QDate(2025, 3, 31);
        request.grouping = Grouping::Weeks;
        QByteArray bytes;
        {
            // The evaluation and the database handle have to be gone before closeDatabase()
            // removes the connection, hence the inner braces.
            OpenedDatabase opened = openDatabase(file, QStringLiteral("vergleich"), OpenMode::ReadOnly);
            bytes = CsvWriter::bytes(GroupedEvaluation(opened.db).run(request).table.sheet());
        }
        closeDatabase(QStringLiteral("vergleich"));
        return bytes;
    }

    // Members are destroyed in reverse order, so the program directory, declared first, outlives
    // the others.
    std::unique_ptr<TempProgramDir> m_home;
    CentralChain m_chain;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<EvaluationWindow> m_window;
};

QTEST_MAIN(TestStatistikCentral)
#include "tst_StatistikCentral.moc"
