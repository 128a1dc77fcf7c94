/*
 * Shows one terminal's link and lets the user connect, disconnect or open its settings. The link
 * holds the state: buttons and address edits call it, and its signals lead back to the methods
 * that redraw the button, the colours and the input labels. After construction initializeTerminal
 * starts the link and fits the layout to the terminal's unit count. Positions are computed in
 * twips and converted to pixels when they are applied.
 */
#include "station/TerminalWindow.h"

#include "core/settings/StationSettings.h"
#include "core/support/Clock.h"
#include "core/support/DateValues.h"
#include "core/support/TextChecks.h"
#include "ui/MessageBox.h"
#include "ui/Twips.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// The captions name what the next click does, not the present state.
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

QRect twipsRect(int left, int top, int width, int height)
{
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

// Copies the widget's palette and changes one role, leaving its other colours alone. The role has
// to be the one the widget paints with: Base for the text fields, Window for the label background.
void setBackground(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// The clock is read once, so date and time belong to the same moment even around midnight.
QString nowText()
{
    const QDateTime now = Clock::now();
    return shortDate(now.date()) + QLatin1Char(' ') + now.toString(QStringLiteral("HH:mm:ss"));
}

struct InputLook {
    const char* word;
    QColor colour;
};

// Offline leaves the switch and uses the final return, which gives every path a result.
InputLook inputLook(TerminalLink::InputStatus status)
{
    switch (status) {
    case TerminalLink::InputStatus::Online:
        return {"ONLINE", connectedGreen};
    case TerminalLink::InputStatus::Inactive:
        return {"INAKTIV", darkRed};
    case TerminalLink::InputStatus::Offline:
        break;
    }
    return {"OFFLINE", unreachableRed};
}

// States other than Online and Unreachable get the neutral white.
QColor addressColour(TerminalLink::State state)
{
    switch (state) {
    case TerminalLink::State::Online:
        return connectedGreen;
    case TerminalLink::State::Unreachable:
        return unreachableRed;
    default:
        return white;
    }
}

} // namespace

// The window keeps a reference to the link, so the link has to outlive it. Controls are created
// before the signals are connected, because the handlers write to them. The first layout makes
// room for all inputs, as the unit count is applied later by initializeTerminal.
TerminalWindow::TerminalWindow(TerminalLink& link, QWidget* parent) : QWidget(parent), m_link(link)
{
    setObjectName(QStringLiteral("formDevice"));
    createControls();
    placeControls(inputsPerTerminal);
    connect(&m_link, &TerminalLink::stateChanged, this, &TerminalWindow::showState);
    connect(&m_link, &TerminalLink::inputChanged, this, &TerminalWindow::showInput);
    connect(&m_link, &TerminalLink::hostNotFound, this, &TerminalWindow::showHostNotFound);
    // Both notices overwrite the status text. The second one turns the dark red background white
    // again and leaves the time of the end standing.
    connect(&m_link, &TerminalLink::sabotageStarted, this,
            [this] { setStatus(QStringLiteral("Sabotageversuch erkannt am ") + nowText(), darkRed); });
    connect(&m_link, &TerminalLink::sabotageStopped, this,
            [this] { setStatus(QStringLiteral("Sabotageversuch beendet am ") + nowText(), white); });
}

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
        // A plain label does not fill its own background; without this the state colour from
        // showInput would not appear.
        label->setAutoFillBackground(true);
        setBackground(label, QPalette::WindowText, white);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        // Input names are free text, so markup characters in them are shown as typed.
        label->setTextFormat(Qt::PlainText);
        m_lblStatus[k] = label;
    }
    connect(m_btnConnect, &QPushButton::clicked, this, &TerminalWindow::toggleConnection);
    connect(m_txtIP, &QLineEdit::textChanged, this, &TerminalWindow::txtIPChange);
    // The link is cut before the settings are requested, so the terminal does not stay connected
    // while its units and names are being edited.
    connect(m_btnOptions, &QPushButton::clicked, this, [this] {
        m_link.disconnectFromTerminal();
        Q_EMIT optionsRequested(m_link.index());
    });
}

void TerminalWindow::placeControls(int units)
{
    const int labelHeight = statusLabelHeightTwips;
    m_txtStatus->setGeometry(twipsRect(leftTwips, 120, controlWidthTwips, 600));
    m_seinheitLabel->setGeometry(twipsRect(leftTwips, 840, 700, 315));
    m_txtIP->setGeometry(twipsRect(leftTwips + 720, 840, controlWidthTwips - 720, 315));
    m_btnConnect->setGeometry(twipsRect(leftTwips, 1260, controlWidthTwips, optionsButtonHeightTwips));
    // Every label gets a place, even beyond the unit count, where it would overlap the options
    // button; initializeTerminal hides those.
    for (int k = 0; k < inputsPerTerminal; ++k)
        m_lblStatus[k]->setGeometry(
            twipsRect(leftTwips, labelsTopTwips + k * labelHeight, controlWidthTwips, labelHeight));
    // Sits 50 twips below the last used label. With two units its top is at 1850 twips plus two
    // label heights, and the window ends 470 twips below its lower edge.
    m_btnOptions->setGeometry(
        twipsRect(leftTwips, units * labelHeight + labelsTopTwips + 50, controlWidthTwips, optionsButtonHeightTwips));
    setFixedSize(twipsToPixels(controlWidthTwips + 2 * leftTwips),
                 twipsToPixels(units * labelHeight + labelsTopTwips + 2 * optionsButtonHeightTwips + 120));
}

