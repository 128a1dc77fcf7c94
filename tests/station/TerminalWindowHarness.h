#pragma once

#include "core/counting/Pinger.h"
#include "core/counting/TerminalLink.h"
#include "core/settings/StationSettings.h"
#include "station/TerminalWindow.h"
#include "tests/support/TerminalFixture.h"
#include "tests/support/UiTestSupport.h"
#include "tools/terminal-sim/SimulatedTerminal.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>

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

// One terminal window showing the link of terminal 0, at a simulated terminal on a loopback
// address, with its own program directory and settings.
class TerminalWindowHarness {
public:
    explicit TerminalWindowHarness(const QString& address) : terminal(QHostAddress(address)), settings(settingsFile())
    {
        QVERIFY2(terminal.listen(), "simulated terminal cannot listen");
        settings.setTerminalAddress(0, address);
        configure([](TerminalSettings& naming) { naming.name = QStringLiteral("Nordtür"); });
    }

    // Changes terminal 0's naming or pairing.
    void configure(const std::function<void(TerminalSettings&)>& change)
    {
        TerminalSettings naming = settings.terminal(0);
        change(naming);
        settings.setTerminalNaming(0, naming);
    }

    // Creates the link and its window and connects them to the simulated terminal.
    void start(ScriptedPinger* pinger = nullptr)
    {
        link = std::make_unique<TerminalLink>(0, settings);
        device = std::make_unique<TerminalWindow>(*link);
        if (pinger)
            link->setPinger(pinger);
        device->initializeTerminal();
        device->show();
        QTRY_VERIFY(terminal.inputConnected());
        QTRY_VERIFY(link->isOnline());
    }

    // Sets the input byte and waits until the link has polled it at least twice.
    void setInputs(quint8 bits)
    {
        terminal.setInputByte(bits);
        const int polls = terminal.received().count('T');
        QTRY_VERIFY(terminal.received().count('T') >= polls + 2);
    }

    // Moves the clock on as if the time had passed, without waiting for it.
    static void passTime(int ms) { Clock::setOffsetTo(Clock::now().addMSecs(ms)); }

    QString label(int k) const { return control<QLabel>(device.get(), QStringLiteral("lblStatus_%1").arg(k))->text(); }
    QColor labelColour(int k) const
    {
        return control<QLabel>(device.get(), QStringLiteral("lblStatus_%1").arg(k))->palette().color(QPalette::Window);
    }
    QColor addressColour() const { return control<QLineEdit>(device.get(), "txtIP")->palette().color(QPalette::Base); }
    QString caption() const { return control<QPushButton>(device.get(), "btnConnect")->text(); }
    QTimer* timer(const QString& name) const { return link->findChild<QTimer*>(name); }

    StationFixture station;
    SimulatedTerminal terminal;
    StationSettings settings;
    std::unique_ptr<TerminalLink> link;
    std::unique_ptr<TerminalWindow> device;
};
