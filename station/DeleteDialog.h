#pragma once

#include <QDialog>
#include <array>
#include <memory>

class OwnConnection;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "Datensätze löschen": deletes the rows of tblstatistik whose count is 0, or every row of a
// range of days. Uses a database connection of its own.
class DeleteDialog : public QDialog {
    Q_OBJECT

public:
    explicit DeleteDialog(QWidget* parent = nullptr);
    ~DeleteDialog() override;

Q_SIGNALS:
    // The terminals are to be connected again ("Abbrechen", and after deleting the empty rows).
    void connectAllRequested();
    // The program is to end at once, without its shutdown steps (after deleting a range of days).
    void programEndRequested();

private:
    void chooseDeletion(int index);
    void deleteRecords();
    void cancel();
    void deleteFailed();

    std::unique_ptr<OwnConnection> m_connection;
    QGroupBox* m_frame1;
    std::array<QRadioButton*, 2> m_optDelete;
    QLineEdit* m_adatum;
    QLabel* m_label2;
    QLineEdit* m_edatum;
    QPushButton* m_btnOK;
    QPushButton* m_btnCancel;
};
