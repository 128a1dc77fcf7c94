/*
 * Gives each message kind its fixed machine word; Note and unlisted values both yield "hinweis".
 */
#include "core/alerts/AlertMessage.h"

QString AlertMessage::kindName() const
{
    switch (kind) {
    case Kind::Started:
        return QStringLiteral("gestoert");
    case Kind::Ended:
        return QStringLiteral("wieder_in_ordnung");
    case Kind::Note:
        break;
    }
    return QStringLiteral("hinweis");
}
