#include "core/counting/PhasedTimer.h"

#include <QSignalSpy>
#include <QTest>
#include <chrono>

namespace {

qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

class TestPhasedTimer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A terminal's polling is resumed just as its slot is due (a synchronisation ends): the poll of
    // that slot still comes, not one interval later.
    void restartWhenTheSlotIsDueKeepsIt()
    {
        constexpr int intervalMs = 50;
        const qint64 slot = steadyMs() + 20;
        PhasedTimer timer(int(slot % intervalMs), intervalMs);
        QSignalSpy timeouts(&timer, &QTimer::timeout);
        timer.startOnSlot();
        // No events are handled meanwhile, so the due timeout cannot have come yet.
        while (steadyMs() < slot) {
        }
        timer.startOnSlot();
        QVERIFY(timer.remainingTime() <= 1);
        QTRY_COMPARE(timeouts.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestPhasedTimer)
#include "tst_PhasedTimer.moc"
