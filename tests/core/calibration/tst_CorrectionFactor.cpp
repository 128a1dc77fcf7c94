/*
 * Checks how correction factors are fitted from audits, in which people counted by hand are
 * compared with the station's count over the same minutes. fitCorrectionFactors() turns a list of
 * audits into one factor per door and direction, which is either constant or a line over the
 * traffic rate, the passages of both directions per minute. The tests look up a factor with
 * factorOf() and compare it at several rates; others check the advice on further audits, the
 * corrected counts and the texts for percentages.
 */
#include "core/calibration/AuditReport.h"
#include "core/calibration/CorrectionFactor.h"
#include "tests/support/AuditFixture.h"

#include <QtTest>

namespace {

// An audit of the door "Haupteingang" IN1/OUT1 over minutes from 10:00 on.
AuditResult audit(int minutes, int handIn, int stationIn, int handOut, int stationOut,
                  const QString& terminal = QStringLiteral("Haupteingang"))
{
    return auditOf(terminal, QDateTime(QDate(2027, 1, 4), QTime(10, 0)), minutes, handIn, stationIn, handOut,
                   stationOut);
}

// Compares the exact spelling and returns a pointer into the given vector, so the vector must
// outlive it. Null means that no factor was fitted for this door and direction.
const CorrectionFactor* factorOf(const std::vector<CorrectionFactor>& factors, const QString& terminal,
                                 const QString& input)
{
    for (const CorrectionFactor& f : factors) {
        if (f.terminal == terminal && f.input == input)
            return &f;
    }
    return nullptr;
}

} // namespace

using Audits = std::vector<AuditResult>;
// Lets a test data column carry a whole list of audits.
Q_DECLARE_METATYPE(Audits)

