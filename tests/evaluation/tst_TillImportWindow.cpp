/*
 * Runs the import of till data through the real evaluation window, from the menu entry to the
 * figures in the table and the headline labels. Each test gets a fresh program directory with
 * known visitor counts, a recorder that answers message boxes and a new window. A test writes a
 * CSV file, importFile() hands its name to the file dialog and waits for the import, and the test
 * then checks the message box and the result. The import runs in the event loop, so the results
 * may be read once its signal has arrived.
 */
#include "core/storage/Database.h"
#include "evaluation/EvaluationWindow.h"
#include "evaluation/TillImport.h"
#include "tests/support/CountFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "ui/FlexGrid.h"
#include "ui/OpenFileDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>
#include <memory>

// "Datei" › "Kassendaten importieren …" in the real window, its file dialog and message boxes
// answered; then "Kaufquote" in the table of a grouped evaluation.
class TestTillImportWindow : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempProgramDir> m_dir;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<EvaluationWindow> m_window;
    // Captions of the file dialogs, in the order in which the window asked for them.
    QStringList m_asked;

    void importFile(const QString& name)
    {
        // The answer stands in for the user's choice. The lambda holds this and reads m_dir, so
        // cleanup() takes it away before the directory goes.
        OpenFileDialog::setAnswerer([this, name](const OpenFileDialog::Asked& asked) {
            m_asked << asked.caption;
            return m_dir->file(name);
        });
        auto* import = m_window->findChild<TillImport*>();
        QVERIFY(import);
        // wait() counts signals that arrive while it is waiting, so the import has to finish in
        // the event loop and not inside trigger().
        QSignalSpy finished(import, &TillImport::finished);
        control<QAction>(m_window.get(), "mnuKassendaten")->trigger();
        QVERIFY(finished.wait(30000));
    }

    // Counts the imported hours over a connection of its own. -1 means that the query failed, as
    // it does when the table does not exist; an existing but empty table would give 0.
    qint64 storedRows()
    {
        qint64 rows = -1;
        {
            // The inner block ends the query and the database handle before closeDatabase() runs,
            // because Qt wants no live user of a connection that is being removed.
            OpenedDatabase opened = openDatabase(databaseFile(), QStringLiteral("check"), OpenMode::ReadOnly);
            QSqlQuery query(opened.db);
            if (query.exec(QStringLiteral("SELECT COUNT(*) FROM tblKassenbons")) && query.next())
                rows = query.value(0).toLongLong();
        }
        closeDatabase(QStringLiteral("check"));
        return rows;
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<TempProgramDir>();
        m_boxes = std::make_unique<MessageBoxRecorder>();
        // Monday adds up to 40 + 60 = 100 on IN1 and 35 on OUT1, Tuesday to 50 on IN1.
        writeCountRows({{"T1", "IN1", QDate(2026, 3, 2), 9, 40},
                        {"T1", "OUT1", QDate(2026, 3, 2), 9, 35},
                        {"T1", "IN1", QDate(2026, 3, 2), 10, 60},
                        {"T1", "IN1", QDate(2026, 3, 3), 9, 50}});
        m_window = std::make_unique<EvaluationWindow>();
        m_window->show();
    }
    void cleanup()
    {
        OpenFileDialog::setAnswerer(nullptr);
        // The window goes first, while the recorder and the program directory it works with still
        // exist.
        m_window.reset();
        m_boxes.reset();
        m_dir.reset();
    }

    void theMenuImportsAndTheTableShowsTheKaufquote()
    {
        // The amounts are quoted because their decimal comma would otherwise split the field.
        // Together the two hours hold 10 + 15 = 25 receipts and 250,00 in sales.
        m_dir->write(QStringLiteral("kasse.csv"), "Datum,Stunde,Bons,Umsatz\n02.03.2026,9,10,\"100,00\"\n"
                                                  "02.03.2026,10,15,\"150,00\"\n");
        importFile(QStringLiteral("kasse.csv"));
        QCOMPARE(m_asked, QStringList{QStringLiteral("Kassendaten importieren")});
        QCOMPARE(m_boxes->shown().size(), 1);
        QCOMPARE(m_boxes->shown().first().title, QStringLiteral("Kassendaten importieren"));
        QCOMPARE(m_boxes->shown().first().text,
                 QStringLiteral("2 Stunden mit 25 Bons importiert (02.03.2026 bis 02.03.2026)."));

        control<QComboBox>(m_window.get(), "cmbEinteilung")->setCurrentIndex(2); // Tage
        control<QCheckBox>(m_window.get(), "chkKaufquote")->setChecked(true);
        control<QLineEdit>(m_window.get(), "von")->setText(QStringLiteral("02.03.2026"));
        control<QLineEdit>(m_window.get(), "bis")->setText(QStringLiteral("03.03.2026"));
        control<QPushButton>(m_window.get(), "OK_btn_0")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isEvaluating(), 30000);
        auto* grid = control<FlexGrid>(m_window.get(), "flex");
        QStringList header;
        for (int c = 0; c < grid->cols(); ++c)
            header << grid->textMatrix(0, c);
        QCOMPARE(header, (QStringList{"Datum", "IN1", "OUT1", "Besucher", "Bons", "Kaufquote", "Umsatz",
                                      "Durchschnittsbon", "Umsatz pro Besucher"}));
        QStringList monday;
        QStringList tuesday;
        for (int c = 0; c < grid->cols(); ++c) {
            monday << grid->textMatrix(1, c);
            tuesday << grid->textMatrix(2, c);
        }
        // Visitors are the 100 of IN1, without the 35 of OUT1. From that follow 25 / 100 = 25 %,
        // 250 / 25 = 10 per receipt and 250 / 100 = 2,5 per visitor.
        QCOMPARE(monday, (QStringList{"02.03.2026", "100", "35", "100", "25", "25", "250", "10", "2,5"}));
        // A day without till data leaves its till columns empty instead of showing 0.
        QCOMPARE(tuesday, (QStringList{"03.03.2026", "50", "0", "50", "", "", "", "", ""}));

        // The headline figures of the same period: the tills gave Monday only.
        control<QPushButton>(m_window.get(), "btnKennzahlen")->click();
        auto* conversion = control<QLabel>(m_window.get(), "lblKaufquote");
        // Tuesday's 50 visitors stay out of the base; with them it would be 25 of 150, about 16,7
        // %.
        QTRY_COMPARE_WITH_TIMEOUT(conversion->text(), QStringLiteral("Kaufquote: 25,0 % (25 Bons bei 100 Besuchern)"),
                                  30000);
        QVERIFY(!conversion->isHidden());
        QCOMPARE(control<QLabel>(m_window.get(), "lblUmsatz")->text(),
                 QStringLiteral("Umsatz: 250,00 €, Durchschnittsbon 10,00 €, Umsatz pro Besucher 2,50 €"));
    }

    void aBadFileShowsItsLinesAndWritesNothing()
    {
        m_dir->write(QStringLiteral("fehler.csv"), "Datum;Stunde;Bons\n02.03.2026;9;10\n02.03.2026;25;1\n");
        importFile(QStringLiteral("fehler.csv"));
        QCOMPARE(m_boxes->shown().size(), 1);
        QCOMPARE(m_boxes->shown().first().text,
                 QStringLiteral("Es wurde nichts importiert:\rZeile 3: Stunde 25 ist keine Stunde zwischen 0 und 23."));
        QCOMPARE(storedRows(), -1); // not even the table
    }
};

QTEST_MAIN(TestTillImportWindow)
#include "tst_TillImportWindow.moc"
