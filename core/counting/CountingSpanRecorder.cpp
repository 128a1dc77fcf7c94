/*
 * Records when a terminal was online as spans handed to the database writer. setOnline() reacts to
 * changes only, and a valid m_from is the mark that a span is open. The timer runs just as long,
 * and each write for a span repeats its name and start with a later end.
 */
#include "core/counting/CountingSpanRecorder.h"

#include "core/counting/DatabaseWriter.h"
#include "core/support/Clock.h"

#include <QTimer>

CountingSpanRecorder::CountingSpanRecorder(DatabaseWriter* writer, std::function<QString()> terminalName,
                                           QObject* parent)
    : QObject(parent), m_writer(writer), m_terminalName(std::move(terminalName)), m_timer(new QTimer(this))
{
    m_timer->setObjectName(QStringLiteral("tmrZaehlzeit"));
    m_timer->setInterval(extendIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &CountingSpanRecorder::extend);
}

CountingSpanRecorder::~CountingSpanRecorder()
{
    close();
}

void CountingSpanRecorder::setOnline(bool online)
{
    // A repeated report must not move the start of the open span.
    if (online == m_from.isValid())
        return;
    if (online)
        open();
    else
        close();
}

void CountingSpanRecorder::open()
{
    if (!m_writer)
        return;
    m_terminal = m_terminalName();
    m_from = Clock::now();
    // Written at once with no length, so the span is known before the first timer tick.
    m_writer->addCountingSpan(m_terminal, m_from, m_from);
    m_timer->start();
}

// A renamed terminal counts under its new name from now on.
void CountingSpanRecorder::extend()
{
    if (m_terminalName() != m_terminal) {
        // The old name's span ends here and the new one's begins at practically the same moment.
        close();
        open();
        return;
    }
    m_writer->addCountingSpan(m_terminal, m_from, Clock::now());
}

void CountingSpanRecorder::close()
{
    if (!m_from.isValid())
        return;
    m_timer->stop();
    m_writer->addCountingSpan(m_terminal, m_from, Clock::now());
    m_from = QDateTime();
}
