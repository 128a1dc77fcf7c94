/*
 * Shows the rows of tblSabotage in a grid, filtered by the kind chosen in a list, and can print or
 * delete them. Each refresh is a pair: resetFlex empties the grid and sets its columns, then
 * fillFlex appends what sabotageRows reads, with prepareKind supplying the SQL for the kind. The
 * constructor, a change of the selection and clearTable all go through this pair. The window works
 * on a database connection of its own, opened in the constructor and closed in the destructor.
 */
#include "station/SabotageLogWindow.h"
#include "ui/Named.h"

#include "core/storage/Database.h"
#include "core/support/DateValues.h"
#include "core/support/Logs.h"
#include "ui/FlexGrid.h"
#include "ui/MessageBox.h"
#include "ui/PrintGrid.h"
#include "ui/PrinterChoice.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace {

// The order matches the SELECT list in prepareKind, the cells built in sabotageRows and the column
// numbers 0 to 3 in resetFlex; a new column has to be added in all of them.
const QStringList headers = {QStringLiteral("Terminal"), QStringLiteral("Eingang"), QStringLiteral("Datum"),
                             QStringLiteral("Grund")};
// Widths are in twips, 1440 to the inch, so 1800 is an inch and a quarter.
constexpr int terminalWidthTwips = 1800;
constexpr int eingangWidthTwips = 1500;
// Wide enough for date and time in full, on screen and on paper.
constexpr int datumWidthTwips = 2700;
constexpr int grundWidthTwips = 3000;

// The stored timestamp as users read it; a value of another form is shown as stored.
QString shownMoment(const QString& stored)
{
    // The format must match the whole text: a value with fractions of a second or a T between date
    // and time is not valid here and is returned unchanged.
    const QDateTime moment = QDateTime::fromString(stored, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!moment.isValid())
        return stored;
    return shortDate(moment.date()) + QLatin1Char(' ') + moment.toString(QStringLiteral("HH:mm:ss"));
}

// Prepares the query without running it. The first two kinds are complements over the same two
// reasons: one leaves out programme start and end, the other selects just these. A row whose Grund
// is NULL satisfies neither comparison in SQL and so shows up under AlleEintraege only.
void prepareKind(QSqlQuery& query, SabotageAnzeige kind)
{
    const QString columns = QStringLiteral("SELECT Terminal, Eingang, Datum, Grund FROM tblSabotage ");
    const QString newestFirst = QStringLiteral(" ORDER BY Datum DESC");
    switch (kind) {
    case SabotageAnzeige::SabotageAktionen:
        query.prepare(columns + QStringLiteral("WHERE Grund <> ? AND Grund <> ?") + newestFirst);
        break;
    case SabotageAnzeige::ProgrammStartEnde:
        query.prepare(columns + QStringLiteral("WHERE Grund = ? OR Grund = ?") + newestFirst);
        break;
    case SabotageAnzeige::AlleEintraege:
        query.prepare(columns + newestFirst);
        // This statement has no placeholders, so it must leave before the two values are bound
        // below.
        return;
    }
    // The two placeholders are filled by position, which suits both statements above because each
    // compares Grund twice.
    query.addBindValue(Grund::programmstart);
    query.addBindValue(Grund::programmende);
}

} // namespace

QVector<QStringList> sabotageRows(const QSqlDatabase& db, SabotageAnzeige kind)
{
    QVector<QStringList> rows;
    QSqlQuery query(db);
    // Has to be set before the query runs. The rows are read once from first to last, so the
    // driver need not keep them for moving back.
    query.setForwardOnly(true);
    prepareKind(query, kind);
    if (!execLogged(query, QStringLiteral(" Private Sub fillFlex ")))
        return rows;
    while (query.next()) {
        rows.append({query.value(0).toString(), query.value(1).toString(), shownMoment(query.value(2).toString()),
                     query.value(3).toString()});
    }
    return rows;
}

bool clearSabotageTable(const QSqlDatabase& db)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("DELETE FROM tblSabotage"));
    return execLogged(query, QStringLiteral(" Private Sub btnDel_Click "));
}

// The connection name contains the address of this object in hexadecimal, for instance
// formSabotageView_1f40, so two windows open at the same time do not share a connection.
SabotageLogWindow::SabotageLogWindow(QWidget* parent)
    : QWidget(parent), m_connectionName(QStringLiteral("formSabotageView_%1").arg(quintptr(this), 0, 16))
{
    setObjectName(QStringLiteral("formSabotageView"));
    setWindowTitle(QStringLiteral("Übersicht über mögliche Sabotage Aktionen"));
    createControls();

    OpenedDatabase opened = openDatabase(databaseFile(), m_connectionName, OpenMode::ReadWrite);
    // A failure is logged and construction goes on, so the window still appears; a query that then
    // fails gives an empty grid through sabotageRows.
    if (!opened.ok())
        logError(QStringLiteral(" Private Sub Form_Load "), opened.error);
    m_db = opened.db;

    connect(m_cmboSabotage, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        resetFlex();
        fillFlex();
    });
    connect(m_btnDel, &QPushButton::clicked, this, &SabotageLogWindow::clearTable);
    connect(m_btnPrint, &QPushButton::clicked, this, &SabotageLogWindow::printTable);
    connect(m_cmdCancel, &QPushButton::clicked, this, &QWidget::close);
    // The list already stands on its first entry, index 0, after being filled, so this sets the
    // same index again and emits no change signal. The first fill therefore has to be called
    // explicitly below.
    m_cmboSabotage->setCurrentIndex(static_cast<int>(SabotageAnzeige::SabotageAktionen));
    resetFlex();
    fillFlex();
}

