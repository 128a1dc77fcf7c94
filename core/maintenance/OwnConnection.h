#pragma once

#include "core/storage/Database.h"

#include <QSqlDatabase>
#include <QString>

// A connection of its own to a statistics database, under a name no other connection uses; it is
// closed when the object goes.
class OwnConnection {
public:
    OwnConnection(const QString& path, OpenMode mode, const QString& purpose);
    ~OwnConnection();
    OwnConnection(const OwnConnection&) = delete;
    OwnConnection& operator=(const OwnConnection&) = delete;

    bool ok() const { return m_error.isEmpty(); }
    // Why the file could not be opened as a statistics database.
    const QString& error() const { return m_error; }
    const QString& name() const { return m_name; }
    QSqlDatabase db() const;

private:
    QString m_name;
    QString m_error;
};
