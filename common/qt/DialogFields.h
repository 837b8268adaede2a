#pragma once
// The fields of the configuration dialogs: each control named as its member, with its
// caption as accessible name and its hint as tooltip and accessible description, and a
// caption label that leads to it.
#include <QWidget>

class QLabel;

/// Names Field and gives it Caption and Hint (none: no hint), translated; returns it.
QWidget* NameField(QWidget* Field, const char* Name, const char* Caption, const char* Hint = nullptr);

/// NameField for a control of any kind, returned as that kind.
template <class TField>
TField* NamedField(TField* Field, const char* Name, const char* Caption, const char* Hint = nullptr)
{
    NameField(Field, Name, Caption, Hint);
    return Field;
}

/// A label showing Caption, translated, whose mnemonic leads to Field.
QLabel* CaptionFor(QWidget* Field, const char* Caption);
