#pragma once

#include <QHostAddress>
#include <QString>
#include <optional>

// Where the status API listens, from the section [Dienst] of the settings file.
struct ServiceSettings {
    static constexpr quint16 defaultPort = 8470;
    static constexpr int minTokenLength = 16;

    QString address = QStringLiteral("127.0.0.1");
    quint16 port = defaultPort;
    // Required from every request when the address is not a loopback address.
    QString token;

    QHostAddress hostAddress() const { return QHostAddress(address); }
    bool needsToken() const { return !hostAddress().isLoopback(); }
};

// Address, port and token of an HTTP face: [Dienst] of a station, or another program's section.
ServiceSettings loadServiceSettings(const QString& file, const QString& section = QStringLiteral("Dienst"),
                                    quint16 defaultPort = ServiceSettings::defaultPort);

// Why the API must not start with these settings; no value when it may.
std::optional<QString> serviceSettingsProblem(const ServiceSettings& settings,
                                              const QString& section = QStringLiteral("Dienst"));
