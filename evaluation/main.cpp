/*
 * Creates the Qt application, applies the German interface before the main window is built, and
 * runs the event loop.
 */
#include "Statistik.h"
#include "app/GermanUi.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenvaro"));
    useGermanUi(app);
    Statistik window;
    window.show();
    return QApplication::exec();
}
