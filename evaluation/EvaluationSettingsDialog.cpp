/*
 * Edits the stored evaluation settings in a window that does not block the others. The constructor
 * only builds the widgets; open() fills them through load(), and OK writes them through
 * storeSettings() and closes. Closing the window any other way stores nothing. load() and
 * storeSettings() name the same sections and keys separately, so a renamed key has to change in
 * both.
 */
#include "evaluation/EvaluationSettingsDialog.h"

#include "core/counting/BalanceFactor.h"
#include "core/settings/EvaluationSettings.h"
#include "ui/PrinterChoice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString optionen = QStringLiteral("Optionen");

// The parent owns the widgets that label() and named() create, so nothing here deletes them.
QLabel* label(const QString& name, const QString& text, QWidget* parent)
{
    auto* created = new QLabel(text, parent);
    created->setObjectName(name);
    return created;
}

template <class Widget> Widget* named(const QString& name, QWidget* parent)
{
    auto* created = new Widget(parent);
    created->setObjectName(name);
    return created;
}

// The file numbers the states 0 off, 1 on, 2 undecided; Qt puts undecided in the middle.
Qt::CheckState checkState(int stored)
{
    // A cast would swap on and undecided, because Qt::PartiallyChecked is 1 and Qt::Checked is 2.
    // Any number other than 1 and 2 counts as off.
    return stored == 1 ? Qt::Checked : stored == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
}

int storedState(Qt::CheckState state)
{
    // The reverse of checkState(), so an undecided state that was loaded as 2 is written back as
    // 2.
    return state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 2 : 0;
}

} // namespace

EvaluationSettingsDialog::EvaluationSettingsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Einstellungen"));
    setWindowTitle(QStringLiteral("Einstellungen"));
    setModal(false);

    // The input widgets are created in reading order, which Qt also uses as the tab order.
    m_dbPfadKz = named<QLineEdit>(QStringLiteral("dbPfadKz"), this);
    m_dbPfadKz->setMinimumWidth(280);
    m_combo1 = named<QComboBox>(QStringLiteral("Combo1"), this);
    m_textTag = named<QLineEdit>(QStringLiteral("textTag"), this);
    m_textTag->setMaximumWidth(40);
    m_timeRestriction = named<QCheckBox>(QStringLiteral("chk_timeRestriction"), this);
    m_timeRestriction->setText(QStringLiteral(" Lediglich Daten auswerten zwischen"));
    m_uhr1 = named<QLineEdit>(QStringLiteral("uhr1"), this);
    m_uhr2 = named<QLineEdit>(QStringLiteral("uhr2"), this);
    m_uhr1->setMaximumWidth(40);
    m_uhr2->setMaximumWidth(40);
    m_balanceAdjusted = named<QCheckBox>(QStringLiteral("chkAusgleich"), this);
    m_balanceAdjusted->setText(QStringLiteral("Bilanz zusätzlich ausgeglichen ausweisen"));
    // The two numbers come from BalanceFactor's constants, so the text follows when they change.
    m_balanceAdjusted->setToolTip(
        QStringLiteral("Spalte „Bilanz ausgeglichen“: die Ausgänge mit dem Verhältnis von Eingängen zu "
                       "Ausgängen der letzten %1 Zähltage gewichtet (ab %2 Zähltagen).")
            .arg(BalanceFactor::closedDays)
            .arg(BalanceFactor::minimumDays));
    auto* ok = named<QPushButton>(QStringLiteral("Command3"), this);
    ok->setText(QStringLiteral("OK"));
    // Enter in one of the text fields also presses this button, and so stores the settings.
    ok->setDefault(true);

    auto* layout = new QGridLayout(this);
    layout->addWidget(label(QStringLiteral("Label1"), QStringLiteral("Datenbank Tallero"), this), 0, 0);
    layout->addWidget(m_dbPfadKz, 0, 1);
    layout->addWidget(
        label(QStringLiteral("Label3"), QStringLiteral("Drucker für die Ausgabe von Tabellen/ Statistiken"), this), 1,
        0);
    layout->addWidget(m_combo1, 1, 1);
    // Always created, while load() decides at each opening whether it shows, since printers can be
    // added or removed in between.
    m_noPrinter = label(QStringLiteral("lblKeinDrucker"),
                        QStringLiteral("Kein Drucker installiert – gedruckt wird in eine PDF-Datei."), this);
    // Shares row 5 with the OK button. The grid positions are explicit, so the order of these
    // calls does not matter for the layout.
    layout->addWidget(m_noPrinter, 5, 0);
    auto* monthly = new QHBoxLayout;
    monthly->addWidget(label(QStringLiteral("Label6"), QStringLiteral("Monatliche Statistik am"), this));
    monthly->addWidget(m_textTag);
    monthly->addWidget(label(QStringLiteral("Label4"), QStringLiteral("sten"), this));
    monthly->addWidget(label(QStringLiteral("Label5"), QStringLiteral("eines jeden Monats ausdrucken."), this));
    monthly->addStretch();
    layout->addLayout(monthly, 2, 0, 1, 2);
    auto* hours = new QHBoxLayout;
    hours->addWidget(m_timeRestriction);
    hours->addWidget(m_uhr1);
    hours->addWidget(label(QStringLiteral("Label8"), QStringLiteral("und"), this));
    hours->addWidget(m_uhr2);
    hours->addWidget(label(QStringLiteral("Label9"), QStringLiteral("Uhr."), this));
    hours->addStretch();
    layout->addLayout(hours, 3, 0, 1, 2);
    layout->addWidget(m_balanceAdjusted, 4, 0, 1, 2);
    layout->addWidget(ok, 5, 1, Qt::AlignRight);

    // Only this button stores anything; Escape and the title bar's close button go past it.
    connect(ok, &QPushButton::clicked, this, [this] {
        storeSettings();
        close();
    });
}

