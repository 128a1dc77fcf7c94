#pragma once

#include "core/service/ServiceSettings.h"
#include "core/settings/CentralSettings.h"

#include <QString>

// What tallero-zentrale reads from the einstellung.ini of its program directory: the central
// server as [Zentrale] names it (a login that may only read; the password in zentrale.pgpass or
// [Zentrale] Passwort), and in [Filialuebersicht] where the page listens and when a store counts
// as behind.
struct ChainSettings {
    static constexpr quint16 defaultPort = 8471;
    static const QString section;

    CentralSettings central;
    ServiceSettings http;
    double delayMinutes = 30; // VerzugMinuten: a store whose last report is older is behind
    double pollSeconds = 10;  // AbfrageSekunden: how often the server is read

    static ChainSettings load(const QString& file);
    // Why the program cannot start with these settings; empty when it can.
    QString problem() const;
};
