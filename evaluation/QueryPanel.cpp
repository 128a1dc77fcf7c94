/*
 * Builds the query tab's fields and turns clicks, Return and double clicks into evaluation
 * requests or the date window. The constructor creates and connects the widgets; restore() then
 * fills them from the settings and only afterwards connects the handlers that save changes. The
 * event filter notes in m_defaultButton which OK button belongs to the field last entered, and
 * Return clicks that one, so both ways end in evaluationRequested(). The panel evaluates nothing
 * itself: whoever receives the signal reads the fields through the getters.
 */
#include "evaluation/QueryPanel.h"

#include "core/storage/Database.h"
#include "core/support/Clock.h"
#include "core/support/DateValues.h"
#include "evaluation/DayPicker.h"
#include "evaluation/HeadlinePanel.h"
#include "evaluation/SourceChooser.h"
#include "ui/FlexGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// How far the date window stands to the right of the main window's left edge; openDateWindow()
// converts it to pixels.
constexpr int dateWindowOffsetTwips = 2000;

// A day that has not come yet holds no counts: the field says so (tooltip, red frame).
void flagFutureDate(QLineEdit* field)
{
    // Text that is no date is not flagged, nor is today. The check runs when the text changes, so
    // a flag set yesterday stays until the field is edited.
    const auto day = parseUserDate(field->text());
    const bool future = day && *day > Clock::today();
    field->setProperty("zukunft", future);
    field->setToolTip(future ? QStringLiteral("Dieses Datum liegt in der Zukunft; dafür gibt es noch keine Zählwerte.")
                             : QString());
    field->setStyleSheet(future ? QStringLiteral("QLineEdit { border: 1px solid #c00000; }") : QString());
}

QLineEdit* field(const QString& name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

QPushButton* okButton(int kind, QWidget* parent)
{
    auto* button = new QPushButton(QStringLiteral("OK"), parent);
    // The number is the Kind, giving OK_btn_0 for the period and OK_btn_1 for the single day.
    button->setObjectName(QStringLiteral("OK_btn_") + QString::number(kind));
    return button;
}

} // namespace

QueryPanel::QueryPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Frame3"));
    auto* layout = new QVBoxLayout(this);
    buildSourceRow(layout);
    buildPeriodBox(layout);
    buildDayBox(layout);
    buildGroupingBox(layout);
    m_headline = new HeadlinePanel(this);
    layout->addWidget(m_headline);
    // Never shown and in no layout: the field merely holds the database path for databasePath()
    // and setDatabasePath().
    m_pfadKZ = field(QStringLiteral("pfadKZ"), this);
    m_pfadKZ->hide();

    // The build methods above must have run, as these loops use the fields and buttons they
    // create. Text set by the program is checked as well, since textChanged is also emitted for
    // setText().
    for (QLineEdit* date : {m_von, m_bis, m_datum})
        connect(date, &QLineEdit::textChanged, this, [date] { flagFutureDate(date); });
    for (int kind : {Period, SingleDay})
        connect(m_ok[kind], &QPushButton::clicked, this, [this, kind] { Q_EMIT evaluationRequested(kind); });
    for (QLineEdit* edit : {m_von, m_bis, m_datum, m_s1, m_s2}) {
        edit->installEventFilter(this);
        // Looks up the button when Return is pressed, not when connecting, so it follows the field
        // last entered. Going through click() takes the same path as the mouse.
        connect(edit, &QLineEdit::returnPressed, this, [this] { m_ok[m_defaultButton]->click(); });
    }
}

