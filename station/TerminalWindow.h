#pragma once

#include "core/counting/TerminalLink.h"

#include <QWidget>
#include <array>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Shows one terminal's link: its address, connection, day totals per input and sabotage
// notices; forwards the user's clicks to the link.
class TerminalWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int statusLabelHeightTwips = 615;

    explicit TerminalWindow(TerminalLink& link, QWidget* parent = nullptr);

    // Connects the link to the terminal of the settings and lays the window out for its units.
    void initializeTerminal();
    TerminalLink& link() const { return m_link; }

Q_SIGNALS:
    void optionsRequested(int terminalIndex);

private:
    void createControls();
    void placeControls(int units);
    void toggleConnection();
    void txtIPChange();
    void showState();
    void showInput(int k);
    void reportAddressCheck(TerminalLink::AddressCheck check);
    void showHostNotFound();
    void setStatus(const QString& text, const QColor& background);

    TerminalLink& m_link;
    QPlainTextEdit* m_txtStatus;
    QLineEdit* m_txtIP;
    QPushButton* m_btnConnect;
    QPushButton* m_btnOptions;
    QLabel* m_seinheitLabel;
    std::array<QLabel*, 4> m_lblStatus{};
};
