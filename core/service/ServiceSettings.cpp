/*
 * Reads where the status API listens and judges whether it may start there. Loading rejects
 * nothing; an unusable address or short token is found only by serviceSettingsProblem().
 */
#include "core/service/ServiceSettings.h"

#include "core/settings/IniDocument.h"

namespace {

const QString section = QStringLiteral("Dienst");

} // namespace

ServiceSettings loadServiceSettings(const QString& file)
{
    const IniDocument ini = IniDocument::read(file);
    ServiceSettings settings;
    settings.address = ini.value(section, QStringLiteral("Adresse"), settings.address).trimmed();
    bool ok = false;
    const uint port = ini.value(section, QStringLiteral("Port"), QString()).toUInt(&ok);
    // A missing, non-numeric or out-of-range port, such as 0 or 70000, leaves the default 8470.
    if (ok && port > 0 && port <= 65535)
        settings.port = quint16(port);
    settings.token = ini.value(section, QStringLiteral("Token"), QString());
    return settings;
}

std::optional<QString> serviceSettingsProblem(const ServiceSettings& settings)
{
    if (settings.hostAddress().isNull())
        return QStringLiteral("[Dienst] Adresse ist keine IP-Adresse: ") + settings.address;
    // Checked after the address, since an invalid one is no loopback address either and would be
    // blamed on the token.
    if (settings.needsToken() && settings.token.size() < ServiceSettings::minTokenLength)
        return QStringLiteral("[Dienst] Adresse %1 ist von außen erreichbar; dafür braucht [Dienst] Token "
                              "mindestens %2 Zeichen.")
            .arg(settings.address)
            .arg(ServiceSettings::minTokenLength);
    return std::nullopt;
}
