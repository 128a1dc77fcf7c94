/*
 * Collects source days and target days in two lists and has the records of the one copied to the
 * other. Both sides are built and wired by the same code and differ in their names, date test and
 * add action. A date is typed, picked from the calendar or taken from the list by a click, and
 * goes through addEntry(), which keeps the lists normalized and free of duplicates. copyDays()
 * hands snapshots of both lists to a worker thread; the future watcher brings the result back to
 * copyFinished() on the window's thread.
 */
#include "station/CopyDaysWindow.h"

#include "core/maintenance/CopyDays.h"
#include "core/maintenance/OwnConnection.h"
#include "core/support/Logs.h"
#include "core/support/TextChecks.h"
#include "station/DatePicker.h"
#include "ui/MessageBox.h"
#include "ui/ToolWindow.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Date entry fields take the digits 0-9 and the dot as typed characters; every other printable
// character is dropped. Editing keys (backspace, Enter, cursor keys) pass.
class DateKeyFilter : public QObject {
public:
    using QObject::QObject;

    // Returning true swallows the key press, false lets the field have it. Only key presses are
    // looked at, so pasted text is not filtered and addEntry() still has to test the whole text.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Cursor keys carry no text, backspace and Enter carry a control character; neither is
        // printable, so both pass.
        if (text.isEmpty() || !text.front().isPrint())
            return false;
        const QChar c = text.front();
        // "7" and "." give false and reach the field; "a" or "-" gives true and is dropped.
        return !((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.'));
    }
};

// The texts in row order, so entries in the same row of the two lists get the same index in the
// lists handed to the copy.
QStringList entries(const QListWidget* list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts.append(list->item(row)->text());
    return texts;
}

QString skippedNote(const QStringList& skipped)
{
    // Empty when nothing was skipped, so callers can append the note without asking. For two
    // skipped days "x" and "y" it ends in "x, y", set off from the message by a blank line.
    if (skipped.isEmpty())
        return QString();
    return QStringLiteral("\r\rKein gültiges Datum, nicht kopiert: ") + skipped.join(QStringLiteral(", "));
}

} // namespace

// createSide() runs while the members are still being initialized, so it may use the QWidget base
// but not the other members. The source side tests its dates with isQuellDatumText, the target
// side with isDateText.
CopyDaysWindow::CopyDaysWindow(QWidget* parent)
    : QWidget(parent),
      m_von(createSide(QStringLiteral("von"), QStringLiteral("Command1"), QStringLiteral("status1"), isQuellDatumText)),
      m_nach(createSide(QStringLiteral("nach"), QStringLiteral("Command2"), QStringLiteral("status2"), isDateText)),
      m_label1(named(new QLabel(this), QStringLiteral("Label1"))),
      m_command3(named(new QPushButton(QStringLiteral("Übertragen"), this), QStringLiteral("Command3")))
{
    maint::makeToolWindow(this, QStringLiteral("formCopyDB"), QStringLiteral("Datensätze kopieren"));
    {
        // Opened only to log an unusable database as soon as the window appears. It closes at the
        // end of the block; the copy opens its own connection.
        const OwnConnection check(databaseFile(), OpenMode::ReadWrite, QStringLiteral("formCopyDB"));
        if (!check.ok())
            logError(QStringLiteral(" Private Sub Form_Load "), check.error());
    }
    m_label1->setWordWrap(true);
    m_label1->setText(QStringLiteral(
        "Mit Hilfe dieser Form können bereits in der Statistik-Datenbank vorhandene Datensätze eines bestimmten "
        "Datums auf andere Daten kopiert werden. Dies ist vor allem dann eine nützliche Funktion, wenn zwecks "
        "Wiederherstellung statistischer Angaben über die Kundenzutritte bestimmte Daten aufgrund des Ausfalls "
        "eines Tallero-Geräts wiederhergestellt werden müssen."));

    auto* sides = new QGridLayout;
    int column = 0;
    // Each side takes two grid columns: 0 and 1 for the source, 2 and 3 for the target. The list
    // and the status line span both.
    for (Seite* seite : {&m_von, &m_nach}) {
        sides->addWidget(seite->datumText, 0, column);
        sides->addWidget(seite->add, 0, column + 1);
        sides->addWidget(seite->datumListe, 1, column, 1, 2);
        sides->addWidget(seite->status, 2, column, 1, 2);
        column += 2;
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label1);
    layout->addLayout(sides);
    layout->addWidget(m_command3, 0, Qt::AlignRight);

    // wireSide() keeps references to the side in its lambdas, so it must get the members
    // themselves, not the temporary that createSide() returns.
    wireSide(m_von, &CopyDaysWindow::addSourceDay);
    wireSide(m_nach, &CopyDaysWindow::addTargetDay);
    connect(m_command3, &QPushButton::clicked, this, &CopyDaysWindow::copyDays);
    connect(&m_copy, &QFutureWatcher<KopierErgebnis>::finished, this, &CopyDaysWindow::copyFinished);
}

CopyDaysWindow::~CopyDaysWindow() = default;

CopyDaysWindow::Seite CopyDaysWindow::createSide(const QString& prefix, const QString& addName,
                                                 const QString& statusName, bool (*datumTest)(const QString&))
{
    // The values follow the order of the fields in Seite; reordering the struct means reordering
    // them here. The nullopt says that no row is chosen yet.
    Seite seite{named(new QLineEdit(this), prefix + QStringLiteral("DatumText")),
                named(new QListWidget(this), prefix + QStringLiteral("DatumListe")),
                named(new QPushButton(this), addName),
                named(new QLabel(this), statusName),
                std::nullopt,
                datumTest};
    seite.add->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    // The field owns its filter, so both go together.
    seite.datumText->installEventFilter(new DateKeyFilter(seite.datumText));
    return seite;
}

