/*
 * Edits the floor settings held in StationSettings: how many floors there are, whether they are
 * counted, which terminal addresses belong to a floor and how many people it holds. Choosing a
 * floor in the combo box loads its capacity and addresses, and moving addresses between the two
 * lists changes just the widgets until save() writes them back. Combo box indexes start at 0 while
 * floors in the settings and in the signal start at 1, so the code adds 1 when it crosses over. A
 * hand-made occupancy correction bypasses the settings and leaves at once as a signal.
 */
#include "station/FloorDialog.h"

#include "core/counting/FloorTotals.h"
#include "core/settings/StationSettings.h"
#include "ui/MessageBox.h"
#include "ui/Named.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <cmath>
#include <limits>

namespace {

const QString captionOk = QStringLiteral("OK");
// The caption doubles as state: move() puts this text on the button, and save() takes anything
// other than captionOk to mean that the floor's list has unsaved moves.
const QString captionSaveFloor = QStringLiteral("Etage speichern");

bool listContains(const QListWidget* list, const QString& text)
{
    return !list->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty();
}

// The leading number of a text, rounded; 0 when it leads with none.
int leadingNumber(const QString& text)
{
    const QString trimmed = text.trimmed();
    int end = 0;
    // Collects digits and dots, and a minus in first place. "3 x" gives 3, "2.5" is rounded to 3,
    // and "-2" stays negative.
    while (end < trimmed.size() && (trimmed[end].isDigit() || trimmed[end] == QLatin1Char('.') ||
                                    (end == 0 && trimmed[end] == QLatin1Char('-'))))
        ++end;
    return int(std::lround(trimmed.left(end).toDouble()));
}

} // namespace

FloorDialog::FloorDialog(StationSettings& settings, QWidget* parent) : QWidget(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("formEtage"));
    setWindowTitle(QStringLiteral("Zählung auf Etagenebene"));
    createControls();
    loadEtagenOptionen();
    // Setting the text in loadEtagenOptionen() already triggers this through textChanged, but not
    // when the stored count is 0, because the field starts out as "0" and so does not change.
    floorCountChanged();
    if (m_listEtage->count() > 0)
        m_listEtage->setCurrentIndex(0);
    // With at least one floor, selecting index 0 has already filled both lists through
    // floorSelected(). This call fills the list of terminals when there is no floor to select.
    fillVorhanden();
}

