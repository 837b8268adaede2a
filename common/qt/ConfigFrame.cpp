#include "common/qt/ConfigFrame.h"

#include "common/qt/ComPortGroup.h"
#include "common/qt/QtText.h"

#include <QGroupBox>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TConfigFrame::TConfigFrame(TComSettings& ComSettings, QWidget* Parent)
    : QDialog(Parent)
    , ComSettings(ComSettings)
{
    setObjectName("ConfigFrm");
    setWindowTitle(QTr("Configuration"));

    const TComPortGroup com = MakeComPortGroup(this);
    ComGroup = com.Group;
    GatewayCB = com.GatewayCB;
    COMSetupBtn = com.COMSetupBtn;
    ComPortLabel = com.ComPortLabel;

    SaveBtn = new QPushButton(QTr("Ok"));
    SaveBtn->setObjectName("SaveBtn");
    SaveBtn->setDefault(true);

    connect(SaveBtn, &QPushButton::clicked, this, &TConfigFrame::SaveBtnClick);
    connect(COMSetupBtn, &QPushButton::clicked, this, &TConfigFrame::COMSetupBtnClick);
}

void TConfigFrame::LayOut(std::initializer_list<QWidget*> Above, std::initializer_list<QWidget*> Below, QSize Least)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    for (QWidget* group : Above)
        layout->addWidget(group);
    layout->addWidget(ComGroup);
    for (QWidget* group : Below)
        layout->addWidget(group);
    layout->addStretch();
    layout->addWidget(SaveBtn, 0, Qt::AlignHCenter);
    setFixedSize(sizeHint().expandedTo(Least));
}

void TConfigFrame::showEvent(QShowEvent* Event)
{
    if (!Event->spontaneous())
        FormShow();
    QDialog::showEvent(Event);
}
