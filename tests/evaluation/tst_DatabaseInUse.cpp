/*
 * Holds the database locked through a second SQLite connection and checks that the window and the
 * command line both report it as in use. Rows are written first, then the lock is taken, then the
 * reader starts; in the window test the lock is released midway and the evaluation has to succeed.
 */
#include "core/storage/Database.h"
#include "evaluation/EvaluationWindow.h"
#include "tests/support/CountFixture.h"
#include "tests/support/StatistikProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "ui/FlexGrid.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Both tests expect this sentence, each with its own prefix: "Fehler: " in the status bar,
// "statistik: " on the command line.
const QString inUse =
    QStringLiteral("Die Datenbank wird gerade von einem anderen Programm benutzt – bitte später erneut versuchen.");

// Another program writing the file with a rollback journal (a copy restored from a backup, say):
// nobody else may read it meanwhile.
class OtherProgramWriting {
public:
    OtherProgramWriting()
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other_program"));
        m_db.setDatabaseName(databaseFile());
        QVERIFY(m_db.open());
        QSqlQuery query(m_db);
        // Has to come before BEGIN, as SQLite cannot change the journal mode inside a transaction.
        // In WAL mode readers could go on reading despite the writer, and the lock would not show.
        QVERIFY(query.exec(QStringLiteral("PRAGMA journal_mode=DELETE")));
        QVERIFY(query.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QVERIFY(query.exec(QStringLiteral("DELETE FROM tblstatistik WHERE Stunde = 3")));
    }
    ~OtherProgramWriting() { finish(); }
    void finish()
    {
        // Makes a second call harmless: the destructor calls this again after a test has already
        // released the file.
        if (!m_db.isOpen())
            return;
        QSqlQuery(m_db).exec(QStringLiteral("COMMIT"));
        m_db.close();
        // The member is a handle on the connection too, so it is emptied before the name is
        // removed; otherwise Qt warns that the connection is still in use.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other_program"));
    }

private:
    QSqlDatabase m_db;
};

} // namespace

class TestDatabaseInUse : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The window says so at once, and evaluates once the file is free again.
    void theWindowTellsAFileInUseFromABrokenOne()
    {
        TempProgramDir dir;
        writeCountRows(shopRows(QDate(2025, 3, 1), QDate(2025, 3, 2)));
        OtherProgramWriting other;
        // Set up before the window, so that a message box shown while it opens would be recorded
        // too.
        MessageBoxRecorder boxes;
        EvaluationWindow window;
        window.show();
        QCOMPARE(control<QLabel>(&window, "StatusBar_3")->text(), QStringLiteral("Fehler: ") + inUse);

        other.finish();
        control<QLineEdit>(&window, "von")->setText(QStringLiteral("1.3.2025"));
        control<QLineEdit>(&window, "bis")->setText(QStringLiteral("2.3.2025"));
        control<QPushButton>(&window, "OK_btn_0")->click();
        // Waits for the evaluation to end, then for rows below the header. The recorder must still
        // be empty, which covers the locked phase as well.
        QTRY_VERIFY_WITH_TIMEOUT(!window.isEvaluating(), 30000);
        QTRY_VERIFY(control<FlexGrid>(&window, "flex")->rows() > 1);
        QVERIFY(boxes.texts().isEmpty());
    }

    void theCommandLineSaysTheFileIsInUse()
    {
        TempProgramDir dir;
        writeCountRows(shopRows(QDate(2025, 3, 1), QDate(2025, 3, 2)));
        OtherProgramWriting other;
        const StatistikRun run =
            runStatistik(dir, {QStringLiteral("--export"), QStringLiteral("a.csv"), QStringLiteral("--von"),
                               QStringLiteral("01.03.2025"), QStringLiteral("--bis"), QStringLiteral("02.03.2025")});
        QCOMPARE(run.exitCode, 1);
        // Compares the whole error output, so any further line would fail the test. The lock is
        // held until the end of the scope, after the program has finished.
        QCOMPARE(run.errorOutput, QStringLiteral("statistik: ") + inUse + QLatin1Char('\n'));
    }
};

QTEST_MAIN(TestDatabaseInUse)
#include "tst_DatabaseInUse.moc"
