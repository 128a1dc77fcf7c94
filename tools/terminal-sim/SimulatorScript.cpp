/*
 * Parses one command line and applies it to a terminal of the farm. execute() checks in a fixed
 * order: blank line, quit, known command, terminal index, then the arguments. It returns an error
 * text, or an empty string when the line was blank or accepted. A known command whose words fit no
 * branch falls through to the last return.
 */
#include "tools/terminal-sim/SimulatorScript.h"

#include "tools/terminal-sim/TerminalFarm.h"

#include <QRegularExpression>

namespace {

// A number in decimal or, with 0x, in hex; -1 when the text is none or out of range.
int parseNumber(const QString& text, int maximum)
{
    bool ok = false;
    // 0x1F gives 31; 256 with a maximum of 255 gives -1, which callers can tell from a valid value
    // because those start at 0.
    const int value =
        text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toInt(&ok, 16) : text.toInt(&ok, 10);
    return ok && value >= 0 && value <= maximum ? value : -1;
}

} // namespace

SimulatorScript::SimulatorScript(TerminalFarm& farm, QObject* parent) : QObject(parent), m_farm(farm) {}

QString SimulatorScript::execute(const QString& line)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = line.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    const QString& command = words.first();
    if (command == QLatin1String("quit")) {
        Q_EMIT quitRequested();
        return {};
    }
    static const QStringList terminalCommands = {QStringLiteral("set"), QStringLiteral("passage"),
                                                 QStringLiteral("raw"), QStringLiteral("answer"),
                                                 QStringLiteral("drop")};
    if (!terminalCommands.contains(command))
        return QStringLiteral("unknown command: %1").arg(line.trimmed());
    if (words.size() < 2)
        return QStringLiteral("%1: terminal index missing").arg(command);
    // An index that is no number or too large is passed on as -1; the error below depends on
    // terminal() giving null for it.
    SimulatedTerminal* terminal = m_farm.terminal(parseNumber(words.at(1), m_farm.terminalCount() - 1));
    if (!terminal)
        return QStringLiteral("no terminal %1").arg(words.at(1));
    constexpr int lastInput = TerminalFarm::inputsPerTerminal - 1;

    if (command == QLatin1String("set") && words.size() == 3) {
        const int bits = parseNumber(words.at(2), 0xFF);
        if (bits < 0)
            return QStringLiteral("set: no byte: %1").arg(words.at(2));
        terminal->setInputByte(quint8(bits));
        return {};
    }
    if (command == QLatin1String("passage") && (words.size() == 4 || words.size() == 6)) {
        const int first = parseNumber(words.at(2), lastInput);
        const int second = parseNumber(words.at(3), lastInput);
        const TerminalFarm::Timing timing = m_farm.timing();
        // Four words take the farm's timing, six give gap and hold themselves; five match no
        // branch and end as wrong arguments.
        const int gap = words.size() == 6 ? parseNumber(words.at(4), 60000) : timing.riseGapMs;
        const int hold = words.size() == 6 ? parseNumber(words.at(5), 60000) : timing.holdMs;
        if (first < 0 || second < 0 || gap < 0 || hold < 0)
            return QStringLiteral("passage: inputs 0..%1, times in ms").arg(lastInput);
        // This only starts the passage: the remaining input changes come later by timer, so the
        // next line can run while it is still going on.
        terminal->passage(first, second, gap, hold);
        return {};
    }
    if (command == QLatin1String("raw") && words.size() >= 3) {
        // The text is everything after the terminal index, blanks included.
        static const QRegularExpression rawLine(QStringLiteral("^\\s*raw\\s+\\S+\\s(.*)$"));
        // Matched on the untouched line because words has lost the spacing. One blank after the
        // index is the separator and the rest is sent, so with two blanks before a 3 the terminal
        // sends a blank and then the 3.
        terminal->sendRaw(rawLine.match(line).captured(1).toLatin1());
        return {};
    }
    if (command == QLatin1String("answer") && words.size() == 3 &&
        (words.at(2) == QLatin1String("on") || words.at(2) == QLatin1String("off"))) {
        terminal->setAnswering(words.at(2) == QLatin1String("on"));
        return {};
    }
    if (command == QLatin1String("drop") && words.size() == 2) {
        terminal->dropConnections();
        return {};
    }
    return QStringLiteral("%1: wrong arguments: %2").arg(command, line.trimmed());
}
