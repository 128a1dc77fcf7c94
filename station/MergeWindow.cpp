/*
 * Copies the statistics rows of a source database into a target database, optionally renaming
 * inputs through eight name pairs. Saved paths and names fill the controls at construction, and
 * the left-hand names can be read again from the source. The merge runs on a worker thread that
 * works on copies of the paths and pairs and shares the atomic row counter with the window. A
 * timer on the GUI thread turns that counter into the progress bar, and the future watcher's
 * finished signal brings the result back to the GUI thread.
 */
#include "station/MergeWindow.h"

#include "core/settings/IniFile.h"
#include "core/storage/Database.h"
#include "core/support/ProgramDir.h"
#include "ui/MessageBox.h"
#include "ui/ToolWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString statistikSection = QStringLiteral("Statistik");
const QString namenSection = QStringLiteral("Namenszuweisungen");
constexpr int progressMinimum = 1;
// A fixed upper end, not the row count of the source; showProgress caps the value for larger
// merges.
constexpr int progressMaximum = 7000;
// Splits the eight rows into two groups of four; settings keys, row numbers and the gap in the
// table all follow from it.
constexpr int rowsPerGroup = 4;
constexpr int captionWidth = 90;
constexpr int progressRefreshMs = 50;

const QString umbenennenText = QStringLiteral(
    "bei dem Kopiervorgang von Datensätzen aus der Quelldatenbank in die Zieldatenbank sollen folgende Felder "
    "umbenannt werden. Bitte geben Sie links die Namen der zu ändernden Felder ein und rechts die Namen der neuen "
    "Eingänge/Ausgänge.");

// A long caption breaks between words, as it does in a check box of fixed width.
QString wrapped(const QString& text, int width)
{
    QStringList lines;
    QString line;
    const QStringList words = text.split(QLatin1Char(' '));
    for (const QString& word : words) {
        // The 1 is the joining space: at width 90, a line of 80 characters still takes a word of 9
        // (80 + 1 + 9 = 90), while a word of 10 starts a new line. An empty line accepts a word of
        // whatever length, so an overlong word stays whole and no blank line is produced.
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    lines << line;
    return lines.join(QLatin1Char('\n'));
}

// Row k (0-based): settings key, source and target name at design.
QString nameKey(int row)
{
    // Group and position both count from 1: row 0 gives eingang11, row 3 eingang14, row 4
    // eingang21 and row 7 eingang24. Changing this scheme would orphan names already stored in the
    // settings.
    return QStringLiteral("eingang%1%2").arg(row / rowsPerGroup + 1).arg(row % rowsPerGroup + 1);
}

// Default for a source name the settings do not hold: even rows give IN, odd rows OUT.
QString designSource(int row)
{
    return row % 2 == 0 ? QStringLiteral("IN") : QStringLiteral("OUT");
}

QString designTarget(int row)
{
    // Padded to two digits, so row 0 gives K01 and row 7 gives K08.
    return QStringLiteral("K%1").arg(row + 1, 2, 10, QLatin1Char('0'));
}

// The list is editable so that a path outside the offered files can be typed; NoInsert keeps Enter
// from adding the typed text as an entry.
QComboBox* pathList(QWidget* parent, const QString& name)
{
    auto* list = named(new QComboBox(parent), name);
    list->setEditable(true);
    list->setInsertPolicy(QComboBox::NoInsert);
    list->setMinimumContentsLength(40);
    return list;
}

} // namespace

// Controls must exist before their signals are connected and before the settings are read into
// them. The finished signal is connected before a future is set, so the end of a short merge is
// not missed.
MergeWindow::MergeWindow(QWidget* parent) : QWidget(parent), m_progressTimer(new QTimer(this))
{
    m_progressTimer->setInterval(progressRefreshMs);
    connect(m_progressTimer, &QTimer::timeout, this, &MergeWindow::showProgress);
    connect(&m_merge, &QFutureWatcher<MergeErgebnis>::finished, this, &MergeWindow::mergeFinished);
    maint::makeToolWindow(this, QStringLiteral("formMergeStat"), QStringLiteral("Statistiken Zusammenfügen"));
    createControls();
    connect(m_readNames, &QPushButton::clicked, this, &MergeWindow::readInputNames);
    connect(m_startCopy, &QPushButton::clicked, this, &MergeWindow::mergeDatabases);

    // The lists are filled first because clearing a combo box and adding items to it changes its
    // edit text; the stored paths would otherwise be replaced by the first file found.
    FuelleDBListen();
    m_zielDB->setEditText(ReadINI(settingsFile(), statistikSection, QStringLiteral("ZielDatenbank"), databaseFile()));
    m_quellDB->setEditText(ReadINI(settingsFile(), statistikSection, QStringLiteral("QuellDatenbank"), QString()));
    for (int row = 0; row < zeilen; ++row)
        m_e[row][0]->setText(ReadINI(settingsFile(), namenSection, nameKey(row), designSource(row)));
}

