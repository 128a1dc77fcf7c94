#pragma once

#include "core/evaluation/EvaluationSource.h"

#include <QGroupBox>

class QComboBox;

// "Datenquelle": the local file or the central server, and there one store, all stores summed
// or the stores side by side.
class SourceChooser : public QGroupBox {
    Q_OBJECT

public:
    explicit SourceChooser(QWidget* parent = nullptr);

    EvaluationSource source() const;
    void setSource(const EvaluationSource& source);
    // The stores the server holds; a store chosen before stays chosen, listed or not.
    void setStores(const QStringList& stores);

Q_SIGNALS:
    // The user chose another source or other stores.
    void sourceChosen(const EvaluationSource& source);
    // The server was chosen: its stores are to be listed.
    void storesWanted();

private:
    void addStore(const QString& store);
    void showCentral(bool central);

    QComboBox* m_quelle;
    QComboBox* m_filiale;
};
