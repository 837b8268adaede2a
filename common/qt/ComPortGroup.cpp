/*
 * Builds the controls and hands back plain pointers; connecting signals, setting the check state
 * and filling the label are left to the caller. The controls start without a parent and get one
 * when the layout of the group takes them in.
 */
#include "common/qt/ComPortGroup.h"

#include "common/qt/QtText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

TComPortGroup MakeComPortGroup(QWidget* Parent)
{
    TComPortGroup group {};
    group.Group = new QGroupBox(QTr("COM port parameters"), Parent);
    group.GatewayCB = new QCheckBox(QTr("Enabled"));
    group.GatewayCB->setObjectName("GatewayCB");
    group.GatewayCB->setAccessibleName(QTr("Enabled"));
    group.COMSetupBtn = new QPushButton;
    group.COMSetupBtn->setObjectName("COMSetupBtn");
    // Parent must not be null here: its style supplies the icon when the desktop theme has none.
    group.COMSetupBtn->setIcon(
        QIcon::fromTheme("preferences-system", Parent->style()->standardIcon(QStyle::SP_FileDialogDetailedView)));
    group.COMSetupBtn->setToolTip(QTr("COM port setup"));
    group.COMSetupBtn->setAccessibleName(QTr("COM port setup"));
    // Inside a dialog, push buttons are auto-default, so Enter could otherwise open the setup.
    group.COMSetupBtn->setAutoDefault(false);
    group.ComPortLabel = new QLabel;
    group.ComPortLabel->setObjectName("ComPortLabel");
    group.ComPortLabel->setAlignment(Qt::AlignCenter);
    auto* layout = new QGridLayout(group.Group);
    layout->addWidget(group.GatewayCB, 0, 0);
    layout->addWidget(group.COMSetupBtn, 0, 1, Qt::AlignRight);
    layout->addWidget(group.ComPortLabel, 1, 0, 1, 2);
    return group;
}
