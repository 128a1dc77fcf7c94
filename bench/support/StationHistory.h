#pragma once

#include <QDate>
#include <QString>

// Fills tallero.mdb at path (created when missing) with hourly rows of the days before today for
// terminals named T0 ... and their inputs IN1, OUT1, IN2, OUT2: the history a station has after
// some time, so that the counting path meets a database of realistic size.
void fillStationHistory(const QString& path, int terminals, int days, const QDate& today);
