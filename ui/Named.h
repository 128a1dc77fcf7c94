#pragma once

#include <QString>

// Controls carry their names as object names; tests find them by these names.
template <typename T> T* named(T* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}
