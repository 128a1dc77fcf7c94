#pragma once

#include <QByteArray>
#include <QString>

// Windows-1252, the code page of the settings file and of the text exports.
namespace Cp1252 {
QString decode(const QByteArray& bytes);
// Characters outside the code page become "?".
QByteArray encode(const QString& text);
} // namespace Cp1252