MergeWindow::~MergeWindow()
{
    // The worker increments m_mergedRows through the captured window pointer, so the window must
    // outlive it. Without a running merge this returns at once.
    m_merge.waitForFinished();
}

void MergeWindow::createControls()
{
    m_label1 = named(new QLabel(QStringLiteral("Quelldatenbank"), this), QStringLiteral("Label1"));
    m_label1->setToolTip(QStringLiteral("aus dieser Datenbank heraus werden alle Einträge in die Zieldatenbank "
                                        "geschrieben"));
    m_quellDB = pathList(this, QStringLiteral("quellDB_text"));
    m_label2 = named(new QLabel(QStringLiteral("Zieldatenbank"), this), QStringLiteral("Label2"));
    m_label2->setToolTip(QStringLiteral("Diese Datenbank wird um zusätzliche Datensätzen aus der Quelldatenbank "
                                        "erweitert"));
    m_zielDB = pathList(this, QStringLiteral("zielDB_text"));
    m_readNames = named(new QPushButton(QStringLiteral("Datenbankfelder auslesen"), this), QStringLiteral("Command2"));
    m_chkUmbenennen =
        named(new QCheckBox(wrapped(umbenennenText, captionWidth), this), QStringLiteral("chkUmbenennen"));
    m_chkUmbenennen->setChecked(true);

    auto* table = new QGridLayout;
    table->addWidget(new QLabel(QStringLiteral("von"), this), 0, 1);
    table->addWidget(new QLabel(QStringLiteral("sollen umbenannt werden in -->"), this), 0, 2);
    table->addWidget(new QLabel(QStringLiteral("nach"), this), 0, 3);
    for (int row = 0; row < zeilen; ++row) {
        const int number = row % rowsPerGroup + 1;
        const int line = row + 1 + row / rowsPerGroup;
        for (int side = 0; side < 2; ++side) {
            QLineEdit* field = named(new QLineEdit(this), QStringLiteral("e%1_%2").arg(row + 1).arg(side));
            field->setToolTip(
                (side == 0 ? QStringLiteral("Name des Quellfeldes %1") : QStringLiteral("Name des Zielfeldes %1"))
                    .arg(number));
            m_e[row][side] = field;
            table->addWidget(field, line, side == 0 ? 1 : 3);
        }
        // Target names start from these defaults in each new window, while the source names are
        // set later by the constructor.
        m_e[row][1]->setText(designTarget(row));
        table->addWidget(new QLabel(QStringLiteral("Eingang %1").arg(number), this), line, 0);
    }
    table->setRowMinimumHeight(rowsPerGroup + 1, 12);

    m_startCopy = named(new QPushButton(QStringLiteral("Kopiervorgang starten"), this), QStringLiteral("Command1"));
    m_startCopy->setToolTip(m_startCopy->text());
    m_progressBar = named(new QProgressBar(this), QStringLiteral("ProgressBar"));
    m_progressBar->setRange(progressMinimum, progressMaximum);
    m_progressBar->hide();

    auto* paths = new QGridLayout;
    paths->addWidget(m_label1, 0, 0);
    paths->addWidget(m_quellDB, 0, 1);
    paths->addWidget(m_label2, 1, 0);
    paths->addWidget(m_zielDB, 1, 1);
    paths->addWidget(m_readNames, 2, 1, Qt::AlignLeft);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(paths);
    layout->addWidget(m_chkUmbenennen);
    layout->addLayout(table);
    layout->addWidget(m_startCopy, 0, Qt::AlignRight);
    layout->addWidget(m_progressBar);
}

void MergeWindow::FuelleDBListen()
{
    const QStringList files = SucheDateien(programDir(), QStringLiteral("MDB"));
    for (QComboBox* list : {m_quellDB, m_zielDB}) {
        list->clear();
        list->addItems(files);
    }
}

