#pragma once

#include "core/evaluation/CentralEvaluationConnection.h"
#include "core/evaluation/EvaluationQueries.h"
#include "core/evaluation/GroupedEvaluation.h"
#include "core/evaluation/PeriodSummary.h"

#include <QObject>
#include <QThread>
#include <memory>

class RunControl;

// One evaluation as the window asks for it: a period or a single day with the fields as typed,
// as a table or a chart, a grouped evaluation of a period, or a period's headline figures.
struct EvaluationJob {
    enum class Kind { Period, SingleDay, Grouped, Summary };
    enum class Output { Table, Chart };
    Kind kind = Kind::Period;
    Output output = Output::Table;
    QString von;
    QString bis;
    QString datum;
    int h1 = 0;
    int h2 = 0;
    EvaluationRequest grouped; // for Kind::Grouped; its from and to for Kind::Summary
    EvaluationSource source;
    CompletenessRule completeness; // the plain lists' rule; a grouped one carries its own
    HourRange hours;               // the hours of each day a plain period list reads
    // "korrigiert": the local file's rows times the audits' factors; a grouped evaluation shows each
    // series beside its corrected twin, the summary the corrected figures with the counted visitors.
    bool corrected = false;
};

struct EvaluationOutcome {
    EvaluationJob job;
    TableResult table;     // for a table
    ChartResult chart;     // for a chart
    GroupedResult grouped; // for a grouped evaluation
    SummaryResult summary; // for the headline figures
    const std::optional<Failure>& failure() const;
};

// Runs one evaluation at a time on a thread of its own, with a read-only connection of that
// thread, so the window stays responsive. The file's connection is opened at the first evaluation
// and again after opening failed: a file locked at start-up is read as soon as the lock is gone.
// The central server is connected for each evaluation afresh, so a server that went away and
// came back, or changed settings, need no restart.
class EvaluationRun : public QObject {
    Q_OBJECT

public:
    explicit EvaluationRun(QString databasePath, QObject* parent = nullptr);
    ~EvaluationRun() override;

    // Drops a running evaluation and starts this one; finished() follows.
    void start(const EvaluationJob& job);
    // Stops the running evaluation; no finished() follows for it.
    void cancel();
    bool isRunning() const { return m_running; }
    // Per mille of the rows to read, as far as known.
    int progress() const;
    // Reads the stores of the central server after what is queued; storesRead() follows.
    void listStores();

Q_SIGNALS:
    void finished(const EvaluationOutcome& outcome);
    void storesRead(const StoreList& list);
    // The database could be opened (again).
    void databaseOpened();

private:
    // Both run on the worker thread.
    EvaluationOutcome evaluate(const EvaluationJob& job, RunControl* control);
    EvaluationOutcome evaluateOn(QSqlDatabase db, const QString& unavailable, const EvaluationJob& job,
                                 RunControl* control);
    // A plain list of a period or a day read from source.
    EvaluationOutcome listed(QSqlDatabase db, const QString& unavailable, const EvaluationJob& job,
                             const EvaluationSource& source, RunControl* control);
    EvaluationOutcome evaluateCorrected(QSqlDatabase db, const QString& unavailable, const EvaluationJob& job,
                                        RunControl* control);
    QSqlDatabase openedDatabase(QString* unavailable);
    StoreList readStores();
    void deliver(int ticket, const EvaluationOutcome& outcome);

    const QString m_path;
    const QString m_connection;
    QThread m_thread;
    QObject* m_worker = nullptr; // lives on m_thread
    std::shared_ptr<RunControl> m_control;
    int m_ticket = 0;
    bool m_running = false;
};
