/*
 * Tests that the balance (Bilanz) adds or subtracts an input's passages by the direction set in
 * einstellung.ini, and by the input's name where no usable direction is set. The counts of January
 * 2025 are written once in initTestCase. A test then writes its own settings and evaluates those
 * same counts, either through the command line export or through EvaluationWindow. The settings
 * have to be written before the export runs or the window is built, and both ways are held to the
 * same numbers.
 */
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
#include <QTabWidget>
#include <QtTest>
#include <memory>

namespace {

// total passages of one input spread over the opening hours (9 to 18) of January 2025.
QList<CountRow> january(const QString& terminal, const QString& input, int total)
{
    // 31 days of 10 hours make 310 rows; i / 10 picks the day and i % 10 the hour. The remainder
    // goes one by one to the first rows, so the sum stays exact: 5529 / 310 is 17 with 259 left
    // over, so 259 rows hold 18 and 51 hold 17.
    constexpr int hours = 31 * 10;
    QList<CountRow> rows;
    for (int i = 0; i < hours; ++i)
        rows.append({terminal, input, QDate(2025, 1, 1 + i / 10), 9 + i % 10, total / hours + (i < total % hours)});
    return rows;
}

// The shop's two doors: the main door counts both ways, the car park's door only people coming in.
QByteArray doors(const QByteArray& parkhausName, const QByteArray& richtung)
{
    // The last digit of a key is the terminal: Input10 is the second input of IPName0, Input01 the
    // first of IPName1, and Richtung01 goes with Input01. richtung is a whole line with its line
    // end, or empty, and continues the section of the names.
    return "[Verbindung]\r\nAnzahl=2\r\nAdresse0=127.0.41.1\r\nAdresse1=127.0.41.2\r\n"
           "AnzahlEinheiten0=2\r\nAnzahlEinheiten1=1\r\n"
           "[Namenszuweisungen]\r\nIPName0=Haupteingang\r\nInput00=Eingang\r\nInput10=Ausgang\r\n"
           "IPName1=" +
           parkhausName + "\r\nInput01=Parkhaus Zugang\r\n" + richtung;
}

} // namespace

