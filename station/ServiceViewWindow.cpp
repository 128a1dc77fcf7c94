/*
 * Mirrors what a StatusClient reports into a read-only table, one row per terminal. Two signals
 * drive it: terminalsChanged rewrites all cells, while reachableChanged sets the line above the
 * table and, when the service falls silent, overwrites the states but leaves names and totals. The
 * window does not own the client; it only reads from it.
 */
#include "station/ServiceViewWindow.h"

#include "core/service/StatusClient.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Any state not listed here, an empty one included, reads "offline".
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

// Position of "Zustand" in the header labels and in the cells of showTerminals; all three must
// agree.
constexpr int stateColumn = 2;

// Inputs A with 12 and B with 7 give "A: 12   B: 7"; a terminal without inputs gives an empty
// cell.
QString totalsText(const StatusClient::Terminal& terminal)
{
    QStringList parts;
    for (const StatusClient::Input& input : terminal.inputs)
        parts << input.name + QStringLiteral(": ") + QString::number(input.dayTotal);
    return parts.join(QStringLiteral("   "));
}

} // namespace

ServiceViewWindow::ServiceViewWindow(const StatusClient& client, QWidget* parent)
    : QWidget(parent), m_client(client), m_lblDienst(new QLabel(this)), m_tblDienst(new QTableWidget(0, 5, this))
{
    setObjectName(QStringLiteral("formDienst"));
    setWindowTitle(QStringLiteral("Zähldienst"));
    m_lblDienst->setObjectName(QStringLiteral("lblDienst"));
    m_tblDienst->setObjectName(QStringLiteral("tblDienst"));
    m_tblDienst->setHorizontalHeaderLabels({QStringLiteral("Terminal"), QStringLiteral("Adresse"),
                                            QStringLiteral("Zustand"), QStringLiteral("Tagessummen"),
                                            QStringLiteral("Sabotage")});
    m_tblDienst->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tblDienst->horizontalHeader()->setStretchLastSection(true);
    m_tblDienst->verticalHeader()->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lblDienst);
    layout->addWidget(m_tblDienst);
    // The window starts as not reachable until the client signals otherwise; the table has no rows
    // yet, so only the label changes.
    showReachable(false);
    connect(&m_client, &StatusClient::terminalsChanged, this, &ServiceViewWindow::showTerminals);
    connect(&m_client, &StatusClient::reachableChanged, this, &ServiceViewWindow::showReachable);
    resize(760, 320);
}

void ServiceViewWindow::showReachable(bool reachable)
{
    m_lblDienst->setText(reachable ? QStringLiteral("Zahlen des Zähldienstes")
                                   : QStringLiteral("Der Zähldienst antwortet nicht."));
    // The cells stay as they are here: a state set to "unbekannt" gets its text back with the next
    // showTerminals.
    if (reachable)
        return;
    // What a silent service last reported says nothing about the terminals now.
    for (int row = 0; row < m_tblDienst->rowCount(); ++row) {
        // item returns null for a cell that was never filled.
        if (QTableWidgetItem* state = m_tblDienst->item(row, stateColumn))
            state->setText(QStringLiteral("unbekannt"));
    }
}

void ServiceViewWindow::showTerminals()
{
    const auto& terminals = m_client.terminals();
    // Shrinking deletes the surplus rows with their items; growing adds rows whose cells have no
    // item yet, hence the null check below.
    m_tblDienst->setRowCount(int(terminals.size()));
    for (int row = 0; row < terminals.size(); ++row) {
        const StatusClient::Terminal& terminal = terminals[row];
        const QStringList cells = {terminal.name, terminal.address, stateText(terminal.state), totalsText(terminal),
                                   terminal.sabotage.join(QStringLiteral(", "))};
        for (int column = 0; column < cells.size(); ++column) {
            QTableWidgetItem* item = m_tblDienst->item(row, column);
            if (!item) {
                item = new QTableWidgetItem;
                // From here on the table owns the item, and later updates only change its text.
                m_tblDienst->setItem(row, column, item);
            }
            item->setText(cells[column]);
        }
    }
}
