/*
 * Tests the window that lists recorded events: which rows each selection shows, sorting and moving
 * columns by the header, deleting the table and printing to a PDF file. Before each test seven
 * events are written to the station's database with the clock set to the moment of each, and then
 * the window is opened. The grid is a snapshot, loaded on opening and again when the selection
 * changes, so several tests switch the selection just to load the rows anew. Expected rows are
 * named constants, and comparisons go through the grid's model and not its painted cells.
 */
#include "station/SabotageLogWindow.h"
#include "tests/support/TerminalFixture.h"
#include "tests/support/UiTestSupport.h"
#include "ui/FlexGrid.h"
#include "ui/PrinterChoice.h"

#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QProcess>
#include <QPushButton>

namespace {

// The texts are UTF-8 literals. The moment is written year first, as record() parses it, and the
// input is empty for events that concern a connection or the whole program.
struct Event {
    const char* terminal;
    const char* eingang;
    const char* moment;
    const char* grund;
};

// Recorded out of order on purpose: the window orders them by time.
const Event events[] = {
    {"alle", "", "2020-12-31 07:00:00", "Programmstart"},
    {"Nordtür", "IN1", "2020-12-31 09:15:00", "Sabotageversuch gestartet"},
    {"Nordtür", "IN1", "2020-12-31 09:16:30", "Sabotageversuch gestoppt"},
    {"Südtür", "OUT1", "2021-01-02 10:00:00", "Sabotageversuch gestartet"},
    {"127.0.7.9", "", "2021-01-01 08:00:00", "IP Verbindung getrennt"},
    {"alle", "", "2021-01-01 19:00:00", "Programmende"},
    {"alle", "", "2021-01-02 06:00:00", "Programmstart"},
};

// One row as the grid shows it.
QStringList row(const char* terminal, const char* eingang, const char* shown, const char* grund)
{
    // Decoding as UTF-8 keeps the umlauts in the names intact. The time is passed in the displayed
    // form, day first, unlike the moment in Event.
    return {QString::fromUtf8(terminal), QString::fromUtf8(eingang), QString::fromUtf8(shown),
            QString::fromUtf8(grund)};
}

// The first four constants are the rows of the sabotage selection and the last three those of
// program start and end, each group from newest to oldest. Selecting all entries merges the two
// groups by time.
const QStringList sabotageStart = row("Südtür", "OUT1", "02.01.2021 10:00:00", "Sabotageversuch gestartet");
const QStringList lostLink = row("127.0.7.9", "", "01.01.2021 08:00:00", "IP Verbindung getrennt");
const QStringList sabotageStopped = row("Nordtür", "IN1", "31.12.2020 09:16:30", "Sabotageversuch gestoppt");
const QStringList sabotageBegun = row("Nordtür", "IN1", "31.12.2020 09:15:00", "Sabotageversuch gestartet");
const QStringList secondStart = row("alle", "", "02.01.2021 06:00:00", "Programmstart");
const QStringList programEnd = row("alle", "", "01.01.2021 19:00:00", "Programmende");
const QStringList firstStart = row("alle", "", "31.12.2020 07:00:00", "Programmstart");

} // namespace

class TestFormSabotageView : public QObject {
    Q_OBJECT

    std::unique_ptr<StationFixture> m_station;
    // Declared after the station so that it is destroyed before the database it reads from.
    std::unique_ptr<SabotageLogWindow> m_view;

    FlexGrid* flex() const { return control<FlexGrid>(m_view.get(), "flex"); }
    QComboBox* selection() const { return control<QComboBox>(m_view.get(), "cmboSabotage"); }
    QVector<QStringList> shown() const { return flex()->model().rows(); }
    void click(const char* button) const { control<QPushButton>(m_view.get(), button)->click(); }

