#include "formMain.h"

#include <QMdiArea>

formMain::formMain(QWidget* parent) : QMainWindow(parent), m_mdi(new QMdiArea(this))
{
    setObjectName(QStringLiteral("formMain"));
    setWindowTitle(QStringLiteral("Tallero Terminal-Steuerung Version %1.%2")
                       .arg(PROJECT_VERSION_MAJOR)
                       .arg(PROJECT_VERSION_MINOR));
    setCentralWidget(m_mdi);
    resize(1000, 700);
}