void TerminalWindow::initializeTerminal()
{
    {
        // Showing the stored address is no edit by the user.
        const QSignalBlocker blocker(m_txtIP);
        m_txtIP->setText(m_link.settingsAddress());
    }
    const TerminalLink::AddressCheck check = m_link.start();
    // Without an address the setup stops here and the field asks for one. An address that is
    // NotConnectable is reported, but the labels are still set up.
    if (check == TerminalLink::AddressCheck::NotAnAddress) {
        m_txtStatus->setPlainText(QStringLiteral("Bitte Terminal IP Adresse eingeben"));
        return;
    }
    reportAddressCheck(check);
    const int units = m_link.units();
    // Placed first: the texts are fitted to the labels' widths.
    placeControls(units);
    for (int k = 0; k < inputsPerTerminal; ++k) {
        // With two units, labels 0 and 1 are visible. The hidden ones are filled as well, which
        // does no harm.
        m_lblStatus[k]->setVisible(k < units);
        showInput(k);
    }
    showState();
    m_txtStatus->setPlainText(QStringLiteral("Terminal initialisiert."));
}

void TerminalWindow::toggleConnection()
{
    // The text is checked before either action. Editing it has already ended a wanted connection
    // through txtIPChange, so a click after an edit normally means connect.
    const QString address = m_txtIP->text();
    if (!isIPText(address)) {
        MessageBox::information(this, QStringLiteral("Fehlerhafte IP Adresse !"));
        return;
    }
    if (m_link.wantsConnection()) {
        m_link.disconnectFromTerminal();
        return;
    }
    reportAddressCheck(m_link.connectTo(address));
}

// NotAnAddress gets no box here: initializeTerminal writes its own prompt, and toggleConnection
// tests the text before connecting.
void TerminalWindow::reportAddressCheck(TerminalLink::AddressCheck check)
{
    if (check == TerminalLink::AddressCheck::NotConnectable)
        MessageBox::information(this, QStringLiteral("Fehlerhafte Adresse !"));
}

// An edited text no longer matches the address in use, so the first change ends the connection;
// the button starts the next one.
void TerminalWindow::txtIPChange()
{
    if (m_link.wantsConnection())
        m_link.disconnectFromTerminal();
}

// The caption follows the wish for a connection and the colour follows the actual state, so a
// wanted terminal that cannot be reached shows "Trennen..." beside a red field.
void TerminalWindow::showState()
{
    m_btnConnect->setText(m_link.wantsConnection() ? captionDisconnect : captionConnect);
    setBackground(m_txtIP, QPalette::Base, addressColour(m_link.state()));
}

void TerminalWindow::showInput(int k)
{
    const InputLook look = inputLook(m_link.inputStatus(k));
    QLabel* label = m_lblStatus[k];
    setBackground(label, QPalette::Window, look.colour);
    // A long input name gives way, never the state word after it.
    const QString prefix = QStringLiteral("Zähler (");
    const QString suffix = QStringLiteral(")  ") + QLatin1String(look.word);
    const QFontMetrics metrics = label->fontMetrics();
    // The name gets what the fixed parts leave over: in 180 pixels with 110 for prefix and suffix,
    // 70 remain. The difference can be negative in a narrow label, hence the lower limit of 0
    // below.
    const int nameWidth = label->contentsRect().width() - metrics.horizontalAdvance(prefix + suffix);
    const QString name = metrics.elidedText(m_link.inputName(k).trimmed(), Qt::ElideRight, std::max(nameWidth, 0));
    label->setText(QStringLiteral("Kunden gezählt      ") + QString::number(m_link.dayTotal(k)) + QLatin1Char('\n') +
                   prefix + name + suffix);
}

void TerminalWindow::showHostNotFound()
{
    // The refresh tick goes on while the box is open; one box at a time is enough.
    static bool showing = false;
    // The flag is static and so covers the windows of all terminals: a report from another one
    // while the box is open is dropped, not queued.
    if (showing)
        return;
    showing = true;
    MessageBox::information(this, QStringLiteral("GetHostByName lieferte ungültiges Ergebnis!"));
    showing = false;
}

// Replaces the former text, so the field shows the latest message and is no running log.
void TerminalWindow::setStatus(const QString& text, const QColor& background)
{
    setBackground(m_txtStatus, QPalette::Base, background);
    m_txtStatus->setPlainText(text);
}
