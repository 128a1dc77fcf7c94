/*
 * Runs compute on a new thread and hands its text to done through a shared string.
 */
#include "core/support/TextLater.h"

#include <QThread>
#include <memory>

void computeTextLater(std::function<QString()> compute, QObject* receiver, std::function<void(const QString&)> done)
{
    auto result = std::make_shared<QString>();
    QThread* thread = QThread::create([compute = std::move(compute), result] { *result = compute(); });
    // finished is emitted after compute has stored the text, so done reads it without a lock; a
    // receiver destroyed earlier drops the call.
    QObject::connect(thread, &QThread::finished, receiver, [result, done = std::move(done)] { done(*result); });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}