SabotageLogWindow::~SabotageLogWindow()
{
    // Drops this window's handle first, because Qt wants no QSqlDatabase copy left in use when a
    // connection is removed.
    m_db = QSqlDatabase();
    closeDatabase(m_connectionName);
}

void SabotageLogWindow::createControls()
{
    m_cmboSabotage = named(new QComboBox(this), QStringLiteral("cmboSabotage"));
    m_cmboSabotage->addItems({QStringLiteral("mögliche Sabotage Aktionen"), QStringLiteral("Programmstart und Ende"),
                              QStringLiteral("alle Einträge")});
    m_flex = named(new FlexGrid(this), QStringLiteral("flex"));
    m_lblDrucker = named(new QLabel(QStringLiteral("Drucker"), this), QStringLiteral("lblDrucker"));
    m_cmboDrucker = named(new QComboBox(this), QStringLiteral("cmboDrucker"));
    m_cmboDrucker->addItems(PrinterChoice::choices());
    m_cmboDrucker->setCurrentIndex(m_cmboDrucker->findText(PrinterChoice::defaultChoice()));
    m_btnPrint = named(new QPushButton(QStringLiteral("Tabelle drucken"), this), QStringLiteral("btnPrint"));
    m_btnDel = named(new QPushButton(QStringLiteral("Tabelle löschen"), this), QStringLiteral("btnDel"));
    m_btnDel->setStyleSheet(QStringLiteral("background-color: rgb(255, 128, 128);"));
    m_cmdCancel = named(new QPushButton(QStringLiteral("Schließen"), this), QStringLiteral("cmdCancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_lblDrucker);
    buttons->addWidget(m_cmboDrucker);
    buttons->addWidget(m_btnPrint);
    buttons->addWidget(m_btnDel);
    buttons->addStretch();
    buttons->addWidget(m_cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_cmboSabotage);
    layout->addWidget(m_flex);
    layout->addLayout(buttons);
    // The four columns add up to 9000 twips; the extra 900 leave room beside them, 9900 twips in
    // all before conversion to pixels.
    resize(FlexGrid::twipsToPixels(terminalWidthTwips + eingangWidthTwips + datumWidthTwips + grundWidthTwips + 900),
           480);
}

void SabotageLogWindow::resetFlex()
{
    // Fewer than two columns means the grid has not been set up yet, so the design widths apply.
    // Later calls read the current widths of the first two columns before resetGrid and put them
    // back afterwards, so a width changed by the user survives a refresh; the last two columns
    // return to their fixed widths.
    const bool designed = m_flex->cols() < 2;
    const int terminalWidth = designed ? terminalWidthTwips : m_flex->colWidthTwips(0);
    const int eingangWidth = designed ? eingangWidthTwips : m_flex->colWidthTwips(1);
    m_flex->resetGrid(headers);
    m_flex->setColWidthTwips(0, terminalWidth);
    m_flex->setColWidthTwips(1, eingangWidth);
    m_flex->setColWidthTwips(2, datumWidthTwips);
    m_flex->setColWidthTwips(3, grundWidthTwips);
}

void SabotageLogWindow::fillFlex()
{
    // The index is cast straight to SabotageAnzeige, so the entries added in createControls must
    // keep the order of the enum. An index of -1 means that nothing is selected, and the grid
    // stays as it is.
    const int selected = m_cmboSabotage->currentIndex();
    if (selected < 0)
        return;
    m_flex->addRows(sabotageRows(m_db, static_cast<SabotageAnzeige>(selected)));
}

void SabotageLogWindow::DoSort(int column)
{
    m_flex->DoSort(column);
}

void SabotageLogWindow::clearTable()
{
    // The events cannot be brought back, so one slip of the mouse must not lose them.
    if (MessageBox::show(this, MessageBox::programTitle(),
                         QStringLiteral("Sollen wirklich alle Einträge der Sabotage-Tabelle gelöscht werden?"),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Question,
                         QMessageBox::No) != QMessageBox::Yes)
        return;
    if (clearSabotageTable(m_db))
        MessageBox::information(this, QStringLiteral("Tabelle wurde gelöscht!"));
    else
        MessageBox::show(this, MessageBox::programTitle(), QStringLiteral("Die Tabelle konnte nicht gelöscht werden."),
                         QMessageBox::Ok, QMessageBox::Critical);
    // Runs after a failed deletion too, so the grid shows what the table holds now rather than
    // what was expected.
    resetFlex();
    fillFlex();
}

void SabotageLogWindow::printTable()
{
    QPrinter printer(QPrinter::HighResolution);
    // A non-empty result is the path of the PDF file that takes the place of paper; it is needed
    // again below to tell the user where the output went.
    const QString pdfFile = PrinterChoice::setUp(printer, m_cmboDrucker->currentText());
    // The kind goes into the page header, as in "Übersicht über mögliche Sabotage Aktionen - alle
    // Einträge", so a printed page tells which filter was active.
    const QString header = windowTitle() + QStringLiteral(" - ") + m_cmboSabotage->currentText();
    const QString error = PrintGrid(printer, *m_flex, PageMargins{10, 20, 10, 10}, header);
    // An error goes to the log and takes precedence over the PDF message, so a file is announced
    // only when PrintGrid reported no error. The window closes in either case.
    if (!error.isEmpty())
        writeErrorLog(QStringLiteral("btnPrint ") + error + QStringLiteral(" 0"));
    else if (!pdfFile.isEmpty())
        MessageBox::information(this, PrinterChoice::savedAsPdf(pdfFile));
    close();
}
