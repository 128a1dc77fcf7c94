/*
 * A warning strip that starts hidden, appears when its owner reports the service down and passes a
 * button press on as countHereRequested. It decides nothing itself, and hiding it again is up to
 * the owner.
 */
#include "station/ServiceAlarmBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

ServiceAlarmBar::ServiceAlarmBar(QWidget* parent)
    : QWidget(parent), m_lblDienstAlarm(new QLabel(this)), m_btnHierZaehlen(new QPushButton(this))
{
    setObjectName(QStringLiteral("barDienstAlarm"));
    // Without this attribute a QWidget subclass does not paint the background from its style
    // sheet.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#barDienstAlarm { background: #c00000; } #lblDienstAlarm { color: white; "
                                 "font-weight: bold; font-size: 14pt; }"));
    m_lblDienstAlarm->setObjectName(QStringLiteral("lblDienstAlarm"));
    m_lblDienstAlarm->setText(QStringLiteral("Der Zähldienst antwortet nicht – es wird nicht gezählt!"));
    m_btnHierZaehlen->setObjectName(QStringLiteral("btnHierZaehlen"));
    m_btnHierZaehlen->setText(QStringLiteral("Hier zählen"));
    m_btnHierZaehlen->setToolTip(QStringLiteral("Der Zähldienst läuft nicht mehr: diese Station zählt selbst."));
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_lblDienstAlarm, 1);
    layout->addWidget(m_btnHierZaehlen);
    connect(m_btnHierZaehlen, &QPushButton::clicked, this, &ServiceAlarmBar::countHereRequested);
    hide();
}

void ServiceAlarmBar::showServiceDown(bool counterFree)
{
    // Set anew on each call, so the button can appear or vanish while the bar stays up.
    m_btnHierZaehlen->setVisible(counterFree);
    show();
}
