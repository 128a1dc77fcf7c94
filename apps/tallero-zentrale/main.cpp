/*
 * Runs the branch overview as a console service without a window. The command line comes first,
 * because `--home` decides the `TALLERO_HOME` under which ChainService is then built. A start that
 * does not return `Done` ends the process with that code; otherwise the event loop runs until
 * StopSignals reports a stop, which stops the service and ends the loop with `Done`.
 */
#include "core/chain/ChainService.h"
#include "core/service/StopSignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tallero-zentrale"));
    QCoreApplication::setApplicationVersion(
        QStringLiteral("%1.%2").arg(PROJECT_VERSION_MAJOR).arg(PROJECT_VERSION_MINOR));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Tallero Filialübersicht: liest den zentralen Server (nur lesend) und zeigt alle "
                       "Filialen auf einer Seite mit letzter Meldung, gestörten Terminals, Besuchern heute "
                       "gegenüber dem Vorjahr und Etagenbelegung, dazu eine JSON-Schnittstelle und Metriken."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption home(QStringLiteral("home"),
                                  QStringLiteral("Programmverzeichnis mit einstellung.ini (sonst TALLERO_HOME, "
                                                 "sonst der Ordner des Programms, wenn beschreibbar, sonst "
                                                 "~/.local/share/tallero)."),
                                  QStringLiteral("DIR"));
    parser.addOption(home);
    // Ends the process itself for `--help`, `--version` and unknown options, so none of these gets
    // as far as building the service.
    parser.process(app);
    // Every path of the system follows the program directory; it must be set before any is built.
    if (parser.isSet(home))
        qputenv("TALLERO_HOME", QDir(parser.value(home)).absolutePath().toLocal8Bit());

    StopSignals stopSignals;
    ChainService service;
    if (const auto code = service.start(); code != ChainService::Done)
        return code;
    // The service is stopped while the application still exists; exit() then makes the exec()
    // below return.
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &app, [&service] {
        service.stop();
        QCoreApplication::exit(ChainService::Done);
    });
    return QCoreApplication::exec();
}
