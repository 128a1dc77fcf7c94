/*
 * Exercises the window that deletes counting records, either those with a count of zero or those
 * within a range of days. The deletion tests fill a temporary database with the same six rows,
 * work the window through its controls and check what is left, which message box appeared and
 * which signal was sent. After removing empty records the window asks for reconnection; after a
 * day range it asks for the program to end.
 */
#include "station/DatePicker.h"
#include "station/DeleteDialog.h"
#include "tests/support/MaintenanceFixture.h"
#include "tests/support/UiTestSupport.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

namespace {

// The tests name these rows by index, so new ones belong at the end. Rows 0 and 3 have a count of
// zero, and row 1 has none at all (NULL), which must not be taken for zero. The days lie on and
// around the limits that the range tests use.
const QVector<StatRow> rows = {
    {QStringLiteral("Hof"), QStringLiteral("IN1"), QStringLiteral("2024-03-01"), 8, 0},
    {QStringLiteral("Hof"), QStringLiteral("IN1"), QStringLiteral("2024-03-01"), 9, null()},
    {QStringLiteral("Hof"), QStringLiteral("IN1"), QStringLiteral("2024-03-02"), 8, 4},
    {QStringLiteral("Hof"), QStringLiteral("OUT1"), QStringLiteral("2024-02-29"), 8, 0},
    {QStringLiteral("Hof"), QStringLiteral("IN1"), QStringLiteral("2024-03-10"), 8, 2},
    {QStringLiteral("Hof"), QStringLiteral("IN1"), QStringLiteral("2024-03-11"), 8, 1},
};

// Builds the expected contents from the indices that should be gone, keeping the order: {0, 3}
// leaves rows 1, 2, 4 and 5, and an empty list means that nothing was deleted.
QStringList rowsExcept(std::initializer_list<int> deleted)
{
    QStringList kept;
    for (int i = 0; i < rows.size(); ++i) {
        if (std::find(deleted.begin(), deleted.end(), i) == deleted.end())
            kept << rowText(rows[i]);
    }
    return kept;
}

// A delete window with the signals it sends recorded.
struct DeleteWindow {
    DeleteDialog window;
    QSignalSpy connectAll{&window, &DeleteDialog::connectAllRequested};
    QSignalSpy programEnd{&window, &DeleteDialog::programEndRequested};

    DeleteWindow() { window.show(); }

    void chooseRange(const QString& from, const QString& to)
    {
        control<QRadioButton>(&window, "optDelete_0")->click();
        control<QLineEdit>(&window, "adatum")->setText(from);
        control<QLineEdit>(&window, "edatum")->setText(to);
    }
    void run() { control<QPushButton>(&window, "btnOK")->click(); }
};

// Picks a day as a user would. setSelectedDate() just moves the selection; the Return key in the
// inner view, found by the object name that Qt gives it, is what activates the day.
void pickInCalendar(QWidget* caller, const QDate& day)
{
    auto* picker = shownChild<DatePicker>(caller);
    QVERIFY(picker);
    auto* calendar = control<QCalendarWidget>(picker, "Calendar");
    calendar->setSelectedDate(day);
    QWidget* days = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_calendarview"));
    QVERIFY(days);
    QTest::keyClick(days, Qt::Key_Return);
}

const QString invalidDateText = QStringLiteral(
    "Ungültiges Datumsformat!!\rBitte geben Sie ein gültiges Datum ein, als Trennzeichen dient ein Punkt: z.B. "
    "1.7.2008Tip: Mit einem Doppelclick auf das jeweilige Feld können Sie aus einem eingeblendeten Kalender das "
    "gewünschte Datum auswählen");

} // namespace

