#pragma once

#include <QObject>
#include <QString>

class TerminalFarm;

// Commands for the simulator, one per line; terminals by their 0-based index:
//   set <terminal> <byte>                                input byte, hex (0x03) or decimal
//   passage <terminal> <first> <second> [gapMs holdMs]   a person passing two inputs
//   raw <terminal> <text>                                text sent unasked (pulse mode)
//   answer <terminal> on|off                             answer polls or stay silent
//   drop <terminal>                                      close the station's connections
//   quit
class SimulatorScript : public QObject {
    Q_OBJECT

public:
    explicit SimulatorScript(TerminalFarm& farm, QObject* parent = nullptr);

    // Carries out one line; returns what was wrong with it, empty when it was done.
    QString execute(const QString& line);

Q_SIGNALS:
    void quitRequested();

private:
    TerminalFarm& m_farm;
};
