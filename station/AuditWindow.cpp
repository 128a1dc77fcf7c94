/*
 * Compares a person's count at one door with the station's own count over a set time, stores the
 * result, and lists earlier audits with the correction factors. startAudit() creates an
 * AuditSession on the terminal's link; buttons and keys feed it hand counts, and its signals
 * update the display. When it finishes, auditFinished() passes the result to AuditArchive, whose
 * signals report the save and deliver the lists. The door box runs parallel to m_doors and the
 * audit table to m_audits, so each pair must be refilled together.
 */
#include "station/AuditWindow.h"

#include "core/calibration/AuditArchive.h"
#include "core/calibration/AuditDoor.h"
#include "core/calibration/AuditReport.h"
#include "core/calibration/AuditSession.h"
#include "core/counting/CountingStation.h"
#include "core/settings/StationSettings.h"
#include "core/support/Logs.h"
#include "ui/MessageBox.h"
#include "ui/Named.h"
#include "ui/PrinterChoice.h"
#include "ui/TablePrinter.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Longest audit that can be chosen, in minutes: four hours.
constexpr int maxMinutes = 240;

// Creates an empty, read-only grid. Selecting single whole rows lets selectedAudit() treat the
// current row as one audit.
QTableWidget* table(QWidget* parent, const QString& name, const QStringList& headers)
{
    auto* grid = named(new QTableWidget(0, int(headers.size()), parent), name);
    grid->setHorizontalHeaderLabels(headers);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return grid;
}

// The row must exist already; showAudits() sees to that with setRowCount(). The grid owns the new
// items and deletes the ones they replace.
void setRow(QTableWidget* grid, int row, const QStringList& cells)
{
    for (int column = 0; column < cells.size(); ++column)
        grid->setItem(row, column, new QTableWidgetItem(cells[column]));
}

