/*
 * Shows what a StatusClient knows about the terminals of the counting service, one table row per
 * terminal. Two signals of the client drive it: terminalsChanged makes showTerminals rewrite the
 * table from the client's list, and reachableChanged makes showReachable change the headline and,
 * on silence, mark the states as unknown. After each rewrite fitToTable enlarges the window, or
 * the MDI frame around it, to the size that sizeHint works out from the table. The client is held
 * by reference and must outlive the window's use of it.
 */
#include "station/ServiceViewWindow.h"

#include "core/service/StatusClient.h"

#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Translates the state words of the service for display. A word not listed here, an empty one
// included, is shown as offline.
QString stateText(const QString& state)
{
    if (state == QLatin1String("online"))
        return QStringLiteral("online");
    if (state == QLatin1String("unreachable"))
        return QStringLiteral("nicht erreichbar");
    if (state == QLatin1String("inactive"))
        return QStringLiteral("inaktiv");
    if (state == QLatin1String("connecting"))
        return QStringLiteral("verbindet");
    return QStringLiteral("offline");
}

constexpr int stateColumn = 2;
// With 4 inputs the totals fill columns 3 to 6 and Sabotage is column 7, 8 columns in all. These
// numbers must agree with the order in headerLabels and rowTexts.
constexpr int firstTotalColumn = 3;
constexpr int inputColumns = 4;
constexpr int mostRowsShown = 20;

QStringList headerLabels()
{
    QStringList labels = {QStringLiteral("Terminal"), QStringLiteral("Adresse"), QStringLiteral("Zustand")};
    for (int k = 1; k <= inputColumns; ++k)
        labels << QStringLiteral("Tagessumme %1").arg(k);
    return labels << QStringLiteral("Sabotage");
}

// Gives as many cells as headerLabels has labels, however many inputs the terminal has. With two
// inputs the third and fourth total cells stay empty, which also overwrites older text in a reused
// row; inputs beyond the fourth are not shown. An input named Nord with 12 counts reads "Nord:
// 12".
QStringList rowTexts(const StatusClient::Terminal& terminal)
{
    QStringList cells = {terminal.name, terminal.address, stateText(terminal.state)};
    for (int k = 0; k < inputColumns; ++k) {
        const bool known = k < terminal.inputs.size();
        cells << (known ? terminal.inputs[k].name + QStringLiteral(": ") + QString::number(terminal.inputs[k].dayTotal)
                        : QString());
    }
    return cells << terminal.sabotage.join(QStringLiteral(", "));
}

} // namespace

ServiceViewWindow::ServiceViewWindow(const StatusClient& client, QWidget* parent)
    : QWidget(parent), m_client(client), m_lblDienst(new QLabel(this)),
      m_tblDienst(new QTableWidget(0, int(headerLabels().size()), this))
{
    setObjectName(QStringLiteral("formDienst"));
    setWindowTitle(QStringLiteral("Zähldienst"));
    m_lblDienst->setObjectName(QStringLiteral("lblDienst"));
    m_tblDienst->setObjectName(QStringLiteral("tblDienst"));
    m_tblDienst->setHorizontalHeaderLabels(headerLabels());
    m_tblDienst->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tblDienst->verticalHeader()->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lblDienst);
    layout->addWidget(m_tblDienst);
    // The window starts out as not reachable, with an empty table, and changes when the client
    // next emits a signal.
    showReachable(false);
    connect(&m_client, &StatusClient::terminalsChanged, this, &ServiceViewWindow::showTerminals);
    connect(&m_client, &StatusClient::reachableChanged, this, &ServiceViewWindow::showReachable);
    m_tblDienst->resizeColumnsToContents();
}

QSize ServiceViewWindow::sizeHint() const
{
    const QMargins margins = layout()->contentsMargins();
    const int frame = 2 * m_tblDienst->frameWidth();
    // Room for at least 3 and at most 20 rows: 1 terminal gives 3, 12 give 12, and 30 give 20 with
    // the width of a scroll bar added below.
    const int rows = std::min(std::max(m_tblDienst->rowCount(), 3), mostRowsShown);
    const int rowHeight = m_tblDienst->verticalHeader()->defaultSectionSize();
    const int scrollBar =
        m_tblDienst->rowCount() > mostRowsShown ? m_tblDienst->verticalScrollBar()->sizeHint().width() : 0;
    const int width = m_tblDienst->horizontalHeader()->length() + frame + scrollBar;
    const int height = m_tblDienst->horizontalHeader()->height() + rows * rowHeight + frame;
    return {margins.left() + std::max(width, m_lblDienst->sizeHint().width()) + margins.right(),
            margins.top() + m_lblDienst->sizeHint().height() + layout()->spacing() + height + margins.bottom()};
}

// Grows the window to fit its contents but does not shrink it for a shorter table; only the bounds
// of the MDI area can make it smaller.
void ServiceViewWindow::fitToTable()
{
    updateGeometry();
    auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    QWidget* area = frame && frame->mdiArea() ? frame->mdiArea()->viewport() : nullptr;
    QWidget* target = frame ? static_cast<QWidget*>(frame) : this;
    // What the frame adds around this widget, such as its title bar. With a frame of 420 x 330
    // around a widget of 400 x 300 this is 20 x 30; a hint of 600 x 200 then asks for 620 x 230,
    // the present height raises that to 620 x 330, and an area of 500 x 800 cuts it to 500 x 330.
    const QSize chrome = frame ? frame->size() - size() : QSize();
    QSize wanted = (sizeHint() + chrome).expandedTo(target->size());
    if (area)
        wanted = wanted.boundedTo(area->size());
    if (wanted != target->size())
        target->resize(wanted);
}

void ServiceViewWindow::showReachable(bool reachable)
{
    m_lblDienst->setText(reachable ? QStringLiteral("Zahlen des Zähldienstes")
                                   : QStringLiteral("Der Zähldienst antwortet nicht."));
    // The state cells are left alone here: the next showTerminals replaces "unbekannt" with the
    // reported states.
    if (reachable)
        return;
    // What a silent service last reported says nothing about the terminals now.
    for (int row = 0; row < m_tblDienst->rowCount(); ++row) {
        // Only the state is overwritten; names, addresses and the last known totals remain
        // readable.
        if (QTableWidgetItem* state = m_tblDienst->item(row, stateColumn))
            state->setText(QStringLiteral("unbekannt"));
    }
}

void ServiceViewWindow::showTerminals()
{
    const auto& terminals = m_client.terminals();
    // Drops surplus rows together with their items and keeps the items of the remaining rows,
    // which the loop reuses.
    m_tblDienst->setRowCount(int(terminals.size()));
    for (int row = 0; row < terminals.size(); ++row) {
        const QStringList cells = rowTexts(terminals[row]);
        for (int column = 0; column < cells.size(); ++column) {
            QTableWidgetItem* item = m_tblDienst->item(row, column);
            // Rows just added have no items yet. The table takes ownership of an item through
            // setItem, so nothing has to delete it here.
            if (!item) {
                item = new QTableWidgetItem;
                m_tblDienst->setItem(row, column, item);
            }
            item->setText(cells[column]);
            if (column >= firstTotalColumn && column < firstTotalColumn + inputColumns)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    // Totals only grow over a day: columns widen with them and never cut a figure off.
    m_tblDienst->resizeColumnsToContents();
    // Must follow the column resizing, because sizeHint takes its width from the total length of
    // the header.
    fitToTable();
}
