/*
 * Lets the user pick where an evaluation reads from, with two combo boxes whose current entries
 * are the whole state: source() derives the choice from them and setSource() writes it back. Store
 * names follow two fixed entries, from index 2 on. The signals hang on activated, which Qt emits
 * only for choices by the user, so setSource() and setStores() change the selection silently.
 */
#include "evaluation/SourceChooser.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

namespace {
// The entries of "Filiale" before the stores' names.
constexpr int allStores = 0;
constexpr int sideBySide = 1;
constexpr int firstStore = 2;
} // namespace

SourceChooser::SourceChooser(QWidget* parent) : QGroupBox(QStringLiteral("Datenquelle"), parent)
{
    m_quelle = new QComboBox(this);
    m_quelle->setObjectName(QStringLiteral("cmbDatenquelle"));
    m_quelle->addItems({QStringLiteral("Lokale Datenbank"), QStringLiteral("Zentrale (Server)")});
    m_filiale = new QComboBox(this);
    m_filiale->setObjectName(QStringLiteral("cmbFiliale"));
    m_filiale->addItems({QStringLiteral("Alle Filialen (Summe)"), QStringLiteral("Filialen nebeneinander")});
    m_filiale->setEnabled(false);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Quelle"), this), 0, 0);
    grid->addWidget(m_quelle, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Filiale"), this), 1, 0);
    grid->addWidget(m_filiale, 1, 1);

    connect(m_quelle, &QComboBox::activated, this, [this] {
        // storesWanted goes out before sourceChosen, so a directly connected listener can fill the
        // store list before the choice is reported.
        showCentral(source().isCentral());
        if (source().isCentral())
            Q_EMIT storesWanted();
        Q_EMIT sourceChosen(source());
    });
    connect(m_filiale, &QComboBox::activated, this, [this] { Q_EMIT sourceChosen(source()); });
}

EvaluationSource SourceChooser::source() const
{
    if (m_quelle->currentIndex() != 1)
        return EvaluationSource::local();
    switch (m_filiale->currentIndex()) {
    case allStores:
        return EvaluationSource::central(EvaluationSource::Stores::All);
    case sideBySide:
        return EvaluationSource::central(EvaluationSource::Stores::SideBySide);
    default:
        break;
    }
    return EvaluationSource::central(EvaluationSource::Stores::One, m_filiale->currentText());
}

void SourceChooser::setSource(const EvaluationSource& source)
{
    m_quelle->setCurrentIndex(source.isCentral() ? 1 : 0);
    showCentral(source.isCentral());
    switch (source.stores()) {
    case EvaluationSource::Stores::All:
        m_filiale->setCurrentIndex(allStores);
        break;
    case EvaluationSource::Stores::SideBySide:
        m_filiale->setCurrentIndex(sideBySide);
        break;
    case EvaluationSource::Stores::One:
        // Without this a store not yet listed would give index -1 and leave the box with no
        // selection.
        addStore(source.store());
        m_filiale->setCurrentIndex(m_filiale->findText(source.store(), Qt::MatchExactly | Qt::MatchCaseSensitive));
        break;
    }
}

void SourceChooser::setStores(const QStringList& stores)
{
    // Removing entries moves the current index, so the choice is read first and set again
    // afterwards. If "B" was chosen and the new list holds only "A", setSource() appends "B"
    // again.
    const EvaluationSource chosen = source();
    while (m_filiale->count() > firstStore)
        m_filiale->removeItem(firstStore);
    for (const QString& store : stores)
        addStore(store);
    if (chosen.isCentral())
        setSource(chosen);
}

void SourceChooser::addStore(const QString& store)
{
    // findText returns -1 for an unknown name, which is below firstStore, so the name is added; a
    // store already listed is not added twice.
    if (m_filiale->findText(store, Qt::MatchExactly | Qt::MatchCaseSensitive) < firstStore)
        m_filiale->addItem(store);
}

void SourceChooser::showCentral(bool central)
{
    m_filiale->setEnabled(central);
}
