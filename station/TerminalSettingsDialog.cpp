/*
 * Edits the name, unit count, pulse mode, input names and directions of one terminal.
 * initializeForm has to run first: it copies the stored values into the fields and sets the index
 * under which they are saved. The unit list and the tick box steer each other through their change
 * signals, and the unit index decides which input rows are visible. save checks the fields, stores
 * them through saveTerminalEinstellungen and then emits saved, while cancel emits its own signal
 * without storing.
 */
#include "station/TerminalSettingsDialog.h"
#include "ui/Named.h"

#include "core/settings/IniDocument.h"
#include "core/settings/StationSettings.h"
#include "ui/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

const QString TerminalSettingsDialog::warningText =
    QStringLiteral("Warnung: Zwei oder mehrere Eingänge haben den gleichen Namen.\r"
                   "Dies führt dazu, dass sie in der Anwendung nicht mehr zu unterscheiden sind.\r\r"
                   "Wollen Sie trotzdem fortfahren?");

const QString TerminalSettingsDialog::controlCharacterText =
    QStringLiteral("Namen dürfen keine Steuerzeichen wie Zeilenumbrüche oder Tabulatoren enthalten.\r"
                   "Bitte korrigieren Sie die Namen.");

namespace {

// The entries of a direction list, in the order of their indices.
const std::array<InputDirection, 4> directionEntries = {InputDirection::ByName, InputDirection::Entrance,
                                                        InputDirection::Exit, InputDirection::Neither};

// ByName has its wording here because it is a choice of this list; the other entries share the
// text of directionText.
QString entryText(InputDirection direction)
{
    return direction == InputDirection::ByName ? QStringLiteral("nach Name") : directionText(direction);
}

// The position in directionEntries is also the combo box index, so Exit gives 2. inputDirections
// goes the opposite way through the same array, which is why the lists must be filled in exactly
// its order.
int entryIndex(InputDirection direction)
{
    return int(std::find(directionEntries.cbegin(), directionEntries.cend(), direction) - directionEntries.cbegin());
}

} // namespace

// Compares each pair of used inputs once. With unitIndex 2 the pairs are 0-1, 0-2 and 1-2; with 0
// or -1 there is no pair and the result is false. Two empty names count as equal.
bool hasDuplicateInputNames(const InputNames& names, int unitIndex)
{
    // Keeps the loops inside the array even if the index were larger than the last input.
    const int last = std::min(unitIndex, inputsPerTerminal - 1);
    for (int a = 0; a <= last; ++a) {
        for (int b = a + 1; b <= last; ++b) {
            if (names[a] == names[b])
                return true;
        }
    }
    return false;
}

void saveTerminalEinstellungen(StationSettings& settings, int i, const TerminalEinstellungen& values)
{
    // Works on a copy of the stored entry, so values the dialog does not edit, such as the
    // address, are passed on as they were.
    TerminalSettings terminal = settings.terminal(i);
    terminal.name = values.name;
    terminal.independentInputs = values.kUnabhaengig;
    // The list has no selection when the stored count lies outside it; its empty text gives no
    // number, and the old count survives an OK.
    if (const auto units = toInt16(values.einheiten))
        terminal.units = *units;
    terminal.inputNames = values.eingangNamen;
    terminal.directions = values.richtungen;
    settings.setTerminalNaming(i, terminal);
    settings.save();
}

TerminalSettingsDialog::TerminalSettingsDialog(StationSettings& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("formDeviceEinstellungen"));
    setWindowTitle(QStringLiteral("lokale Einstellungen"));
    createControls();
    // Connected after the controls are built, because filling the unit list selects its first
    // entry and would otherwise already run chooseUnits. qOverload names the int form of the
    // signal.
    connect(m_cmboEinheiten, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &TerminalSettingsDialog::chooseUnits);
    connect(m_chkGetrennt, &QCheckBox::toggled, this, &TerminalSettingsDialog::chooseIndependentInputs);
    connect(m_cmdOK, &QPushButton::clicked, this, &TerminalSettingsDialog::save);
    connect(m_cancel, &QPushButton::clicked, this, &TerminalSettingsDialog::cancel);
}