QLabel* countLabel(QWidget* parent, const QString& name)
{
    auto* label = named(new QLabel(QStringLiteral("0"), parent), name);
    QFont font = label->font();
    font.setPointSize(font.pointSize() * 2);
    font.setBold(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Seconds are padded to two digits while minutes run past 59: 125 seconds give "Restzeit 2:05" and
// 14400 give "Restzeit 240:00".
QString remainingText(qint64 seconds)
{
    return QStringLiteral("Restzeit %1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

AuditWindow::AuditWindow(CountingStation& station, QWidget* parent)
    : QWidget(parent), m_station(station), m_archive(new AuditArchive(this)), m_clock(new QTimer(this))
{
    setObjectName(QStringLiteral("formZaehlpruefung"));
    setWindowTitle(QStringLiteral("Zählprüfung"));
    // Must come first: the shortcuts, fillDoors() and showRunning() below rely on this window's
    // controls or act on them.
    createControls();
    createShortcuts();
    fillDoors();
    showRunning(false);
    m_clock->setInterval(1000);
    // The tick keeps the remaining time moving even when nobody passes the door and no count
    // changes.
    connect(m_clock, &QTimer::timeout, this, &AuditWindow::showCounts);
    connect(m_btnStart, &QPushButton::clicked, this, &AuditWindow::startAudit);
    connect(m_btnEin, &QPushButton::clicked, this, &AuditWindow::countIn);
    connect(m_btnAus, &QPushButton::clicked, this, &AuditWindow::countOut);
    connect(m_btnBeenden, &QPushButton::clicked, this, &AuditWindow::finishAudit);
    connect(m_btnAbbrechen, &QPushButton::clicked, this, &AuditWindow::cancelAudit);
    connect(m_btnLoeschen, &QPushButton::clicked, this, &AuditWindow::deleteSelected);
    connect(m_btnPruefbericht, &QPushButton::clicked, this, &AuditWindow::printReport);
    connect(m_archive, &AuditArchive::loaded, this, &AuditWindow::showAudits);
    connect(m_archive, &AuditArchive::saved, this, &AuditWindow::auditSaved);
    // Only a failed deletion needs a word here; the table itself changes in showAudits().
    connect(m_archive, &AuditArchive::removed, this, [this](qint64, bool ok) {
        if (!ok)
            MessageBox::show(this, MessageBox::programTitle(),
                             QStringLiteral("Die Zählprüfung konnte nicht gelöscht werden."), QMessageBox::Ok,
                             QMessageBox::Critical);
    });
    // The doors follow the terminals' names and units, but not while an audit runs.
    connect(&station.settings(), &StationSettings::changed, this, [this] {
        // fillDoors() empties the door box and enables Start again whenever there are doors.
        // During an audit that would allow a second start, which deletes the running session.
        if (!m_session || !m_session->isRunning())
            fillDoors();
    });
    // Requested only after the signals are connected, so that the first list cannot be missed.
    m_archive->reload();
}

AuditWindow::~AuditWindow() = default;

void AuditWindow::createControls()
{
    m_cmboTuer = named(new QComboBox(this), QStringLiteral("cmboTuer"));
    m_txtDauer = named(new QSpinBox(this), QStringLiteral("txtDauer"));
    // The range keeps the duration at one minute or more, so startAudit() need not check it.
    m_txtDauer->setRange(1, maxMinutes);
    m_txtDauer->setValue(AuditSession::defaultMinutes);
    m_txtDauer->setSuffix(QStringLiteral(" Minuten"));
    m_btnStart = named(new QPushButton(QStringLiteral("Start"), this), QStringLiteral("btnStart"));
    auto* choice = new QFormLayout;
    choice->addRow(QStringLiteral("Tür"), m_cmboTuer);
    choice->addRow(QStringLiteral("Dauer"), m_txtDauer);
    choice->addRow(QString(), m_btnStart);

    m_btnEin = named(new QPushButton(QStringLiteral("Ein  (+ oder ↑)"), this), QStringLiteral("btnEin"));
    m_btnAus = named(new QPushButton(QStringLiteral("Aus  (− oder ↓)"), this), QStringLiteral("btnAus"));
    m_btnEin->setMinimumHeight(60);
    m_btnAus->setMinimumHeight(60);
    m_lblHandEin = countLabel(this, QStringLiteral("lblHandEin"));
    m_lblHandAus = countLabel(this, QStringLiteral("lblHandAus"));
    m_lblStationEin = countLabel(this, QStringLiteral("lblStationEin"));
    m_lblStationAus = countLabel(this, QStringLiteral("lblStationAus"));
    auto* counts = new QGridLayout;
    counts->addWidget(new QLabel(QStringLiteral("von Hand"), this), 0, 1, Qt::AlignCenter);
    counts->addWidget(new QLabel(QStringLiteral("Station"), this), 0, 2, Qt::AlignCenter);
    counts->addWidget(m_btnEin, 1, 0);
    counts->addWidget(m_lblHandEin, 1, 1);
    counts->addWidget(m_lblStationEin, 1, 2);
    counts->addWidget(m_btnAus, 2, 0);
    counts->addWidget(m_lblHandAus, 2, 1);
    counts->addWidget(m_lblStationAus, 2, 2);

    m_lblRestzeit = named(new QLabel(this), QStringLiteral("lblRestzeit"));
    m_lblErgebnis = named(new QLabel(this), QStringLiteral("lblErgebnis"));
    m_lblErgebnis->setWordWrap(true);
    m_btnBeenden = named(new QPushButton(QStringLiteral("Beenden"), this), QStringLiteral("btnBeenden"));
    m_btnAbbrechen = named(new QPushButton(QStringLiteral("Abbrechen"), this), QStringLiteral("btnAbbrechen"));
    auto* end = new QHBoxLayout;
    end->addWidget(m_lblRestzeit);
    end->addStretch();
    end->addWidget(m_btnBeenden);
    end->addWidget(m_btnAbbrechen);

    m_tblPruefungen = table(this, QStringLiteral("tblPruefungen"), AuditReport::listHeaders());
    m_tblFaktoren = table(this, QStringLiteral("tblFaktoren"),
                          {QStringLiteral("Terminal"), QStringLiteral("Eingang"), QStringLiteral("Korrekturfaktor"),
                           QStringLiteral("Prüfungen"), QStringLiteral("Empfehlung")});
    m_cmboDrucker = named(new QComboBox(this), QStringLiteral("cmboDrucker"));
    m_cmboDrucker->addItems(PrinterChoice::choices());
    // findText() gives -1 when the default printer is not among the choices, which leaves the box
    // without a selection.
    m_cmboDrucker->setCurrentIndex(m_cmboDrucker->findText(PrinterChoice::defaultChoice()));
    m_btnPruefbericht =
        named(new QPushButton(QStringLiteral("Prüfbericht drucken"), this), QStringLiteral("btnPruefbericht"));
    m_btnLoeschen = named(new QPushButton(QStringLiteral("Löschen"), this), QStringLiteral("btnLoeschen"));
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(new QLabel(QStringLiteral("Drucker"), this));
    listButtons->addWidget(m_cmboDrucker);
    listButtons->addWidget(m_btnPruefbericht);
    listButtons->addStretch();
    listButtons->addWidget(m_btnLoeschen);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choice);
    layout->addLayout(counts);
    layout->addLayout(end);
    layout->addWidget(m_lblErgebnis);
    layout->addWidget(new QLabel(QStringLiteral("Bisherige Zählprüfungen"), this));
    // The stretch factors 2 here and 1 for the factor table share out spare height two to one.
    layout->addWidget(m_tblPruefungen, 2);
    layout->addLayout(listButtons);
    layout->addWidget(new QLabel(QStringLiteral("Korrekturfaktoren (für die Auswertung „korrigiert“)"), this));
    layout->addWidget(m_tblFaktoren, 1);
    resize(820, 720);
}

void AuditWindow::createShortcuts()
{
    const auto key = [this](QKeySequence sequence, void (AuditWindow::*handler)()) {
        auto* shortcut = new QShortcut(sequence, this);
        // The keys act only while the focus is in this window or one of its children, so typing
        // plus or an arrow in another window does not count anybody.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, handler);
    };
    // showRunning() disables the buttons but not these shortcuts. The handlers can therefore be
    // called before any audit was started and have to check for a session themselves.
    key(QKeySequence(Qt::Key_Plus), &AuditWindow::countIn);
    key(QKeySequence(Qt::Key_Up), &AuditWindow::countIn);
    key(QKeySequence(Qt::Key_Minus), &AuditWindow::countOut);
    key(QKeySequence(Qt::Key_Down), &AuditWindow::countOut);
}

// Rebuilds m_doors and the box in the same order, because startAudit() uses the box index to look
// up the door. The earlier choice is lost and the first door becomes current.
void AuditWindow::fillDoors()
{
    m_cmboTuer->clear();
    m_doors = auditDoors(m_station.settings());
    for (const AuditDoor& door : m_doors)
        m_cmboTuer->addItem(door.label());
    m_btnStart->setEnabled(!m_doors.empty());
}

// The one place that switches between choosing a door and counting. The clock runs only while an
// audit does.
void AuditWindow::showRunning(bool running)
{
    m_cmboTuer->setEnabled(!running);
    m_txtDauer->setEnabled(!running);
    // Being idle is not enough for Start; without a door there would be nothing to audit.
    m_btnStart->setEnabled(!running && m_cmboTuer->count() > 0);
    m_btnEin->setEnabled(running);
    m_btnAus->setEnabled(running);
    m_btnBeenden->setEnabled(running);
    m_btnAbbrechen->setEnabled(running);
    if (running)
        m_clock->start();
    else
        m_clock->stop();
}

void AuditWindow::startAudit()
{
    const int index = m_cmboTuer->currentIndex();
    // The index is -1 when the box is empty.
    if (index < 0 || index >= int(m_doors.size()))
        return;
    const AuditDoor& door = m_doors[size_t(index)];
    TerminalLink* link = m_station.link(door.terminal);
    // A terminal that is not counting has no link, and without one there is no station count to
    // compare with. Nothing has been changed yet, so the user can simply try again later.
    if (!link) {
        MessageBox::information(this, QStringLiteral("Das Terminal dieser Tür zählt gerade nicht."));
        return;
    }
    // The previous session is kept after its end so that showCounts() can still read it, and goes
    // only here. Deleting it also drops its signal connections; on the first start the pointer is
    // null and the delete does nothing.
    delete m_session;
    m_session = new AuditSession(*link, door, std::chrono::minutes(m_txtDauer->value()), this);
    // Connected before start(), so no signal sent from there on is lost.
    connect(m_session, &AuditSession::countsChanged, this, &AuditWindow::showCounts);
    connect(m_session, &AuditSession::finished, this, &AuditWindow::auditFinished);
    m_lblErgebnis->clear();
    // Comes before start(): should the session finish at once, the showRunning(false) in
    // auditFinished() must be the last word.
    showRunning(true);
    m_session->start();
    // Only possible after showRunning(true), as a disabled button cannot take the focus.
    m_btnEin->setFocus();
}

// Passes one person counted by hand to the session and leaves the labels alone; they follow with
// countsChanged or the next tick of the clock. countOut() works the same way for the other
// direction.
void AuditWindow::countIn()
{
    if (m_session)
        m_session->countHandIn();
}

void AuditWindow::countOut()
{
    if (m_session)
        m_session->countHandOut();
}

// Reads everything afresh from the session, so it can be called at any time: on a changed count,
// on each tick and once more at the end. Once the session no longer runs, the remaining time is
// blanked.
void AuditWindow::showCounts()
{
    if (!m_session)
        return;
    const AuditResult now = m_session->result();
    m_lblHandEin->setText(QString::number(now.handIn));
    m_lblHandAus->setText(QString::number(now.handOut));
    m_lblStationEin->setText(QString::number(now.stationIn));
    m_lblStationAus->setText(QString::number(now.stationOut));
    m_lblRestzeit->setText(m_session->isRunning() ? remainingText(m_session->remainingSeconds()) : QString());
}

// Leaves the window as it is; the display and the saving follow in auditFinished() when the
// session reports its end.
void AuditWindow::finishAudit()
{
    if (m_session)
        m_session->finish();
}

// Resets the window itself and passes nothing to the archive. The session stays in m_session until
// the next start.
void AuditWindow::cancelAudit()
{
    if (!m_session)
        return;
    m_session->cancel();
    showRunning(false);
    m_lblRestzeit->clear();
    m_lblErgebnis->setText(QStringLiteral("Zählprüfung abgebrochen – nichts gespeichert."));
}

// Shows the final counts, leaves the running state and hands the result to the archive. The "Wird
// gespeichert …" text stands until auditSaved() replaces it with the outcome.
void AuditWindow::auditFinished(const AuditResult& result)
{
    showCounts();
    showRunning(false);
    m_lblErgebnis->setText(QStringLiteral("Zählprüfung beendet: Genauigkeit Ein ") + percentText(result.accuracyIn()) +
                           QStringLiteral(", Aus ") + percentText(result.accuracyOut()) +
                           QStringLiteral(". Wird gespeichert …"));
    m_archive->save(result);
}

void AuditWindow::auditSaved(const AuditResult& audit, bool ok)
{
    if (!ok) {
        // The log names the terminal and the start time, so it stays traceable which audit is
        // absent from the list.
        writeErrorLog(QStringLiteral("Zählprüfung ") + audit.terminal + QStringLiteral(" ab ") +
                      AuditReport::momentText(audit.begin) + QStringLiteral(" konnte nicht gespeichert werden."));
        m_lblErgebnis->setText(QStringLiteral("Die Zählprüfung konnte nicht gespeichert werden."));
        return;
    }
    // Remembered so that showAudits() can mark the new audit when a list containing it arrives.
    m_selectAfterLoad = audit.id;
    m_lblErgebnis->setText(QStringLiteral("Zählprüfung gespeichert: Genauigkeit Ein ") +
                           percentText(audit.accuracyIn()) + QStringLiteral(", Aus ") +
                           percentText(audit.accuracyOut()) + QLatin1Char('.'));
}

// Replaces both tables and the copies behind them. Row n of the audit table must stay m_audits[n],
// because deleting and printing find the audit by its row number.
void AuditWindow::showAudits(const std::vector<AuditResult>& audits, const std::vector<CorrectionFactor>& factors)
{
    m_audits = audits;
    m_factors = factors;
    // Sets the number of rows before filling: surplus rows of a longer earlier list disappear, and
    // setRow() finds each row in place.
    m_tblPruefungen->setRowCount(int(audits.size()));
    for (int row = 0; row < int(audits.size()); ++row) {
        setRow(m_tblPruefungen, row, AuditReport::listRow(audits[size_t(row)]));
        // The id is not cleared afterwards, so later lists select the same audit again as long as
        // it is in them.
        if (audits[size_t(row)].id == m_selectAfterLoad)
            m_tblPruefungen->selectRow(row);
    }
    m_tblFaktoren->setRowCount(int(factors.size()));
    for (int row = 0; row < int(factors.size()); ++row) {
        const CorrectionFactor& f = factors[size_t(row)];
        setRow(
            m_tblFaktoren, row,
            {f.terminal, f.input, AuditReport::factorText(f), QString::number(f.audits), AuditReport::adviceText(f)});
    }
}

// Gives null when no row is current, which both callers check. The pointer leads into m_audits and
// holds only until showAudits() replaces that list.
const AuditResult* AuditWindow::selectedAudit() const
{
    const int row = m_tblPruefungen->currentRow();
    return row >= 0 && row < int(m_audits.size()) ? &m_audits[size_t(row)] : nullptr;
}

void AuditWindow::deleteSelected()
{
    const AuditResult* audit = selectedAudit();
    if (!audit)
        return;
    // "No" is the default button, so pressing Enter by habit deletes nothing.
    if (MessageBox::show(this, MessageBox::programTitle(),
                         QStringLiteral("Soll die Zählprüfung vom ") + AuditReport::momentText(audit->begin) +
                             QStringLiteral(" wirklich gelöscht werden? Die Korrekturfaktoren werden neu berechnet."),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Question,
                         QMessageBox::No) != QMessageBox::Yes)
        return;
    // The row is not taken out here; the table changes when the archive delivers a new list.
    m_archive->remove(audit->id);
}

void AuditWindow::printReport()
{
    const AuditResult* audit = selectedAudit();
    if (!audit) {
        MessageBox::information(this, QStringLiteral("Bitte wählen Sie eine Zählprüfung aus der Liste."));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    // With the full page in use, the printer's own margins no longer apply and the distances come
    // from printout.margins.
    printer.setFullPage(true);
    // The returned file name is empty unless the output goes to a PDF; the end of this method uses
    // it to decide whether to name the file.
    const QString pdfFile = PrinterChoice::setUp(printer, m_cmboDrucker->currentText());
    TablePrintout printout;
    printout.title = QStringList{AuditReport::title()} + AuditReport::heading(*audit);
    // The top margin grows with the heading, 20 plus 6 for each title line: four lines give 44.
    printout.margins.top = 20 + 6 * int(printout.title.size());
    printout.table.headers = AuditReport::headers();
    printout.table.rows = AuditReport::rows(*audit, m_factors);
    // Set to the row count, one past the last index, so no row is treated as a total.
    printout.table.totalsFrom = int(printout.table.rows.size());
    // One flag for each of seven columns, with the third to the sixth aligned right. A change to
    // the columns of AuditReport::headers() has to be matched here.
    printout.table.rightAligned = {false, false, true, true, true, true, false};
    // An empty text means success. A failure goes to the error log only, and the PDF message is
    // then left out.
    const QString error = printTable(printer, printout);
    if (!error.isEmpty())
        writeErrorLog(QStringLiteral("btnPruefbericht ") + error);
    else if (!pdfFile.isEmpty())
        MessageBox::information(this, PrinterChoice::savedAsPdf(pdfFile));
}
