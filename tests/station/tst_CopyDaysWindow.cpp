/*
 * Works the window that copies the count rows of chosen days onto other days, and checks its
 * lists, its messages and the resulting database rows. Dates typed on either side are normalised
 * and listed, and the two lists are then paired by position when the copy is started. The copy
 * runs off the window's thread, so tests wait for the button to be enabled again before they look
 * at results. The clock is fixed for each test, and tests that open a window use a temporary
 * program directory.
 */
#include "core/maintenance/CopyDays.h"
#include "station/CopyDaysWindow.h"
#include "station/DatePicker.h"
#include "tests/support/MaintenanceFixture.h"
#include "tests/support/UiTestSupport.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>

namespace {

// One side of the copy window as the user works it.
struct Side {
    // The controls belong to the window, so a Side must not be used after its window is gone.
    QLineEdit* text;
    QListWidget* list;
    QPushButton* add;
    QLabel* status;

    // The source side is the one with the "von" controls, Command1 and status1. The target side
    // has the "nach" controls, Command2 and status2.
    Side(const CopyDaysWindow& window, bool source)
        : text(control<QLineEdit>(&window, source ? "vonDatumText" : "nachDatumText")),
          list(control<QListWidget>(&window, source ? "vonDatumListe" : "nachDatumListe")),
          add(control<QPushButton>(&window, source ? "Command1" : "Command2")),
          status(control<QLabel>(&window, source ? "status1" : "status2"))
    {
    }

    void type(const QString& date) const
    {
        // Adding leaves the typed text in the field, so it is cleared first. The keys are sent one
        // by one to pass through the field's own filter, which setText could bypass.
        text->clear();
        QTest::keyClicks(text, date);
        add->click();
    }
    void choose(int row) const
    {
        // An item view takes mouse events on its viewport, and visualItemRect gives coordinates
        // within it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }
    QStringList entries() const
    {
        QStringList texts;
        for (int row = 0; row < list->count(); ++row)
            texts << list->item(row)->text();
        return texts;
    }
};

void fill(const CopyDaysWindow& window, const QStringList& sources, const QStringList& targets)
{
    // The order counts: the first source is copied to the first target, the second to the second,
    // and so on.
    for (const QString& date : sources)
        Side(window, true).type(date);
    for (const QString& date : targets)
        Side(window, false).type(date);
}

// Clicks "Übertragen" and waits until the copy has ended.
void transfer(const CopyDaysWindow& window)
{
    auto* button = control<QPushButton>(&window, "Command3");
    button->click();
    // The button is disabled while a copy runs. If the window refuses the lists at once, the wait
    // ends immediately. Callers create their MessageBoxRecorder beforehand, so that the closing
    // message is recorded.
    QTRY_VERIFY(button->isEnabled());
}

// 1 March has three rows, one of them with null values, 2 March has one, and 5 March has one that
// serves as existing data on a target day. The text "alt" in the first row shows later that this
// column is not copied.
const QVector<StatRow> rows = {
    {QStringLiteral("Hof"), QStringLiteral("IN1"), QStringLiteral("2024-03-01"), 8, 5, QStringLiteral("alt")},
    {QStringLiteral("Hof"), QStringLiteral("OUT1"), QStringLiteral("2024-03-01"), 8, 4},
    {QStringLiteral("Tor"), null(), QStringLiteral("2024-03-01"), 9, null()},
    {QStringLiteral("Hof"), QStringLiteral("IN1"), QStringLiteral("2024-03-02"), 17, 30},
    {QStringLiteral("Hof"), QStringLiteral("IN1"), QStringLiteral("2024-03-05"), 8, 1},
};

// The messages use a lone carriage return as line break, so the expected texts must do the same.
const QString noMatchText = QStringLiteral("Es wurden keine gültigen Einträge in der Datenbank gefunden.\r"
                                           "Ändern Sie bitte die entsprechenden Daten!");

} // namespace

class TestFormCopyDB : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The date picker starts at the current day, so the tests need a fixed one.
    void init() { Clock::setNow(QDateTime(QDate(2024, 3, 15), QTime(10, 0))); }
    // The clock is shared state and would otherwise stay fixed after the test.
    void cleanup() { Clock::reset(); }