class TestDoorDirections : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempProgramDir> m_dir;

    // The cells of January's row of a monthly export, by column title.
    QHash<QString, QString> januaryExport()
    {
        const StatistikRun run =
            runStatistik(*m_dir, {QStringLiteral("--export"), QStringLiteral("januar.csv"), QStringLiteral("--von"),
                                  QStringLiteral("01.01.2025"), QStringLiteral("--bis"), QStringLiteral("31.01.2025"),
                                  QStringLiteral("--art"), QStringLiteral("monate"), QStringLiteral("--bilanz")});
        QHash<QString, QString> cells;
        // A failed run gives an empty hash, so the caller's first comparison, on "Monat", fails
        // and the program's own message is in the log.
        if (run.exitCode != 0) {
            qWarning() << run.errorOutput;
            return cells;
        }
        // The first three bytes are the UTF-8 byte order mark; left in, they would become part of
        // the first title and "Monat" would not be found.
        const QStringList lines = textLines(m_dir->read(QStringLiteral("januar.csv")).mid(3));
        const QStringList titles = lines.value(0).split(QLatin1Char(';'));
        const QStringList values = lines.value(1).split(QLatin1Char(';'));
        for (int column = 0; column < titles.size(); ++column)
            cells.insert(titles.at(column), values.value(column));
        return cells;
    }

    // January's balance as the window's table shows it.
    static void januaryBalanceInTheWindow(QString* balance)
    {
        // The result goes out through a pointer because QTRY_COMPARE returns without a value on
        // failure and so needs a void function. balance then keeps what the caller put in.
        EvaluationWindow window;
        window.show();
        control<QComboBox>(&window, "cmbEinteilung")->setCurrentText(QStringLiteral("Monate"));
        control<QCheckBox>(&window, "chkBilanz")->setChecked(true);
        control<QTabWidget>(&window, "SSTab")->setCurrentIndex(0);
        control<QLineEdit>(&window, "von")->setText(QStringLiteral("1.1.2025"));
        control<QLineEdit>(&window, "bis")->setText(QStringLiteral("31.1.2025"));
        control<QPushButton>(&window, "OK_btn_0")->click();
        auto* grid = control<FlexGrid>(&window, "flex");
        QTRY_COMPARE(grid->textMatrix(1, 0), QStringLiteral("01.2025"));
        // The column is looked up by its title, since its place depends on how many inputs come
        // before it.
        for (int column = 0; column < grid->cols(); ++column) {
            if (grid->textMatrix(0, column) == QStringLiteral("Bilanz"))
                *balance = grid->textMatrix(1, column);
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_dir = std::make_unique<TempProgramDir>();
        writeCountRows(january(QStringLiteral("Haupteingang"), QStringLiteral("Eingang"), 18472) +
                       january(QStringLiteral("Haupteingang"), QStringLiteral("Ausgang"), 22573) +
                       january(QStringLiteral("Parkhaus"), QStringLiteral("Parkhaus Zugang"), 5529));
    }

    void theBalanceCountsTheCarParkDoorAsItsDirectionSays_data()
    {
        // The main door alone gives 18472 - 22573 = -4101. The car park's 5529 are then subtracted
        // as an exit (-9630), added as an entrance (1428) or left out with "keine" (-4101), so the
        // three outcomes can't be confused.
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("bilanz");
        // "Parkhaus Zugang" holds "aus", so by its name it is an exit.
        QTest::newRow("no file: by the names") << QByteArray() << QStringLiteral("-9630");
        QTest::newRow("no direction: by the names") << doors("Parkhaus", "") << QStringLiteral("-9630");
        QTest::newRow("set to Eingang") << doors("Parkhaus", "Richtung01=Eingang\r\n") << QStringLiteral("1428");
        // Terminal name, key and value are compared without regard to case, and blanks around the
        // value are dropped.
        QTest::newRow("set in another case") << doors("PARKHAUS", "richtung01= eingang \r\n") << QStringLiteral("1428");
        QTest::newRow("set to keine") << doors("Parkhaus", "Richtung01=keine\r\n") << QStringLiteral("-4101");
        // The counts are stored under "Parkhaus", so a direction given for "Garage" does not reach
        // them.
        QTest::newRow("set on another terminal's name")
            << doors("Garage", "Richtung01=Eingang\r\n") << QStringLiteral("-9630");
        QTest::newRow("not a direction: by the name")
            << doors("Parkhaus", "Richtung01=rein\r\n") << QStringLiteral("-9630");
    }
    void theBalanceCountsTheCarParkDoorAsItsDirectionSays()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, bilanz);
        m_dir->write(QStringLiteral("einstellung.ini"), settings);
        const QHash<QString, QString> cells = januaryExport();
        QCOMPARE(cells.value(QStringLiteral("Monat")), QStringLiteral("01.2025"));
        QCOMPARE(cells.value(QStringLiteral("Bilanz")), bilanz);
        // The inputs' own series stay what was counted.
        QCOMPARE(cells.value(QStringLiteral("Parkhaus Zugang")), QStringLiteral("5529"));
        QCOMPARE(cells.value(QStringLiteral("Ausgang")), QStringLiteral("22573"));
    }

    void theWindowsBalanceCountsByTheSameDirections_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("bilanz");
        QTest::newRow("by the names") << doors("Parkhaus", "") << QStringLiteral("-9630");
        QTest::newRow("set to Eingang") << doors("Parkhaus", "Richtung01=Eingang\r\n") << QStringLiteral("1428");
    }
    void theWindowsBalanceCountsByTheSameDirections()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, bilanz);
        m_dir->write(QStringLiteral("einstellung.ini"), settings);
        QString shown;
        januaryBalanceInTheWindow(&shown);
        QCOMPARE(shown, bilanz);
    }
};

QTEST_MAIN(TestDoorDirections)
#include "tst_DoorDirections.moc"