// Replaces the left column only; the target names stay as typed. On an error the fields keep their
// content. Otherwise the result must hold at least zeilen names, since each row is read with at().
void MergeWindow::readInputNames()
{
    const Eingangsnamen gelesen = leseEingangsnamen(m_quellDB->currentText());
    if (!gelesen.error.isEmpty()) {
        MessageBox::information(this, gelesen.error);
        return;
    }
    for (int row = 0; row < zeilen; ++row)
        m_e[row][0]->setText(gelesen.namen.at(row));
}

// Keeps the order of the table rows and also passes on pairs with empty fields.
QVector<Namenspaar> MergeWindow::namenspaare() const
{
    QVector<Namenspaar> paare;
    for (const auto& row : m_e)
        paare.append({row[0]->text(), row[1]->text()});
    return paare;
}

void MergeWindow::showProgress()
{
    // QProgressBar ignores values beyond its range, so the count is capped: 250 rows show as 251,
    // and from 6999 rows on the bar stays at 7000.
    m_progressBar->setValue(std::min(progressMinimum + m_mergedRows.load(), m_progressBar->maximum()));
}

// Checks the paths, then starts the merge and returns without waiting; mergeFinished handles the
// outcome.
void MergeWindow::mergeDatabases()
{
    const QString source = m_quellDB->currentText();
    const QString target = m_zielDB->currentText();
    switch (pruefePfade(source, target)) {
    case PfadPruefung::Ungueltig:
        MessageBox::information(this, QStringLiteral("Quell- oder Zieldatenbank-Pfad ist ungültig. \r"
                                                     "Bitte korrigieren !"));
        return;
    case PfadPruefung::Identisch:
        MessageBox::show(this, QStringLiteral("identische DB"),
                         QStringLiteral("Quell und Zieldatenbank sind identisch.\r"
                                        "Operation kann nicht durchgeführt werden."));
        return;
    case PfadPruefung::Gueltig:
        break;
    }
    // Stored only after the check has passed, so a refused path does not become the preset of the
    // next window.
    WriteINI(settingsFile(), statistikSection, QStringLiteral("ZielDatenbank"), target);
    WriteINI(settingsFile(), statistikSection, QStringLiteral("QuellDatenbank"), source);

    m_progressBar->setRange(progressMinimum, progressMaximum);
    m_progressBar->setValue(progressMinimum);
    m_progressBar->show();
    // The fields are read here because widgets may only be used on the GUI thread. No value means
    // that nothing is renamed, which differs from a list of pairs.
    const auto paare = m_chkUmbenennen->isChecked() ? std::optional(namenspaare()) : std::nullopt;
    // On a worker thread with connections of its own: the station polls and counts meanwhile; its
    // passages wait for the merge's write lock in the station's writer.
    m_startCopy->setEnabled(false);
    // Must precede the start of the worker: a later reset could discard rows it has already
    // counted, and without one the bar would begin at the previous merge's count.
    m_mergedRows = 0;
    m_progressTimer->start();
    m_merge.setFuture(QtConcurrent::run(
        [this, source, target, paare] { return mergeStatistik(source, target, paare, [this] { ++m_mergedRows; }); }));
}

// Runs on the GUI thread once the worker has returned, so reading the result does not block.
void MergeWindow::mergeFinished()
{
    m_progressTimer->stop();
    // Rows merged since the last timer tick are shown by this final refresh.
    showProgress();
    // Enabled before the result is examined, so another attempt is possible after a failed merge,
    // which leaves the window open.
    m_startCopy->setEnabled(true);
    const MergeErgebnis result = m_merge.result();
    if (!result.ok()) {
        MessageBox::show(this, QStringLiteral("Fehler"),
                         QStringLiteral("Der Kopiervorgang wurde abgebrochen, die Zieldatenbank ist unverändert.\r") +
                             result.error);
        return;
    }
    MessageBox::show(this, QStringLiteral("erfolgreich abgeschlossen"),
                     QStringLiteral("Kopiervorgang erfolgreich abgeschlossen!\r\rEs wurden insgesamt %1 Einträge "
                                    "kopiert.\rDavon wurden %2 Felder umbenannt.")
                         .arg(result.n)
                         .arg(result.r));
    close();
}
