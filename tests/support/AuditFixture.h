#pragma once

#include "core/calibration/AuditResult.h"

// An audit of the door terminal IN1/OUT1 of minutes from begin on, with its hand and station counts.
inline AuditResult auditOf(const QString& terminal, const QDateTime& begin, int minutes, int handIn, int stationIn,
                           int handOut, int stationOut)
{
    AuditResult a;
    a.begin = begin;
    a.end = begin.addSecs(qint64(minutes) * 60);
    a.terminal = terminal;
    a.address = QStringLiteral("127.0.52.9");
    a.inputIn = QStringLiteral("IN1");
    a.inputOut = QStringLiteral("OUT1");
    a.handIn = handIn;
    a.stationIn = stationIn;
    a.handOut = handOut;
    a.stationOut = stationOut;
    return a;
}
