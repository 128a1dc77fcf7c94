/*
 * Loads the central server's login, the HTTP settings and the two timing values from one ini file,
 * and names the first reason not to start with them. load() itself reports nothing, so callers ask
 * problem() before using the result.
 */
#include "core/chain/ChainSettings.h"

#include "core/settings/DecimalSetting.h"
#include "core/settings/IniDocument.h"

namespace {

// Below this the server would be asked faster than its answers come.
constexpr double shortestPollSeconds = 0.2;

} // namespace

const QString ChainSettings::section = QStringLiteral("Filialuebersicht");

ChainSettings ChainSettings::load(const QString& file)
{
    ChainSettings settings;
    settings.central = CentralSettings::load(file);
    settings.http = loadServiceSettings(file, section, defaultPort);
    const IniDocument ini = IniDocument::read(file);
    settings.delayMinutes =
        decimalSetting(ini.value(section, QStringLiteral("VerzugMinuten"), QString()).trimmed(), settings.delayMinutes);
    // Raises shorter intervals to the minimum: 0.05 becomes 0.2, while 10 stays 10.
    settings.pollSeconds = std::max(
        shortestPollSeconds, decimalSetting(ini.value(section, QStringLiteral("AbfrageSekunden"), QString()).trimmed(),
                                            settings.pollSeconds));
    return settings;
}

// The central server is checked first; a problem there hides one in the HTTP settings.
QString ChainSettings::problem() const
{
    if (const QString reading = central.readingProblem(); !reading.isEmpty())
        return reading;
    return serviceSettingsProblem(http, section).value_or(QString());
}
