#pragma once

#include "core/offline/FtpSession.h"
#include "core/settings/IniFile.h"
#include "core/settings/StationSettings.h"
#include "core/support/ProgramDir.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/TestSupport.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

// A loopback port on which nothing listens.
inline int closedLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const int port = probe.serverPort();
    probe.close();
    return port;
}

// Terminals 0.. at these addresses, reached by FTP on port, in the settings file.
inline void configureTerminals(const QStringList& addresses, int port)
{
    const QString ini = settingsFile();
    WriteINI(ini, QStringLiteral("Verbindung"), QStringLiteral("Anzahl"), QString::number(addresses.size()));
    for (int i = 0; i < addresses.size(); ++i)
        WriteINI(ini, QStringLiteral("Verbindung"), QStringLiteral("Adresse") + QString::number(i), addresses[i]);
    WriteINI(ini, QStringLiteral("FTPZugang"), QStringLiteral("Port"), QString::number(port));
}

inline QByteArray crlfLines(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toLatin1() + "\r\n";
    return bytes;
}

// The example record: 25 passages on input 0 and 30 on input 1 in hour 14 of 24 March 2008.
inline const QString exampleLine = QStringLiteral("24.03.2008 14:00     25     30");
