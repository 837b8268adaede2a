#pragma once
// Typing into a field of a dialog as a user does: its text replaced key by key.
#include <QTest>

/// Replaces the text of Field (a line edit or a spin box) by typing Text.
template <class TField> void Type(TField* Field, const char* Text)
{
    Field->setFocus();
    Field->selectAll();
    QTest::keyClick(Field, Qt::Key_Delete);
    QTest::keyClicks(Field, Text);
}
