/*
 * Builds a small frameless window out of labels and handles the mouse for all of them in one event
 * filter, since they lie over the window and are hit first. The filter moves the window, writes
 * its place to the settings file on release and toggles the main window. Places are stored in
 * twips and converted to pixels for display. A file-wide pointer holds the newest window, so its
 * live place takes precedence over the stored one.
 */
#include "station/StatusWindow.h"

#include "core/central/CentralUpload.h"
#include "core/settings/IniFile.h"
#include "ui/Twips.h"

#include <QLabel>
#include <QMouseEvent>

namespace {

StatusWindow* current = nullptr;

constexpr QPoint designedPositionTwips(600, 600);
constexpr int boxWidthTwips = 2055;
constexpr int boxHeightTwips = 375;
constexpr int windowHeightTwips = 1815;

// Text that does not parse as a number gives the fallback; a fraction is rounded, so 600.6 becomes
// 601.
int storedTwips(const char* key, int fallback)
{
    bool ok = false;
    const float value =
        ReadINI(settingsFile(), QStringLiteral("FensterPosition"), QLatin1String(key), QString()).toFloat(&ok);
    return ok ? qRound(value) : fallback;
}

// The coordinates fall back separately: a readable LeftPos is kept even when TopPos is not
// readable.
QPoint storedPositionTwips(QPoint fallback)
{
    return {storedTwips("LeftPos", fallback.x()), storedTwips("TopPos", fallback.y())};
}

} // namespace

StatusWindow::StatusWindow(QWidget* mainWindow, const CentralUpload* upload)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("formStatus"));
    setWindowTitle(QStringLiteral("Status"));
    auto* label1 = new QLabel(this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setGeometry(0, twipsToPixels(-120), twipsToPixels(4335), twipsToPixels(1815));
    label1->installEventFilter(this);
    // Corners of the four boxes of a block; the second block lies 840 twips lower. Its last boxes
    // start at 360 + 840 = 1200 and end at 1200 + 375 = 1575, where the strip for the upload state
    // begins.
    const std::array<QPoint, 4> status1 = {QPoint(0, 0), QPoint(2160, 0), QPoint(0, 360), QPoint(2160, 360)};
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < 4; ++i) {
            auto* box = new QLabel(this);
            box->setObjectName(QStringLiteral("status%1_%2").arg(row + 1).arg(i));
            box->setAutoFillBackground(true);
            QPalette palette = box->palette();
            palette.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
            box->setPalette(palette);
            box->setGeometry(twipsToPixels(status1[i].x()), twipsToPixels(status1[i].y() + row * 840),
                             twipsToPixels(boxWidthTwips), twipsToPixels(boxHeightTwips));
            box->installEventFilter(this);
        }
    }
    setFixedSize(twipsToPixels(boxWidthTwips), twipsToPixels(windowHeightTwips));
    const QPoint place = storedPositionTwips(designedPositionTwips);
    move(twipsToPixels(place.x()), twipsToPixels(place.y()));
    if (upload)
        showCentralStatus(*upload);
    current = this;
}

void StatusWindow::showCentralStatus(const CentralUpload& upload)
{
    // Below the status boxes, in the strip the window has left free.
    constexpr int topTwips = 1575;
    auto* line = new QLabel(this);
    line->setObjectName(QStringLiteral("lblZentrale"));
    line->setGeometry(0, twipsToPixels(topTwips), twipsToPixels(boxWidthTwips),
                      twipsToPixels(windowHeightTwips - topTwips));
    QFont font = line->font();
    font.setPointSizeF(font.pointSizeF() * 0.8);
    line->setFont(font);
    line->installEventFilter(this);
    // The label is the context of the connection, so Qt ends it with the label. The direct call
    // below fills in the present state, because the signal reports later changes.
    const auto show = [line](const CentralStatus& status) {
        line->setText(status.text());
        line->setToolTip(status.error);
    };
    show(upload.status());
    connect(&upload, &CentralUpload::statusChanged, line, show);
}

StatusWindow::~StatusWindow()
{
    // A window built later may have taken over the pointer, which must then stay.
    if (current == this)
        current = nullptr;
}

StatusWindow* StatusWindow::instance()
{
    return current;
}

bool StatusWindow::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_dragging = true;
        // Keeping the grip point relative to the window's corner prevents a jump: pressed at x 130
        // with the window at 100, the offset is 30, and moving to 150 puts the window at 120.
        m_dragOffset = static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - pos();
        return true;
    case QEvent::MouseMove:
        if (m_dragging)
            move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_dragOffset);
        return true;
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        savePosition();
        return true;
    case QEvent::MouseButtonDblClick:
        m_mainWindow->setVisible(!m_mainWindow->isVisible());
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void StatusWindow::savePosition()
{
    WriteINI(settingsFile(), QStringLiteral("FensterPosition"), QStringLiteral("LeftPos"),
             QString::number(float(pixelsToTwips(x()))));
    WriteINI(settingsFile(), QStringLiteral("FensterPosition"), QStringLiteral("TopPos"),
             QString::number(float(pixelsToTwips(y()))));
}

QPoint statusWindowPositionTwips()
{
    if (current)
        return {pixelsToTwips(current->x()), pixelsToTwips(current->y())};
    return storedPositionTwips(designedPositionTwips);
}
