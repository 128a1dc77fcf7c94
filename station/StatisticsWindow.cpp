/*
 * Loads hourly count rows through the window's own database connection into a model that feeds the
 * grid, the export and the printout. Export and print take what the model holds at that moment, so
 * a range run before limits them too. Opening the window and running a range both pass through
 * openWindow, which locks the counts again, so an unlock by password lasts until the next run. The
 * printer choice is kept outside the window and shared by all instances while the program runs.
 */
#include "station/StatisticsWindow.h"

#include "core/maintenance/OwnConnection.h"
#include "core/maintenance/StatisticsExport.h"
#include "core/settings/StationSettings.h"
#include "core/support/Clock.h"
#include "core/support/DateValues.h"
#include "core/support/Logs.h"
#include "station/PasswordPrompt.h"
#include "station/StatisticsPrint.h"
#include "ui/MessageBox.h"
#include "ui/PrinterChoice.h"
#include "ui/ToolWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString defaultExportName = QStringLiteral("export.xls");
// Fills the start date field and does not limit the first load: with today at 15 May the field
// shows 14 April, while the grid still holds all rows.
constexpr int defaultRangeDays = 31;

// The program's current printer: the system's default until a print chose another.
QString& currentPrinter()
{
    // Initialised at the first call and kept until the program ends. It is returned by reference,
    // so printRecords stores a new choice by assigning to the result.
    static QString printer = PrinterChoice::defaultChoice();
    return printer;
}

} // namespace

// The connection, the model and the controls must exist before openWindow, the last step, which
// loads rows and fills the fields. The model is a Qt child of the window and is deleted with it.
StatisticsWindow::StatisticsWindow(StationSettings& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_connection(std::make_unique<OwnConnection>(
                                                 databaseFile(), OpenMode::ReadWrite, QStringLiteral("formStatistik"))),
      m_model(new StatisticsModel(this))
{
    maint::makeToolWindow(this, QStringLiteral("formStatistik"), QStringLiteral("Dateneinsicht"));
    // A failed connection is logged and the window is still built.
    if (!m_connection->ok())
        logError(QStringLiteral(" Private Sub Form_Load "), m_connection->error());
    createControls();

    connect(m_cmdRun, &QPushButton::clicked, this, &StatisticsWindow::showRecords);
    connect(m_adatum, &QLineEdit::returnPressed, this, &StatisticsWindow::showRecords);
    connect(m_edatum, &QLineEdit::returnPressed, this, &StatisticsWindow::showRecords);
    connect(m_cmdExport, &QPushButton::clicked, this, &StatisticsWindow::exportRecords);
    connect(m_cmdCorrection, &QPushButton::clicked, this, &StatisticsWindow::editCorrections);
    connect(m_cmdPrint, &QPushButton::clicked, this, &StatisticsWindow::printRecords);
    // Told once the grid's editor has closed, so the box does not interrupt the edit.
    connect(
        m_model, &StatisticsModel::editRefused, this,
        [this](const QString& message) { MessageBox::show(this, QStringLiteral("Dateneinsicht"), message); },
        Qt::QueuedConnection);
    openWindow();
}

// Defined here because the header only forward-declares OwnConnection, and unique_ptr needs the
// complete type to delete it.
StatisticsWindow::~StatisticsWindow() = default;

void StatisticsWindow::createControls()
{
    m_flex = named(new QTableView(this), QStringLiteral("flex"));
    m_flex->setModel(m_model);
    // Row height follows the font: a font 16 pixels high gives rows of 22.
    m_flex->verticalHeader()->setDefaultSectionSize(m_flex->fontMetrics().height() + 6);
    // Takes the grid's place when a query finds no rows; fuell_aus shows one of the two and hides
    // the other.
    m_noflex = named(new QLabel(QStringLiteral("Ergebnismenge ist leer."), this), QStringLiteral("noflex"));
    m_noflex->setAlignment(Qt::AlignCenter);
    m_noflex->hide();

    m_frame1 = named(new QGroupBox(this), QStringLiteral("Frame1"));
    m_cmdCorrection =
        named(new QPushButton(QStringLiteral("Korrekturspalte ändern"), m_frame1), QStringLiteral("cmdCorrection"));
    m_namee = named(new QLineEdit(m_frame1), QStringLiteral("namee"));
    m_cmdExport = named(new QPushButton(QStringLiteral("Exportieren"), m_frame1), QStringLiteral("cmdExport"));
    m_label1 = named(new QLabel(m_frame1), QStringLiteral("Label1"));
    m_adatum = named(new QLineEdit(m_frame1), QStringLiteral("adatum"));
    m_edatum = named(new QLineEdit(m_frame1), QStringLiteral("edatum"));
    m_cmdRun = named(new QPushButton(QStringLiteral("Ausführen"), m_frame1), QStringLiteral("cmdRun"));
    m_cmdRun->setDefault(true);
    m_pformat = named(new QCheckBox(QStringLiteral("Querformat Orientierung"), m_frame1), QStringLiteral("pformat"));
    m_combo1 = named(new QComboBox(m_frame1), QStringLiteral("Combo1"));
    m_cmdPrint = named(new QPushButton(QStringLiteral("Drucken"), m_frame1), QStringLiteral("cmdPrint"));
    m_anzahl = named(new QLabel(QStringLiteral("0"), m_frame1), QStringLiteral("anzahl"));

    auto* frame = new QGridLayout(m_frame1);
    frame->addWidget(m_cmdCorrection, 0, 0, 1, 2);
    frame->addWidget(m_namee, 1, 0);
    frame->addWidget(m_cmdExport, 1, 1);
    // Spans three rows so that the first and last lines of its text stand beside the start date in
    // row 0 and the end date in row 2.
    frame->addWidget(m_label1, 0, 2, 3, 1);
    frame->addWidget(m_adatum, 0, 3);
    frame->addWidget(m_edatum, 2, 3);
    frame->addWidget(m_cmdRun, 1, 4);
    frame->addWidget(m_pformat, 0, 5, 1, 2);
    frame->addWidget(m_combo1, 1, 5);
    frame->addWidget(m_cmdPrint, 1, 6);
    frame->addWidget(m_anzahl, 2, 6);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_flex, 1);
    layout->addWidget(m_noflex, 1);
    layout->addWidget(m_frame1, 0, Qt::AlignHCenter);
    resize(900, 600);
}

