/*
 * Tests the result table, the chart and the CSV and XLSX exports through the real
 * EvaluationWindow. init sets up a new program directory, a fixed clock, the count rows and an
 * answerer that stands in for the save dialog; only then does the first call of window() build the
 * window. A test sets its options, lets runPeriod evaluate, puts the file name into m_answer and
 * triggers an export, then compares the written file with what the grid shows.
 */
#include "core/support/Clock.h"
#include "core/support/LocalIP.h"
#include "core/support/ProgramDir.h"
#include "evaluation/EvaluationChart.h"
#include "evaluation/EvaluationWindow.h"
#include "tests/support/CountFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "ui/FlexGrid.h"
#include "ui/SaveFileDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLegendMarker>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>
#include <memory>

class TestEvaluationExportWindow : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempProgramDir> m_dir;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<EvaluationWindow> m_window;
    QList<SaveFileDialog::Asked> m_asked;
    // The path the save dialog returns; empty means cancelled. init does not clear it, so a test
    // sets it before triggering an export.
    QString m_answer;

    // Builds the window on first use. named, flex and panel go through here, so a test gets it
    // after init has set the clock and written the counts.
    EvaluationWindow& window()
    {
        if (!m_window) {
            m_window = std::make_unique<EvaluationWindow>();
            m_window->show();
        }
        return *m_window;
    }
    template <typename T> T* named(const char* name) { return control<T>(&window(), name); }
    FlexGrid* flex() { return named<FlexGrid>("flex"); }
    QString panel(int number)
    {
        return control<QLabel>(&window(), QStringLiteral("StatusBar_") + QString::number(number))->text();
    }
    void runPeriod(const QString& von, const QString& bis)
    {
        // Going back to the query tab makes the wait below meaningful: on a second run tab 1 would
        // still be open and the wait would end before the new result.
        named<QTabWidget>("SSTab")->setCurrentIndex(0);
        named<QLineEdit>("von")->setText(von);
        named<QLineEdit>("bis")->setText(bis);
        named<QPushButton>("OK_btn_0")->click();
        // A failed wait marks the test as failed but returns only from this helper; the calling
        // test goes on.
        QTRY_COMPARE(named<QTabWidget>("SSTab")->currentIndex(), 1);
    }
    // The entries the legend beside the chart shows.
    static int visibleLegendEntries(EvaluationChart* chart)
    {
        auto* legend = control<QListWidget>(chart, "lstLegende");
        int visible = 0;
        // A hidden legend list counts as no entries, whatever it contains.
        for (int row = 0; legend->isVisible() && row < legend->count(); ++row)
            visible += legend->item(row)->isHidden() ? 0 : 1;
        return visible;
    }
    // Pixels in the plot area, at category position x, that have one of the inputs' colours.
    static int linePixelsAt(EvaluationChart* chart, double x)
    {
        QList<QColor> colors;
        const auto markers = chart->chart()->legend()->markers();
        for (QLegendMarker* marker : markers)
            colors << marker->brush().color();
        // Positions in the chart are used directly as pixels of this picture, which needs one
        // pixel per unit.
        const QImage picture = chart->grab().toImage();
        QAbstractSeries* anySeries = chart->chart()->series().value(0);
        const int column = qRound(chart->chart()->mapToPosition(QPointF(x, 0), anySeries).x());
        const QRectF plot = chart->chart()->plotArea();
        int found = 0;
        for (int y = qCeil(plot.top()); y <= qCeil(plot.bottom()); ++y) {
            const QColor pixel = picture.pixelColor(column, y);
            // A match allows a summed difference below 40 over red, green and blue, for smoothed
            // edges. A pixel close to two colours counts twice, so the result tells only whether a
            // line is there, not how thick it is.
            for (const QColor& color : colors)
                found += std::abs(pixel.red() - color.red()) + std::abs(pixel.green() - color.green()) +
                                     std::abs(pixel.blue() - color.blue()) <
                                 40
                             ? 1
                             : 0;
        }
        return found;
    }
    // Reads the columns in the order shown, also after one was moved. For the plain list, rows()
    // and rows() + 1 reach the two total rows.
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
        // Makes the looked-up host name the same on every machine.
        setLocalHostNameSource([] { return QStringLiteral("localhost"); });
    }

    void init()
    {
        m_dir = std::make_unique<TempProgramDir>();
        m_boxes = std::make_unique<MessageBoxRecorder>();
        Clock::setNow(QDateTime(QDate(2025, 3, 20), QTime(10, 0)));
        // The rows end the day before the clock's today and reach back far enough for the
        // comparison with February 2024.
        writeCountRows(shopRows(QDate(2023, 12, 1), QDate(2025, 3, 19)));
        m_asked.clear();
        SaveFileDialog::setAnswerer([this](const SaveFileDialog::Asked& asked) {
            m_asked.append(asked);
            return m_answer;
        });
    }

    void cleanup()
    {
        // The answerer holds this object's pointer, so it is removed before anything else is taken
        // down. The window goes before the recorder and the directory it was used with.
        SaveFileDialog::setAnswerer(nullptr);
        if (m_window)
            m_window->close();
        m_window.reset();
        m_boxes.reset();
        m_dir.reset();
        Clock::reset();
    }

    void exportEntriesHaveShortcutsAndNeedAResult()
    {
        auto* csv = named<QAction>("mnuExportCsv");
        auto* xlsx = named<QAction>("mnuExportXlsx");
        QCOMPARE(csv->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
        QCOMPARE(xlsx->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+E")));
        QVERIFY(!csv->isEnabled());
        QVERIFY(!xlsx->isEnabled());
        runPeriod(QStringLiteral("1.3.2025"), QStringLiteral("2.3.2025"));
        QVERIFY(csv->isEnabled());
        QVERIFY(xlsx->isEnabled());
    }

    void weeklyComparisonTableHasTotalsAndExportsAsShown()
    {
        named<QComboBox>("cmbEinteilung")->setCurrentText(QStringLiteral("Kalenderwochen"));
        named<QComboBox>("cmbVergleich")->setCurrentIndex(1);
        // Monday to Sunday, four whole weeks, 06 to 09. The previous year is matched by week
        // number, not by date, so it runs from 5 February to 3 March 2024.
        runPeriod(QStringLiteral("3.2.2025"), QStringLiteral("2.3.2025"));
        QVERIFY(flex()->isVisible());
        QCOMPARE(gridRow(0).value(0), QStringLiteral("Woche"));
        // Column 0 is the week and columns 1 to 4 belong to the first input, "Ausgang Süd"; IN1
        // therefore starts at 5.
        QCOMPARE(gridRow(0).mid(5, 4), (QStringList{"IN1", "IN1 Vorjahr", "IN1 Differenz", "IN1 Änderung %"}));
        // Title, four weeks and two totals. In a grouped table the totals are ordinary rows within
        // rows(), unlike the plain list, where they come after it.
        QCOMPARE(flex()->rows(), 1 + 4 + 2);
        QCOMPARE(flex()->textMatrix(1, 0), QStringLiteral("KW 06/2025"));
        QCOMPARE(flex()->textMatrix(5, 0), QStringLiteral("Summe"));
        QCOMPARE(flex()->textMatrix(6, 0), QStringLiteral("Mittelwert"));
        QVERIFY(panel(1).contains(QStringLiteral("verglichen mit Vorjahr (05.02.2024 bis 03.03.2024)")));
        // Sorting by a header leaves the weeks and the totals where they are.
        flex()->pressHeader(1);
        QCOMPARE(flex()->textMatrix(5, 0), QStringLiteral("Summe"));

        m_answer = m_dir->file(QStringLiteral("wochen.csv"));
        named<QAction>("mnuExportCsv")->trigger();
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(QFileInfo(m_asked.first().proposedPath).absolutePath(), QFileInfo(programDir()).absoluteFilePath());
        QCOMPARE(QFileInfo(m_asked.first().proposedPath).fileName(), QStringLiteral("auswertung.csv"));
        const QByteArray written = m_dir->read(QStringLiteral("wochen.csv"));
        QVERIFY(written.startsWith("\xEF\xBB\xBF"));
        // Skips the byte order mark checked above, which would otherwise stick to the first cell.
        const QStringList lines = textLines(written.mid(3));
        QCOMPARE(lines.size(), flex()->rows());
        for (int row = 0; row < flex()->rows(); ++row)
            QCOMPARE(lines.at(row), gridRow(row).join(QLatin1Char(';')));
        QCOMPARE(panel(3), QStringLiteral("Exportiert nach ") + QDir::toNativeSeparators(m_answer));
    }

    void listOfInputsAndDaysExportsTypedCells()
    {
        runPeriod(QStringLiteral("3.3.2025"), QStringLiteral("4.3.2025"));
        QCOMPARE(flex()->rows(), 1 + 6); // three input names on two days
        m_answer = m_dir->file(QStringLiteral("liste.xlsx"));
        named<QAction>("mnuExportXlsx")->trigger();
        QCOMPARE(QFileInfo(m_asked.value(0).proposedPath).fileName(), QStringLiteral("auswertung.xlsx"));
        const QString sheet = zipEntry(m_answer, QStringLiteral("xl/worksheets/sheet1.xml"));
        QVERIFY(sheet.contains(QStringLiteral("state=\"frozen\"")));
        // 3 March 2025 is day 45719 of Excel's calendar.
        QVERIFY2(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"B2\" s=\"\\d+\"><v>45719</v></c>"))),
                 qPrintable(sheet));
        // The count is written as a number, not as text; the style number after s= may vary and is
        // left open.
        QVERIFY2(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"C2\" s=\"\\d+\"><v>") +
                                                   flex()->textMatrix(1, 2) + QStringLiteral("</v></c>"))),
                 qPrintable(flex()->textMatrix(1, 2) + QLatin1Char(' ') + sheet));
        // Row 1 holds the titles, so the six entries are in rows 2 to 7.
        QVERIFY(sheet.contains(QStringLiteral("<f>SUM(C2:C7)</f>")));
    }

    void listExportsEndInTheTotalsAsShown()
    {
        runPeriod(QStringLiteral("3.3.2025"), QStringLiteral("4.3.2025"));
        // The totals of the list are kept outside rows(), so the sum below runs over the entries
        // alone.
        QCOMPARE(flex()->totalRows(), 2);
        QCOMPARE(flex()->textMatrix(flex()->rows(), 0), QStringLiteral("Summe"));
        QCOMPARE(flex()->textMatrix(flex()->rows() + 1, 0), QStringLiteral("Mittelwert"));
        // Has to be added up before the columns are moved, while the count is still column 2.
        qint64 sum = 0;
        for (int row = 1; row < flex()->rows(); ++row)
            sum += flex()->textMatrix(row, 2).toLongLong();
        QCOMPARE(flex()->textMatrix(flex()->rows(), 2), QString::number(sum));
        // The count column moved first: the labels go to the next column, the sum formula follows the counts.
        flex()->horizontalHeader()->moveSection(2, 0);
        QCOMPARE(gridRow(flex()->rows()), (QStringList{QString::number(sum), "Summe", ""}));

        m_answer = m_dir->file(QStringLiteral("liste.csv"));
        named<QAction>("mnuExportCsv")->trigger();
        const QStringList lines = textLines(m_dir->read(QStringLiteral("liste.csv")).mid(3));
        // 7 rows with the titles plus 2 totals: 9 lines.
        const int shownRows = flex()->rows() + flex()->totalRows();
        QCOMPARE(lines.size(), shownRows);
        for (int row = 0; row < shownRows; ++row)
            QCOMPARE(lines.at(row), gridRow(row).join(QLatin1Char(';')));

        m_answer = m_dir->file(QStringLiteral("liste.xlsx"));
        named<QAction>("mnuExportXlsx")->trigger();
        const QString sheet = zipEntry(m_answer, QStringLiteral("xl/worksheets/sheet1.xml"));
        // The count is now column A and the sum is in row 8, after rows 2 to 7. The formula is
        // stored along with its computed value.
        QVERIFY2(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"A8\" s=\"\\d+\"><f>SUM\\(A2:A7\\)</f><v>") +
                                                   QString::number(sum) + QStringLiteral("</v></c>"))),
                 qPrintable(sheet));
        // t="s" marks a shared text: the cell holds only an index, so the words themselves are
        // looked up in sharedStrings.xml below.
        QVERIFY(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"B8\" s=\"\\d+\" t=\"s\">"))));
        QVERIFY(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"B9\" s=\"\\d+\" t=\"s\">"))));
        // The empty third cell of the sum row is not written at all.
        QVERIFY(!sheet.contains(QStringLiteral("r=\"C8\"")));
        const QString strings = zipEntry(m_answer, QStringLiteral("xl/sharedStrings.xml"));
        QVERIFY(strings.contains(QStringLiteral("<t>Summe</t>")));
        QVERIFY(strings.contains(QStringLiteral("<t>Mittelwert</t>")));
    }

    void cancelledDialogWritesNothing()
    {
        runPeriod(QStringLiteral("3.3.2025"), QStringLiteral("4.3.2025"));
        // An empty path is what a cancelled dialog returns. The directory is new for this test, so
        // a CSV file found below could only come from this export.
        m_answer.clear();
        const QString before = panel(3);
        named<QAction>("mnuExportCsv")->trigger();
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(panel(3), before);
        QVERIFY(QDir(m_dir->path()).entryList({QStringLiteral("*.csv")}).isEmpty());
    }

    void linesDoNotBridgeClosedDaysUnlessHidden_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("2D Linie") << QStringLiteral("mnu2dl");
        QTest::newRow("2D Stufe") << QStringLiteral("mnu2ds");
    }

    void linesDoNotBridgeClosedDaysUnlessHidden()
    {
        QFETCH(QString, type);
        named<QAction>("mnugraph")->trigger();
        // The Latin-1 copy lives until the end of the statement, long enough for the lookup by
        // name.
        named<QAction>(type.toLatin1().constData())->trigger();
        named<QComboBox>("cmbEinteilung")->setCurrentText(QStringLiteral("Tage"));
        named<QCheckBox>("chkBilanz")->setChecked(true);
        named<QCheckBox>("chkRuhetage")->setChecked(false);
        runPeriod(QStringLiteral("20.12.2024"), QStringLiteral("6.1.2025"));
        auto* chart = named<EvaluationChart>("MSChart");
        QTRY_VERIFY(chart->isVisible());
        QCOMPARE(chart->matrix().columnLabels, (QStringList{"Ausgang Süd", "IN1", "OUT1", "Bilanz"}));
        // 20 December to 6 January are 18 days, closed ones included. Hiding those leaves 12
        // below, so six are closed.
        QCOMPARE(chart->matrix().rowCount(), 18);
        // Three inputs and the balance. Waiting for the legend keeps the picture from being taken
        // before the chart is filled.
        QTRY_COMPARE(visibleLegendEntries(chart), 4);
        // 22 December (row 2) is closed: nothing is drawn between 21 and 22 December.
        QCOMPARE(linePixelsAt(chart, 1.75), 0);

        named<QCheckBox>("chkRuhetage")->setChecked(true);
        // The new setting is applied by evaluating again; the row count is awaited because the old
        // 18 rows may still be shown.
        runPeriod(QStringLiteral("20.12.2024"), QStringLiteral("6.1.2025"));
        QTRY_COMPARE(chart->matrix().rowCount(), 12);
        QTRY_COMPARE(visibleLegendEntries(chart), 4);
        // Row 2 is now 23 December: the lines run on from 21 December.
        QVERIFY(linePixelsAt(chart, 1.75) > 0);
    }
};

QTEST_MAIN(TestEvaluationExportWindow)
#include "tst_EvaluationExportWindow.moc"
