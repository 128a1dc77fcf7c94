/*
 * Checks that fromDayValue() reads the day from stored text in the form yyyy-MM-dd, with or
 * without a time after it, and yields nothing for malformed or impossible days.
 */
#include "core/support/DateValues.h"

#include <QtTest>

class TestDateValues : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void storedDaysAreRead_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QDate>("day");
        QTest::newRow("day") << QStringLiteral("2024-02-29") << QDate(2024, 2, 29);
        // Years below 1000 are padded to four digits, which the round trip below also needs.
        QTest::newRow("three-digit year") << QStringLiteral("0987-03-04") << QDate(987, 3, 4);
        QTest::newRow("with a time") << QStringLiteral("2025-12-31 23:00:00") << QDate(2025, 12, 31);
        QTest::newRow("no such day") << QStringLiteral("2023-02-29") << QDate();
        QTest::newRow("month 13") << QStringLiteral("2023-13-01") << QDate();
        QTest::newRow("year 0") << QStringLiteral("0000-01-01") << QDate();
        QTest::newRow("one-digit month") << QStringLiteral("2024-2-09") << QDate();
        QTest::newRow("letter") << QStringLiteral("20x4-01-01") << QDate();
        // QString::toInt() accepts a leading plus sign, so converting the two characters would not
        // be enough to refuse this.
        QTest::newRow("signed day") << QStringLiteral("2024-01-+1") << QDate();
        QTest::newRow("German form") << QStringLiteral("01.02.2024") << QDate();
        QTest::newRow("short") << QStringLiteral("2024-01-0") << QDate();
        QTest::newRow("empty") << QString() << QDate();
    }

    void storedDaysAreRead()
    {
        QFETCH(QString, stored);
        QFETCH(QDate, day);
        const auto read = fromDayValue(stored);
        QCOMPARE(read.value_or(QDate()), day);
        // Writing the day back must give the first ten characters again, which leaves out a time
        // such as 23:00:00.
        if (read)
            QCOMPARE(dayValue(*read), stored.left(10));
    }
};

QTEST_GUILESS_MAIN(TestDateValues)
#include "tst_DateValues.moc"
