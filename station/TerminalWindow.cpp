#include "station/TerminalWindow.h"

#include "core/counting/CountingDay.h"
#include "core/counting/PassageDetector.h"
#include "core/counting/Pinger.h"
#include "core/counting/SabotageWatch.h"
#include "core/counting/TerminalProtocol.h"
#include "core/settings/IniFile.h"
#include "core/settings/ModVars.h"
#include "core/storage/Database.h"
#include "core/support/Clock.h"
#include "core/support/DateValues.h"
#include "core/support/Logs.h"
#include "core/support/TextChecks.h"
#include "ui/MessageBox.h"
#include "ui/Twips.h"

#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpSocket>
#include <QTimer>

namespace {

const QString captionConnect = QStringLiteral("Verbinde...");
const QString captionDisconnect = QStringLiteral("Trennen...");
const QColor connectedGreen(0, 128, 0);
const QColor unreachableRed(255, 0, 0);
const QColor darkRed(192, 0, 0);
const QColor white(255, 255, 255);

constexpr int optionsButtonHeightTwips = 400;
constexpr int controlWidthTwips = 2700;
constexpr int leftTwips = 120;
constexpr int labelsTopTwips = 1800;

// Watchdog intervals of inputs 0..3: a pair's second input waits ten seconds longer.
constexpr std::array<int, 4> watchdogIntervalsMs = {30 * 60 * 1000, (30 * 60 + 10) * 1000, 30 * 60 * 1000,
                                                    (30 * 60 + 10) * 1000};

QRect twipsRect(int left, int top, int width, int height)
{
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

void setBackground(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// An address the socket layer can connect to: dotted IPv4, not broadcast, multicast or "any".
bool isConnectableAddress(const QString& text)
{
    QHostAddress address;
    if (!address.setAddress(text.trimmed()) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    return !address.isBroadcast() && !address.isMulticast() && address != QHostAddress(QHostAddress::AnyIPv4);
}

QString nowText()
{
    const QDateTime now = Clock::now();
    return shortDate(now.date()) + QLatin1Char(' ') + now.toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

TerminalWindow::TerminalWindow(QWidget* parent)
    : QWidget(parent), m_socketInput(new QTcpSocket(this)), m_socketIP(new QTcpSocket(this)),
      m_detector(new PassageDetector(this)), m_sabotage(new SabotageWatch(this)),
      m_recorder(std::make_unique<HourlyRecorder>(QSqlDatabase::database(stationConnectionName, false)))
{
    setObjectName(QStringLiteral("formDevice"));
    m_socketInput->setObjectName(QStringLiteral("socketInput"));
    m_socketIP->setObjectName(QStringLiteral("socketIP"));
    createControls();
    createTimers();
    setPinger(new Pinger);
    connect(m_socketInput, &QTcpSocket::readyRead, this, &TerminalWindow::dataArrival);
    // Each poll must leave at once: held back and merged requests would be answered late and
    // merged, and only the first byte of an answer counts.
    connect(m_socketInput, &QTcpSocket::connected, this,
            [this] { m_socketInput->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
    connect(m_sabotage, &SabotageWatch::attemptStarted, this, &TerminalWindow::sabotageStarted);
    connect(m_sabotage, &SabotageWatch::attemptStopped, this, &TerminalWindow::sabotageStopped);
    placeControls(inputsPerTerminal);
}

TerminalWindow::~TerminalWindow() = default;

void TerminalWindow::createControls()
{
    m_txtStatus = new QPlainTextEdit(QStringLiteral("...bereit\r\n"), this);
    m_txtStatus->setObjectName(QStringLiteral("txtStatus"));
    m_txtStatus->setReadOnly(true);
    m_seinheitLabel = new QLabel(QStringLiteral("TCP/IP"), this);
    m_seinheitLabel->setObjectName(QStringLiteral("seinheit_label"));
    m_txtIP = new QLineEdit(this);
    m_txtIP->setObjectName(QStringLiteral("txtIP"));
    m_btnConnect = new QPushButton(captionConnect, this);
    m_btnConnect->setObjectName(QStringLiteral("btnConnect"));
    m_btnOptions = new QPushButton(QStringLiteral("Einstellungen"), this);
    m_btnOptions->setObjectName(QStringLiteral("btnOptions"));
    for (int k = 0; k < inputsPerTerminal; ++k) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("lblStatus_%1").arg(k));
        label->setAutoFillBackground(true);
        setBackground(label, QPalette::WindowText, white);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        m_lblStatus[k] = label;
    }
    connect(m_btnConnect, &QPushButton::clicked, this, &TerminalWindow::btnConnectClick);
    connect(m_txtIP, &QLineEdit::textChanged, this, &TerminalWindow::txtIPChange);
    connect(m_btnOptions, &QPushButton::clicked, this, [this] {
        DisconnectIP();
        Q_EMIT optionsRequested(m_terminalIndex);
    });
}

void TerminalWindow::createTimers()
{
    const auto makeTimer = [this](const QString& name, int intervalMs) {
        auto* timer = new QTimer(this);
        timer->setObjectName(name);
        timer->setInterval(intervalMs);
        return timer;
    };
    m_tmrZaehler = makeTimer(QStringLiteral("tmrZaehler"), pollIntervalMs);
    m_tmrRefresh = makeTimer(QStringLiteral("tmrRefresh"), refreshIntervalMs);
    m_tmrSynchronize = makeTimer(QStringLiteral("tmrSynchronize"), synchronizeIntervalMs);
    connect(m_tmrZaehler, &QTimer::timeout, this, &TerminalWindow::pollTick);
    connect(m_tmrRefresh, &QTimer::timeout, this, &TerminalWindow::refreshTick);
    connect(m_tmrSynchronize, &QTimer::timeout, this, &TerminalWindow::synchronizeTick);
    for (int k = 0; k < inputsPerTerminal; ++k) {
        QTimer* watchdog = makeTimer(QStringLiteral("tmrControlInput_%1").arg(k), watchdogIntervalsMs[k]);
        connect(watchdog, &QTimer::timeout, this, [this, k] {
            showStatusText(2, k);
            m_tmrControlInput[k]->stop();
        });
        m_tmrControlInput[k] = watchdog;
    }
}

void TerminalWindow::placeControls(int units)
{
    const int labelHeight = statusLabelHeightTwips;
    m_txtStatus->setGeometry(twipsRect(leftTwips, 120, controlWidthTwips, 600));
    m_seinheitLabel->setGeometry(twipsRect(leftTwips, 840, 700, 315));
    m_txtIP->setGeometry(twipsRect(leftTwips + 720, 840, controlWidthTwips - 720, 315));
    m_btnConnect->setGeometry(twipsRect(leftTwips, 1260, controlWidthTwips, optionsButtonHeightTwips));
    for (int k = 0; k < inputsPerTerminal; ++k)
        m_lblStatus[k]->setGeometry(
            twipsRect(leftTwips, labelsTopTwips + k * labelHeight, controlWidthTwips, labelHeight));
    m_btnOptions->setGeometry(
        twipsRect(leftTwips, units * labelHeight + labelsTopTwips + 50, controlWidthTwips, optionsButtonHeightTwips));
    setFixedSize(twipsToPixels(controlWidthTwips + 2 * leftTwips),
                 twipsToPixels(units * labelHeight + labelsTopTwips + 2 * optionsButtonHeightTwips + 120));
}

void TerminalWindow::setPinger(Pinger* pinger)
{
    delete m_pinger;
    m_pinger = pinger;
    m_pinger->setParent(this);
    connect(m_pinger, &Pinger::finished, this, [this](int status, int) { echoFinished(status); });
    connect(m_pinger, &Pinger::hostNotFound, this, &TerminalWindow::hostNotFound);
}

void TerminalWindow::initializeTerminal(int i)
{
    const ModVars& vars = modVars();
    m_terminalIndex = i;
    m_txtIP->setText(vars.Adresse[i]);
    if (!isIPText(m_txtIP->text())) {
        m_txtStatus->setPlainText(QStringLiteral("Bitte Terminal IP Adresse eingeben"));
        return;
    }
    btnConnectClick();
    m_tmrZaehler->start();
    if (vars.sabotageAktiv)
        m_sabotage->setSabotageSeconds(vars.anzSekunden);
    const int units = std::clamp<int>(vars.AnzahlEinheiten[i], 1, inputsPerTerminal);
    for (int k = 0; k < inputsPerTerminal; ++k)
        m_lblStatus[k]->setVisible(k < units);
    placeControls(units);
    m_txtStatus->setPlainText(QStringLiteral("Terminal initialisiert."));
}

bool TerminalWindow::isConnected() const
{
    return m_btnConnect->text() == captionDisconnect;
}

void TerminalWindow::btnConnectClick()
{
    const QString address = m_txtIP->text();
    if (!isIPText(address)) {
        MessageBox::information(this, QStringLiteral("Fehlerhafte IP Adresse !"));
        return;
    }
    modVars().Adresse[m_terminalIndex] = address;
    if (isConnected()) {
        DisconnectIP();
        return;
    }
    if (!isConnectableAddress(address)) {
        MessageBox::information(this, QStringLiteral("Fehlerhafte Adresse !"));
        DisconnectIP();
        return;
    }
    WriteINI(settingsFile(), QStringLiteral("Verbindung"), QStringLiteral("Adresse%1").arg(m_terminalIndex), address);
    ConnectIP();
}

void TerminalWindow::txtIPChange()
{
    if (isConnected())
        DisconnectIP();
}

void TerminalWindow::ConnectIP()
{
    const QString host = m_txtIP->text().trimmed();
    m_socketInput->abort();
    m_socketIP->abort();
    m_socketInput->connectToHost(host, TerminalProtocol::inputPort);
    m_socketIP->connectToHost(host, TerminalProtocol::secondPort);
    for (int k = 0; k < inputsPerTerminal; ++k)
        showStatusText(1, k);
    m_btnConnect->setText(captionDisconnect);
    setBackground(m_txtIP, QPalette::Base, connectedGreen);
    for (QTimer* timer : {m_tmrSynchronize, m_tmrZaehler, m_tmrRefresh, m_tmrControlInput[0], m_tmrControlInput[1]})
        timer->start();
}

void TerminalWindow::DisconnectIP()
{
    m_socketIP->abort();
    m_socketInput->abort();
    for (int k = 0; k < inputsPerTerminal; ++k)
        showStatusText(0, k);
    setBackground(m_txtIP, QPalette::Base, white);
    m_btnConnect->setText(captionConnect);
    for (QTimer* timer : {m_tmrSynchronize, m_tmrZaehler, m_tmrRefresh, m_tmrControlInput[0], m_tmrControlInput[1]})
        timer->stop();
}

bool TerminalWindow::isOn() const
{
    return m_txtIP->palette().color(QPalette::Base) == connectedGreen &&
           m_socketInput->state() == QAbstractSocket::ConnectedState &&
           m_socketIP->state() == QAbstractSocket::ConnectedState;
}

void TerminalWindow::resumePolling()
{
    m_tmrZaehler->start();
}

void TerminalWindow::pollTick()
{
    if (m_socketInput->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray request;
    if (modVars().sabotageAktiv)
        request.append(TerminalProtocol::sabotageRequest);
    request.append(TerminalProtocol::pollRequest);
    m_socketInput->write(request);
}

void TerminalWindow::dataArrival()
{
    const QByteArray block = m_socketInput->readAll();
    const ModVars& vars = modVars();
    if (vars.Zaehlimpuls) {
        if (const auto bits = TerminalProtocol::stateBits(block)) {
            for (int k = 0; k < inputsPerTerminal; ++k)
                zaehle((*bits)[k], k);
        }
        return;
    }
    SaveStat(vars.eingangName[m_terminalIndex][0]);
    const int n = TerminalProtocol::pulseInputNumber(block);
    if (n >= 1 && n <= inputsPerTerminal)
        m_tmrControlInput[n - 1]->stop();
}

void TerminalWindow::zaehle(int value, int k)
{
    const ModVars& vars = modVars();
    if (vars.sabotageAktiv && k < SabotageWatch::watchedInputs)
        m_sabotage->step(k, value);
    const auto outcome = m_detector->evaluate(k, value, isConnected(), vars.KUnabhaengig[m_terminalIndex]);
    if (outcome.counted)
        countInput(k);
    if (outcome.risingEdge)
        m_tmrControlInput[k]->stop();
}

void TerminalWindow::countInput(int k)
{
    SaveStat(modVars().eingangName[m_terminalIndex][k]);
    showStatusText(1, k);
    blinken(k + 1, 1);
}

void TerminalWindow::SaveStat(const QString& name)
{
    const ModVars& vars = modVars();
    const auto result =
        m_recorder->record(vars.IPName[m_terminalIndex], name, CountingDay::fromSettings(vars), Clock::now());
    if (result == HourlyRecorder::Result::OutsideCountingDay)
        showStatusText(2, 1);
}

void TerminalWindow::showStatusText(int typ, int k)
{
    struct State {
        const char* word;
        QColor colour;
    };
    static const std::array<State, 3> states = {State{"OFFLINE", unreachableRed}, State{"ONLINE", connectedGreen},
                                                State{"INAKTIV", darkRed}};
    QString word;
    if (typ >= 0 && typ < int(states.size())) {
        word = QLatin1String(states[typ].word);
        setBackground(m_lblStatus[k], QPalette::Window, states[typ].colour);
    }
    const ModVars& vars = modVars();
    const QString name = vars.eingangName[m_terminalIndex][k];
    if (const auto total =
            m_recorder->dayTotal(vars.IPName[m_terminalIndex], name, CountingDay::fromSettings(vars), Clock::now()))
        m_tagesAnzahl[k] = *total;
    Q_EMIT dayTotalsChanged();
    m_lblStatus[k]->setText(QStringLiteral("Kunden gezählt      ") + QString::number(m_tagesAnzahl[k]) +
                            QLatin1Char('\n') + QStringLiteral("Zähler (") + name.trimmed() + QStringLiteral(")  ") +
                            word);
}

void TerminalWindow::blinken(int output, int times)
{
    if (m_socketInput->state() == QAbstractSocket::ConnectedState)
        m_socketInput->write(TerminalProtocol::flashCommand(output, times));
}

void TerminalWindow::refreshTick()
{
    pingIt(m_txtIP->text());
    if (!isOn())
        return;
    for (QTimer* watchdog : m_tmrControlInput) {
        if (!watchdog->isActive())
            watchdog->start();
    }
}

void TerminalWindow::synchronizeTick()
{
    m_tmrZaehler->stop();
    Q_EMIT synchronizationRequested(m_txtIP->text());
}

void TerminalWindow::pingIt(const QString& text)
{
    m_pinger->ping(text.trimmed());
}

void TerminalWindow::echoFinished(int status)
{
    // An answer that arrives after a disconnect concerns no connection any more.
    if (!isConnected())
        return;
    if (status == 0) {
        if (!isOn()) {
            DisconnectIP();
            ConnectIP();
        }
        return;
    }
    if (m_txtIP->palette().color(QPalette::Base) == connectedGreen)
        markUnreachable();
}

void TerminalWindow::markUnreachable()
{
    setBackground(m_txtIP, QPalette::Base, unreachableRed);
    for (int k = 0; k < inputsPerTerminal; ++k)
        showStatusText(0, k);
    const ModVars& vars = modVars();
    if (vars.sabotageAktiv) {
        QSqlDatabase db = QSqlDatabase::database(stationConnectionName, false);
        insertEvent(db, vars.Adresse[m_terminalIndex], QStringLiteral(""), Grund::verbindungGetrennt,
                    QStringLiteral(" Private Sub pingIt "));
    } else {
        writeErrorLog(QStringLiteral("IP Adresse ") + m_txtIP->text() + QStringLiteral(" nicht verfügbar"));
    }
}

void TerminalWindow::hostNotFound()
{
    // The refresh tick goes on while the box is open; one box at a time is enough.
    static bool showing = false;
    if (showing)
        return;
    showing = true;
    MessageBox::information(this, QStringLiteral("GetHostByName lieferte ungültiges Ergebnis!"));
    showing = false;
}

void TerminalWindow::setStatus(const QString& text, const QColor& background)
{
    setBackground(m_txtStatus, QPalette::Base, background);
    m_txtStatus->setPlainText(text);
}

void TerminalWindow::recordTerminalEvent(int k, const QString& grund, const QString& location)
{
    const ModVars& vars = modVars();
    QSqlDatabase db = QSqlDatabase::database(stationConnectionName, false);
    insertEvent(db, vars.IPName[m_terminalIndex], vars.eingangName[m_terminalIndex][k], grund, location);
}

void TerminalWindow::sabotageStarted(int k)
{
    recordTerminalEvent(k, Grund::sabotageGestartet, QStringLiteral(" Private Sub tmrSabotage_Timer "));
    setStatus(QStringLiteral("Sabotageversuch erkannt am ") + nowText(), darkRed);
}

void TerminalWindow::sabotageStopped(int k)
{
    recordTerminalEvent(k, Grund::sabotageGestoppt, QStringLiteral(" Public Sub zaehle "));
    setStatus(QStringLiteral("Sabotageversuch beendet am ") + nowText(), white);
}
