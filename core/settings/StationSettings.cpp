/*
 * Keeps the station's settings in memory and in step with the settings file. load() fills the
 * fields through a Reader, which leaves a field as it was when its text does not convert and
 * collects a line for the error log. A setter changes its field at once and queues the key with
 * put(); the file sees nothing until save() applies the queue to a freshly read copy, replaces the
 * file and emits changed() with the parts touched. Terminal numbers, inputs and floors are used as
 * array indexes, so callers must keep them within the tables.
 */
#include "core/settings/StationSettings.h"

#include "core/support/Logs.h"

#include <cmath>

// Accepts decimals and surrounding blanks, so " 19.6 " gives 20. Empty text is no number and gives
// nothing.
std::optional<qint16> toInt16(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    const double rounded = std::nearbyint(value); // halves round to even
    // Checked after rounding and before the cast, because converting a number outside the type's
    // range is undefined: 32767.4 still fits, while 32767.5 rounds to 32768 and is refused.
    if (rounded < -32768.0 || rounded > 32767.0)
        return std::nullopt;
    return static_cast<qint16>(rounded);
}

// Only the exact text "0" is off. Anything else is on, even "False" or empty text, so a flag that
// should be off when missing needs the default "0".
bool flagValue(const QString& text)
{
    return text != QLatin1String("0");
}

