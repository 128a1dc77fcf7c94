/*
 * Starts the station: sets up the German interface before creating any window, and exits with 1 if
 * startUp() fails.
 */
#include "app/GermanUi.h"
#include "shell/formMain.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tallero"));
    useGermanUi(app);
    formMain window;
    window.show();
    if (!window.startUp())
        return 1;
    return QApplication::exec();
}
