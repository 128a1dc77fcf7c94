/*
 * Feeds the viewing station's table from a small HTTP server inside the test and checks that the
 * columns open wide enough for long names and large totals. The data goes from busyTerminals()
 * through the server and StatusClient into the ServiceViewWindow, which sits in an MDI workspace
 * as a sub-window.
 */
#include "core/service/HttpServer.h"
#include "core/service/StatusClient.h"
#include "station/ServiceViewWindow.h"
#include "tests/support/UiTestSupport.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableWidget>
#include <QtTest>

namespace {

// What a service with long names and a busy day answers.
QByteArray busyTerminals()
{
    // Three terminals with four long input names each. The totals differ by terminal, 123456 to
    // 123458, so a cell filled from the wrong terminal would show.
    QJsonArray terminals;
    for (int i = 0; i < 3; ++i) {
        QJsonArray inputs;
        for (const QString& name : {QStringLiteral("Haupteingang innen"), QStringLiteral("Haupteingang außen"),
                                    QStringLiteral("Nebeneingang Parkhaus"), QStringLiteral("Ausgang Parkhaus")})
            inputs.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("dayTotal"), 123456 + i}});
        terminals.append(QJsonObject{{QStringLiteral("index"), i},
                                     {QStringLiteral("name"), QStringLiteral("Filiale Nord Erdgeschoss %1").arg(i + 1)},
                                     {QStringLiteral("address"), QStringLiteral("127.0.54.%1").arg(61 + i)},
                                     {QStringLiteral("state"), QStringLiteral("online")},
                                     {QStringLiteral("lastSeen"), QJsonValue()},
                                     {QStringLiteral("inputs"), inputs},
                                     {QStringLiteral("sabotage"), QJsonArray()}});
    }
    return QJsonDocument(terminals).toJson();
}

} // namespace

class TestServiceViewWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The viewing station's table opens showing every day total in full, one column per input.
    void showsEveryDayTotalInFull()
    {
        const QByteArray terminals = busyTerminals();
        // The handler keeps a reference to the answer, so terminals has to outlive the server; it
        // is declared first and therefore destroyed last. Other paths get an empty JSON list.
        HttpServer server(HttpServer::Limits(), [&terminals](const HttpRequest& request) {
            if (request.path == "/api/terminals")
                return HttpResponse{200, "application/json", terminals, false};
            return HttpResponse{200, "application/json", "[]", false};
        });
        ServiceSettings settings;
        settings.address = QStringLiteral("127.0.54.120");
        // Port 0 lets the system pick a free one, and listen() returns the port in use, with 0
        // counted as failure. The client is built afterwards, as it needs the real port.
        settings.port = server.listen(settings.hostAddress(), 0);
        QVERIFY(settings.port != 0);
        StatusClient client(settings);

        QMdiArea workspace;
        workspace.resize(1400, 900);
        workspace.show();
        QMdiSubWindow* frame = workspace.addSubWindow(new ServiceViewWindow(client));
        frame->show();
        client.start();
        auto* table = control<QTableWidget>(&workspace, "tblDienst");
        QTRY_COMPARE(table->rowCount(), 3);
        // Input columns begin at 3, so the fourth input of the third terminal is in column 3 + 3 =
        // 6 with 123456 + 2 = 123458. The table fills only once the answer has arrived, hence the
        // waiting comparisons.
        QTRY_COMPARE(table->item(2, 6)->text(), QStringLiteral("Ausgang Parkhaus: 123458"));
        QCOMPARE(table->item(0, 3)->text(), QStringLiteral("Haupteingang innen: 123456"));
        // One column for each of the four inputs and four others.
        QCOMPARE(table->columnCount(), 8);

        // On failure the message names the visible width and the width the columns need together.
        QVERIFY2(everyCellShownInFull(table), qPrintable(QStringLiteral("%1 of %2 shown")
                                                             .arg(table->viewport()->width())
                                                             .arg(table->horizontalHeader()->length())));
        QVERIFY(frame->width() > 280);
        // The frame may grow to fit its columns, but not beyond the workspace.
        QVERIFY(frame->width() <= workspace.viewport()->width());
    }
};

QTEST_MAIN(TestServiceViewWindow)
#include "tst_ServiceViewWindow.moc"
