/*
 * Turns the upload's state into German wording: text() gives readers a line with the backlog or
 * the outage's start time, stateName() gives programs a bare word without either.
 */
#include "core/central/CentralStatus.h"

QString CentralStatus::text() const
{
    switch (state) {
    case State::Off:
        return QStringLiteral("Zentrale: aus");
    case State::Connecting:
        return QStringLiteral("Zentrale: verbinde …");
    case State::UpToDate:
        return QStringLiteral("Zentrale: aktuell");
    case State::Sending:
        return QStringLiteral("Zentrale: %1 ausstehend").arg(pending);
    case State::Failing:
        return QStringLiteral("Zentrale: gestört seit %1").arg(failingSince.toString(QStringLiteral("HH:mm")));
    }
    // The switches here and below name each State and have no default; the empty text is left for
    // a value outside the enum.
    return QString();
}

QString CentralStatus::stateName() const
{
    switch (state) {
    case State::Off:
        return QStringLiteral("aus");
    case State::Connecting:
        return QStringLiteral("verbinde");
    case State::UpToDate:
        return QStringLiteral("aktuell");
    case State::Sending:
        return QStringLiteral("sendet");
    case State::Failing:
        return QStringLiteral("gestoert");
    }
    return QString();
}
