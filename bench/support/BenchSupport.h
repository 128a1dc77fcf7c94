/*
 * Small probes and statistics for timing runs. The probes take a pid and read /proc, giving 0 when
 * the entry cannot be opened, so an ended process looks like an idle one. cpuSeconds is a running
 * total: the load of a period is the difference of two calls.
 */
#pragma once

#include <QEventLoop>
#include <QFile>
#include <QList>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <dirent.h>
#include <unistd.h>

// Lets the event loop run for ms milliseconds.
inline void waitFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// utime + stime of a process in seconds.
inline double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = stat.readAll().split(' ');
    // Both fields count clock ticks, so 250 ticks at 100 per second give 2.5.
    return (fields.value(13).toDouble() + fields.value(14).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// The resident memory of a process, in MiB.
inline double residentMegabytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // "VmRSS:   20480 kB" becomes "20480 kB", then 20480 / 1024 = 20.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

inline double openDescriptors(qint64 pid)
{
    DIR* descriptors = opendir(QStringLiteral("/proc/%1/fd").arg(pid).toLocal8Bit().constData());
    if (!descriptors)
        return 0;
    int count = 0;
    // Skips "." and "..".
    while (const dirent* entry = readdir(descriptors))
        count += entry->d_name[0] != '.' ? 1 : 0;
    closedir(descriptors);
    return count;
}

inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    // An even number of values gives the upper of the middle two: 1, 2, 3, 4 yields 3.
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// "median [lowest-highest]" of the runs' values, with the given decimals.
inline QString summary(const QList<double>& values, int decimals = 1)
{
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    // An empty list has no lowest or highest value to dereference.
    return values.isEmpty() ? QStringLiteral("-")
                            : QStringLiteral("%1 [%2-%3]")
                                  .arg(median(values), 0, 'f', decimals)
                                  .arg(*low, 0, 'f', decimals)
                                  .arg(*high, 0, 'f', decimals);
}