void EvaluationSettingsDialog::open()
{
    // An open window keeps what the user has typed; loading again would overwrite it. In that case
    // the calls below merely bring it to the front. Unlike QDialog::open(), this leaves the window
    // non-modal.
    if (!isVisible())
        load();
    show();
    raise();
    activateWindow();
}

void EvaluationSettingsDialog::load()
{
    // Printing into a PDF file always works, so a missing printer is a note, not a failure.
    m_noPrinter->setVisible(PrinterChoice::installedPrinters().isEmpty());
    const QString stored = EvaluationSettings::drucker();
    // load() runs at each opening, so without this the printers would be listed twice the second
    // time.
    m_combo1->clear();
    m_combo1->addItems(PrinterChoice::choices());
    const QString wanted = stored.isEmpty() ? PrinterChoice::defaultChoice() : stored;
    // A stored printer that is no longer offered gives index -1 and an empty current text. The
    // next step then falls back to the default choice, and OK stores whatever is shown in place of
    // the missing name.
    m_combo1->setCurrentIndex(m_combo1->findText(wanted, Qt::MatchExactly | Qt::MatchCaseSensitive));
    if (m_combo1->currentText().isEmpty())
        m_combo1->setCurrentIndex(m_combo1->findText(PrinterChoice::defaultChoice()));

    m_dbPfadKz->setText(EvaluationSettings::read(QStringLiteral("Datenbank"), QStringLiteral("pfadKZ"),
                                                 QStringLiteral("C:\\\\Programme\\\\Zaehler\\\\tallero.mdb")));
    m_textTag->setText(EvaluationSettings::read(optionen, QStringLiteral("monatsTag"), QStringLiteral("1")));
    const int state = EvaluationSettings::wholeNumber(
        EvaluationSettings::read(optionen, QStringLiteral("auswertungUhzeit"), QStringLiteral("0")), 0);
    m_timeRestriction->setCheckState(checkState(std::clamp(state, 0, 2)));
    // A stored "2" is shown as it is; otherwise a click only ever switches between off and on.
    m_timeRestriction->setTristate(state == 2);
    m_uhr1->setText(EvaluationSettings::read(optionen, QStringLiteral("uhrZeit1"), QStringLiteral("08")));
    m_uhr2->setText(EvaluationSettings::read(optionen, QStringLiteral("uhrZeit2"), QStringLiteral("18")));
    m_balanceAdjusted->setChecked(EvaluationSettings::balanceAdjusted());
}

void EvaluationSettingsDialog::storeSettings()
{
    // Every field is written, changed or not, so a default that load() merely displayed becomes a
    // stored value after OK.
    EvaluationSettings::write(QStringLiteral("Datenbank"), QStringLiteral("pfadKZ"), m_dbPfadKz->text());
    EvaluationSettings::write(optionen, QStringLiteral("Drucker"), m_combo1->currentText());
    EvaluationSettings::write(optionen, QStringLiteral("monatsTag"), m_textTag->text());
    EvaluationSettings::write(optionen, QStringLiteral("auswertungUhzeit"),
                              QString::number(storedState(m_timeRestriction->checkState())));
    EvaluationSettings::write(optionen, QStringLiteral("uhrZeit1"), m_uhr1->text());
    EvaluationSettings::write(optionen, QStringLiteral("uhrZeit2"), m_uhr2->text());
    EvaluationSettings::setBalanceAdjusted(m_balanceAdjusted->isChecked());
    // Comes after all the writes, so a receiver that reads the settings finds the new ones. It is
    // sent on each OK, even when the path is the same as before.
    Q_EMIT pathStored(m_dbPfadKz->text());
}
