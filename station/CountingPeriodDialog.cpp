/*
 * Lets the user set the begin and end of the counting period and whether it ends on the same or
 * the next day. The constructor fills the fields from the station settings; save() passes the
 * typed texts to checkCountingPeriod(), which answers with a refusal to show or with no value.
 * Only an accepted period is put into the settings and saved, and only then does the dialog close
 * as accepted. The check uses no dialog state, so it can be called on its own.
 */
#include "station/CountingPeriodDialog.h"
#include "ui/Named.h"

#include "core/settings/StationSettings.h"
#include "ui/MessageBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTime>
#include <QVBoxLayout>

namespace {

// The flag is stored as text. Saving writes one of these two, while the constructor takes whatever
// differs from "0" as the next day.
const QString sameDay = QStringLiteral("0");
const QString nextDayText = QStringLiteral("1");

// "hh:mm" that is a time of day; 25:00 and 12:75 have the form but are no time.
std::optional<QTime> timeOfDay(const QString& text)
{
    // Anchored, so the whole text must have the form: "7:30" and "07:30 " are refused, "07:30"
    // passes.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{2}:[0-9]{2}")));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    const QTime time = QTime::fromString(text, QStringLiteral("HH:mm"));
    if (!time.isValid())
        return std::nullopt;
    return time;
}

} // namespace

// On the same day the end may not lie before the start; on the next day it may not lie after it,
// or the period would exceed 24 hours. So 22:00 to 06:00 is refused for the same day and accepted
// for the next, while 08:00 to 09:00 is the reverse. Equal times pass in both cases.
std::optional<PeriodRefusal> checkCountingPeriod(const QString& start, const QString& end, bool nextDay)
{
    const auto a = timeOfDay(start);
    const auto e = timeOfDay(end);
    // Must come first, as the comparisons below read both values.
    if (!a || !e) {
        return PeriodRefusal{
            QStringLiteral("Ungültige Eingabe"),
            QStringLiteral("Ungültige Uhrzeit!\rBitte geben Sie als Uhrzeiten immer 2 Ziffern (Stunde) "
                           "gefolgt von einem Doppelpunkt und weiteren 2 Ziffern (Minuten) ein.")};
    }
    if (!nextDay && *a > *e) {
        return PeriodRefusal{QStringLiteral("Uhrzeitfehler"),
                             QStringLiteral("Die Endzeit liegt vor der Anfangszeit.\rBitte korrigieren.")};
    }
    if (nextDay && *e > *a) {
        return PeriodRefusal{QStringLiteral("Überlappung der Uhrzeiten"),
                             QStringLiteral("Die Endzeit darf sich nicht mit der Anfangszeit des nächsten Tages "
                                            "überschneiden.\rBitte korrigieren.")};
    }
    return std::nullopt;
}

CountingPeriodDialog::CountingPeriodDialog(StationSettings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("formResetZeit"));
    setWindowTitle(QStringLiteral("Uhrzeiten für die Zählzeit festlegen"));
    createControls();
    connect(m_btnOK, &QPushButton::clicked, this, &CountingPeriodDialog::save);
    connect(m_cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    const CountingPeriod& period = settings.countingPeriod();
    // These replace the 00:00 and 23:59 that createControls() puts in; the stored texts are shown
    // without a check.
    m_txtAnfangsZeit->setText(period.begin);
    m_txtEndZeit->setText(period.end);
    m_optTag[period.spansMidnight != sameDay ? 1 : 0]->setChecked(true);
}

void CountingPeriodDialog::createControls()
{
    m_label1 =
        named(new QLabel(QStringLiteral("Als Zählperiode für die gezählten Kunden dient der jeweils aktuelle Tag "
                                        "mit einer definierten Uhrzeit, "),
                         this),
              QStringLiteral("Label1"));
    m_label1->setWordWrap(true);
    m_label2 = named(new QLabel(QStringLiteral("von"), this), QStringLiteral("Label2"));
    m_txtAnfangsZeit = named(new QLineEdit(QStringLiteral("00:00"), this), QStringLiteral("txtAnfangsZeit"));
    m_label3 = named(new QLabel(QStringLiteral("bis"), this), QStringLiteral("Label3"));
    m_txtEndZeit = named(new QLineEdit(QStringLiteral("23:59"), this), QStringLiteral("txtEndZeit"));
    // The two buttons exclude each other because they share a parent. Index 1 is the next day,
    // here, in the constructor and in save().
    m_optTag[0] = named(new QRadioButton(QStringLiteral("des gleichen Tages"), this), QStringLiteral("optTag_0"));
    m_optTag[1] = named(new QRadioButton(QStringLiteral("des nächsten Tages"), this), QStringLiteral("optTag_1"));
    m_btnOK = named(new QPushButton(QStringLiteral("Übernehmen"), this), QStringLiteral("btnOK"));
    m_btnOK->setDefault(true);
    m_cmdCancel = named(new QPushButton(QStringLiteral("Abbrechen"), this), QStringLiteral("cmdCancel"));
    // Otherwise Cancel would become the default button when it has the focus, and Enter would
    // press it instead of OK.
    m_cmdCancel->setAutoDefault(false);

    auto* times = new QGridLayout;
    times->addWidget(m_label2, 0, 0);
    times->addWidget(m_txtAnfangsZeit, 0, 1);
    times->addWidget(m_label3, 1, 0);
    times->addWidget(m_txtEndZeit, 1, 1);
    times->addWidget(m_optTag[0], 1, 2);
    times->addWidget(m_optTag[1], 2, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label1);
    layout->addLayout(times);
    layout->addLayout(buttons);
}

void CountingPeriodDialog::save()
{
    const QString start = m_txtAnfangsZeit->text();
    const QString end = m_txtEndZeit->text();
    const bool nextDay = m_optTag[1]->isChecked();
    // A refusal leaves the dialog open with the typed texts and the settings untouched.
    if (const auto refusal = checkCountingPeriod(start, end, nextDay)) {
        MessageBox::show(this, refusal->title, refusal->text, QMessageBox::Ok, QMessageBox::Critical);
        return;
    }
    // The texts can be stored as typed, since the check lets only the "hh:mm" form through.
    m_settings.setCountingPeriod({start, end, nextDay ? nextDayText : sameDay});
    m_settings.save();
    accept();
}
