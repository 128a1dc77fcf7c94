/*
 * Lays out the rows of the floor window once, at fixed twip positions, and afterwards refreshes
 * their texts and colours. The constructor creates widgets for every possible floor and hides
 * those beyond floorCount, so showReading() can write to a row without checking that it exists.
 * showTotals() takes the readings in floor order, sets the window width by whether a balanced
 * figure is present, and passes each reading on to its row.
 */
#include "station/FloorDisplay.h"

#include "ui/Twips.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QStringList>
#include <algorithm>

namespace {

// The colours repeat from the seventh floor on.
const std::array<QColor, 6> rowColours = {QColor(0xC0, 0xFF, 0xC0), QColor(0xC0, 0xFF, 0xFF), QColor(0xC0, 0xC0, 0xFF),
                                          QColor(0xFF, 0xC0, 0xFF), QColor(0xFF, 0xFF, 0xC0), QColor(0xFF, 0xC0, 0xC0)};

// These two replace the row's own colour while a floor is near or at its limit.
const QColor nearCapacity(0xFF, 0xBF, 0x00);
const QColor atCapacity(0xFF, 0x40, 0x40);

// The window keeps the height of six rows unless it shows more.
constexpr int shortestRows = 6;
constexpr int widthTwips = 2865;
// Room right of the rows for "Ausgeglichen: n", taken only while a floor shows it.
constexpr int balancedWidthTwips = 1800;

// Row 0 starts at 120 twips, row 5 at 1320.
int rowTopTwips(int row)
{
    return 120 + 240 * row;
}

// The role depends on the widget: a label paints its background from Window, a line edit from
// Base.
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

// Reads the optional without a check, so callers must know that balanced is set.
QString balancedText(const FloorReading& reading)
{
    return QStringLiteral("Ausgeglichen: %1").arg(*reading.balanced);
}

// Counted below zero: more left than came; the display says 0 and keeps the count at hand. The
// balanced figure says what it was worked out with.
QString toolTipOf(const FloorReading& reading)
{
    QStringList lines;
    if (reading.raw < 0)
        lines.append(QStringLiteral("Gezählt: %1").arg(reading.raw));
    // German notation puts a comma in the factor: 0.9731 appears as 0,973.
    if (reading.balanced && reading.factor)
        lines.append(balancedText(reading) + QStringLiteral(" (Ausgänge × %1, aus %2 Zähltagen)")
                                                 .arg(QLocale(QLocale::German).toString(reading.factor->factor, 'f', 3))
                                                 .arg(reading.factor->days));
    // With no lines the result is an empty string, which removes a tooltip left from an earlier
    // reading.
    return lines.join(QLatin1Char('\n'));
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
        m_lblAusgeglichen[i] = balancedLabel(i, top, background);
    }
    // Four floors get the height of six: 120 + 240 * 6 + 270 = 1830 twips. The clamp needs
    // maxFloors to be at least six.
    setFixedSize(twipsToPixels(widthTwips),
                 twipsToPixels(rowTopTwips(std::clamp(floorCount, shortestRows, rows)) + 270));
}

// The second figure of a row, right of the count, shown only while the floor has one.
QLabel* FloorDisplay::balancedLabel(int row, int topTwips, const QColor& background)
{
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("lblAusgeglichen_%1").arg(row));
    // The count field ends at 1560 + 1095 = 2655 twips, so this label starts just right of it, in
    // the strip that showTotals() opens by widening the window.
    label->setGeometry(twipsToPixels(2700), twipsToPixels(topTwips), twipsToPixels(balancedWidthTwips - 120),
                       twipsToPixels(285));
    colour(label, QPalette::Window, background);
    label->hide();
    return label;
}

void FloorDisplay::showTotals(const std::vector<FloorReading>& totals)
{
    const bool balanced = std::any_of(totals.cbegin(), totals.cend(),
                                      [](const FloorReading& reading) { return reading.balanced.has_value(); });
    // One floor with a balanced figure is enough to widen the window from 2865 to 4665 twips; it
    // shrinks back when no reading has one.
    setFixedWidth(twipsToPixels(widthTwips + (balanced ? balancedWidthTwips : 0)));
    // Readings beyond the last row are ignored, and rows without a reading keep what they showed.
    for (int i = 0; i < rows && i < int(totals.size()); ++i)
        showReading(i, totals[size_t(i)]);
}

void FloorDisplay::showReading(int row, const FloorReading& reading)
{
    // Starting from the row's own colour brings it back once the level has dropped.
    QColor background = rowColours[size_t(row) % rowColours.size()];
    if (reading.level == FloorReading::Level::Near)
        background = nearCapacity;
    else if (reading.level == FloorReading::Level::Full)
        background = atCapacity;
    colour(m_lblEtage[row], QPalette::Window, background);
    colour(m_txtEtage[row], QPalette::Base, background);
    colour(m_lblAusgeglichen[row], QPalette::Window, background);
    m_txtEtage[row]->setText(QString::number(reading.shown));
    m_txtEtage[row]->setToolTip(toolTipOf(reading));
    m_lblAusgeglichen[row]->setText(reading.balanced ? balancedText(reading) : QString());
    // isVisibleTo() asks whether the row would show if this window did, so the answer also holds
    // while the window itself is hidden. Rows beyond the floor count stay hidden this way.
    m_lblAusgeglichen[row]->setVisible(m_lblEtage[row]->isVisibleTo(this) && reading.balanced.has_value());
}