// Everything as when the window opens: all rows, counts locked, default choices.
void StatisticsWindow::openWindow()
{
    m_label1->setText(MessageBox::displayText(QStringLiteral("Datensätze auswählen zwischen\r\rund")));
    // The flag is reset as well as the model, because fuell_aus copies it to the model after
    // loading rows; a flag left at false would unlock the counts again.
    m_sperrung = true;
    m_model->setFrequencyLocked(true);
    fuell_aus(std::nullopt);
    m_combo1->clear();
    m_combo1->addItems(PrinterChoice::choices());
    // findText gives -1 when the remembered printer is not in the list. Nothing is selected then,
    // and printRecords asks for a printer instead of printing.
    m_combo1->setCurrentIndex(m_combo1->findText(currentPrinter()));
    m_pformat->setChecked(false);
    m_namee->setText(defaultExportName);
    const QDate today = Clock::today();
    m_adatum->setText(shortDate(today.addDays(-defaultRangeDays)));
    m_edatum->setText(shortDate(today));
}

void StatisticsWindow::fuell_aus(const std::optional<DayRange>& range)
{
    // The widgets are touched after a successful load, so a failed one leaves the view alone.
    if (!m_model->load(m_connection->name(), range))
        return;
    if (m_model->rowCount() == 0) {
        m_flex->hide();
        m_noflex->show();
        return;
    }
    m_noflex->hide();
    m_flex->show();
    // These widths also decide the column proportions on paper, since printRecords reads them from
    // the grid.
    m_flex->resizeColumnsToContents();
    m_anzahl->setText(QString::number(m_model->rowCount()));
    // A direct call of fuell_aus keeps the present state: counts unlocked by password stay
    // editable after the reload.
    m_model->setFrequencyLocked(m_sperrung);
}