// Takes the words True and False or a number, where any number but 0 is true. Other text gives
// nothing, which lets the caller keep its present value.
std::optional<bool> booleanValue(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (trimmed.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double number = trimmed.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return number != 0.0;
}

namespace {

const QString verbindung = QStringLiteral("Verbindung");
const QString namen = QStringLiteral("Namenszuweisungen");
const QString etagen = QStringLiteral("EtagenZaehlung");
const QString zeiten = QStringLiteral("Zeiten");
// Capacities and the daily reset of the occupancy per floor.
const QString etagenBelegung = QStringLiteral("Etagen");
const QString nullstellen = QStringLiteral("NullstellenTagesbeginn");
const QString ausgleich = QStringLiteral("Ausgleich");

QString indexed(const char* key, int index)
{
    return QLatin1String(key) + QString::number(index);
}

// The input comes first and the terminal second: input 1 of terminal 12 is "Input112". An input is
// a single digit, so the rest is clearly the terminal.
QString inputKey(int k, int i)
{
    return QLatin1String("Input") + QString::number(k) + QString::number(i);
}

QString directionKey(int k, int i)
{
    return QLatin1String("Richtung") + QString::number(k) + QString::number(i);
}

// Floor and slot are joined without a separator. That stays unambiguous while both end at 10; with
// a larger floorTableSize, floor 11 slot 0 would share "etagenZaehler110" with floor 1 slot 10.
QString floorKey(int floor, int slot)
{
    return QLatin1String("etagenZaehler") + QString::number(floor) + QString::number(slot);
}

QString flagText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Typed reads that keep the previous value when the text does not convert, and note why.
class Reader {
public:
    // Without a list, entries that do not convert are passed over silently. The document is held
    // by reference and must outlive the reader.
    explicit Reader(const IniDocument& ini, QStringList* rejected = nullptr) : m_ini(ini), m_rejected(rejected) {}

    QString text(const QString& section, const QString& key, const QString& defaultValue) const
    {
        return m_ini.value(section, key, defaultValue);
    }
    // A name as the station counts under it: control characters a hand-edited file holds are left
    // out and reported, so they never reach the database.
    QString name(const QString& section, const QString& key, const QString& defaultValue) const
    {
        QString value = text(section, key, defaultValue);
        if (IniDocument::isStorable(value))
            return value;
        // Works on the copy in memory; the entry in the file stays as it was typed.
        value.removeIf(IniDocument::isControlCharacter);
        if (m_rejected)
            *m_rejected
                << QStringLiteral("Einstellung [%1] %2 enthält Steuerzeichen; es gilt %3.").arg(section, key, value);
        return value;
    }
    // The default stands in only for a missing or empty entry. Text that does not convert leaves
    // the target at its previous value. The limits are those of toInt16() even for an int target,
    // so 40000 is rejected there too.
    template <typename Number>
    void number(Number& target, const QString& section, const QString& key, const char* defaultValue) const
    {
        const QString value = text(section, key, QLatin1String(defaultValue));
        if (const auto converted = toInt16(value))
            target = *converted;
        else if (m_rejected)
            *m_rejected << QStringLiteral("Einstellung [%1] %2=%3 ist keine Zahl; es gilt weiter %4.")
                               .arg(section, key, value, QString::number(target));
    }
    bool flag(const QString& section, const QString& key, const char* defaultValue) const
    {
        return flagValue(text(section, key, QLatin1String(defaultValue)));
    }
    void direction(InputDirection& target, const QString& section, const QString& key) const
    {
        const QString value = text(section, key, QString());
        if (const auto direction = directionFromText(value))
            target = *direction;
        else if (m_rejected)
            *m_rejected << QStringLiteral("Einstellung [%1] %2=%3 ist keine Richtung (Eingang, Ausgang, keine); es "
                                          "gilt weiter %4.")
                               .arg(section, key, value,
                                    target == InputDirection::ByName ? QStringLiteral("der Name")
                                                                     : directionText(target));
    }

private:
    const IniDocument& m_ini;
    QStringList* m_rejected;
};

// Hands back two numbers: with 60 in the file, configured becomes 60 and the result is 51. The
// first tells what was asked for, the second is what the tables can hold.
int readTerminalCount(const Reader& read, int& configured)
{
    read.number(configured, verbindung, QStringLiteral("Anzahl"), "1");
    return std::clamp<int>(configured, 0, maxTerminals);
}

void readTerminal(const Reader& read, int i, TerminalSettings& terminal)
{
    static const std::array<const char*, inputsPerTerminal> defaultInputNames = {"IN1", "OUT1", "IN2", "OUT2"};
    terminal.independentInputs = read.flag(verbindung, indexed("KUnabhaengig", i), "0");
    read.number(terminal.units, verbindung, indexed("AnzahlEinheiten", i), "1");
    terminal.address = read.text(verbindung, indexed("Adresse", i), QStringLiteral("127.0.0.1"));
    // The address has to be read before this line, as it is the name of a terminal that has none.
    terminal.name = read.name(namen, indexed("IPName", i), terminal.address);
    for (int k = 0; k < inputsPerTerminal; ++k) {
        terminal.inputNames[k] = read.name(namen, inputKey(k, i), QLatin1String(defaultInputNames[k]));
        read.direction(terminal.directions[k], namen, directionKey(k, i));
    }
}

} // namespace

// Reads just the terminals, for a caller with a document at hand and no StationSettings. Nothing
// is reported, and each entry starts from a fresh TerminalSettings instead of earlier values.
std::vector<TerminalSettings> terminalTable(const IniDocument& ini)
{
    const Reader read(ini);
    // A count that is no number leaves this 0 and gives an empty table, while a missing one gives
    // one terminal.
    int configured = 0;
    std::vector<TerminalSettings> table(size_t(readTerminalCount(read, configured)));
    for (size_t i = 0; i < table.size(); ++i)
        readTerminal(read, int(i), table[i]);
    return table;
}

StationSettings::StationSettings(const QString& file, QObject* parent) : QObject(parent), m_file(file)
{
    load();
}

// Also runs after a save that touched the terminals, so the fields may already hold values. Those
// are what a wrong entry falls back to.
void StationSettings::load()
{
    const IniDocument ini = IniDocument::read(m_file);
    QStringList rejected;
    const Reader read(ini, &rejected);
    // Comes first because the count bounds both the terminal loop and the floor members below.
    m_terminalCount = readTerminalCount(read, m_configuredTerminalCount);
    read.number(m_floors.count, etagen, QStringLiteral("anzahlEtagen"), "0");
    m_floors.enabled = read.flag(etagen, QStringLiteral("aktiviert"), "0");
    m_countingPeriod.begin = read.text(zeiten, QStringLiteral("uhrzeitTagBeginn"), QStringLiteral("00:00"));
    m_countingPeriod.end = read.text(zeiten, QStringLiteral("uhrzeitTagEnde"), QStringLiteral("23:59"));
    m_countingPeriod.spansMidnight = read.text(zeiten, QStringLiteral("tagesUebergreifend"), QStringLiteral("0"));
    // Needs the three texts just read, as the counting day is built from them.
    updateCountingDay();
    if (const auto on =
            booleanValue(read.text(QStringLiteral("Sabotage"), QStringLiteral("isOn"), QStringLiteral("True"))))
        m_sabotageEnabled = *on;
    read.number(m_sabotageSeconds, QStringLiteral("Sabotage"), QStringLiteral("anzSekunden"), "20");
    read.number(m_synchronizeHour, QStringLiteral("Synchronisation"), QStringLiteral("Stunde"), "00");
    read.number(m_synchronizeMinute, QStringLiteral("Synchronisation"), QStringLiteral("Minute"), "00");
    read.number(m_synchronizeIntervalMinutes, QStringLiteral("Synchronisation"), QStringLiteral("Intervall"), "20");
    // Between one minute and one day: 0 becomes 1, and 2000 becomes 1440.
    m_synchronizeIntervalMinutes = std::clamp(m_synchronizeIntervalMinutes, 1, 24 * 60);
    read.number(m_largestOfflineHourCount, QStringLiteral("Synchronisation"), QStringLiteral("HoechstzahlProStunde"),
                "20000");
    // At least 1, so that neither 0 nor a negative entry becomes the limit.
    m_largestOfflineHourCount = std::max(m_largestOfflineHourCount, 1);
    m_backupFolder = read.text(QStringLiteral("Sicherung"), QStringLiteral("Ordner"), QStringLiteral("sicherung"));
    read.number(m_backupGenerations, QStringLiteral("Sicherung"), QStringLiteral("Generationen"), "7");
    m_backupGenerations = std::max(m_backupGenerations, 1);
    m_countsInputStates = read.flag(verbindung, QStringLiteral("Zaehlimpuls"), "1");
    read.number(m_connectionCheckMinutes, verbindung, QStringLiteral("MinutenIntervall"), "30");
    m_pairingHoldsWhileCovered = read.flag(verbindung, QStringLiteral("PaarungHalten"), "0");
    m_pairingOrdersByClearing = read.flag(verbindung, QStringLiteral("PaarungNachFreigabe"), "0");
    // Entries past the count are not touched and keep what they held.
    for (int i = 0; i < m_terminalCount; ++i)
        readTerminal(read, i, m_terminals[i]);
    loadFloors(ini, rejected);
    reportRejected(rejected);
}

void StationSettings::reportRejected(const QStringList& rejected)
{
    // The file is read again after each save; a wrong entry is worth one line, not one per read.
    for (const QString& line : rejected) {
        // The whole line is compared, so the same key with a different wrong value is logged
        // again.
        if (!m_reported.contains(line))
            writeErrorLog(line);
        m_reported.insert(line);
    }
}

void StationSettings::loadFloors(const IniDocument& ini, QStringList& rejected)
{
    const Reader read(ini);
    // Index 0 is read besides the floors themselves: with three floors the rows 0 to 3 are filled,
    // as far as the table reaches.
    for (int f = 0; f <= m_floors.count && f < floorTableSize; ++f) {
        for (int slot = 0; slot < std::min(m_terminalCount, floorTableSize); ++slot)
            m_floors.members[f][slot] = read.text(etagen, floorKey(f, slot), QString());
    }
    const Reader readNumber(ini, &rejected);
    // Capacities start at floor 1 and are read for the whole table, whatever the floor count, so a
    // count raised later finds them in place.
    for (int f = 1; f < floorTableSize; ++f)
        readNumber.number(m_floors.capacity[f], etagenBelegung, indexed("Kapazitaet", f), "0");
    m_floors.resetAtDayStart = read.flag(etagenBelegung, nullstellen, "1");
    m_floors.balanced = read.flag(etagenBelegung, ausgleich, "0");
}

// Returns false when a value was refused or the file could not be written. With nothing queued it
// neither touches the file nor emits changed().
bool StationSettings::save()
{
    if (m_pending.isEmpty())
        return true;
    // Read afresh: the evaluation program writes its own keys into the same file.
    IniDocument ini = IniDocument::read(m_file);
    bool ok = true;
    // The call stands before "&& ok" so that one refused value does not keep the later ones from
    // being set.
    for (const PendingValue& pending : std::as_const(m_pending))
        ok = ini.setValue(pending.section, pending.key, pending.value) && ok;
    ok = ini.write(m_file) && ok;
    // Parts are copied and the queue emptied before the signal, so a listener that changes or
    // saves settings starts with a queue of its own. This happens after a failure too, so nothing
    // is tried again by itself.
    const Parts parts = m_pendingParts;
    m_pending.clear();
    m_pendingParts = {};
    // A larger terminal table takes the entries the file already holds for the new terminals.
    if (parts & Terminals)
        load();
    // Emitted after the reload, so listeners already see the entries of newly added terminals.
    Q_EMIT changed(parts);
    return ok;
}

// Entries are applied in the order they were queued, so the last value for a key wins. The part
// decides what changed() reports, and Terminals also makes save() load the file again.
void StationSettings::put(Part part, const QString& section, const QString& key, const QString& value)
{
    m_pending.append({section, key, value});
    m_pendingParts |= part;
}

// Compares the address exactly and looks only at terminals within the count. If two share an
// address, the lower number is found.
std::optional<int> StationSettings::terminalIndexOf(const QString& address) const
{
    for (int i = 0; i < m_terminalCount; ++i) {
        if (m_terminals[i].address == address)
            return i;
    }
    return std::nullopt;
}

const CountingDay& StationSettings::countingDay() const
{
    return m_countingDay;
}

// Has to follow every change of m_countingPeriod, or countingDay() would go on answering for the
// old times.
void StationSettings::updateCountingDay()
{
    m_countingDay = CountingDay(m_countingPeriod.begin, m_countingPeriod.end, m_countingPeriod.spansMidnight);
}

// The configured count is set along with the real one, so an excess the file once asked for is
// forgotten. Terminals added here get their entries when save() loads the file again.
void StationSettings::setTerminalCount(int count)
{
    m_terminalCount = std::clamp(count, 0, maxTerminals);
    m_configuredTerminalCount = m_terminalCount;
    put(Terminals, verbindung, QStringLiteral("Anzahl"), QString::number(m_terminalCount));
}

void StationSettings::setTerminalAddress(int i, const QString& address)
{
    // Every terminal connects to its address at start: an unchanged one is no write.
    const QString stored = IniDocument::storedForm(address);
    // Compared in the form the file would give back, so an address typed with extra blanks around
    // it is no change.
    if (m_terminals[i].address == stored)
        return;
    m_terminals[i].address = stored;
    put(TerminalAddresses, verbindung, indexed("Adresse", i), address);
}

// Takes over names, units, directions and input independence, but not the address, which has its
// own setter.
void StationSettings::setTerminalNaming(int i, const TerminalSettings& terminal)
{
    TerminalSettings& stored = m_terminals[i];
    // Counting goes on under the names as the file holds them, so the next start uses the same; a
    // name the file refuses is not taken at all.
    const auto taken = [](const QString& typed, const QString& current) {
        // A name typed with quotes around it is kept without them, just as the next load would
        // read it.
        return IniDocument::isStorable(typed) ? IniDocument::storedForm(typed) : current;
    };
    stored.name = taken(terminal.name, stored.name);
    for (int k = 0; k < inputsPerTerminal; ++k)
        stored.inputNames[k] = taken(terminal.inputNames[k], stored.inputNames[k]);
    stored.units = terminal.units;
    stored.independentInputs = terminal.independentInputs;
    // A file without directions keeps going by the names until one is chosen.
    for (int k = 0; k < inputsPerTerminal; ++k) {
        // Only a direction that differs is queued, which keeps untouched ones out of the file.
        if (stored.directions[k] == terminal.directions[k])
            continue;
        stored.directions[k] = terminal.directions[k];
        put(TerminalNaming, namen, directionKey(k, i), directionText(terminal.directions[k]));
    }
    put(TerminalNaming, verbindung, indexed("KUnabhaengig", i), flagText(terminal.independentInputs));
    put(TerminalNaming, verbindung, indexed("AnzahlEinheiten", i), QString::number(terminal.units));
    // The text is queued as typed. If it holds a control character, setValue() refuses it and
    // save() returns false, while the former name stays in use.
    put(TerminalNaming, namen, indexed("IPName", i), terminal.name);
    for (int k = 0; k < inputsPerTerminal; ++k)
        put(TerminalNaming, namen, inputKey(k, i), terminal.inputNames[k]);
}

void StationSettings::setCountsInputStates(bool on)
{
    m_countsInputStates = on;
    // Queued under Terminals, so the next save() reads all settings back from the file.
    put(Terminals, verbindung, QStringLiteral("Zaehlimpuls"), flagText(on));
}

void StationSettings::setConnectionCheckMinutes(int minutes)
{
    m_connectionCheckMinutes = minutes;
    put(Terminals, verbindung, QStringLiteral("MinutenIntervall"), QString::number(minutes));
}

void StationSettings::setPairingRefinements(bool holdWhileCovered, bool orderByClearing)
{
    m_pairingHoldsWhileCovered = holdWhileCovered;
    m_pairingOrdersByClearing = orderByClearing;
    put(Terminals, verbindung, QStringLiteral("PaarungHalten"), flagText(holdWhileCovered));
    put(Terminals, verbindung, QStringLiteral("PaarungNachFreigabe"), flagText(orderByClearing));
}

void StationSettings::setSynchronizeTime(int hour, int minute)
{
    m_synchronizeHour = hour;
    m_synchronizeMinute = minute;
    // Pads to two digits, so 7 is written as "07".
    const auto twoDigits = [](int number) { return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0')); };
    put(Terminals, QStringLiteral("Synchronisation"), QStringLiteral("Stunde"), twoDigits(hour));
    put(Terminals, QStringLiteral("Synchronisation"), QStringLiteral("Minute"), twoDigits(minute));
}

void StationSettings::setCountingPeriod(const CountingPeriod& period)
{
    m_countingPeriod = period;
    // The new counting day holds from here on, before anything is saved.
    updateCountingDay();
    put(CountingPeriodPart, zeiten, QStringLiteral("uhrzeitTagBeginn"), period.begin);
    put(CountingPeriodPart, zeiten, QStringLiteral("uhrzeitTagEnde"), period.end);
    put(CountingPeriodPart, zeiten, QStringLiteral("tagesUebergreifend"), period.spansMidnight);
}

void StationSettings::setSabotage(bool enabled, int seconds)
{
    m_sabotageEnabled = enabled;
    m_sabotageSeconds = seconds;
    // Written as a word because load() reads this key with booleanValue(); the "0" and "1" of the
    // other switches go through flagValue(), which would take "False" as on.
    put(Sabotage, QStringLiteral("Sabotage"), QStringLiteral("isOn"),
        enabled ? QStringLiteral("True") : QStringLiteral("False"));
    put(Sabotage, QStringLiteral("Sabotage"), QStringLiteral("anzSekunden"), QString::number(seconds));
}

void StationSettings::setFloorCounting(bool enabled, int floorCount)
{
    m_floors.enabled = enabled;
    // The field has 16 bits while the file gets the number as given, so both agree only for counts
    // within that range.
    m_floors.count = static_cast<qint16>(floorCount);
    put(Floors, etagen, QStringLiteral("aktiviert"), flagText(enabled));
    put(Floors, etagen, QStringLiteral("anzahlEtagen"), QString::number(floorCount));
}

// Floors count from 1 here, as load() reads no capacity for index 0.
void StationSettings::setFloorCapacity(int floor, int people)
{
    m_floors.capacity[floor] = static_cast<qint16>(people);
    put(Floors, etagenBelegung, indexed("Kapazitaet", floor), QString::number(people));
}

void StationSettings::setOccupancyResetAtDayStart(bool on)
{
    m_floors.resetAtDayStart = on;
    put(Floors, etagenBelegung, nullstellen, flagText(on));
}

void StationSettings::setOccupancyBalanced(bool on)
{
    m_floors.balanced = on;
    put(Floors, etagenBelegung, ausgleich, flagText(on));
}

void StationSettings::setFloorMembers(int floor, const std::array<QString, floorTableSize>& addresses)
{
    m_floors.members[floor] = addresses;
    // All slots are queued, the empty ones too, so an address taken off the floor does not linger
    // in the file.
    for (int slot = 0; slot < floorTableSize; ++slot)
        put(Floors, etagen, floorKey(floor, slot), addresses[slot]);
}
