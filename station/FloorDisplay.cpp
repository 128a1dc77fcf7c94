/*
 * Lays out one label and one read-only field per floor up front and later only repaints them. The
 * constructor creates the rows and hides those beyond the floor count. showTotals then walks the
 * readings and hands them to showReading, which sets colour, number and tooltip.
 */
#include "station/FloorDisplay.h"

#include "ui/Twips.h"

#include <QLabel>
#include <QLineEdit>
#include <algorithm>

namespace {

// The colours repeat from the seventh floor on.
const std::array<QColor, 6> rowColours = {QColor(0xC0, 0xFF, 0xC0), QColor(0xC0, 0xFF, 0xFF), QColor(0xC0, 0xC0, 0xFF),
                                          QColor(0xFF, 0xC0, 0xFF), QColor(0xFF, 0xFF, 0xC0), QColor(0xFF, 0xC0, 0xC0)};

const QColor nearCapacity(0xFF, 0xBF, 0x00);
const QColor atCapacity(0xFF, 0x40, 0x40);

// The window keeps the height of six rows unless it shows more.
constexpr int shortestRows = 6;

int rowTopTwips(int row)
{
    // Row 0 starts at 120 twips and row 5 at 1320.
    return 120 + 240 * row;
}

// The caller passes the role because a label paints its background from Window and a line edit
// from Base.
void colour(QWidget* widget, QPalette::ColorRole role, const QColor& background)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(role, background);
    widget->setPalette(palette);
    QFont font = widget->font();
    font.setBold(true);
    widget->setFont(font);
}

} // namespace

FloorDisplay::FloorDisplay(int floorCount, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("formZaehlerDisplay"));
    setWindowTitle(QStringLiteral("Etagenzähler"));
    for (int i = 0; i < rows; ++i) {
        const int top = rowTopTwips(i);
        const QColor& background = rowColours[i % rowColours.size()];
        auto* label = new QLabel(QStringLiteral("Etage %1").arg(i + 1), this);
        label->setObjectName(QStringLiteral("lblEtage_%1").arg(i));
        label->setGeometry(twipsToPixels(240), twipsToPixels(top), twipsToPixels(1335), twipsToPixels(285));
        colour(label, QPalette::Window, background);
        auto* value = new QLineEdit(this);
        value->setObjectName(QStringLiteral("txtEtage_%1").arg(i));
        value->setReadOnly(true);
        value->setFrame(false);
        value->setGeometry(twipsToPixels(1560), twipsToPixels(top), twipsToPixels(1095), twipsToPixels(285));
        colour(value, QPalette::Base, background);
        label->setVisible(i < floorCount);
        value->setVisible(i < floorCount);
        m_lblEtage[i] = label;
        m_txtEtage[i] = value;
    }
    // Three floors get the height of six: 120 + 240 * 6 + 270 = 1830 twips. Eight get 2310.
    // std::clamp needs rows to be at least shortestRows.
    setFixedSize(twipsToPixels(2865), twipsToPixels(rowTopTwips(std::clamp(floorCount, shortestRows, rows)) + 270));
}

void FloorDisplay::showTotals(const std::vector<FloorReading>& totals)
{
    // Stops at the shorter of the two, so rows without a reading keep what they showed before.
    for (int i = 0; i < rows && i < int(totals.size()); ++i)
        showReading(i, totals[size_t(i)]);
}

void FloorDisplay::showReading(int row, const FloorReading& reading)
{
    // Starting from the row's own colour brings it back once the floor drops below the warning
    // levels.
    QColor background = rowColours[size_t(row) % rowColours.size()];
    if (reading.level == FloorReading::Level::Near)
        background = nearCapacity;
    else if (reading.level == FloorReading::Level::Full)
        background = atCapacity;
    colour(m_lblEtage[row], QPalette::Window, background);
    colour(m_txtEtage[row], QPalette::Base, background);
    m_txtEtage[row]->setText(QString::number(reading.shown));
    // Counted below zero: more left than came; the display says 0 and keeps the count at hand.
    m_txtEtage[row]->setToolTip(reading.raw < 0 ? QStringLiteral("Gezählt: %1").arg(reading.raw) : QString());
}
