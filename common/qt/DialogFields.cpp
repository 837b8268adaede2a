/*
 * Gives dialog controls their object name, translated caption and optional hint, and makes labels
 * whose buddy link passes the focus on to the field.
 */
#include "common/qt/DialogFields.h"

#include "common/qt/QtText.h"

#include <QLabel>

QWidget* NameField(QWidget* Field, const char* Name, const char* Caption, const char* Hint)
{
    Field->setObjectName(Name);
    Field->setAccessibleName(QTr(Caption));
    if (Hint) {
        Field->setToolTip(QTr(Hint));
        Field->setAccessibleDescription(QTr(Hint));
    }
    return Field;
}

QLabel* CaptionFor(QWidget* Field, const char* Caption)
{
    auto* label = new QLabel(QTr(Caption));
    label->setBuddy(Field);
    return label;
}
