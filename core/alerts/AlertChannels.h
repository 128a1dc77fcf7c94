#pragma once

#include "core/alerts/AlertMessage.h"
#include "core/alerts/AlertSettings.h"

#include <QByteArray>
#include <QObject>
#include <atomic>
#include <functional>
#include <optional>

// The two ways a message leaves the station; each blocks until the peer has answered (bounded by
// timeouts, or given up as soon as abort is set) and gives the reason when it failed.
std::optional<QString> sendMail(const AlertSettings& settings, const AlertMessage& message,
                                const std::atomic<bool>& abort);
std::optional<QString> postWebhook(const AlertSettings& settings, const AlertMessage& message,
                                   const std::atomic<bool>& abort);

// The mail as it goes to the SMTP server: headers and a base64 UTF-8 body.
QByteArray mailText(const AlertSettings& settings, const AlertMessage& message);
// The webhook's JSON document.
QByteArray webhookBody(const AlertMessage& message);

// Sends a test message through every channel configured in settings on a thread of its own; done
// gets, on receiver's thread, what to tell the user.
void sendTestMessageLater(const AlertSettings& settings, QObject* receiver,
                          const std::function<void(const QString&)>& done);
