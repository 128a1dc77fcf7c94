/*
 * Edits the switch for sabotage monitoring and the number of seconds that goes with it. The
 * constructor fills the controls from the settings and ties the visibility of the seconds frame to
 * the check box. On OK, save validates the typed text through sabotageSeconds, writes both values
 * to the settings object, saves it, and then sees to the event table if monitoring is on. Cancel
 * closes the window without touching the settings, which are held by reference and must outlive
 * it.
 */
#include "station/SabotageOptionsDialog.h"
#include "ui/Named.h"

#include "core/settings/StationSettings.h"
#include "core/storage/Database.h"
#include "station/OptionsDialog.h"
#include "ui/MessageBox.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The largest value a qint16 can hold. Raising it would make the cast in sabotageSeconds lose
// data; the refusal text takes its upper limit from here.
constexpr int maxSeconds = 32767;

} // namespace

const QString SabotageOptionsDialog::refusalText =
    QStringLiteral("Bitte geben Sie die Sekunden als ganze Zahl von 1 bis %1 ein.").arg(maxSeconds);

// The range check comes before the narrowing, so the cast keeps the value. "15" gives 15, while
// "0", "32768" and "abc" give no value.
std::optional<qint16> sabotageSeconds(const QString& text)
{
    if (const auto seconds = wholeNumberIn(text, 1, maxSeconds))
        return static_cast<qint16>(*seconds);
    return std::nullopt;
}

SabotageOptionsDialog::SabotageOptionsDialog(StationSettings& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("formSabotageOptions"));
    setWindowTitle(QStringLiteral("Sabotage Optionen"));
    createControls();
    // Connected before the box gets its stored state, so switching the box shows or hides the
    // frame from the start.
    connect(m_chkSabotage, &QCheckBox::toggled, m_frame1, &QWidget::setVisible);
    connect(m_btnOK, &QPushButton::clicked, this, &SabotageOptionsDialog::save);
    connect(m_cmdCancel, &QPushButton::clicked, this, &QWidget::close);

    m_chkSabotage->setChecked(settings.sabotageEnabled());
    // Needed besides the connection: a new check box is unchecked, so setting it to false emits no
    // toggled signal and the frame would stay visible with monitoring off.
    m_frame1->setVisible(settings.sabotageEnabled());
    m_txtSabotageSekunden->setText(QString::number(settings.sabotageSeconds()));
}

void SabotageOptionsDialog::createControls()
{
    m_chkSabotage =
        named(new QCheckBox(QStringLiteral("Sabotage Überwachung aktivieren"), this), QStringLiteral("chkSabotage"));
    m_frame1 = named(new QFrame(this), QStringLiteral("Frame1"));
    m_frame1->setFrameShape(QFrame::StyledPanel);
    m_label1 = named(new QLabel(QStringLiteral("Eine Sabotage Aktion ist daran zu erkennen, dass eine Lichtschranke "
                                               "für mindestens"),
                                m_frame1),
                     QStringLiteral("Label1"));
    m_label1->setWordWrap(true);
    m_txtSabotageSekunden = named(new QLineEdit(m_frame1), QStringLiteral("txtSabotageSekunden"));
    m_label2 = named(new QLabel(QStringLiteral("Sekunden überdeckt wird."), m_frame1), QStringLiteral("Label2"));
    // This label and the two after it are children of the window and not of the frame, so they
    // stay visible when monitoring is switched off.
    m_label3 =
        named(new QLabel(QStringLiteral("Weitere protokollierte Einträge sind:"), this), QStringLiteral("Label3"));
    m_label4 =
        named(new QLabel(QStringLiteral("-> Unterbrechung der TCP/IP Verbindung"), this), QStringLiteral("Label4"));
    m_label5 = named(new QLabel(QStringLiteral("-> Programmstart und Programmende"), this), QStringLiteral("Label5"));
    m_btnOK = named(new QPushButton(QStringLiteral("Übernehmen"), this), QStringLiteral("btnOK"));
    m_cmdCancel = named(new QPushButton(QStringLiteral("Abbrechen"), this), QStringLiteral("cmdCancel"));

    auto* time = new QHBoxLayout;
    time->addWidget(m_txtSabotageSekunden);
    time->addWidget(m_label2);
    auto* frame = new QVBoxLayout(m_frame1);
    frame->addWidget(m_label1);
    frame->addLayout(time);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_chkSabotage);
    layout->addWidget(m_frame1);
    layout->addWidget(m_label3);
    layout->addWidget(m_label4);
    layout->addWidget(m_label5);
    layout->addStretch();
    layout->addLayout(buttons);
}

void SabotageOptionsDialog::save()
{
    const bool aktiv = m_chkSabotage->isChecked();
    // Parsed whether or not monitoring is on, because a valid number is stored in both cases. The
    // refusal below comes before any change to the settings, so a rejected entry leaves switch and
    // seconds as they were.
    const auto seconds = sabotageSeconds(m_txtSabotageSekunden->text());
    // A hidden time is not the user's concern: it keeps its value.
    if (aktiv && !seconds) {
        MessageBox::show(this, QStringLiteral("Ungültige Eingabe"), refusalText, QMessageBox::Ok,
                         QMessageBox::Critical);
        return;
    }
    // The fallback is reached only with monitoring off: a text such as "abc" then keeps the stored
    // seconds, whereas "20" replaces them even though the field is hidden.
    m_settings.setSabotage(aktiv, seconds.value_or(m_settings.sabotageSeconds()));
    m_settings.save();
    // Without the table every event of the monitoring just switched on would be lost.
    QSqlDatabase db = QSqlDatabase::database(stationConnectionName, false);
    // The connection was looked up without opening it, so this step is left out when the database
    // is not open; the settings have been saved by then.
    if (aktiv && db.isOpen())
        createNewSabotageTable(db);
    close();
}
