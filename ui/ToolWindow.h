#pragma once

#include "ui/Named.h"

#include <QString>
#include <functional>

class QWidget;

namespace maint {

// Runs action when the user double-clicks into widget while it is enabled.
void onDoubleClick(QWidget* widget, std::function<void()> action);

// A window of its own even when it has a parent, so it closes with the window that opened it.
void makeToolWindow(QWidget* window, const QString& name, const QString& caption);

} // namespace maint
