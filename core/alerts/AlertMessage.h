#pragma once

#include <QDateTime>
#include <QString>

// Something that stops or degrades counting, as a person is told of it.
struct Incident {
    QString key;   // one per thing that can go wrong: "terminal/3", "speicher", …
    QString title; // what is wrong, e.g. "Terminal Haupteingang (127.0.0.1) zählt nicht"
    QString check; // what to look at
};

// One message to the people in [Benachrichtigung]: an incident started or ended, or a note.
struct AlertMessage {
    enum class Kind { Started, Ended, Note };
    Kind kind = Kind::Note;
    QString key;
    QString store;
    QString title;
    QString subject;
    QString text;
    QDateTime time;

    // A stable word for machines (the webhook): gestoert, wieder_in_ordnung, hinweis.
    QString kindName() const;
};