class TestCorrectionFactor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each case: the audits, the factor of IN1 expected at three rates (NaN: no factor), whether it
    // depends on the rate.
    void fitsFromTheAudits_data()
    {
        QTest::addColumn<Audits>("audits");
        QTest::addColumn<double>("at5");
        QTest::addColumn<double>("at20");
        QTest::addColumn<double>("at40");
        QTest::addColumn<bool>("rateDependent");
        // Stands for a missing factor. The test looks for it in the first of the three rate
        // columns, so such a row sets all three.
        const double none = qQNaN();
        QTest::newRow("one audit: hand / station")
            << Audits{audit(15, 150, 135, 140, 130)} << 150.0 / 135 << 150.0 / 135 << 150.0 / 135 << false;
        // Both audits run at 185 / 15 = 370 / 30 ≈ 12.3 per minute. The sums give (100 + 220) /
        // (90 + 180) ≈ 1.185, where the mean of the two ratios would be about 1.167.
        QTest::newRow("several at one rate: sums, not a mean of ratios")
            << Audits{audit(15, 100, 90, 100, 95), audit(30, 220, 180, 200, 190)} << 320.0 / 270 << 320.0 / 270
            << 320.0 / 270 << false;
        // 10/min: factor 1.1 (rate 200/15 ≈ 13.3); 30/min: factor 1.2 (rate 600/15 = 40, counted 250 + 350).
        QTest::newRow("clearly different rates: a line, held within their rates")
            << Audits{audit(15, 110, 100, 110, 100), audit(15, 300, 250, 420, 350)} << 1.1
            << 1.1 + 0.1 * (20 - 200.0 / 15) / (40 - 200.0 / 15) << 1.2 << true;
        // The rates are 200 / 15 ≈ 13.3 and 220 / 15 ≈ 14.7. The sums (110 + 132) / (100 + 110)
        // give about 1.152 at any rate.
        QTest::newRow("rates too close for a line: constant")
            << Audits{audit(15, 110, 100, 110, 100), audit(15, 132, 110, 120, 110)} << 242.0 / 210 << 242.0 / 210
            << 242.0 / 210 << false;
        QTest::newRow("station counted nothing: no factor, no division by zero")
            << Audits{audit(15, 40, 0, 35, 30)} << none << none << none << false;
        // The first audit has a station count of 0 and is left out, hand count included, so the
        // factor is 120 / 100.
        QTest::newRow("an audit without station count leaves the others' factor")
            << Audits{audit(15, 40, 0, 35, 30), audit(15, 120, 100, 100, 95)} << 1.2 << 1.2 << 1.2 << false;
        // Nobody seen by hand while the station counted: a forgotten key rather than a factor of 0.
        QTest::newRow("no hand count: no factor from it")
            << Audits{audit(15, 0, 10, 5, 5)} << none << none << none << false;
    }
    void fitsFromTheAudits()
    {
        QFETCH(Audits, audits);
        QFETCH(double, at5);
        QFETCH(double, at20);
        QFETCH(double, at40);
        QFETCH(bool, rateDependent);
        const auto factors = fitCorrectionFactors(audits);
        const CorrectionFactor* in = factorOf(factors, QStringLiteral("Haupteingang"), QStringLiteral("IN1"));
        // A missing factor means no entry in the list, not an entry holding NaN or 1.
        if (qIsNaN(at5)) {
            QVERIFY(in == nullptr);
            return;
        }
        QVERIFY(in != nullptr);
        QCOMPARE(in->partner, QStringLiteral("OUT1"));
        // An audit counts for IN1 only when hand and station both saw somebody come in, so the row
        // with one empty station count expects 1, not 2.
        QCOMPARE(in->audits, int(std::count_if(audits.begin(), audits.end(),
                                               [](const AuditResult& a) { return a.stationIn > 0 && a.handIn > 0; })));
        QCOMPARE(in->dependsOnRate(), rateDependent);
        // For the line case, 5 lies below the lowest audited rate and gives that end's 1.1; 20
        // gives 1.1 + 0.1 * 6.67 / 26.67 = 1.125; 40 is the upper end with 1.2.
        QVERIFY2(qAbs(in->at(5) - at5) < 1e-9, qPrintable(QString::number(in->at(5), 'f', 6)));
        QVERIFY2(qAbs(in->at(20) - at20) < 1e-9, qPrintable(QString::number(in->at(20), 'f', 6)));
        QVERIFY2(qAbs(in->at(40) - at40) < 1e-9, qPrintable(QString::number(in->at(40), 'f', 6)));
    }

    void eachDoorAndDirectionHasItsOwnFactor()
    {
        const auto factors =
            fitCorrectionFactors({audit(15, 120, 100, 90, 100), audit(10, 50, 50, 60, 40, QStringLiteral("Nord")),
                                  audit(15, 120, 100, 90, 100, QStringLiteral("haupteingang"))});
        // Two doors with two directions each; the third audit adds no door.
        QCOMPARE(factors.size(), size_t(4));
        const CorrectionFactor* out = factorOf(factors, QStringLiteral("Haupteingang"), QStringLiteral("OUT1"));
        QVERIFY(out != nullptr);
        QCOMPARE(out->partner, QStringLiteral("IN1"));
        QCOMPARE(out->audits, 2); // the name in another case is the same door
        // Both audits of the door go in: (90 + 90) / (100 + 100). Its IN1 would be 240 / 200.
        QCOMPARE(out->at(20), 0.9);
        QCOMPARE(factorOf(factors, QStringLiteral("Nord"), QStringLiteral("IN1"))->at(20), 1.0);
        QCOMPARE(factorOf(factors, QStringLiteral("Nord"), QStringLiteral("OUT1"))->at(20), 1.5);
    }

    // Three audits at clearly different traffic before a factor is called enough.
    void adviceAsksForAuditsAtDifferentTraffic_data()
    {
        QTest::addColumn<Audits>("audits");
        QTest::addColumn<QString>("advice");
        const AuditResult quiet = audit(15, 100, 95, 100, 100);   // 13 per minute
        const AuditResult busy = audit(15, 200, 190, 200, 200);   // 26 per minute
        const AuditResult normal = audit(15, 150, 140, 150, 150); // 19.3 per minute
        // Two of the three audits are missing, and a single rate covers neither quiet nor busy
        // traffic, so the advice asks for both.
        QTest::newRow("one") << Audits{quiet}
                             << QStringLiteral("noch 2 Prüfungen, auch bei ruhigem und bei lebhaftem Betrieb");
        // The number is reached, but all at 13 per minute, so one more is wanted at another rate.
        QTest::newRow("three at one rate")
            << Audits{quiet, quiet, quiet} << QStringLiteral("noch 1 Prüfung bei ruhigerem oder lebhafterem Betrieb");
        // 13 and 26 per minute are far enough apart, so the third audit may be taken at any
        // traffic.
        QTest::newRow("two apart") << Audits{quiet, busy} << QStringLiteral("noch 1 Prüfung");
        QTest::newRow("three apart") << Audits{quiet, normal, busy} << QStringLiteral("ausreichend");
    }
    void adviceAsksForAuditsAtDifferentTraffic()
    {
        QFETCH(Audits, audits);
        QFETCH(QString, advice);
        const auto factors = fitCorrectionFactors(audits);
        const CorrectionFactor* in = factorOf(factors, QStringLiteral("Haupteingang"), QStringLiteral("IN1"));
        QVERIFY(in != nullptr);
        QCOMPARE(AuditReport::adviceText(*in), advice);
    }

    // The first argument is the count to correct, the second the other direction's count, which
    // enters only through the rate, and the third the minutes.
    void aCorrectedCountUsesTheDoorsRate()
    {
        CorrectionFactor f;
        f.base = 1;
        f.slope = 0.01;
        f.rateFrom = 10;
        f.rateTo = 30;
        // 600 + 600 in 60 minutes: 20 per minute, factor 1.2.
        QCOMPARE(f.corrected(600, 600, 60), 720.0);
        // Below and above the audits' rates the factor stays at their ends.
        QCOMPARE(f.corrected(60, 0, 60), 66.0);
        // 6000 passages in 60 minutes are 100 per minute; held at 30 this gives 1 + 0.01 * 30 =
        // 1.3. In the case before, 1 per minute is held at 10 and gives 60 * 1.1 = 66.
        QCOMPARE(f.corrected(3000, 3000, 60), 3000 * 1.3);
        // No minutes means no rate to divide out; the result must be a plain 0.
        QCOMPARE(f.corrected(0, 0, 0), 0.0);
    }

    // The station's count is compared with the hand count as the true one. Counting too much
    // lowers the accuracy just as counting too little does: 104 for 100 gives 96, while the
    // deviation keeps its sign.
    void accuracyAndDeviation()
    {
        const AuditResult a = audit(15, 200, 180, 100, 104);
        QCOMPARE(*a.accuracyIn(), 90.0);
        QCOMPARE(*a.accuracyOut(), 96.0);
        QCOMPARE(*AuditResult::deviation(180, 200), -10.0);
        // Nobody counted by hand leaves nothing to measure against, so there is no value rather
        // than 0 percent.
        QVERIFY(!AuditResult::accuracy(5, 0));
        QCOMPARE(a.stationRate(), 284.0 / 15);
        // The texts have one decimal and a decimal comma; a missing value becomes a dash.
        QCOMPARE(percentText(a.accuracyIn()), QStringLiteral("90,0 %"));
        QCOMPARE(signedPercentText(AuditResult::deviation(104, 100)), QStringLiteral("+4,0 %"));
        QCOMPARE(percentText(std::nullopt), QStringLiteral("–"));
    }
};

QTEST_GUILESS_MAIN(TestCorrectionFactor)
#include "tst_CorrectionFactor.moc"
