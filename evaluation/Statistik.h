#pragma once

#include <QMainWindow>

// The evaluation program's main window.
class Statistik : public QMainWindow {
    Q_OBJECT

public:
    explicit Statistik(QWidget* parent = nullptr);
};
