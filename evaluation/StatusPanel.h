#pragma once

#include <QLabel>

// A panel of the status bar: a text too long for it is cut at the edge and shown whole as the
// panel's tooltip.
class StatusPanel : public QLabel {
    Q_OBJECT

public:
    explicit StatusPanel(QWidget* parent = nullptr);

    void setText(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateToolTip();
};
