/*
 * Checks when an incident watch announces the start and the end of an incident, and with which
 * words, without waiting for real time. The tests hand the watch invented times: raise() reports
 * that a condition holds, clear() that it is gone, and advance() returns the messages due by then.
 * Most cases are short scripts which play() runs second by second, turning the messages into
 * strings for comparison. The test of the wording makes the three calls itself.
 */
#include "core/alerts/IncidentWatch.h"

#include <QtTest>

namespace {

const QDateTime base(QDate(2027, 1, 4), QTime(10, 0));
// How long a condition must stay away before its end is told: gone at second 100, told at 130.
constexpr qint64 calmMs = 30 * 1000;
// Three starts are told per day; the next one is replaced by a single note.
constexpr int dailyLimit = 3;

// The second field becomes the title in subject and text, the third follows "Bitte prüfen:" in the
// message of the start.
Incident incident(const QString& key)
{
    return {key, QStringLiteral("Terminal %1 zählt nicht").arg(key), QStringLiteral("das Kabel.")};
}

// Keys starting with x start at once, the others after a minute.
qint64 delayOf(const QString& key)
{
    return key.startsWith(QLatin1Char('x')) ? 0 : 60 * 1000;
}

// Plays "second +key" (condition holds) and "second -key" (gone) for five minutes, advancing every
// second; the messages as "second kind key".
QStringList play(IncidentWatch& watch, const QString& script, int from = 0)
{
    // A multimap, since several changes may fall on one second. values() returns the latest
    // inserted first, so changes of the same second are played in reverse script order; do not put
    // a raise and a clear of one key on the same second.
    QMultiMap<int, QString> events;
    // The parts keep the blank after the semicolon, hence the trimming: " 59 -a" gives second 59
    // and the change "-a".
    for (const QString& event : script.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        events.insert(event.trimmed().section(QLatin1Char(' '), 0, 0).toInt(),
                      event.trimmed().section(QLatin1Char(' '), 1));
    QStringList out;
    // Seconds count from base, not from the start of this run, so a script played with from = 400
    // must name seconds from 400 to 700; earlier ones would be skipped.
    for (int second = from; second <= from + 300; ++second) {
        const QDateTime now = base.addSecs(second);
        // The changes come before advance() of the same second, so a key without delay is told in
        // the very second it is raised.
        for (const QString& change : events.values(second)) {
            const QString key = change.mid(1);
            if (change.startsWith(QLatin1Char('+')))
                watch.raise(incident(key), delayOf(key), now);
            else
                watch.clear(key, now);
        }
        for (const AlertMessage& message : watch.advance(now))
            out.append(QStringLiteral("%1 %2 %3").arg(second).arg(message.kindName(), message.key));
    }
    return out;
}

} // namespace

class TestIncidentWatch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row runs on a fresh watch with a calm time of 30 seconds and a limit of three. Keys a
    // and b wait 60 seconds, the x keys none.
    void messagesOfAnIncident_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("an outage shorter than the delay stays silent") << "0 +a; 59 -a" << QStringList();
        // Raised at 0 and told at 0 + 60; gone at 100 and told at 100 + 30.
        QTest::newRow("a long outage starts after the delay and ends after the calm time")
            << "0 +a; 100 -a" << QStringList{"60 gestoert a", "130 wieder_in_ordnung a"};
        // The gaps of 10 seconds are shorter than the calm time, so neither ends the incident; the
        // last clear at 110 gives the end at 140.
        QTest::newRow("flapping after the start continues the incident")
            << "0 +a; 70 -a; 80 +a; 90 -a; 100 +a; 110 -a" << QStringList{"60 gestoert a", "140 wieder_in_ordnung a"};
        // Each raise after a clear starts the delay anew: from 51 it would run to 111, but the
        // condition is gone at 101.
        QTest::newRow("flapping below the delay never starts")
            << "0 +a; 50 -a; 51 +a; 101 -a; 102 +a; 152 -a" << QStringList();
        // The delay runs from the first raise, so the start comes at 60 and not at 65 + 60.
        QTest::newRow("a condition held while raised again starts once")
            << "0 +a; 10 +a; 20 +a; 65 +a" << QStringList{"60 gestoert a"};
        QTest::newRow("incidents are told apart")
            << "0 +a; 5 +b; 100 -a" << QStringList{"60 gestoert a", "65 gestoert b", "130 wieder_in_ordnung a"};
        // x1 to x3 use up the limit, x4 brings the note and x5 nothing. All five are gone at 10,
        // but at 40 only the three announced ones get an end, which the exhausted limit does not
        // hold back.
        QTest::newRow("beyond the daily limit a note, then only the ends of those told")
            << "0 +x1; 1 +x2; 2 +x3; 3 +x4; 4 +x5; 10 -x1; 10 -x2; 10 -x3; 10 -x4; 10 -x5"
            << QStringList{"0 gestoert x1",           "1 gestoert x2",
                           "2 gestoert x3",           "3 hinweis tageshoechstzahl",
                           "40 wieder_in_ordnung x1", "40 wieder_in_ordnung x2",
                           "40 wieder_in_ordnung x3"};
    }
    void messagesOfAnIncident()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, expected);
        IncidentWatch watch(QStringLiteral("Nord"), calmMs, dailyLimit);
        QCOMPARE(play(watch, script), expected);
    }

    // The next day the limit starts afresh.
    void theDailyLimitIsPerDay()
    {
        IncidentWatch watch(QStringLiteral("Nord"), calmMs, 1);
        QCOMPARE(play(watch, "0 +x1; 1 +x2"), (QStringList{"0 gestoert x1", "1 hinweis tageshoechstzahl"}));
        // 86400 seconds after base is the same time on the next day. x1 and x2 were not cleared,
        // yet neither is announced now, although x2 had been held back the day before.
        QCOMPARE(play(watch, "86400 +x3", 86400), QStringList{"86400 gestoert x3"});
    }

    void theMessagesSayWhatWhereAndSince()
    {
        IncidentWatch watch(QStringLiteral("Nord"), calmMs, dailyLimit);
        // With a delay of 0 the message is due at the moment of the raise.
        watch.raise(incident(QStringLiteral("a")), 0, base);
        const std::vector<AlertMessage> started = watch.advance(base);
        QCOMPARE(started.size(), size_t(1));
        QCOMPARE(started[0].subject, QStringLiteral("Tallero Nord: Terminal a zählt nicht – gestört"));
        QCOMPARE(started[0].text, QStringLiteral("Filiale: Nord\nStörung: Terminal a zählt nicht.\n"
                                                 "Seit: 04.01.2027 10:00:00\nBitte prüfen: das Kabel.\n"));
        watch.clear(QStringLiteral("a"), base.addSecs(3 * 3600 + 5 * 60));
        // Asked at 14:00, but the message must name 13:05, the time of the clear, and so a
        // duration of 3 hours 5 minutes.
        const std::vector<AlertMessage> ended = watch.advance(base.addSecs(4 * 3600));
        QCOMPARE(ended.size(), size_t(1));
        QCOMPARE(ended[0].subject, QStringLiteral("Tallero Nord: Terminal a zählt nicht – wieder in Ordnung"));
        QCOMPARE(ended[0].text, QStringLiteral("Filiale: Nord\nWieder in Ordnung: Terminal a zählt nicht.\n"
                                               "Gestört von 04.01.2027 10:00:00 bis 04.01.2027 13:05:00 "
                                               "(3 Stunden 5 Minuten).\n"));
    }

    // Over a restart an announced incident is not started again, and its end is still told.
    void announcedIncidentsOutliveARestart()
    {
        IncidentWatch before(QStringLiteral("Nord"), calmMs, dailyLimit);
        QCOMPARE(play(before, "0 +a; 0 +b"), (QStringList{"60 gestoert a", "60 gestoert b"}));
        const std::vector<IncidentWatch::Announced> announced = before.announced();
        QCOMPARE(announced.size(), size_t(2));

        IncidentWatch after(QStringLiteral("Nord"), calmMs, dailyLimit);
        // Restored at 400. b is not raised again, so its calm time runs from the restore and it
        // ends at 430; a is raised again without a second start and ends 30 seconds after its
        // clear at 500.
        after.restore(announced, base.addSecs(400));
        // a is still down after the restart, b is not.
        QCOMPARE(play(after, "400 +a; 500 -a", 400),
                 (QStringList{"430 wieder_in_ordnung b", "530 wieder_in_ordnung a"}));
        // Once both ends are told nothing is left to hand over to a further restart.
        QVERIFY(after.announced().empty());
    }
};

QTEST_GUILESS_MAIN(TestIncidentWatch)
#include "tst_IncidentWatch.moc"