class TestFormLoeschen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Pins today to 15 March 2024, so the default range is predictable. The pinned time is shared
    // state, hence the reset in cleanup().
    void init() { Clock::setNow(QDateTime(QDate(2024, 3, 15), QTime(10, 0))); }
    void cleanup() { Clock::reset(); }

    void opensOnEmptyRecordsWithTheLast30Days()
    {
        TempProgramDir dir;
        DeleteDialog window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Datensätze löschen"));
        QVERIFY(control<QRadioButton>(&window, "optDelete_1")->isChecked());
        QVERIFY(!control<QRadioButton>(&window, "optDelete_0")->isChecked());
        // Thirty days back from 15 March: 15 days reach 29 February, as 2024 is a leap year, and
        // 15 more reach 14 February.
        QCOMPARE(control<QLineEdit>(&window, "adatum")->text(), QStringLiteral("14.02.2024"));
        QCOMPARE(control<QLineEdit>(&window, "edatum")->text(), QStringLiteral("15.03.2024"));
        for (const char* name : {"adatum", "edatum", "Label2"})
            QVERIFY2(!control<QWidget>(&window, name)->isEnabled(), name);

        control<QRadioButton>(&window, "optDelete_0")->click();
        for (const char* name : {"adatum", "edatum", "Label2"})
            QVERIFY2(control<QWidget>(&window, name)->isEnabled(), name);
        control<QRadioButton>(&window, "optDelete_1")->click();
        QVERIFY(!control<QWidget>(&window, "adatum")->isEnabled());
    }

    void deletesEmptyRecordsButKeepsThoseWithoutACount()
    {
        TempProgramDir dir;
        DatabaseFile file(databaseFile());
        file.insert(rows);
        MessageBoxRecorder boxes;
        DeleteWindow w;
        w.run();
        // The rows counted as 0 go. Row 1 stays: in SQL a comparison of NULL with 0 is not true.
        QCOMPARE(file.rows(), rowsExcept({0, 3}));
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().first().title, QStringLiteral("Benachrichtigung"));
        QCOMPARE(boxes.shown().first().text, QStringLiteral("Vorgang ausgeführt !"));
        QCOMPARE(w.connectAll.size(), 1);
        QCOMPARE(w.programEnd.size(), 0);
        QVERIFY(!w.window.isVisible());
    }

    // Both limits belong to the range: 1.3. to 10.3. takes rows 0, 1 and 2 and also row 4 on the
    // tenth itself. The count plays no part, so row 1 goes as well. A two-digit year 24 means
    // 2024. Limits in reverse order match no day: nothing is deleted, yet the run still reports
    // success and asks for the program end.
    void deletesADayRangeWithBothLimitsAndEndsTheProgram_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("long years") << "1.3.2024"
                                    << "10.3.2024" << rowsExcept({0, 1, 2, 4});
        QTest::newRow("short years, two digits") << "29.02.24"
                                                 << "01.03.24" << rowsExcept({0, 1, 3});
        QTest::newRow("one day") << "11.3.2024"
                                 << "11.3.2024" << rowsExcept({5});
        QTest::newRow("first after second") << "10.3.2024"
                                            << "1.3.2024" << rowsExcept({});
    }
    void deletesADayRangeWithBothLimitsAndEndsTheProgram()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, kept);
        TempProgramDir dir;
        DatabaseFile file(databaseFile());
        file.insert(rows);
        MessageBoxRecorder boxes;
        DeleteWindow w;
        w.chooseRange(from, to);
        w.run();
        QCOMPARE(file.rows(), kept);
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().first().title, MessageBox::programTitle());
        QCOMPARE(boxes.shown().first().text,
                 QStringLiteral("Vorgang ausgeführt !\r\rBitte das Programm erneut starten !"));
        QCOMPARE(w.programEnd.size(), 1);
        QCOMPARE(w.connectAll.size(), 0);
    }

    // The wrong value stands in the first field in some rows and in the second in others, so both
    // are checked. 30.2.2024 has the right form but is no day even in a leap year.
    void refusesDatesThatAreNoDates_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("dashes") << "1-3-2024"
                                << "10.3.2024";
        QTest::newRow("three-digit year") << "1.3.2024"
                                          << "10.3.202";
        QTest::newRow("trailing blank") << "1.3.2024 "
                                        << "10.3.2024";
        QTest::newRow("no real day") << "32.13.2024"
                                     << "10.3.2024";
        QTest::newRow("no 30th of February") << "1.3.2024"
                                             << "30.2.2024";
    }
    void refusesDatesThatAreNoDates()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        TempProgramDir dir;
        DatabaseFile file(databaseFile());
        file.insert(rows);
        MessageBoxRecorder boxes;
        DeleteWindow w;
        w.chooseRange(from, to);
        w.run();
        QCOMPARE(file.rows(), rowsExcept({}));
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().first().title, QStringLiteral("ungültiges Datum"));
        QCOMPARE(boxes.shown().first().text, invalidDateText);
        QVERIFY(w.window.isVisible());
        // Sizes cannot be negative, so a sum of 0 means that neither signal was sent.
        QCOMPARE(w.programEnd.size() + w.connectAll.size(), 0);
    }

    void aFailedDeleteIsReportedAndEndsNothing_data()
    {
        QTest::addColumn<bool>("range");
        QTest::newRow("empty records") << false;
        QTest::newRow("day range") << true;
    }
    void aFailedDeleteIsReportedAndEndsNothing()
    {
        QFETCH(bool, range);
        TempProgramDir dir;
        DatabaseFile file(databaseFile());
        file.insert(rows);
        // A BEFORE DELETE trigger runs for each row about to go, and RAISE(ABORT) makes the whole
        // statement fail and undoes it. Both modes match some of the inserted rows, so both hit
        // it; on an empty table the delete would succeed.
        file.exec(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON tblstatistik BEGIN "
                                 "SELECT RAISE(ABORT, 'gesperrt'); END"));
        MessageBoxRecorder boxes;
        DeleteWindow w;
        if (range)
            w.chooseRange(QStringLiteral("1.3.2024"), QStringLiteral("10.3.2024"));
        w.run();
        QCOMPARE(file.rows(), rowsExcept({}));
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().first().title, QStringLiteral("Fehler"));
        QVERIFY(w.window.isVisible());
        QCOMPARE(w.programEnd.size() + w.connectAll.size(), 0);
    }

    // btnCancel asks for reconnection, while closing the window directly does not. A window of its
    // own for each case keeps the spies' counts apart.
    void cancelReconnectsButTheTitleBarDoesNot()
    {
        TempProgramDir dir;
        DatabaseFile file(databaseFile());
        file.insert(rows);
        {
            DeleteWindow w;
            control<QPushButton>(&w.window, "btnCancel")->click();
            QCOMPARE(w.connectAll.size(), 1);
            QVERIFY(!w.window.isVisible());
        }
        {
            DeleteWindow w;
            w.window.close();
            QCOMPARE(w.connectAll.size(), 0);
        }
        QCOMPARE(file.rows(), rowsExcept({}));
    }

    void datePickerFillsTheRangeFieldsWhileTheyAreEnabled()
    {
        TempProgramDir dir;
        DeleteWindow w;
        auto* adatum = control<QLineEdit>(&w.window, "adatum");
        auto* edatum = control<QLineEdit>(&w.window, "edatum");
        QTest::mouseDClick(adatum, Qt::LeftButton);
        // In the mode for empty records the field is disabled, and a disabled widget gets no mouse
        // events, so no picker opens.
        QVERIFY(!shownChild<DatePicker>(&w.window));

        control<QRadioButton>(&w.window, "optDelete_0")->click();
        QTest::mouseDClick(adatum, Qt::LeftButton);
        auto* picker = shownChild<DatePicker>(&w.window);
        QVERIFY(picker);
        QVERIFY(picker->isVisible());
        QCOMPARE(picker->windowTitle(), QStringLiteral("Bitte wählen Sie ein Datum aus"));
        // The calendar opens on today's date by the pinned clock, not on the 14.02.2024 that the
        // field holds.
        QCOMPARE(control<QCalendarWidget>(picker, "Calendar")->selectedDate(), QDate(2024, 3, 15));
        pickInCalendar(&w.window, QDate(2024, 3, 5));
        // A picked day is written without leading zeros, unlike the prefilled dates; run() below
        // shows that the window reads this form too.
        QCOMPARE(adatum->text(), QStringLiteral("5.3.2024"));
        QVERIFY(!picker->isVisible());

        QTest::mouseDClick(edatum, Qt::LeftButton);
        pickInCalendar(&w.window, QDate(2024, 12, 24));
        QCOMPARE(edatum->text(), QStringLiteral("24.12.2024"));
        QCOMPARE(adatum->text(), QStringLiteral("5.3.2024"));

        DatabaseFile file(databaseFile());
        file.insert(rows);
        MessageBoxRecorder boxes;
        w.run();
        QCOMPARE(boxes.shown().first().text,
                 QStringLiteral("Vorgang ausgeführt !\r\rBitte das Programm erneut starten !"));
        // 5.3. to 24.12.2024 covers rows 4 and 5; row 2 on 2 March lies before it.
        QCOMPARE(file.rows(), rowsExcept({4, 5}));
    }
};

QTEST_MAIN(TestFormLoeschen)
#include "tst_DeleteDialog.moc"
