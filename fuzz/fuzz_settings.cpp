// The settings file: read as it lies on disk, one value changed and written, read back.
#include "core/settings/IniDocument.h"
#include "core/settings/IniFile.h"
#include "core/settings/StationSettings.h"
#include "fuzz/FuzzSupport.h"

#include <QFile>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    initFuzzProgram();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first line is a value to store, the rest the file as found.
    const QByteArray bytes = fuzzBytes(data, size);
    const qsizetype split = bytes.indexOf('\n');
    const QString value = QString::fromUtf8(split < 0 ? bytes : bytes.left(split));
    const QString file = settingsFile();
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return 0;
        out.write(split < 0 ? QByteArray() : bytes.mid(split + 1));
    }
    const StationSettings settings(file);
    IniDocument document = IniDocument::read(file);
    document.value(QStringLiteral("Verbindung"), QStringLiteral("Anzahl"), QString());
    const bool stored = document.setValue(QStringLiteral("Namenszuweisungen"), QStringLiteral("IPName0"), value);
    if (!document.write(file))
        return 0;
    const QString back =
        IniDocument::read(file).value(QStringLiteral("Namenszuweisungen"), QStringLiteral("IPName0"), QString());
    // What the file gives back is what the program keeps as stored.
    if (stored && back != IniDocument::storedForm(value))
        __builtin_trap();
    return 0;
}