void QueryPanel::buildSourceRow(QVBoxLayout* layout)
{
    auto* source = new QHBoxLayout;
    auto* label1 = new QLabel(QStringLiteral("Anwenden auf"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    // Stays empty until offerDatabase() adds its entry; offersDatabase() reads the state from
    // that.
    m_statistikTyp = new QComboBox(this);
    m_statistikTyp->setObjectName(QStringLiteral("statistikTyp"));
    m_statistikTyp->setMinimumWidth(200);
    source->addWidget(label1);
    source->addWidget(m_statistikTyp, 1);
    layout->addLayout(source);
    m_quelle = new SourceChooser(this);
    m_quelle->setObjectName(QStringLiteral("abfrageFrame_Quelle"));
    layout->addWidget(m_quelle);
}

void QueryPanel::buildPeriodBox(QVBoxLayout* layout)
{
    auto* period = new QGroupBox(QStringLiteral("von / bis Datum"), this);
    period->setObjectName(QStringLiteral("abfrageFrame_0"));
    auto* periodLayout = new QHBoxLayout(period);
    m_von = field(QStringLiteral("von"), period);
    m_bis = field(QStringLiteral("bis"), period);
    // The position in m_ok is the Kind; the click handlers, Return and setDefaultButton() rely on
    // it.
    m_ok[Period] = okButton(Period, period);
    periodLayout->addWidget(m_von);
    periodLayout->addWidget(new QLabel(QStringLiteral("-"), period));
    periodLayout->addWidget(m_bis);
    periodLayout->addWidget(m_ok[Period]);
    layout->addWidget(period);
}

void QueryPanel::buildDayBox(QVBoxLayout* layout)
{
    auto* day = new QGroupBox(QStringLiteral("für Datum zwischen"), this);
    day->setObjectName(QStringLiteral("abfrageFrame_1"));
    auto* dayLayout = new QHBoxLayout(day);
    m_datum = field(QStringLiteral("datum_"), day);
    m_s1 = field(QStringLiteral("s1"), day);
    m_s2 = field(QStringLiteral("s2"), day);
    m_s1->setMaximumWidth(50);
    m_s2->setMaximumWidth(50);
    m_ok[SingleDay] = okButton(SingleDay, day);
    dayLayout->addWidget(m_datum);
    dayLayout->addWidget(m_s1);
    dayLayout->addWidget(new QLabel(QStringLiteral("-"), day));
    dayLayout->addWidget(m_s2);
    dayLayout->addWidget(new QLabel(QStringLiteral("Uhr"), day));
    dayLayout->addWidget(m_ok[SingleDay]);
    layout->addWidget(day);
}

void QueryPanel::buildGroupingBox(QVBoxLayout* layout)
{
    auto* box = new QGroupBox(QStringLiteral("Einteilung und Vergleich der Periode"), this);
    box->setObjectName(QStringLiteral("abfrageFrame_2"));
    auto* grid = new QGridLayout(box);
    m_einteilung = new QComboBox(box);
    m_einteilung->setObjectName(QStringLiteral("cmbEinteilung"));
    // The options carry the position of the chosen entry, not its text. Inserting or reordering
    // entries here or in the comparison list changes what saved settings mean; new ones belong at
    // the end.
    m_einteilung->addItems({QStringLiteral("Eingang und Tag"), QStringLiteral("Stunden"), QStringLiteral("Tage"),
                            QStringLiteral("Kalenderwochen"), QStringLiteral("Monate"),
                            QStringLiteral("Wochentage (Mittel)")});
    m_vergleich = new QComboBox(box);
    m_vergleich->setObjectName(QStringLiteral("cmbVergleich"));
    m_vergleich->addItems({QStringLiteral("kein Vergleich"), QStringLiteral("Vorjahr (gleiche Wochentage)"),
                           QStringLiteral("Vorperiode (gleiche Länge)")});
    m_jeTerminal = new QCheckBox(QStringLiteral("Eingänge je Terminal"), box);
    m_jeTerminal->setObjectName(QStringLiteral("chkJeTerminal"));
    m_bilanz = new QCheckBox(QStringLiteral("Bilanz (Eingänge minus Ausgänge)"), box);
    m_bilanz->setObjectName(QStringLiteral("chkBilanz"));
    m_ruhetage = new QCheckBox(QStringLiteral("Ruhetage ausblenden"), box);
    m_ruhetage->setObjectName(QStringLiteral("chkRuhetage"));
    m_kaufquote = new QCheckBox(QStringLiteral("Kaufquote (Bons je Besucher, aus den Kassendaten)"), box);
    m_kaufquote->setObjectName(QStringLiteral("chkKaufquote"));
    m_korrigiert =
        new QCheckBox(QStringLiteral("Korrigiert (Faktoren der Zählprüfungen) neben den gezählten Werten"), box);
    m_korrigiert->setObjectName(QStringLiteral("chkKorrigiert"));
    grid->addWidget(new QLabel(QStringLiteral("Einteilung"), box), 0, 0);
    grid->addWidget(m_einteilung, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Vergleich"), box), 1, 0);
    grid->addWidget(m_vergleich, 1, 1);
    grid->addWidget(m_jeTerminal, 2, 0, 1, 2);
    grid->addWidget(m_bilanz, 3, 0, 1, 2);
    grid->addWidget(m_ruhetage, 4, 0, 1, 2);
    grid->addWidget(m_kaufquote, 5, 0, 1, 2);
    grid->addWidget(m_korrigiert, 6, 0, 1, 2);
    layout->addWidget(box);
}

// Sets the fields before keepChoices() connects the saving, so the first filling does not write
// the grouping options back while they are half restored.
void QueryPanel::restore()
{
    const EvaluationSettings::QueryFields fields = EvaluationSettings::readQueryFields();
    m_datum->setText(fields.datum);
    m_s1->setText(fields.s1);
    m_s2->setText(fields.s2);
    m_von->setText(fields.von);
    m_bis->setText(fields.bis);
    m_pfadKZ->setText(databaseFile());
    m_quelle->setSource(EvaluationSettings::source());
    restoreGroupingOptions();
    keepChoices();
}

void QueryPanel::restoreGroupingOptions()
{
    // Read as a whole before any box is touched. When restore() runs again the saving is already
    // connected and each changed box stores an intermediate state, but the remaining boxes are
    // still set from this copy.
    const EvaluationSettings::GroupingOptions options = EvaluationSettings::groupingOptions();
    // A position the list does not have falls back to the first entry: with six entries, 5 is kept
    // and 6 becomes 0. Negative values are raised to 0 by the callers, because -1 would leave the
    // box without a selection.
    const auto choose = [](QComboBox* box, int index) { box->setCurrentIndex(index < box->count() ? index : 0); };
    choose(m_einteilung, std::max(0, options.einteilung));
    choose(m_vergleich, std::max(0, options.vergleich));
    m_jeTerminal->setChecked(options.jeTerminal);
    m_bilanz->setChecked(options.bilanz);
    m_ruhetage->setChecked(options.ruhetage);
    m_kaufquote->setChecked(options.kaufquote);
    m_korrigiert->setChecked(options.korrigiert);
}

void QueryPanel::keepChoices()
{
    // Connecting again on a second restore() would save every change twice; Qt cannot recognise
    // duplicate connections to lambdas.
    if (m_keeping)
        return;
    m_keeping = true;
    // Stores the full set of options at each change, read afresh from the widgets.
    const auto store = [this] { EvaluationSettings::setGroupingOptions(groupingOptions()); };
    for (QComboBox* box : {m_einteilung, m_vergleich})
        connect(box, &QComboBox::currentIndexChanged, this, store);
    for (QCheckBox* box : {m_jeTerminal, m_bilanz, m_ruhetage, m_kaufquote, m_korrigiert})
        connect(box, &QCheckBox::toggled, this, store);
    connect(m_quelle, &SourceChooser::sourceChosen, this,
            [](const EvaluationSource& source) { EvaluationSettings::setSource(source); });
}

QString QueryPanel::von() const
{
    return m_von->text();
}

QString QueryPanel::bis() const
{
    return m_bis->text();
}

QString QueryPanel::datum() const
{
    return m_datum->text();
}

QString QueryPanel::fromHour() const
{
    return m_s1->text();
}

QString QueryPanel::toHour() const
{
    return m_s2->text();
}

// Fills the fields only: no evaluation starts, and the button that Return presses stays as it was.
void QueryPanel::setSingleDay(const QString& datum, const QString& fromHour, const QString& toHour)
{
    m_s1->setText(fromHour);
    m_s2->setText(toHour);
    m_datum->setText(datum);
}

EvaluationSettings::GroupingOptions QueryPanel::groupingOptions() const
{
    // Filled by position, so the order must match the members of GroupingOptions. The five flags
    // are all bool, and swapping two of them would compile without complaint.
    return {m_einteilung->currentIndex(), m_vergleich->currentIndex(), m_jeTerminal->isChecked(), m_bilanz->isChecked(),
            m_ruhetage->isChecked(),      m_kaufquote->isChecked(),    m_korrigiert->isChecked()};
}

EvaluationSource QueryPanel::source() const
{
    return m_quelle->source();
}

void QueryPanel::offerDatabase()
{
    // Further calls change nothing, so the entry appears once however often the database is
    // opened.
    if (m_statistikTyp->count() == 0)
        m_statistikTyp->addItem(QStringLiteral("Tallero Datenbank"));
}

bool QueryPanel::offersDatabase() const
{
    return m_statistikTyp->count() > 0;
}

QString QueryPanel::databasePath() const
{
    return m_pfadKZ->text();
}

void QueryPanel::setDatabasePath(const QString& path)
{
    // Changes the remembered path and opens nothing; the next restore() replaces it with
    // databaseFile().
    m_pfadKZ->setText(path);
}

void QueryPanel::setDefaultButton(int kind)
{
    // Return goes by this member, not by Qt's default button. It starts as Period, before any
    // field has been entered.
    m_defaultButton = kind;
    m_ok[kind]->setDefault(true);
    // 1 - kind is the other button, which holds only while Kind has just the values 0 and 1.
    m_ok[1 - kind]->setDefault(false);
}

void QueryPanel::openDateWindow(int target)
{
    QWidget* main = window();
    // Created at the first double click and reused from then on, so the connection below is made
    // once and serves all three fields.
    if (!m_datumW) {
        m_datumW = new DayPicker(main);
        m_datumW->resize(320, 240);
        connect(m_datumW, &DayPicker::dateChosen, this, [this](int chosenFor, const QString& text) {
            // chosenFor indexes this array unchecked: the order must agree with DayPicker's Von,
            // Bis and Datum, and the values must be 0 to 2.
            QLineEdit* fields[] = {m_von, m_bis, m_datum};
            fields[chosenFor]->setText(text);
        });
    }
    // Placed anew at every opening, because the main window may have been moved meanwhile.
    m_datumW->move(main->frameGeometry().left() + FlexGrid::twipsToPixels(dateWindowOffsetTwips),
                   main->frameGeometry().top());
    m_datumW->show();
    m_datumW->raise();
    // Tells the shared window which field this opening is for; without it a date could land in the
    // field of the previous one.
    m_datumW->setTextbox(target);
}

void QueryPanel::closeDateWindow()
{
    // Null as long as no date field has been double clicked.
    if (m_datumW)
        m_datumW->close();
}

bool QueryPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The filter is installed on five fields only, so whatever is not a period field is the day or
    // one of its hours.
    const bool periodField = watched == m_von || watched == m_bis;
    // FocusIn covers entering by Tab, the press a click into a field that already has the focus.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn)
        setDefaultButton(periodField ? Period : SingleDay);
    if (event->type() == QEvent::MouseButtonDblClick) {
        // The hour fields match no branch: a double click there opens no window.
        if (watched == m_von)
            openDateWindow(DayPicker::Von);
        else if (watched == m_bis)
            openDateWindow(DayPicker::Bis);
        else if (watched == m_datum)
            openDateWindow(DayPicker::Datum);
    }
    // The event is not consumed, so the field still places its cursor and selects text as usual.
    return QFrame::eventFilter(watched, event);
}
