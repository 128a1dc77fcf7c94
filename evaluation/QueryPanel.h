#pragma once

#include "core/evaluation/EvaluationSource.h"
#include "core/settings/EvaluationSettings.h"

#include <QFrame>

class DayPicker;
class HeadlinePanel;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SourceChooser;

// The query tab's frame "Frame3": what is evaluated ("Anwenden auf", the source), a period
// ("von / bis Datum") or a day between two hours ("für Datum zwischen"), "Einteilung und Vergleich
// der Periode", and the headline figures "Kennzahlen". A double click on a date field opens the date
// window; Return in a field presses the OK button of the field last entered. The fields are kept in
// einstellung.ini when an evaluation is started, the source and the options at every change.
class QueryPanel : public QFrame {
    Q_OBJECT

public:
    enum Kind { Period = 0, SingleDay = 1 };

    explicit QueryPanel(QWidget* parent = nullptr);

    // The fields, the source and the options as einstellung.ini holds them; from then on every
    // change of the source or the options is written back.
    void restore();

    QString von() const;
    QString bis() const;
    QString datum() const;
    QString fromHour() const;
    QString toHour() const;
    // Puts the single day with its hours into the fields.
    void setSingleDay(const QString& datum, const QString& fromHour, const QString& toHour);

    EvaluationSettings::GroupingOptions groupingOptions() const;
    EvaluationSource source() const;
    SourceChooser* sourceChooser() const { return m_quelle; }
    HeadlinePanel* headline() const { return m_headline; }

    // "Anwenden auf" offers the database once it could be opened.
    void offerDatabase();
    bool offersDatabase() const;

    // The database file evaluated, "pfadKZ".
    QString databasePath() const;
    void setDatabasePath(const QString& path);

    void closeDateWindow();

Q_SIGNALS:
    // An OK button was pressed, or Return in a field.
    void evaluationRequested(int kind);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildSourceRow(QVBoxLayout* layout);
    void buildPeriodBox(QVBoxLayout* layout);
    void buildDayBox(QVBoxLayout* layout);
    void buildGroupingBox(QVBoxLayout* layout);
    void restoreGroupingOptions();
    void keepChoices();
    void setDefaultButton(int kind);
    void openDateWindow(int target);

    QComboBox* m_statistikTyp = nullptr;
    SourceChooser* m_quelle = nullptr;
    QLineEdit* m_von = nullptr;
    QLineEdit* m_bis = nullptr;
    QLineEdit* m_datum = nullptr;
    QLineEdit* m_s1 = nullptr;
    QLineEdit* m_s2 = nullptr;
    QPushButton* m_ok[2] = {nullptr, nullptr};
    QComboBox* m_einteilung = nullptr;
    QComboBox* m_vergleich = nullptr;
    QCheckBox* m_jeTerminal = nullptr;
    QCheckBox* m_bilanz = nullptr;
    QCheckBox* m_kaufquote = nullptr;
    QCheckBox* m_ruhetage = nullptr;
    QCheckBox* m_korrigiert = nullptr;
    HeadlinePanel* m_headline = nullptr;
    QLineEdit* m_pfadKZ = nullptr;
    DayPicker* m_datumW = nullptr;
    int m_defaultButton = Period;
    bool m_keeping = false;
};
