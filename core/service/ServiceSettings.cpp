/*
 * Reads the listening address, port and token from one ini section, falling back to defaults, and
 * separately judges whether they allow a start. Loading reports nothing about a bad port, it just
 * keeps the default.
 */
#include "core/service/ServiceSettings.h"

#include "core/settings/IniDocument.h"

ServiceSettings loadServiceSettings(const QString& file, const QString& section, quint16 defaultPort)
{
    const IniDocument ini = IniDocument::read(file);
    ServiceSettings settings;
    settings.port = defaultPort;
    settings.address = ini.value(section, QStringLiteral("Adresse"), settings.address).trimmed();
    bool ok = false;
    const uint port = ini.value(section, QStringLiteral("Port"), QString()).toUInt(&ok);
    // Checked before narrowing: 70000 would otherwise wrap to port 4464.
    if (ok && port > 0 && port <= 65535)
        settings.port = quint16(port);
    settings.token = ini.value(section, QStringLiteral("Token"), QString());
    return settings;
}

std::optional<QString> serviceSettingsProblem(const ServiceSettings& settings, const QString& section)
{
    // Comes first because an unreadable address is not loopback either and would be reported as
    // lacking a token.
    if (settings.hostAddress().isNull())
        return QStringLiteral("[%1] Adresse ist keine IP-Adresse: ").arg(section) + settings.address;
    if (settings.needsToken() && settings.token.size() < ServiceSettings::minTokenLength)
        return QStringLiteral("[%1] Adresse %2 ist von außen erreichbar; dafür braucht [%1] Token "
                              "mindestens %3 Zeichen.")
            .arg(section, settings.address)
            .arg(ServiceSettings::minTokenLength);
    return std::nullopt;
}
