#pragma once

#include <QMainWindow>

class QMdiArea;

// The station's main window: one MDI child per terminal.
class formMain : public QMainWindow {
    Q_OBJECT

public:
    explicit formMain(QWidget* parent = nullptr);

private:
    QMdiArea* m_mdi;
};