void CopyDaysWindow::wireSide(Seite& seite, void (CopyDaysWindow::*add)())
{
    // Button, Enter key and calendar pick all end in the same add action.
    connect(seite.add, &QPushButton::clicked, this, add);
    connect(seite.datumText, &QLineEdit::returnPressed, this, add);
    // Both sides open the picker with this window as caller and so share it. DatePicker::open()
    // drops earlier connections, so a pick reaches only the side that was double-clicked last.
    maint::onDoubleClick(seite.datumText, [this, &seite, add] {
        connect(DatePicker::open(this), &DatePicker::datePicked, this, [this, &seite, add](const QString& day) {
            seite.datumText->setText(day);
            (this->*add)();
        });
    });
    // A click puts the entry up for change: the next successful add overwrites this row instead of
    // appending.
    connect(seite.datumListe, &QListWidget::itemClicked, this, [&seite](QListWidgetItem* item) {
        seite.index = seite.datumListe->row(item);
        seite.datumText->setText(item->text());
    });
}

void CopyDaysWindow::addSourceDay()
{
    addEntry(m_von);
}

void CopyDaysWindow::addTargetDay()
{
    addEntry(m_nach);
}

// Adds the typed day, or changes the row clicked before. With "1.7.2008" clicked and another valid
// day typed, the row is replaced and the choice cleared; the next day is then appended. An invalid
// or duplicate day leaves the list and the chosen row as they are, so the user can correct the
// text and try again.
void CopyDaysWindow::addEntry(Seite& seite)
{
    const QString text = seite.datumText->text();
    // The test comes before normalizing. Duplicates are looked for in normalized form, which works
    // because a day enters a list only through this method, already normalized.
    if (!seite.datumTest(text)) {
        seite.status->setText(QStringLiteral("Ungültiges Datumsformat."));
    } else if (const QString d = NormiereDatum(text); IstInListe(entries(seite.datumListe), d)) {
        seite.status->setText(QStringLiteral("Eintrag bereits vorhanden."));
    } else {
        if (seite.index) {
            seite.datumListe->item(*seite.index)->setText(d);
            seite.status->setText(QStringLiteral("Eintrag geändert."));
        } else {
            seite.datumListe->addItem(d);
            seite.status->setText(QStringLiteral("Eintrag hinzugefügt."));
        }
        // Without the reset, the next day would overwrite the same row again.
        seite.index.reset();
    }
    // With the text selected, the next date can be typed straight over it.
    seite.datumText->setFocus();
    seite.datumText->selectAll();
}

void CopyDaysWindow::copyDays()
{
    const QStringList sources = entries(m_von.datumListe);
    const QStringList targets = entries(m_nach.datumListe);
    // Only the number of entries is compared here; the days themselves are judged by the copy,
    // which reports skipped and failed ones.
    if (sources.size() != targets.size()) {
        MessageBox::show(this, QStringLiteral("Fehler"),
                         QStringLiteral("Die Einträge der linken und rechten Liste stimmen nicht überein.\r"
                                        "Es befinden sich mehr Einträge in der einen Liste als in der anderen.\r\r"
                                        "Bitte korrigieren !!!"));
        return;
    }
    // On a worker thread with a connection of its own: the station polls and counts meanwhile; its
    // passages wait in the station's writer while a day is copied.
    m_command3->setEnabled(false);
    // The path and both lists are captured by value, so the worker touches no widget and later
    // changes to the lists do not reach it. The connection is opened inside the worker and lives
    // as long as the copy.
    m_copy.setFuture(QtConcurrent::run([path = databaseFile(), sources, targets] {
        const OwnConnection connection(path, OpenMode::ReadWrite, QStringLiteral("formCopyDB"));
        return KopiereDaten(connection.db(), sources, targets);
    }));
}

// Sorts the result into three cases: failed days come first even if others were copied, then
// success, then nothing copied. Only success closes the window; otherwise the lists stay for
// correction.
void CopyDaysWindow::copyFinished()
{
    m_command3->setEnabled(true);
    const KopierErgebnis result = m_copy.result();
    if (!result.fehlgeschlagen.isEmpty()) {
        // arg() applies only to the last text, before the parts are joined, so the day texts
        // cannot be mistaken for placeholders.
        MessageBox::show(this, QStringLiteral("Fehler"),
                         QStringLiteral("Diese Tage konnten nicht kopiert werden und blieben unverändert:\r") +
                             result.fehlgeschlagen.join(QLatin1Char('\r')) +
                             QStringLiteral("\rKopiert wurden %1 Daten (%2 Datensätze). Näheres steht in der Datei "
                                            "error.log im Programmverzeichnis.")
                                 .arg(result.days)
                                 .arg(result.records),
                         QMessageBox::Ok, QMessageBox::Warning);
        return;
    }
    if (result.days > 0) {
        MessageBox::information(this, QStringLiteral("Operation erfolgreich abgeschlossen!\rEs wurden insgesamt %1 "
                                                     "Daten kopiert. (%2 Datensätze)")
                                              .arg(result.days)
                                              .arg(result.records) +
                                          skippedNote(result.uebersprungen));
        close();
        return;
    }
    MessageBox::show(this, QStringLiteral("keine Übereinstimmung"),
                     QStringLiteral("Es wurden keine gültigen Einträge in der Datenbank gefunden.\r"
                                    "Ändern Sie bitte die entsprechenden Daten!") +
                         skippedNote(result.uebersprungen));
}
