/*
 * Sets the main window's object name, title and initial size.
 */
#include "Statistik.h"

Statistik::Statistik(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Statistik"));
    setWindowTitle(QStringLiteral("Quenvaro"));
    resize(900, 650);
}