void StatisticsWindow::unlockCorrection()
{
    // The model needs the change for edits made now, the flag carries it over the next fuell_aus.
    m_sperrung = false;
    m_model->setFrequencyLocked(false);
}

// A date text that is no date makes the query fail, as the database's rejection of it would.
void StatisticsWindow::showRecords()
{
    // Read before openWindow, which overwrites both fields with the default range, and put back
    // afterwards.
    const QString von = m_adatum->text();
    const QString bis = m_edatum->text();
    openWindow();
    m_adatum->setText(von);
    m_edatum->setText(bis);
    // openWindow has already loaded all rows. They stay in the grid if either text does not parse;
    // otherwise the range replaces them.
    const auto from = parseUserDate(von);
    const auto to = parseUserDate(bis);
    if (from && to)
        fuell_aus(DayRange{*from, *to});
}

void StatisticsWindow::exportRecords()
{
    // A refused name yields no path: nothing is written and the text stays in its field to be
    // corrected.
    const auto path = exportPath(m_namee->text());
    if (!path) {
        MessageBox::show(this, QStringLiteral("Exportieren"),
                         QStringLiteral("Ungültiger Dateiname: ") + m_namee->text() +
                             QStringLiteral("\rDie Exportdatei muss im Programmverzeichnis liegen und darf keine "
                                            "Datei des Programms ersetzen."),
                         QMessageBox::Ok, QMessageBox::Warning);
        return;
    }
    writeExport(*path, *m_model);
}

void StatisticsWindow::editCorrections()
{
    // show returns at once, so the outcome arrives by signal and the counts stay locked until
    // then. The prompt deletes itself when it closes.
    auto* prompt = new PasswordPrompt(PasswordPrompt::Zweck::Korrektur, this);
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    connect(prompt, &PasswordPrompt::correctionAccepted, this, &StatisticsWindow::unlockCorrection);
    prompt->show();
}

void StatisticsWindow::printRecords()
{
    const QString chosen = m_combo1->currentText();
    if (chosen.isEmpty()) {
        MessageBox::show(this, QStringLiteral("Error"), QStringLiteral("Sie haben keinen Drucker ausgewählt!"),
                         QMessageBox::Ok, QMessageBox::Information);
        return;
    }
    // Remembered before the row check, so a choice made over an empty grid is kept too and
    // selected again by the next openWindow.
    if (PrinterChoice::choices().contains(chosen))
        currentPrinter() = chosen;
    if (m_model->rowCount() == 0)
        return;

    // Widths as they stand on screen, including columns the user has dragged. They count as
    // shares: 100, 100 and 200 pixels become 25, 25 and 50 percent of the printable width.
    QVector<int> gridWidths;
    for (int column = 0; column < m_model->columnCount(); ++column)
        gridWidths.append(m_flex->columnWidth(column));
    QPrinter printer(QPrinter::HighResolution);
    const QString pdfFile = PrinterChoice::setUp(printer, currentPrinter());
    // Takes the last three characters of the first terminal's address, so one ending in 105 prints
    // "Filialnummer = 105".
    const QString title = QStringLiteral("Filialnummer = ") + m_settings.terminal(0).address.right(3);
    // Override cursors stack, so each set needs one restore. It comes before the result is
    // examined, which covers success and failure alike.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool printed = DruckeTabelle(printer, *m_model, gridWidths, m_pformat->isChecked(), title);
    QApplication::restoreOverrideCursor();
    if (!printed) {
        logError(QStringLiteral(" Private Sub DruckeTabelle "),
                 QStringLiteral("Der Drucker konnte nicht geöffnet werden."));
        return;
    }
    // A file name from setUp means the output went to a PDF, and a second line of the message then
    // tells the user about it.
    QString done = QStringLiteral("Datensätze ausgedruckt !");
    if (!pdfFile.isEmpty())
        done += QLatin1Char('\r') + PrinterChoice::savedAsPdf(pdfFile);
    MessageBox::show(this, QStringLiteral("Ausdruck erfolgreich"), done);
}
