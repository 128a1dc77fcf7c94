#pragma once

#include <QObject>
#include <array>

class QTimer;

// Turns reported input states into passages: a rising edge counts at once for independent
// inputs, or when the partner input of its direction pair rose first within the reset time.
class PassageDetector : public QObject {
    Q_OBJECT

public:
    static constexpr int resetIntervalMs = 500;

    explicit PassageDetector(QObject* parent = nullptr);

    struct Outcome {
        bool risingEdge = false;
        bool counted = false;
    };
    // Evaluates one state report of input k. Edges seen while not connected are followed but
    // never counted, so connecting causes no late count.
    Outcome evaluate(int k, int value, bool connected, bool independent);

    bool waitingForInverse(int k) const { return m_waitForInverse[k]; }

private:
    void resetWaitForInverse();

    std::array<int, 4> m_letzterZustand{};
    std::array<bool, 4> m_waitForInverse{};
    QTimer* m_tmrResetWaitForInverse;
};