void TerminalSettingsDialog::createControls()
{
    m_label1 = named(new QLabel(QStringLiteral(" IP Adresse"), this), QStringLiteral("Label1"));
    // The address is only shown; the terminal window owns it.
    m_ip = named(new QLineEdit(this), QStringLiteral("ip"));
    m_ip->setReadOnly(true);
    m_label3 = named(new QLabel(QStringLiteral(" Name des Zählers"), this), QStringLiteral("Label3"));
    m_iname = named(new QLineEdit(this), QStringLiteral("iname"));

    auto* frame = named(new QGroupBox(QStringLiteral("Namen zuweisen"), this), QStringLiteral("Frame1"));
    auto* names = new QGridLayout(frame);
    // Rows are created for every possible input, whatever the terminal uses; chooseUnits hides
    // those beyond the count.
    for (int k = 0; k < inputsPerTerminal; ++k) {
        m_el[k] =
            named(new QLabel(QStringLiteral(" Eingang/Ausgang %1").arg(k + 1), frame), QStringLiteral("el_%1").arg(k));
        m_e[k] = named(new QLineEdit(frame), QStringLiteral("e_%1").arg(k));
        m_richtung[k] = named(new QComboBox(frame), QStringLiteral("cmboRichtung_%1").arg(k));
        for (const InputDirection direction : directionEntries)
            m_richtung[k]->addItem(entryText(direction));
        m_richtung[k]->setToolTip(QStringLiteral("Richtung für Bilanz und Etagenzählung"));
        names->addWidget(m_el[k], k, 0);
        names->addWidget(m_e[k], k, 1);
        names->addWidget(m_richtung[k], k, 2);
    }

    m_label2 = named(new QLabel(QStringLiteral(" Anzahl der Einheiten für Zähler"), this), QStringLiteral("Label2"));
    m_cmboEinheiten = named(new QComboBox(this), QStringLiteral("cmboEinheiten"));
    // Each text is one more than its index. save stores the text, while chooseUnits and the
    // duplicate check work with the index.
    m_cmboEinheiten->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    m_chkGetrennt = named(new QCheckBox(QStringLiteral("Einfacher Zählimpuls (keine Richtungsabhängigkeit)"), this),
                          QStringLiteral("chkGetrennt"));
    m_cmdOK = named(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("cmdOK"));
    m_cancel = named(new QPushButton(QStringLiteral("Abbrechen"), this), QStringLiteral("Command1"));

    auto* fields = new QGridLayout;
    fields->addWidget(m_label1, 0, 0);
    fields->addWidget(m_ip, 0, 1);
    fields->addWidget(m_label3, 1, 0);
    fields->addWidget(m_iname, 1, 1);
    fields->addWidget(m_label2, 2, 0);
    fields->addWidget(m_cmboEinheiten, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cmdOK);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(m_chkGetrennt);
    layout->addWidget(frame);
    layout->addLayout(buttons);
}

void TerminalSettingsDialog::initializeForm(int terminalIndex)
{
    const TerminalSettings& terminal = m_settings.terminal(terminalIndex);
    m_terminalIndex = terminalIndex;
    m_ip->setText(terminal.address);
    m_iname->setText(terminal.name);
    for (int k = 0; k < inputsPerTerminal; ++k) {
        m_e[k]->setText(terminal.inputNames[k]);
        m_richtung[k]->setCurrentIndex(entryIndex(terminal.directions[k]));
    }
    // Has to come before the unit list is set, because clearing the tick moves the list to two
    // units. For a terminal stored with one unit and no tick, the reverse order could end at 2.
    m_chkGetrennt->setChecked(terminal.independentInputs);
    const int units = terminal.units;
    // A count of 3 selects index 2. A count outside the list, such as 0, selects nothing.
    m_cmboEinheiten->setCurrentIndex(units >= 1 && units <= inputsPerTerminal ? units - 1 : -1);
    // Called directly because the list sends no signal when its index stays the same. In a new
    // dialog the index is already 0, so a terminal with one unit would otherwise show all rows.
    chooseUnits(m_cmboEinheiten->currentIndex());
    setWindowTitle(QStringLiteral("lokale Einstellungen für Zähler ") + QString::number(terminalIndex));
}

