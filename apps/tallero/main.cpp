/*
 * Runs the station's window with German texts; it is shown before startUp(), whose failure ends
 * the program with status 1.
 */
#include "core/support/OpenFileLimit.h"
#include "station/MainWindow.h"
#include "ui/GermanUi.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    raiseOpenFileLimit();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tallero"));
    useGermanUi(app);
    MainWindow window;
    window.show();
    if (!window.startUp())
        return 1;
    return QApplication::exec();
}
