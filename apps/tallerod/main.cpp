#include "core/service/CountingService.h"
#include "core/service/StopSignals.h"
#include "core/support/EpollEventDispatcher.h"
#include "core/support/OpenFileLimit.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

int main(int argc, char* argv[])
{
    raiseOpenFileLimit();
    // Set before the application exists, so that its thread runs on it from the start.
    QCoreApplication::setEventDispatcher(new EpollEventDispatcher);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tallerod"));
    QCoreApplication::setApplicationVersion(
        QStringLiteral("%1.%2").arg(PROJECT_VERSION_MAJOR).arg(PROJECT_VERSION_MINOR));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Tallero Zähldienst: zählt an allen eingestellten Terminals ohne Bildschirm und zeigt "
                       "den Stand über eine Status-Schnittstelle."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption home(QStringLiteral("home"),
                                  QStringLiteral("Programmverzeichnis (sonst TALLERO_HOME, sonst der Ordner "
                                                 "des Programms, wenn beschreibbar, sonst ~/.local/share/tallero)."),
                                  QStringLiteral("DIR"));
    parser.addOption(home);
    const QCommandLineOption restore(QStringLiteral("restore"),
                                     QStringLiteral("Stellt die Datenbank aus einer Sicherung (DATEI) wieder her, "
                                                    "während niemand zählt, und endet."),
                                     QStringLiteral("DATEI"));
    parser.addOption(restore);
    parser.process(app);
    // Every path of the system follows the program directory; it must be set before any is built.
    if (parser.isSet(home))
        qputenv("TALLERO_HOME", QDir(parser.value(home)).absolutePath().toLocal8Bit());

    if (parser.isSet(restore))
        return CountingService::restoreDatabase(QFileInfo(parser.value(restore)).absoluteFilePath());
    StopSignals stopSignals;
    CountingService service;
    if (const auto code = service.start(); code != CountingService::Done)
        return code;
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &app, [&service] {
        // A stop that leaves passages unwritten is no clean end: systemd and the journal must see it.
        QCoreApplication::exit(service.stop() > 0 ? CountingService::Failed : CountingService::Done);
    });
    return QCoreApplication::exec();
}
