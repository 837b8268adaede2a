#include "common/qt/StatusFields.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QVBoxLayout>

TStatusFields::TStatusFields(QMainWindow& Window, std::initializer_list<const char*> Names)
{
    QStatusBar* bar = Window.statusBar();
    bar->setObjectName("StatusBar");
    bar->setSizeGripEnabled(false);
    // The fields never widen the window: what does not fit is cut off at the right.
    auto* block = new QWidget(bar);
    block->setObjectName("StatusFields");
    block->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* lines = new QVBoxLayout(block);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    QHBoxLayout* line = nullptr;
    const auto newLine = [&] {
        if (line)
            line->addStretch(1);
        line = new QHBoxLayout;
        // A wide gap between two fields stands for a separator.
        line->setSpacing(block->fontMetrics().horizontalAdvance("M"));
        lines->addLayout(line);
    };
    newLine();
    for (const char* name : Names) {
        if (!name) {
            newLine();
            continue;
        }
        auto* field = new QLabel(block);
        field->setObjectName(name);
        // Cut off, never squeezed: a field shows its text whole or from its start.
        field->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        field->hide();
        line->addWidget(field);
        Fields.push_back(field);
    }
    line->addStretch(1);
    // Permanent: a button's hint shown while the pointer is over it leaves the figures alone.
    bar->addPermanentWidget(block, 1);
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