    void record(const Event& event)
    {
        // insertEvent gets no time as an argument, so the clock has to be set first. It stays at
        // that moment until the next call.
        Clock::setNow(QDateTime::fromString(QLatin1String(event.moment), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        QVERIFY(insertEvent(m_station->db(), QString::fromUtf8(event.terminal), QString::fromUtf8(event.eingang),
                            QString::fromUtf8(event.grund), QStringLiteral(" test ")));
    }

    void openView()
    {
        m_view = std::make_unique<SabotageLogWindow>();
        m_view->show();
        // The mouse tests need real header positions, so the window has to be on screen before
        // they are asked for.
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    // Gives the middle of the section in viewport coordinates, far from the edges where a press
    // would resize the column.
    QPoint headerPoint(int column) const
    {
        QHeaderView* header = flex()->horizontalHeader();
        return {header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2};
    }

    void pressHeader(int column) const
    {
        // A header view receives mouse events through its viewport, so a click sent to the header
        // itself would not reach the sections.
        QTest::mouseClick(flex()->horizontalHeader()->viewport(), Qt::LeftButton, {}, headerPoint(column));
    }

    QStringList column(int c) const
    {
        QStringList cells;
        for (const QStringList& cellsOfRow : shown())
            cells << cellsOfRow.value(c);
        return cells;
    }

    // Returns full paths sorted by name, or an empty list when nothing was printed.
    QStringList pdfFiles() const
    {
        const QDir dir(m_station->dir().path());
        QStringList files = dir.entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
        for (QString& file : files)
            file = dir.filePath(file);
        return files;
    }

    void choosePdfTarget() const
    {
        QComboBox* printers = control<QComboBox>(m_view.get(), "cmboDrucker");
        // The PDF target is expected as the last entry, after any printers of the machine. The
        // comparison leaves this helper before a different entry could be selected.
        QCOMPARE(printers->itemText(printers->count() - 1), PrinterChoice::pdfTarget());
        printers->setCurrentIndex(printers->count() - 1);
    }

private Q_SLOTS:
    // The events go in before the window opens, because opening loads the rows.
    void init()
    {
        m_station = std::make_unique<StationFixture>();
        for (const Event& event : events)
            record(event);
        openView();
    }

    // The window goes first, while the station and its database still exist.
    void cleanup()
    {
        m_view.reset();
        m_station.reset();
    }

    void opensOnSabotageActionsNewestFirst()
    {
        QCOMPARE(m_view->windowTitle(), QStringLiteral("Übersicht über mögliche Sabotage Aktionen"));
        QCOMPARE(selection()->count(), 3);
        QCOMPARE(selection()->currentText(), QStringLiteral("mögliche Sabotage Aktionen"));
        QCOMPARE(flex()->model().headers(), QStringList({QStringLiteral("Terminal"), QStringLiteral("Eingang"),
                                                         QStringLiteral("Datum"), QStringLiteral("Grund")}));
        // Widths are in twips, 1440 to the inch, so 2700 is 1.875 inches.
        QCOMPARE(flex()->colWidthTwips(2), 2700);
        QCOMPARE(flex()->colWidthTwips(3), 3000);
        // Four of the seven events: the lost connection counts as a possible sabotage, while
        // program starts and ends are left out.
        QCOMPARE(shown(), QVector<QStringList>({sabotageStart, lostLink, sabotageStopped, sabotageBegun}));
    }

    void selectionChoosesTheKindOfRows_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVector<QStringList>>("rows");
        QTest::newRow("program start and end") << 1 << QStringLiteral("Programmstart und Ende")
                                               << QVector<QStringList>{secondStart, programEnd, firstStart};
        QTest::newRow("all") << 2 << QStringLiteral("alle Einträge")
                             << QVector<QStringList>{sabotageStart,   secondStart,   programEnd, lostLink,
                                                     sabotageStopped, sabotageBegun, firstStart};
        QTest::newRow("back to sabotage")
            << 0 << QStringLiteral("mögliche Sabotage Aktionen")
            << QVector<QStringList>{sabotageStart, lostLink, sabotageStopped, sabotageBegun};
    }

    void selectionChoosesTheKindOfRows()
    {
        QFETCH(int, index);
        QFETCH(QString, text);
        QFETCH(QVector<QStringList>, rows);
        // Index 0 is already current after opening, and setting it again would emit no change.
        // Going to 2 first makes the return to 0 load the rows.
        if (index == 0)
            selection()->setCurrentIndex(2);
        selection()->setCurrentIndex(index);
        QCOMPARE(selection()->currentText(), text);
        QCOMPARE(shown(), rows);
    }

    void rowsRecordedWhileOpenAppearWithTheNextSelection()
    {
        // Later than all the other events, so it has to come first once it is loaded.
        record({"Westtür", "OUT1", "2021-01-03 12:00:00", "Sabotageversuch gestartet"});
        // Still the four rows from opening: recording an event does not refresh an open window.
        QCOMPARE(shown().size(), 4);
        selection()->setCurrentIndex(2);
        selection()->setCurrentIndex(0);
        QCOMPARE(shown().size(), 5);
        QCOMPARE(shown().first(), row("Westtür", "OUT1", "03.01.2021 12:00:00", "Sabotageversuch gestartet"));
    }

    void pressedHeaderSortsAscending_data()
    {
        QTest::addColumn<int>("pressed");
        QTest::addColumn<int>("checked");
        QTest::addColumn<QStringList>("order");
        // Compared as text, 01.01.2021 would come before 31.12.2020. The expected order begins
        // with the December rows, so it holds only when sorting goes by time.
        QTest::newRow("Datum, by time not by text")
            << 2 << 2 << QStringList{QStringLiteral("31.12.2020 07:00:00"), QStringLiteral("31.12.2020 09:15:00"),
                                     QStringLiteral("31.12.2020 09:16:30"), QStringLiteral("01.01.2021 08:00:00"),
                                     QStringLiteral("01.01.2021 19:00:00"), QStringLiteral("02.01.2021 06:00:00"),
                                     QStringLiteral("02.01.2021 10:00:00")};
        // Only the pressed column is compared, so the order among rows with the same reason is
        // left open.
        QTest::newRow("Grund") << 3 << 3
                               << QStringList{QStringLiteral("IP Verbindung getrennt"),
                                              QStringLiteral("Programmende"),
                                              QStringLiteral("Programmstart"),
                                              QStringLiteral("Programmstart"),
                                              QStringLiteral("Sabotageversuch gestartet"),
                                              QStringLiteral("Sabotageversuch gestartet"),
                                              QStringLiteral("Sabotageversuch gestoppt")};
        // The order ignores case: by character code the capital N would come before the small a of
        // "alle". Digits come before letters.
        QTest::newRow("Terminal") << 0 << 0 << QStringList{QStringLiteral("127.0.7.9"), QStringLiteral("alle"),
                                                           QStringLiteral("alle"),      QStringLiteral("alle"),
                                                           QStringLiteral("Nordtür"),   QStringLiteral("Nordtür"),
                                                           QStringLiteral("Südtür")};
    }

    void pressedHeaderSortsAscending()
    {
        QFETCH(int, pressed);
        QFETCH(int, checked);
        QFETCH(QStringList, order);
        // Sorting is tested on all seven rows, as the sabotage selection has no program starts and
        // ends.
        selection()->setCurrentIndex(2);
        pressHeader(pressed);
        QCOMPARE(column(checked), order);
        const QVector<QStringList> sorted = shown();
        // A second press on the same header keeps the ascending order and does not reverse it.
        pressHeader(pressed);
        QCOMPARE(shown(), sorted);
    }

    void draggedHeaderMovesItsColumnAndSortsThere()
    {
        selection()->setCurrentIndex(2);
        QWidget* header = flex()->horizontalHeader()->viewport();
        QTest::mousePress(header, Qt::LeftButton, {}, headerPoint(3));
        // A first short move turns the press into a drag before the pointer goes to its target.
        QTest::mouseMove(header, headerPoint(3) - QPoint(20, 0));
        // Over the left half of column 0, so the column lands before it.
        const QPoint target(flex()->horizontalHeader()->sectionViewportPosition(0) + 5, headerPoint(0).y());
        QTest::mouseMove(header, target);
        QTest::mouseRelease(header, Qt::LeftButton, {}, target);

        // The column moves in the model itself: Grund goes from last to first place, and the other
        // three shift right in their old order.
        QCOMPARE(flex()->model().headers(), QStringList({QStringLiteral("Grund"), QStringLiteral("Terminal"),
                                                         QStringLiteral("Eingang"), QStringLiteral("Datum")}));
        // Dropping the column also sorts by it. The connection loss has the first reason in the
        // alphabet, and its cells follow the new column order.
        QCOMPARE(shown().first(), QStringList({QStringLiteral("IP Verbindung getrennt"), QStringLiteral("127.0.7.9"),
                                               QString(), QStringLiteral("01.01.2021 08:00:00")}));
        QCOMPARE(column(0).last(), QStringLiteral("Sabotageversuch gestoppt"));

        // A new selection brings back the designed columns, newest first.
        selection()->setCurrentIndex(1);
        QCOMPARE(flex()->model().headers().first(), QStringLiteral("Terminal"));
        QCOMPARE(shown().first(), secondStart);
    }

    void deleteAsksFirstAndNoKeepsTheTable()
    {
        const int before = m_station->rows(QStringLiteral("tblSabotage"));
        // With an empty table, an unchanged row count would prove nothing.
        QVERIFY(before > 0);
        MessageBoxRecorder boxes(QMessageBox::No);
        click("btnDel");
        QCOMPARE(boxes.texts(),
                 QStringList{QStringLiteral("Sollen wirklich alle Einträge der Sabotage-Tabelle gelöscht werden?")});
        QCOMPARE(boxes.shown().first().buttons, QMessageBox::Yes | QMessageBox::No);
        // With No as the default, pressing Enter does not delete anything.
        QCOMPARE(boxes.shown().first().defaultButton, QMessageBox::No);
        QCOMPARE(m_station->rows(QStringLiteral("tblSabotage")), before);
    }

    void deleteEmptiesTheWholeTable()
    {
        MessageBoxRecorder boxes(QMessageBox::Yes);
        click("btnDel");
        // Two boxes in this order: the question, then the confirmation, which offers only Ok.
        QCOMPARE(boxes.texts(),
                 QStringList({QStringLiteral("Sollen wirklich alle Einträge der Sabotage-Tabelle gelöscht werden?"),
                              QStringLiteral("Tabelle wurde gelöscht!")}));
        QCOMPARE(boxes.shown().last().buttons, QMessageBox::Ok);
        // Also the program starts and ends that the sabotage selection did not show.
        QCOMPARE(m_station->rows(QStringLiteral("tblSabotage")), 0);
        // Index 0 is current already, so the first pass sets nothing new and shows that deleting
        // itself emptied the grid. The other two load the rows anew from the empty table.
        for (int index : {0, 1, 2}) {
            selection()->setCurrentIndex(index);
            QVERIFY(shown().isEmpty());
            // The grid counts its header as a row, so one remains when there is no data.
            QCOMPARE(flex()->rows(), 1);
        }
        QVERIFY(m_view->isVisible());
    }

    void deleteThatFailsSaysSo()
    {
        QSqlQuery drop(m_station->db());
        // Without its table the delete statement fails although the user agreed. The question
        // comes first, so the failure message is the last box.
        QVERIFY(drop.exec(QStringLiteral("DROP TABLE tblSabotage")));
        MessageBoxRecorder boxes(QMessageBox::Yes);
        click("btnDel");
        QCOMPARE(boxes.texts().last(), QStringLiteral("Die Tabelle konnte nicht gelöscht werden."));
        QVERIFY(shown().isEmpty());
        QVERIFY(m_station->dir().read(QStringLiteral("error.log")).contains(" Private Sub btnDel_Click "));
    }

    void printedLogStartsWithCaptionAndSelection()
    {
        MessageBoxRecorder boxes;
        choosePdfTarget();
        selection()->setCurrentIndex(1);
        click("btnPrint");

        // Printing closes the window.
        QVERIFY(!m_view->isVisible());
        const QStringList files = pdfFiles();
        QCOMPARE(files.size(), 1);
        const QString text = pdfText(files.first());
        // The heading joins the window title and the current selection, so a printout shows which
        // rows it lists. On failure the first 300 characters are printed for diagnosis.
        QVERIFY2(text.trimmed().startsWith(
                     QStringLiteral("Übersicht über mögliche Sabotage Aktionen - Programmstart und Ende")),
                 qPrintable(text.left(300)));
        QVERIFY(text.contains(QStringLiteral("Terminal")) && text.contains(QStringLiteral("Grund")));
        QVERIFY2(text.contains(QStringLiteral("02.01.2021 06:00:00")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Programmende")));
        // Only the rows of the selection are printed, not the whole table.
        QVERIFY(!text.contains(QStringLiteral("Sabotageversuch")));
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Der Ausdruck wurde als PDF-Datei gespeichert:\r") +
                                            QDir::toNativeSeparators(files.first())});
        QVERIFY(!m_station->dir().read(QStringLiteral("error.log")).contains("btnPrint"));
    }

    void longLogIsPrintedOnPagesThatEachCarryTheHeaderLine()
    {
        QDateTime moment(QDate(2022, 3, 1), QTime(8, 0));
        // One transaction around all the inserts avoids a separate commit for each of the 150
        // rows.
        QVERIFY(beginImmediate(m_station->db(), QStringLiteral(" test ")));
        for (int i = 0; i < 150; ++i) {
            // One minute apart from 08:00 to 10:29 on the same day. The year 2022 sets these rows
            // apart from the seven of init, which are from 2020 and 2021.
            Clock::setNow(moment.addSecs(60 * i));
            insertEvent(m_station->db(), QStringLiteral("Tor %1").arg(i), QStringLiteral("IN1"),
                        Grund::sabotageGestartet, QStringLiteral(" test "));
        }
        QVERIFY(commit(m_station->db(), QStringLiteral(" test ")));
        MessageBoxRecorder boxes;
        choosePdfTarget();
        selection()->setCurrentIndex(2);
        // The 150 new rows and the 7 from init. This also confirms that every insert in the loop
        // worked.
        QCOMPARE(shown().size(), 157);
        click("btnPrint");

        const QStringList files = pdfFiles();
        QCOMPARE(files.size(), 1);
        // Pages are separated by form feeds in the extracted text.
        const QStringList pages = pdfText(files.first()).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        int rows = 0;
        int printedPages = 0;
        for (const QString& page : pages) {
            // Pages without text are not counted and need no heading.
            if (page.trimmed().isEmpty())
                continue;
            ++printedPages;
            QVERIFY2(
                page.trimmed().startsWith(QStringLiteral("Übersicht über mögliche Sabotage Aktionen - alle Einträge")),
                qPrintable(page.left(200)));
            // A printed time such as 01.03.2022 08:00:00 contains this piece exactly once, so the
            // matches are the number of new rows on the page.
            rows += static_cast<int>(page.count(QStringLiteral(".2022 ")));
        }
        // With a single page, the repeated heading would not have been tested.
        QVERIFY(printedPages >= 2);
        // The sum over all pages shows that no row is lost or printed twice at a page break.
        QCOMPARE(rows, 150);
    }

    void closeButtonClosesTheWindow()
    {
        click("cmdCancel");
        QVERIFY(!m_view->isVisible());
        // Closing must not print: no PDF file has appeared in the program directory.
        QVERIFY(pdfFiles().isEmpty());
    }
};

QTEST_MAIN(TestFormSabotageView)
#include "tst_SabotageLogWindow.moc"