// x is the list index, not the count: 1 shows rows 0 and 1, and -1 hides them all.
void TerminalSettingsDialog::chooseUnits(int x)
{
    // Three or four inputs cannot form direction pairs.
    if (x > 1 && !m_chkGetrennt->isChecked())
        m_chkGetrennt->setChecked(true);
    // Hidden fields keep their contents, so a name reappears when the count is raised again.
    for (int k = 0; k < inputsPerTerminal; ++k) {
        m_e[k]->setVisible(k <= x);
        m_el[k]->setVisible(k <= x);
        m_richtung[k]->setVisible(k <= x);
    }
}

// Clearing the tick at four units selects index 1, whose signal runs chooseUnits(1). That call
// does not set the tick again, since 1 is not above 1, so the two handlers come to rest.
void TerminalSettingsDialog::chooseIndependentInputs(bool ticked)
{
    // Direction-dependent counting always uses one pair of inputs.
    if (!ticked)
        m_cmboEinheiten->setCurrentIndex(1);
}

// Reads hidden rows too, so names beyond the chosen count are stored with the others instead of
// being lost.
InputNames TerminalSettingsDialog::inputNames() const
{
    InputNames names;
    for (int k = 0; k < inputsPerTerminal; ++k)
        names[k] = m_e[k]->text();
    return names;
}

// Turns each list index back into its direction, for example 1 into Entrance, for hidden rows as
// well.
InputDirections TerminalSettingsDialog::inputDirections() const
{
    InputDirections directions;
    for (int k = 0; k < inputsPerTerminal; ++k)
        directions[k] = directionEntries[size_t(m_richtung[k]->currentIndex())];
    return directions;
}

void TerminalSettingsDialog::save()
{
    // Unstorable text is refused without a way round it. The test covers hidden names too, because
    // they are also stored.
    const InputNames names = inputNames();
    if (!IniDocument::isStorable(m_iname->text()) ||
        !std::all_of(names.cbegin(), names.cend(), [](const QString& name) { return IniDocument::isStorable(name); })) {
        MessageBox::show(this, QStringLiteral("Warnung"), controlCharacterText, QMessageBox::Ok, QMessageBox::Warning);
        return;
    }
    // This check looks at the visible names alone and can be overruled. Any answer but Yes returns
    // to the open dialog with nothing stored.
    if (hasDuplicateInputNames(names, m_cmboEinheiten->currentIndex()) &&
        MessageBox::show(this, QStringLiteral("Warnung"), warningText, QMessageBox::Yes | QMessageBox::No,
                         QMessageBox::Warning) != QMessageBox::Yes)
        return;
    TerminalEinstellungen values;
    values.name = m_iname->text();
    values.kUnabhaengig = m_chkGetrennt->isChecked();
    values.einheiten = m_cmboEinheiten->currentText();
    values.eingangNamen = names;
    values.richtungen = inputDirections();
    saveTerminalEinstellungen(m_settings, m_terminalIndex, values);
    // Emitted after storing, because the terminal connects again with the settings it then finds.
    Q_EMIT saved(m_terminalIndex);
    close();
}

void TerminalSettingsDialog::cancel()
{
    // The fields are left unread; the next initializeForm fills them again from the settings.
    Q_EMIT cancelled(m_terminalIndex);
    close();
}
