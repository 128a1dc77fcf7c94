#pragma once

#include <QStatusBar>

class StatusPanel;

// The status bar "StatusBar" of the evaluation window: the result's heading ("StatusBar_1"), its
// source ("StatusBar_2") and the totals or what went wrong ("StatusBar_3").
class EvaluationStatusBar : public QStatusBar {
    Q_OBJECT

public:
    explicit EvaluationStatusBar(QWidget* parent = nullptr);

    QString heading() const;
    void setHeading(const QString& text);
    QString source() const;
    void setSource(const QString& text);
    void setNotice(const QString& text);
    // "Fehler: " and the description, as the notice.
    void showError(const QString& description);

private:
    StatusPanel* m_heading;
    StatusPanel* m_source;
    StatusPanel* m_notice;
};
