/*
 * Starts and stops the program's parts in a fixed order. start() checks the settings, puts the
 * reader on its own thread, opens the HTTP server on top of it and only then reports readiness to
 * systemd. stop() goes the other way round, because the server uses the reader and the reader
 * lives on the thread. It may be called again, as the destructor does.
 */
#include "core/chain/ChainService.h"

#include "core/chain/ChainReader.h"
#include "core/chain/ChainServer.h"
#include "core/chain/ChainSettings.h"
#include "core/service/CountingService.h"
#include "core/service/SystemdNotifier.h"
#include "core/settings/IniFile.h"

#include <QFileInfo>
#include <QThread>
#include <cstdio>

namespace {

QString hostInUrl(const QString& address)
{
    return address.contains(QLatin1Char(':')) ? QLatin1Char('[') + address + QLatin1Char(']') : address;
}

} // namespace

ChainService::ChainService(QObject* parent) : QObject(parent), m_systemd(new SystemdNotifier(this)) {}

ChainService::~ChainService()
{
    stop();
}

ChainService::ExitCode ChainService::start()
{
    if (!QFileInfo::exists(settingsFile())) {
        reportUnattended(QStringLiteral("tallero-zentrale: %1 fehlt; ohne [Zentrale] Server und Datenbank gibt es "
                                        "nichts zu lesen. Das Programm wird beendet.")
                             .arg(settingsFile()));
        return Failed;
    }
    const ChainSettings settings = ChainSettings::load(settingsFile());
    if (const QString problem = settings.problem(); !problem.isEmpty()) {
        reportUnattended(problem + QStringLiteral(" Das Programm wird beendet."));
        return Failed;
    }
    m_reader = std::make_unique<ChainReader>(settings.central, settings.pollSeconds, settings.delayMinutes);
    m_thread = new QThread(this);
    // The reader has no parent, since Qt does not move an object that has one. From here on its
    // slots run on m_thread, begin() included.
    m_reader->moveToThread(m_thread);
    connect(m_thread, &QThread::started, m_reader.get(), &ChainReader::begin);
    m_thread->start();
    m_server = std::make_unique<ChainServer>(*m_reader, settings);
    if (const auto problem = m_server->start()) {
        reportUnattended(*problem + QStringLiteral(" Das Programm wird beendet."));
        // The reader's thread is already running and has to be ended before returning.
        stop();
        return Failed;
    }
    // The password never: it is libpq's alone.
    std::fprintf(
        stderr, "%s\n",
        qUtf8Printable(QStringLiteral("tallero-zentrale liest %1:%2/%3 als %4, Filialübersicht "
                                      "http://%5:%6/")
                           .arg(settings.central.server)
                           .arg(settings.central.port)
                           .arg(settings.central.database, settings.central.user, hostInUrl(settings.http.address))
                           .arg(m_server->port())));
    m_systemd->ready();
    return Done;
}

void ChainService::stop()
{
    if (m_server) {
        m_systemd->stopping();
        m_server.reset();
    }
    if (m_thread) {
        // Queued, so that finish() runs on the reader's own thread. The wait below lasts until
        // that thread has ended; only then may the reader be deleted from here.
        QMetaObject::invokeMethod(m_reader.get(), &ChainReader::finish, Qt::QueuedConnection);
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    m_reader.reset();
}
