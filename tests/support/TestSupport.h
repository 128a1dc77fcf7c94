#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QList>
#include <QRegularExpressionMatch>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

// A fresh program directory for one test: TALLERO_HOME points at it while the object lives.
class TempProgramDir {
public:
    TempProgramDir();
    ~TempProgramDir();
    TempProgramDir(const TempProgramDir&) = delete;
    TempProgramDir& operator=(const TempProgramDir&) = delete;

    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const;
    QByteArray read(const QString& name) const;
    void write(const QString& name, const QByteArray& bytes) const;

private:
    QTemporaryDir m_dir;
};

// Takes the write permission from a directory for its own life. Rights that ignore permissions
// (root) still write there; stopsWrites() says whether a file could still be created.
class ReadOnlyDirectory {
public:
    explicit ReadOnlyDirectory(const QString& path);
    ~ReadOnlyDirectory();
    ReadOnlyDirectory(const ReadOnlyDirectory&) = delete;
    ReadOnlyDirectory& operator=(const ReadOnlyDirectory&) = delete;

    bool stopsWrites() const { return m_stopsWrites; }

private:
    QString m_path;
    QFileDevice::Permissions m_before;
    bool m_stopsWrites = false;
};

class QProcess;

// Another program holding the program directory's database so that nobody else may read it (SQLite's
// exclusive locking mode, a write done), until the object goes or release() is called.
class HeldDatabase {
public:
    HeldDatabase();
    ~HeldDatabase();
    HeldDatabase(const HeldDatabase&) = delete;
    HeldDatabase& operator=(const HeldDatabase&) = delete;

    bool holds() const { return m_holds; }
    void release();

private:
    bool m_holds = false;
};

// Reads a started process's standard output until it matches pattern; no match (an invalid one)
// when the process ends or timeoutMs pass first.
QRegularExpressionMatch waitForOutput(QProcess& process, const QRegularExpression& pattern, int timeoutMs);

// The series of a Prometheus text exposition as Prometheus's own parser (prometheus_client) reads
// them, one "name{label='value',...}" per sample with the labels sorted; no value when it refuses
// the text. The parser accepts a series twice; a Prometheus server refuses the scrape.
std::optional<QStringList> prometheusSeries(const QByteArray& text);

// The sample names of a Prometheus text exposition as Prometheus's own parser (prometheus_client)
// reads them; no value when it refuses the text.
std::optional<QStringList> prometheusSampleNames(const QByteArray& text);

// Standard output of a program run to its end; empty when it did not finish within 30 s.
QString toolOutput(const QString& program, const QStringList& arguments);

// The text of a PDF file with its layout kept.
QString pdfText(const QString& path);

// One entry of a zip file (an XLSX workbook's sheet, say); empty when it cannot be read.
QString zipEntry(const QString& file, const QString& entry);

// Lines of a text file written with CR LF endings.
QStringList textLines(const QByteArray& bytes);