    void normalisesDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normalised");
        // Day and month are padded to two digits, and a short year gets "20" in front: 08 becomes
        // 2008.
        QTest::newRow("short") << "1.7.08"
                               << "01.07.2008";
        QTest::newRow("long") << "1.7.2008"
                              << "01.07.2008";
        QTest::newRow("already normal") << "01.07.2008"
                                        << "01.07.2008";
        // There is no switch to the previous century, so 99 becomes 2099.
        QTest::newRow("two-digit year is 20xx") << "12.10.99"
                                                << "12.10.2099";
        // The same prefix goes before three digits, which turns 123 into 20123.
        QTest::newRow("three-digit year") << "1.7.123"
                                          << "01.07.20123";
        // A longer year is cut after four characters, so 20089 becomes 2008.
        QTest::newRow("four characters of the year at most") << "1.7.20089"
                                                             << "01.07.2008";
        // Everything after the second dot counts as the year. Here that is "1.1", three
        // characters, so it becomes "201.1" behind "01.01.".
        QTest::newRow("more dots") << "1.1.1.1"
                                   << "01.01.201.1";
        // Without a second dot there is no year to complete, and the text comes back unchanged.
        QTest::newRow("one dot only stays") << "1.7"
                                            << "1.7";
    }
    void normalisesDates()
    {
        QFETCH(QString, text);
        QTEST(NormiereDatum(text), "normalised");
    }

    // The check looks at the form of the text, not at the calendar.
    void testsSourceDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("short year") << "1.7.08" << true;
        QTest::newRow("one-digit year") << "1.7.8" << false;
        QTest::newRow("nothing before the first dot") << ".7.08" << false;
        QTest::newRow("nothing between the dots") << "1..08" << false;
        // Such a date gets into the list and is sorted out when copying, as
        // aPairWithoutARealDateIsSkippedAndNamed shows.
        QTest::newRow("no real day passes") << "31.02.2024" << true;
        QTest::newRow("more dots pass") << "1.1.1.1" << true;
    }
    void testsSourceDates()
    {
        QFETCH(QString, text);
        QTEST(isQuellDatumText(text), "valid");
    }

    void addsNormalisedDatesOncePerList()
    {
        // Not used again, but it must be declared before the window so that it is destroyed after
        // it.
        TempProgramDir dir;
        CopyDaysWindow window;
        window.show();
        QCOMPARE(window.windowTitle(), QStringLiteral("Datensätze kopieren"));
        const Side source(window, true);
        const Side target(window, false);

        source.type(QStringLiteral("1.7.08"));
        QCOMPARE(source.entries(), QStringList({"01.07.2008"}));
        QCOMPARE(source.status->text(), QStringLiteral("Eintrag hinzugefügt."));
        // The field keeps the text as typed, not the normalised date, and selects it so that the
        // next entry replaces it.
        QCOMPARE(source.text->selectedText(), QStringLiteral("1.7.08"));
        source.type(QStringLiteral("1.7.8"));
        QCOMPARE(source.status->text(), QStringLiteral("Ungültiges Datumsformat."));
        QCOMPARE(source.entries(), QStringList({"01.07.2008"}));

        target.type(QStringLiteral("1.7.08"));
        // Typed differently but equal after normalising: "1.7.08" and "01.07.2008" are the same
        // entry, so the list refuses the second.
        target.type(QStringLiteral("01.07.2008"));
        QCOMPARE(target.status->text(), QStringLiteral("Eintrag bereits vorhanden."));
        target.type(QStringLiteral("1.7.8"));
        QCOMPARE(target.status->text(), QStringLiteral("Ungültiges Datumsformat."));
        // The target side refuses a three-digit year too, although NormiereDatum by itself would
        // extend one.
        target.type(QStringLiteral("1.7.202"));
        QCOMPARE(target.status->text(), QStringLiteral("Ungültiges Datumsformat."));
        QCOMPARE(target.entries(), QStringList({"01.07.2008"}));
    }

    void takesDigitsAndDotsOnlyAndEnterAdds()
    {
        TempProgramDir dir;
        CopyDaysWindow window;
        const Side source(window, true);
        // Letters, the hyphen and the space are dropped while typing, which leaves "1.7.08".
        QTest::keyClicks(source.text, QStringLiteral("1a.7-b.0 8x"));
        QCOMPARE(source.text->text(), QStringLiteral("1.7.08"));
        QTest::keyClick(source.text, Qt::Key_Backspace);
        QCOMPARE(source.text->text(), QStringLiteral("1.7.0"));
        // The field now holds "1.7.09". Return adds it without the button being clicked.
        QTest::keyClicks(source.text, QStringLiteral("9"));
        QTest::keyClick(source.text, Qt::Key_Return);
        QCOMPARE(source.entries(), QStringList({"01.07.2009"}));
    }

    void aChosenEntryIsReplaced()
    {
        TempProgramDir dir;
        CopyDaysWindow window;
        window.show();
        const Side target(window, false);
        target.type(QStringLiteral("1.7.2008"));
        target.type(QStringLiteral("2.7.2008"));

        // Choosing an entry copies it into the field and marks it as the one the next valid date
        // replaces. Clearing the field in type() does not undo the choice.
        target.choose(0);
        QCOMPARE(target.text->text(), QStringLiteral("01.07.2008"));
        target.type(QStringLiteral("3.7.2008"));
        QCOMPARE(target.status->text(), QStringLiteral("Eintrag geändert."));
        // The new date takes the place of the old one. The position matters because it decides the
        // pairing with the other list.
        QCOMPARE(target.entries(), QStringList({"03.07.2008", "02.07.2008"}));

        // a date already listed is refused and the choice stays for the next try
        target.choose(1);
        // This normalises to 03.07.2008, which is already in row 0, while row 1 is the chosen one.
        target.type(QStringLiteral("3.7.08"));
        QCOMPARE(target.status->text(), QStringLiteral("Eintrag bereits vorhanden."));
        target.type(QStringLiteral("4.7.08"));
        QCOMPARE(target.status->text(), QStringLiteral("Eintrag geändert."));
        QCOMPARE(target.entries(), QStringList({"03.07.2008", "04.07.2008"}));

        // The successful change has ended the choice, so this date is appended.
        target.type(QStringLiteral("5.7.08"));
        QCOMPARE(target.status->text(), QStringLiteral("Eintrag hinzugefügt."));
        QCOMPARE(target.entries(), QStringList({"03.07.2008", "04.07.2008", "05.07.2008"}));
    }

    void listsOfDifferentLengthCopyNothing()
    {
        TempProgramDir dir;
        DatabaseFile file(databaseFile());
        file.insert(rows);
        MessageBoxRecorder boxes;
        CopyDaysWindow window;
        // Two sources face one target. The first pair would be complete, but nothing may be copied
        // while the lengths differ.
        fill(window, {QStringLiteral("1.3.2024"), QStringLiteral("2.3.2024")}, {QStringLiteral("6.3.2024")});
        transfer(window);
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().first().title, QStringLiteral("Fehler"));
        QCOMPARE(boxes.shown().first().text,
                 QStringLiteral("Die Einträge der linken und rechten Liste stimmen nicht überein.\rEs befinden sich "
                                "mehr Einträge in der einen Liste als in der anderen.\r\rBitte korrigieren !!!"));
        QCOMPARE(file.rows(), rowTexts(rows));
    }

    void emptyListsFindNothing()
    {
        TempProgramDir dir;
        DatabaseFile(databaseFile()).insert(rows);
        MessageBoxRecorder boxes;
        CopyDaysWindow window;
        window.show();
        // Two empty lists have equal length, so they pass that check and end in the message that
        // nothing was found. The window stays open for another try.
        transfer(window);
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().first().title, QStringLiteral("keine Übereinstimmung"));
        QCOMPARE(boxes.shown().first().text, noMatchText);
        QVERIFY(window.isVisible());
    }

    void copiesTheRowsOfEachSourceDayOntoItsTargetDay()
    {
        TempProgramDir dir;
        DatabaseFile file(databaseFile());
        file.insert(rows);
        MessageBoxRecorder boxes;
        CopyDaysWindow window;
        window.show();
        // The pairs are 1 to 5 March, 3 to 6 March and 2 to 7 March. 3 March has no rows, so its
        // pair adds nothing and is left out of the count.
        fill(window, {QStringLiteral("1.3.24"), QStringLiteral("3.3.24"), QStringLiteral("2.3.24")},
             {QStringLiteral("5.3.24"), QStringLiteral("6.3.24"), QStringLiteral("7.3.24")});
        transfer(window);

        // "2 Daten" counts the days that had rows, and the 4 records are three from 1 March and
        // one from 2 March.
        QCOMPARE(boxes.texts(), QStringList({QStringLiteral("Operation erfolgreich abgeschlossen!\rEs wurden "
                                                            "insgesamt 2 Daten kopiert. (4 Datensätze)")}));
        QCOMPARE(boxes.shown().first().title, MessageBox::programTitle());
        // the rows of a day come in no particular order
        const QStringList all = file.rows();
        // The original rows come first and unchanged. This includes the one already on 5 March,
        // since copies are added beside existing rows and do not replace them.
        QCOMPARE(all.mid(0, rows.size()), rowTexts(rows));
        QStringList copied = all.mid(rows.size());
        copied.sort();
        // The last column is NULL even for the row whose source has "alt". The null values of the
        // "Tor" row are carried over as they are.
        QCOMPARE(copied, QStringList({"Hof|IN1|2024-03-05|8|5|NULL", "Hof|IN1|2024-03-07|17|30|NULL",
                                      "Hof|OUT1|2024-03-05|8|4|NULL", "Tor|NULL|2024-03-05|9|NULL|NULL"}));
        // A successful copy closes the window, unlike the cases where nothing is found or a day
        // fails.
        QVERIFY(!window.isVisible());
    }

    // Another program holds the write lock: the copy waits for it off the window's thread, so the
    // station's event loop (and its polling) goes on meanwhile.
    void copyWaitsForALockWithoutHoldingTheWindow()
    {
        TempProgramDir dir;
        DatabaseFile file(databaseFile());
        file.insert(rows);
        MessageBoxRecorder boxes;
        CopyDaysWindow window;
        window.show();
        fill(window, {QStringLiteral("2.3.24")}, {QStringLiteral("7.3.24")});
        OpenedDatabase holder = openDatabase(databaseFile(), QStringLiteral("holder"), OpenMode::ReadWrite);
        // BEGIN IMMEDIATE takes SQLite's write lock at once, without a write having to follow.
        QVERIFY(QSqlQuery(holder.db).exec(QStringLiteral("BEGIN IMMEDIATE")));

        auto* button = control<QPushButton>(&window, "Command3");
        // Clicked directly, because transfer() would wait for an end that cannot come while the
        // lock is held.
        button->click();
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(20);
        QTest::qWait(1000);
        // A timer of 20 ms could fire about 50 times in this second. Ten is enough to show that
        // the event loop was not blocked and leaves room for a slow machine.
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        QVERIFY(!button->isEnabled());
        QVERIFY(boxes.shown().isEmpty());

        // Releasing the lock lets the waiting copy finish. Its own waiting time therefore has to
        // be longer than the second spent above.
        QVERIFY(QSqlQuery(holder.db).exec(QStringLiteral("ROLLBACK")));
        QTRY_VERIFY(button->isEnabled());
        QCOMPARE(boxes.texts(), QStringList({QStringLiteral("Operation erfolgreich abgeschlossen!\rEs wurden "
                                                            "insgesamt 1 Daten kopiert. (1 Datensätze)")}));
        QCOMPARE(file.rows(), rowTexts(rows) << QStringLiteral("Hof|IN1|2024-03-07|17|30|NULL"));
        // The handle is emptied first so that the connection is no longer in use when it is
        // closed.
        holder.db = QSqlDatabase();
        closeDatabase(QStringLiteral("holder"));
    }

    void aDayThatFailsToCopyIsReportedAndLeftUnchanged()
    {
        TempProgramDir dir;
        DatabaseFile file(databaseFile());
        file.insert(rows);
        // The trigger refuses just the row of hour 9 on 5 March. The other two rows of that day
        // could be inserted, so the test shows that a day is copied completely or not at all.
        file.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON tblstatistik WHEN NEW.Datum = '2024-03-05' "
                                 "AND NEW.Stunde = 9 BEGIN SELECT RAISE(ABORT, 'abgelehnt'); END"));
        MessageBoxRecorder boxes;
        CopyDaysWindow window;
        window.show();
        fill(window, {QStringLiteral("1.3.24"), QStringLiteral("2.3.24")},
             {QStringLiteral("5.3.24"), QStringLiteral("7.3.24")});
        transfer(window);

        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().first().title, QStringLiteral("Fehler"));
        QVERIFY(boxes.texts().first().contains(QStringLiteral("01.03.2024 -> 05.03.2024")));
        // The failure of one day does not stop the others: the second pair is still copied and
        // counted.
        QVERIFY(boxes.texts().first().contains(QStringLiteral("Kopiert wurden 1 Daten (1 Datensätze)")));
        QCOMPARE(file.rows(), rowTexts(rows) << QStringLiteral("Hof|IN1|2024-03-07|17|30|NULL"));
        QVERIFY(window.isVisible());
    }

    void aPairWithoutARealDateIsSkippedAndNamed()
    {
        TempProgramDir dir;
        DatabaseFile file(databaseFile());
        file.insert(rows);
        MessageBoxRecorder boxes;
        CopyDaysWindow window;
        // 31 February is accepted by the list and fails when it is to be copied. The second pair
        // is valid and must not suffer from it.
        fill(window, {QStringLiteral("31.02.2024"), QStringLiteral("2.3.2024")},
             {QStringLiteral("8.3.2024"), QStringLiteral("9.3.2024")});
        transfer(window);
        QCOMPARE(boxes.texts(),
                 QStringList({QStringLiteral("Operation erfolgreich abgeschlossen!\rEs wurden insgesamt 1 Daten "
                                             "kopiert. (1 Datensätze)\r\rKein gültiges Datum, nicht kopiert: "
                                             "31.02.2024 -> 08.03.2024")}));
        QCOMPARE(file.rows(), rowTexts(rows) << QStringLiteral("Hof|IN1|2024-03-09|17|30|NULL"));

        // The second window gets its own recorder, so its message is checked apart from the first
        // one.
        MessageBoxRecorder again;
        CopyDaysWindow second;
        // This time the target is the impossible date. With no other pair left nothing is copied,
        // so the skipped pair is added to the message that nothing was found.
        fill(second, {QStringLiteral("1.3.2024")}, {QStringLiteral("31.4.2024")});
        transfer(second);
        QCOMPARE(again.shown().size(), 1);
        QCOMPARE(again.shown().first().title, QStringLiteral("keine Übereinstimmung"));
        QCOMPARE(again.shown().first().text,
                 noMatchText + QStringLiteral("\r\rKein gültiges Datum, nicht kopiert: 01.03.2024 -> 31.04.2024"));
        // The one extra row comes from the first window, and the second has added none.
        QCOMPARE(file.rows().size(), rows.size() + 1);
    }

    void datePickerAddsToTheSideOfItsField()
    {
        TempProgramDir dir;
        CopyDaysWindow window;
        window.show();
        const Side source(window, true);
        const Side target(window, false);

        QTest::mouseDClick(target.text, Qt::LeftButton);
        auto* picker = shownChild<DatePicker>(&window);
        QVERIFY(picker);
        auto* calendar = control<QCalendarWidget>(picker, "Calendar");
        // The day set in init() is preselected.
        QCOMPARE(calendar->selectedDate(), QDate(2024, 3, 15));
        // The key goes to the calendar's inner view, which Qt gives this object name, because that
        // is the widget handling the keyboard.
        QTest::keyClick(calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_calendarview")), Qt::Key_Return);
        // The picker writes the month without a leading zero, and the list entry is normalised as
        // if the date had been typed. No click on the add button is needed.
        QCOMPARE(target.text->text(), QStringLiteral("15.3.2024"));
        QCOMPARE(target.entries(), QStringList({"15.03.2024"}));
        QVERIFY(source.entries().isEmpty());

        QTest::mouseDClick(source.text, Qt::LeftButton);
        // The picker is looked up again, since the one from the first double click need not be the
        // one now shown.
        picker = shownChild<DatePicker>(&window);
        QVERIFY(picker);
        calendar = control<QCalendarWidget>(picker, "Calendar");
        calendar->setSelectedDate(QDate(2024, 1, 2));
        QTest::keyClick(calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_calendarview")), Qt::Key_Return);
        QCOMPARE(source.entries(), QStringList({"02.01.2024"}));
        // The second choice must leave the other side's list as it was.
        QCOMPARE(target.entries(), QStringList({"15.03.2024"}));
    }
};

// The tests create widgets, so they need the full application object.
QTEST_MAIN(TestFormCopyDB)
#include "tst_CopyDaysWindow.moc"
