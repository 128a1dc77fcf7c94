#include "evaluation/EvaluationWindow.h"
#include "ui/GermanUi.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenvaro"));
    useGermanUi(app);
    EvaluationWindow window;
    window.show();
    return QApplication::exec();
}
