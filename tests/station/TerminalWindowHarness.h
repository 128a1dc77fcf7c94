#pragma once

#include "core/counting/Pinger.h"
#include "station/TerminalWindow.h"
#include "tests/support/TerminalFixture.h"
#include "tests/support/UiTestSupport.h"
#include "tools/terminal-sim/SimulatedTerminal.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

// Echo source that answers every request at once with a status the test chooses.
class ScriptedPinger : public Pinger {
public:
    int status = 0;
    int requests = 0;
    void ping(const QString&) override
    {
        ++requests;
        QTimer::singleShot(0, this, [this] { Q_EMIT finished(status, 0); });
    }
};

// One terminal window bound to terminal 0 at a simulated terminal on a loopback address.
class TerminalWindowHarness {
public:
    explicit TerminalWindowHarness(const QString& address) : terminal(QHostAddress(address))
    {
        QVERIFY2(terminal.listen(), "simulated terminal cannot listen");
        modVars().Adresse[0] = address;
        modVars().IPName[0] = QStringLiteral("Nordtür");
    }

    // Creates and connects the window; the settings in modVars() are those of the test.
    void start(ScriptedPinger* pinger = nullptr)
    {
        device = std::make_unique<TerminalWindow>();
        if (pinger)
            device->setPinger(pinger);
        device->initializeTerminal(0);
        device->show();
        QTRY_VERIFY(terminal.inputConnected());
        QTRY_VERIFY(device->isOn());
    }

    // Sets the input byte and waits until the window has polled it at least twice.
    void setInputs(quint8 bits)
    {
        terminal.setInputByte(bits);
        const int polls = terminal.received().count('T');
        QTRY_VERIFY(terminal.received().count('T') >= polls + 2);
    }

    QString label(int k) const { return control<QLabel>(device.get(), QStringLiteral("lblStatus_%1").arg(k))->text(); }
    QColor labelColour(int k) const
    {
        return control<QLabel>(device.get(), QStringLiteral("lblStatus_%1").arg(k))->palette().color(QPalette::Window);
    }
    QColor addressColour() const { return control<QLineEdit>(device.get(), "txtIP")->palette().color(QPalette::Base); }
    QString caption() const { return control<QPushButton>(device.get(), "btnConnect")->text(); }
    QTimer* timer(const QString& name) const { return control<QTimer>(device.get(), name); }

    StationFixture station;
    SimulatedTerminal terminal;
    std::unique_ptr<TerminalWindow> device;
};
