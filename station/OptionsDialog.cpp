/*
 * Lets the user edit the general station options and stores them. The dialog gathers the typed
 * texts in a GeneralOptions value, checkGeneralOptions returns either a refusal text or nothing,
 * and saveGeneralOptions converts the texts and writes the settings. The check must come first,
 * because saving relies on each number being valid. Both go through wholeNumberIn with the same
 * bounds.
 */
#include "station/OptionsDialog.h"
#include "ui/Named.h"

#include "core/settings/StationSettings.h"
#include "ui/MessageBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// Upper bound for the minutes of the connection check, shared by check, message and save so that
// they agree.
constexpr int maxInt16 = 32767;

} // namespace

// Returns the number only if the whole trimmed text consists of digits and lies within the bounds,
// both ends included. " 07 " gives 7, while an empty text, "-5", "+5", "1.5" and "12a" give no
// value.
std::optional<int> wholeNumberIn(const QString& text, int minimum, int maximum)
{
    // Nine digits reach at most 999999999, which fits an int, so the conversion below cannot
    // overflow. The pattern is static and therefore built once.
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,9}")));
    const QString trimmed = text.trimmed();
    if (!digits.match(trimmed).hasMatch())
        return std::nullopt;
    const int value = trimmed.toInt();
    if (value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

// Reports the first violation only, in the order terminals, minutes, time; no value means that all
// fields are acceptable. Zero is allowed for the number of terminals and for the minutes.
std::optional<QString> checkGeneralOptions(const GeneralOptions& options)
{
    if (!wholeNumberIn(options.anzahl, 0, maxTerminals))
        return QStringLiteral("Bitte geben Sie als Anzahl der vorhandenen Tallero eine ganze Zahl von 0 bis %1 ein.")
            .arg(maxTerminals);
    if (!wholeNumberIn(options.minutenIntervall, 0, maxInt16))
        return QStringLiteral("Bitte geben Sie für die Kontrolle der Verbindung eine ganze Zahl von Minuten "
                              "von 0 bis %1 ein.")
            .arg(maxInt16);
    // Hour and minute share one message: 23:59 passes, while 24:00 fails on the hour and 12:60 on
    // the minute.
    if (!wholeNumberIn(options.stunde, 0, 23) || !wholeNumberIn(options.minute, 0, 59))
        return QStringLiteral("Bitte geben Sie als Uhrzeit der Synchronisation eine Stunde von 0 bis 23 und eine "
                              "Minute von 0 bis 59 ein.");
    return std::nullopt;
}

// Requires options that checkGeneralOptions has accepted: dereferencing an empty optional is
// undefined behaviour. A bound changed there must be changed here as well. All values are set
// before the single save at the end.
void saveGeneralOptions(StationSettings& settings, const GeneralOptions& options)
{
    settings.setSynchronizeTime(*wholeNumberIn(options.stunde, 0, 23), *wholeNumberIn(options.minute, 0, 59));
    settings.setTerminalCount(*wholeNumberIn(options.anzahl, 0, maxTerminals));
    settings.setConnectionCheckMinutes(*wholeNumberIn(options.minutenIntervall, 0, maxInt16));
    settings.setCountsInputStates(options.zaehlimpuls);
    settings.save();
}

// createControls runs first because the member pointers are not set before it. The current
// settings then replace the texts given to the fields there.
OptionsDialog::OptionsDialog(StationSettings& settings, QWidget* parent) : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("formOptions"));
    setWindowTitle(QStringLiteral("Optionen"));
    createControls();
    connect(m_cmdSave, &QPushButton::clicked, this, &OptionsDialog::save);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    m_txtCheckConnectionInterval->setText(QString::number(settings.connectionCheckMinutes()));
    m_txtAnzahl->setText(QString::number(settings.terminalCount()));
    m_hh->setText(QString::number(settings.synchronizeHour()));
    m_mm->setText(QString::number(settings.synchronizeMinute()));
    m_chkZaehlImpuls->setChecked(settings.countsInputStates());
}

void OptionsDialog::createControls()
{
    m_label1 = named(new QLabel(QStringLiteral("Anzahl der vorhandenen Tallero"), this), QStringLiteral("Label1"));
    m_txtAnzahl = named(new QLineEdit(QStringLiteral("1"), this), QStringLiteral("txtAnzahl"));
    m_label2 = named(new QLabel(QStringLiteral("Kontrolle der Verbindung (Minuten)"), this), QStringLiteral("Label2"));
    m_txtCheckConnectionInterval =
        named(new QLineEdit(QStringLiteral("30"), this), QStringLiteral("txtCheckConnectionInterval"));
    m_label3 = named(new QLabel(QStringLiteral("Uhrzeit der Synchronization offline - online"), this),
                     QStringLiteral("Label3"));
    m_hh = named(new QLineEdit(this), QStringLiteral("hh"));
    m_mm = named(new QLineEdit(this), QStringLiteral("mm"));
    m_chkZaehlImpuls = named(new QCheckBox(QStringLiteral("Zählimpuls kommt von der Steuereinheit"), this),
                             QStringLiteral("chkZaehlImpuls"));
    m_cmdSave = named(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("cmdSave"));
    m_cmdSave->setDefault(true);
    m_cancel = named(new QPushButton(QStringLiteral("Abbrechen"), this), QStringLiteral("Command1"));
    // An auto-default button would take over Enter when focused; with this off, Enter keeps
    // triggering OK.
    m_cancel->setAutoDefault(false);

    auto* time = new QHBoxLayout;
    time->addWidget(m_hh);
    time->addWidget(new QLabel(QStringLiteral(":"), this));
    time->addWidget(m_mm);
    auto* fields = new QGridLayout;
    fields->addWidget(m_label1, 0, 0);
    fields->addWidget(m_txtAnzahl, 0, 1);
    fields->addWidget(m_label2, 1, 0);
    fields->addWidget(m_txtCheckConnectionInterval, 1, 1);
    fields->addWidget(m_label3, 2, 0);
    fields->addLayout(time, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cmdSave);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(m_chkZaehlImpuls);
    layout->addLayout(buttons);
}

// The values are passed by position and the first four are all strings, so the compiler would not
// notice two swapped fields. Nothing is trimmed or checked yet.
GeneralOptions OptionsDialog::typed() const
{
    return {m_txtAnzahl->text(), m_txtCheckConnectionInterval->text(), m_hh->text(), m_mm->text(),
            m_chkZaehlImpuls->isChecked()};
}

void OptionsDialog::save()
{
    // The fields are read once, so the values saved are exactly those that were checked.
    const GeneralOptions options = typed();
    // A refusal leaves the dialog open with the typed texts in place and the settings unchanged.
    if (const auto refusal = checkGeneralOptions(options)) {
        MessageBox::show(this, QStringLiteral("Ungültige Eingabe"), *refusal, QMessageBox::Ok, QMessageBox::Critical);
        return;
    }
    saveGeneralOptions(m_settings, options);
    // Closes the dialog as accepted only after the settings are stored; Cancel goes to reject and
    // stores nothing.
    accept();
}