void FloorDialog::createControls()
{
    m_listEtage = new QComboBox(this);
    m_listZaehlerEtage = new QListWidget(this);
    m_listZaehlerVorhanden = new QListWidget(this);
    m_label3 = new QLabel(QStringLiteral("Zähler für Etage"), this);
    m_cmdAdd = new QPushButton(QStringLiteral(">>"), this);
    m_cmdDel = new QPushButton(QStringLiteral("<<"), this);
    m_txtEtagenAnzahl = new QLineEdit(QStringLiteral("0"), this);
    m_chkEtagenzaehlung = new QCheckBox(QStringLiteral("Zählung auf Etagenebene aktivieren"), this);
    m_cmdSave = new QPushButton(captionOk, this);
    m_cancel = new QPushButton(QStringLiteral("Abbrechen"), this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Anzahl der Etagen"), this), 0, 0);
    grid->addWidget(named(m_txtEtagenAnzahl, QStringLiteral("txtEtagenAnzahl")), 0, 1);
    grid->addWidget(named(m_chkEtagenzaehlung, QStringLiteral("chkEtagenzaehlung")), 1, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Zuweisungen für Etage festlegen"), this), 2, 0);
    grid->addWidget(named(m_listEtage, QStringLiteral("listEtage")), 2, 1);
    grid->addWidget(named(m_label3, QStringLiteral("Label3")), 3, 0);
    grid->addWidget(new QLabel(QStringLiteral("Vorhandene Zähler"), this), 3, 2);
    grid->addWidget(named(m_listZaehlerEtage, QStringLiteral("listZaehlerEtage")), 4, 0, 2, 1);
    grid->addWidget(named(m_cmdDel, QStringLiteral("cmdDel")), 4, 1);
    grid->addWidget(named(m_cmdAdd, QStringLiteral("cmdAdd")), 5, 1);
    grid->addWidget(named(m_listZaehlerVorhanden, QStringLiteral("listZaehlerVorhanden")), 4, 2, 2, 1);
    grid->addWidget(named(m_cmdSave, QStringLiteral("cmdSave")), 6, 1);
    grid->addWidget(named(m_cancel, QStringLiteral("Command1")), 6, 2);
    createOccupancyControls(grid);

    connect(m_txtEtagenAnzahl, &QLineEdit::textChanged, this, &FloorDialog::floorCountChanged);
    connect(m_listEtage, &QComboBox::currentIndexChanged, this, &FloorDialog::floorSelected);
    // Both buttons share move(); the target list tells it whether the slot limit applies.
    connect(m_cmdAdd, &QPushButton::clicked, this, [this] { move(m_listZaehlerVorhanden, m_listZaehlerEtage); });
    connect(m_cmdDel, &QPushButton::clicked, this, [this] { move(m_listZaehlerEtage, m_listZaehlerVorhanden); });
    connect(m_cmdSave, &QPushButton::clicked, this, &FloorDialog::save);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
}

void FloorDialog::createOccupancyControls(QGridLayout* grid)
{
    m_txtKapazitaet = named(new QSpinBox(this), QStringLiteral("txtKapazitaet"));
    // The spin box shows "keine" in place of its lowest value, 0. The upper end is the largest
    // 16-bit value, 32767.
    m_txtKapazitaet->setRange(0, std::numeric_limits<qint16>::max());
    m_txtKapazitaet->setSpecialValueText(QStringLiteral("keine"));
    m_chkNullstellen = named(new QCheckBox(QStringLiteral("Belegung zu Beginn der Zählzeit auf 0 setzen"), this),
                             QStringLiteral("chkNullstellen"));
    m_txtBelegung = named(new QSpinBox(this), QStringLiteral("txtBelegung"));
    m_txtBelegung->setRange(0, 999999);
    m_cmdBelegung = named(new QPushButton(QStringLiteral("Belegung korrigieren"), this), QStringLiteral("cmdBelegung"));
    grid->addWidget(new QLabel(QStringLiteral("Kapazität der Etage"), this), 7, 0);
    grid->addWidget(m_txtKapazitaet, 7, 1);
    grid->addWidget(new QLabel(QStringLiteral("Personen auf der Etage"), this), 8, 0);
    grid->addWidget(m_txtBelegung, 8, 1);
    grid->addWidget(m_cmdBelegung, 8, 2);
    grid->addWidget(m_chkNullstellen, 9, 0, 1, 3);
    createBalanceControl(grid);
    connect(m_cmdBelegung, &QPushButton::clicked, this, &FloorDialog::correctOccupancyByHand);
}

void FloorDialog::createBalanceControl(QGridLayout* grid)
{
    m_chkAusgleich = named(new QCheckBox(QStringLiteral("Belegung zusätzlich ausgeglichen anzeigen"), this),
                           QStringLiteral("chkAusgleich"));
    m_chkAusgleich->setToolTip(
        QStringLiteral("Die Ausgänge werden mit dem Verhältnis von Eingängen zu Ausgängen der letzten %1 "
                       "Zähltage gewichtet, damit ein Tag bei 0 Personen endet (ab %2 Zähltagen).")
            .arg(BalanceFactor::closedDays)
            .arg(BalanceFactor::minimumDays));
    grid->addWidget(m_chkAusgleich, 10, 0, 1, 3);
}

// Sends the figure for the selected floor without touching the settings or waiting for save().
// Index 0 goes out as floor 1; with no floor selected nothing is sent.
void FloorDialog::correctOccupancyByHand()
{
    if (m_listEtage->currentIndex() < 0)
        return;
    Q_EMIT occupancyCorrected(m_listEtage->currentIndex() + 1, m_txtBelegung->value());
}

void FloorDialog::loadEtagenOptionen()
{
    m_chkNullstellen->setChecked(m_settings.floors().resetAtDayStart);
    m_chkAusgleich->setChecked(m_settings.floors().balanced);
    m_chkEtagenzaehlung->setChecked(m_settings.floors().enabled);
    m_txtEtagenAnzahl->setText(QString::number(m_settings.floors().count));
}

// Checks the count before storing anything, so a refused entry leaves the settings as they were.
// The false result makes save() stop before it stores the floor's list or closes the dialog.
bool FloorDialog::saveEtagenOptionen()
{
    const auto floors = toInt16(m_txtEtagenAnzahl->text());
    if (!floors || *floors < 0 || *floors > maxFloors) {
        MessageBox::information(
            this, QStringLiteral("Bitte als Anzahl der Etagen eine Zahl von 0 bis %1 eingeben.").arg(maxFloors));
        return false;
    }
    m_settings.setFloorCounting(m_chkEtagenzaehlung->isChecked(), *floors);
    m_settings.setOccupancyResetAtDayStart(m_chkNullstellen->isChecked());
    m_settings.setOccupancyBalanced(m_chkAusgleich->isChecked());
    // The spin box holds the capacity of the selected floor alone, so with none selected there is
    // no floor to store it under.
    if (m_listEtage->currentIndex() >= 0)
        m_settings.setFloorCapacity(m_listEtage->currentIndex() + 1, m_txtKapazitaet->value());
    m_settings.save();
    return true;
}

// Rebuilds the choice of floors while the count is being typed. Text with no leading number, or a
// negative one, gives an empty list, and a count above maxFloors is cut to it, which bounds the
// index floorSelected() uses on the tables.
void FloorDialog::floorCountChanged()
{
    // clear() and the first addItem() can both change the current index; without the blocker
    // floorSelected() would run in the middle of the rebuild.
    const QSignalBlocker blocker(m_listEtage);
    m_listEtage->clear();
    const int floors = std::min(leadingNumber(m_txtEtagenAnzahl->text()), maxFloors);
    for (int i = 1; i <= floors; ++i)
        m_listEtage->addItem(QStringLiteral("Etage %1").arg(i));
    // QComboBox selects the first item added to an empty box by itself. Going back to -1 makes the
    // next choice, even of the first floor, a change that reaches floorSelected().
    m_listEtage->setCurrentIndex(-1);
}

void FloorDialog::floorSelected(int index)
{
    if (index < 0)
        return;
    m_label3->setText(QStringLiteral("Zähler für Etage %1").arg(index + 1));
    m_txtKapazitaet->setValue(m_settings.floors().capacity[index + 1]);
    // fillVorhanden() leaves out what it finds in the floor's list, so that list has to be filled
    // first.
    fillEtage(index + 1);
    fillVorhanden();
}

void FloorDialog::fillEtage(int floor)
{
    m_listZaehlerEtage->clear();
    for (const QString& address : m_settings.floors().members[floor]) {
        // Unused slots are stored as empty strings by saveEtage() and get no line.
        if (!address.isEmpty())
            m_listZaehlerEtage->addItem(address);
    }
}

// Offers the configured terminals that are missing from the list on display. Other floors are not
// looked at, so a terminal assigned to floor 2 is still offered while floor 1 is shown.
void FloorDialog::fillVorhanden()
{
    m_listZaehlerVorhanden->clear();
    for (int i = 0; i < m_settings.terminalCount(); ++i) {
        const QString& address = m_settings.terminal(i).address;
        if (!listContains(m_listZaehlerEtage, address))
            m_listZaehlerVorhanden->addItem(address);
    }
}

// Writes the full table of slots. With two addresses in the list, slots 0 and 1 take them and the
// rest become empty, which also wipes addresses removed since the last save.
void FloorDialog::saveEtage(int floor)
{
    std::array<QString, floorTableSize> slots;
    for (int k = 0; k < floorTableSize; ++k)
        slots[k] = k < m_listZaehlerEtage->count() ? m_listZaehlerEtage->item(k)->text() : QString();
    m_settings.setFloorMembers(floor, slots);
    m_settings.save();
}

void FloorDialog::move(QListWidget* from, QListWidget* to)
{
    const bool ontoFloor = to == m_listZaehlerEtage;
    QListWidgetItem* selected = from->currentItem();
    // A floor has eleven slots.
    const bool floorFull = ontoFloor && to->count() >= floorTableSize;
    // Without a selection, with a full floor or with the address already in the target nothing
    // moves, and the button caption stays as it is.
    if (selected && selected->isSelected() && !floorFull && !listContains(to, selected->text())) {
        to->addItem(selected->text());
        // takeItem() hands the item over to the caller, so it is deleted here, after its text has
        // been added to the other list.
        delete from->takeItem(from->row(selected));
        m_cmdSave->setText(captionSaveFloor);
    }
    // Selecting the first remaining entry lets repeated clicks move one address after the other.
    if (from->count() > 0)
        from->setCurrentRow(0);
}

// The options are stored on every click that passes the check. If moves are pending, the click
// also stores the floor's list, resets the caption and keeps the dialog open; the next click then
// finds "OK" and closes it.
void FloorDialog::save()
{
    if (!saveEtagenOptionen())
        return;
    if (m_cmdSave->text() != captionOk) {
        saveEtage(m_listEtage->currentIndex() + 1);
        m_cmdSave->setText(captionOk);
        return;
    }
    close();
}
