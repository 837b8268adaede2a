#include "common/qt/StatusFields.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

TStatusFields::TStatusFields(QMainWindow& Window, std::initializer_list<const char*> Names)
{
    QStatusBar* bar = Window.statusBar();
    bar->setObjectName("StatusBar");
    bar->setSizeGripEnabled(false);
    // The fields never widen the window: what does not fit is cut off at the right.
    auto* row = new QWidget(bar);
    row->setObjectName("StatusFields");
    row->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const char* name : Names) {
        auto* field = new QLabel(row);
        field->setObjectName(name);
        field->hide();
        layout->addWidget(field);
        Fields.push_back(field);
    }
    layout->addStretch(1);
    // Permanent: a button's hint shown while the pointer is over it leaves the figures alone.
    bar->addPermanentWidget(row, 1);
}

void TStatusFields::Set(size_t Index, const QString& Text)
{
    QLabel* field = Fields.at(Index);
    if (field->text() == Text && field->isVisibleTo(field->parentWidget()) == !Text.isEmpty())
        return;
    field->setText(Text);
    field->setAccessibleName(Text);
    field->setVisible(!Text.isEmpty());
}
