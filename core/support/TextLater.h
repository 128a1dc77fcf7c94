#pragma once

#include <QObject>
#include <QString>
#include <functional>

// Works out a text (the answer of a network test, say) on a thread of its own; done gets it on
// receiver's thread, so a window never waits for the network.
void computeTextLater(std::function<QString()> compute, QObject* receiver, std::function<void(const QString&)> done);
