/*
 * Builds the common part of a configuration dialog. The constructor makes the serial group and the
 * button and connects them; a derived class then calls LayOut once, after creating its own groups,
 * and showEvent has it load the fields.
 */
#include "common/qt/ConfigFrame.h"

#include "common/qt/ComPortGroup.h"
#include "common/qt/QtText.h"

#include <QGroupBox>
#include <QHBoxLayout>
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

    // These slots are pure virtual here; the call is resolved at the click, so the derived class's
    // version runs.
    connect(SaveBtn, &QPushButton::clicked, this, &TConfigFrame::SaveBtnClick);
    connect(COMSetupBtn, &QPushButton::clicked, this, &TConfigFrame::COMSetupBtnClick);
}

void TConfigFrame::LayOut(std::initializer_list<QWidget*> Above, std::initializer_list<QWidget*> Below, QSize Least,
    std::initializer_list<QWidget*> Beside)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* columns = new QHBoxLayout;
    auto* first = new QVBoxLayout;
    for (QWidget* group : Above)
        first->addWidget(group);
    first->addWidget(ComGroup);
    for (QWidget* group : Below)
        first->addWidget(group);
    first->addStretch();
    columns->addLayout(first);
    // A second column keeps a dialog of many groups within a laptop's screen.
    if (Beside.size() > 0) {
        auto* second = new QVBoxLayout;
        for (QWidget* group : Beside)
            second->addWidget(group);
        second->addStretch();
        columns->addLayout(second);
    }
    layout->addLayout(columns);
    layout->addWidget(SaveBtn, 0, Qt::AlignHCenter);
    // Takes the larger of each dimension: a hint of 300x200 with Least 320x150 gives 320x200.
    setFixedSize(sizeHint().expandedTo(Least));
}

void TConfigFrame::showEvent(QShowEvent* Event)
{
    // Spontaneous events come from the window system, as when a minimized window is restored;
    // loading again then would discard unsaved edits.
    if (!Event->spontaneous())
        FormShow();
    QDialog::showEvent(Event);
}
