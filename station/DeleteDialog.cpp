/*
 * Deletes either the records of a range of days or the empty records, over a database connection
 * that the dialog opens for itself and holds while it exists. The radio buttons decide which;
 * chooseDeletion() enables the date fields to match, and deleteRecords() reads the choice again
 * when it runs. The two deletions end differently: after the empty records the dialog asks for
 * everything to be connected again, after a range it asks for the program to end. A failed
 * deletion or an invalid date leaves it open.
 */
#include "station/DeleteDialog.h"

#include "core/maintenance/DeleteDays.h"
#include "core/maintenance/OwnConnection.h"
#include "core/support/Clock.h"
#include "core/support/DateValues.h"
#include "core/support/Logs.h"
#include "core/support/TextChecks.h"
#include "station/DatePicker.h"
#include "ui/MessageBox.h"
#include "ui/ToolWindow.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The first two are indexes into m_optDelete, so they must match the order in which the
// constructor creates the buttons.
constexpr int rangeOption = 0;
constexpr int emptyOption = 1;
constexpr int defaultRangeDays = 30;

// A date text as the delete statement takes it: the date-format check, then a real day.
std::optional<QDate> rangeDay(const QString& text)
{
    if (!isDateText(text))
        return std::nullopt;
    // No value from either step means no valid day; the caller shows one message for both.
    const auto normalized = normalizeDate(text);
    return normalized ? parseUserDate(*normalized) : std::nullopt;
}

} // namespace

// The group box is the parent of the controls inside it, so it must be initialized before them.
// Members are initialized in the order of their declaration in the class, not in the order written
// here.
DeleteDialog::DeleteDialog(QWidget* parent)
    : QDialog(parent), m_connection(std::make_unique<OwnConnection>(databaseFile(), OpenMode::ReadWrite,
                                                                    QStringLiteral("formLoeschen"))),
      m_frame1(named(new QGroupBox(this), QStringLiteral("Frame1"))),
      m_optDelete{named(new QRadioButton(QStringLiteral("Lösche alle Datensätze zwischen"), m_frame1),
                        QStringLiteral("optDelete_0")),
                  named(new QRadioButton(QStringLiteral("Lösche alle leeren Datensätze aus der Datenbank"), m_frame1),
                        QStringLiteral("optDelete_1"))},
      m_adatum(named(new QLineEdit(m_frame1), QStringLiteral("adatum"))),
      m_label2(named(new QLabel(QStringLiteral("und"), m_frame1), QStringLiteral("Label2"))),
      m_edatum(named(new QLineEdit(m_frame1), QStringLiteral("edatum"))),
      m_btnOK(named(new QPushButton(QStringLiteral("Ausführen"), this), QStringLiteral("btnOK"))),
      m_btnCancel(named(new QPushButton(QStringLiteral("Abbrechen"), this), QStringLiteral("btnCancel")))
{
    maint::makeToolWindow(this, QStringLiteral("formLoeschen"), QStringLiteral("Datensätze löschen"));
    // A failed opening is only logged; the dialog still appears.
    if (!m_connection->ok())
        logError(QStringLiteral(" Private Sub Form_Load "), m_connection->error());

    auto* range = new QHBoxLayout;
    range->addWidget(m_adatum);
    range->addWidget(m_label2);
    range->addWidget(m_edatum);
    auto* frame = new QVBoxLayout(m_frame1);
    frame->addWidget(m_optDelete[rangeOption]);
    frame->addLayout(range);
    frame->addWidget(m_optDelete[emptyOption]);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_frame1);
    layout->addLayout(buttons);
    m_btnOK->setDefault(true);

    const QDate today = Clock::today();
    // Suggests the last 30 days: on 31 July the range starts at 1 July.
    m_adatum->setText(shortDate(today.addDays(-defaultRangeDays)));
    m_edatum->setText(shortDate(today));
    m_optDelete[emptyOption]->setChecked(true);
    // setChecked() does not emit clicked, so the date fields are disabled by this call for the
    // initial choice.
    chooseDeletion(emptyOption);

    for (int index : {rangeOption, emptyOption})
        connect(m_optDelete[index], &QRadioButton::clicked, this, [this, index] { chooseDeletion(index); });
    for (QLineEdit* field : {m_adatum, m_edatum}) {
        maint::onDoubleClick(field, [this, field] {
            // Both fields share one picker, and opening it drops the earlier connection, so the
            // day goes to the field double-clicked last. It only fills in the text; nothing is
            // deleted until the OK button.
            connect(DatePicker::open(this), &DatePicker::datePicked, field, &QLineEdit::setText);
        });
    }
    connect(m_btnOK, &QPushButton::clicked, this, &DeleteDialog::deleteRecords);
    connect(m_btnCancel, &QPushButton::clicked, this, &DeleteDialog::cancel);
}

// OwnConnection is a complete type here, which a unique_ptr needs to delete it.
DeleteDialog::~DeleteDialog() = default;

void DeleteDialog::chooseDeletion(int index)
{
    const bool range = index == rangeOption;
    m_adatum->setEnabled(range);
    m_edatum->setEnabled(range);
    m_label2->setEnabled(range);
}

void DeleteDialog::deleteRecords()
{
    // This branch never looks at the date fields, so whatever they contain cannot block it.
    if (m_optDelete[emptyOption]->isChecked()) {
        if (!deleteEmptyRecords(m_connection->db())) {
            deleteFailed();
            return;
        }
        MessageBox::show(this, QStringLiteral("Benachrichtigung"), QStringLiteral("Vorgang ausgeführt !"));
        // Ends the same way as the cancel button, which includes the request to connect again.
        cancel();
        return;
    }
    // Both ends are read before anything is deleted, so one bad date stops the whole deletion.
    const auto from = rangeDay(m_adatum->text());
    const auto to = rangeDay(m_edatum->text());
    if (!from || !to) {
        MessageBox::show(this, QStringLiteral("ungültiges Datum"),
                         QStringLiteral("Ungültiges Datumsformat!!\rBitte geben Sie ein gültiges Datum ein, als "
                                        "Trennzeichen dient ein Punkt: z.B. 1.7.2008") +
                             QStringLiteral("Tip: Mit einem Doppelclick auf das jeweilige Feld können Sie aus einem "
                                            "eingeblendeten Kalender das gewünschte Datum auswählen"));
        return;
    }
    if (!deleteDays(m_connection->db(), *from, *to)) {
        deleteFailed();
        return;
    }
    // The message waits for the user; only then does the dialog close and ask for the program to
    // end. connectAllRequested is not sent on this path.
    MessageBox::information(this, QStringLiteral("Vorgang ausgeführt !\r\rBitte das Programm erneut starten !"));
    close();
    Q_EMIT programEndRequested();
}

// Serves the cancel button and the end of a successful deletion of empty records.
void DeleteDialog::cancel()
{
    Q_EMIT connectAllRequested();
    close();
}

// Used by both deletions. It only reports; the caller returns afterwards and the dialog stays open
// for another try.
void DeleteDialog::deleteFailed()
{
    MessageBox::show(this, QStringLiteral("Fehler"),
                     QStringLiteral("Die Datensätze konnten nicht gelöscht werden.\r"
                                    "Näheres steht in der Datei error.log im Programmverzeichnis."));
}
