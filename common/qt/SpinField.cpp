/*
 * Splits the checking of typed text into two stages. Key presses and validate refuse only
 * characters that no number contains, while valueFromText and fixup turn whatever is left into a
 * value within the range.
 */
#include "common/qt/SpinField.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRegularExpression>

#include <algorithm>

namespace {

bool NumberCharacter(QChar C)
{
    return (C >= u'0' && C <= u'9') || C == u'+' || C == u'-' || C == u'.';
}

// Empty text passes, so a field can be cleared while a new number is typed.
bool NumberCharacters(const QString& Text)
{
    return std::all_of(Text.begin(), Text.end(), NumberCharacter);
}

} // namespace

TSpinField::TSpinField(int Minimum, int Maximum, QWidget* Parent)
    : QSpinBox(Parent)
{
    setRange(Minimum, Maximum);
    setSingleStep(1);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

QValidator::State TSpinField::validate(QString& Input, int&) const
{
    if (!NumberCharacters(Input))
        return QValidator::Invalid;
    bool whole = false;
    // Read as 64 bits so that a number too large for int is still compared with the bounds. In a
    // field for 10..100, "5" is Intermediate because "50" may follow, "50" is Acceptable and "5a"
    // Invalid.
    const qlonglong number = Input.toLongLong(&whole);
    // Anything else may still be on its way to a number; leaving the field corrects it.
    return whole && number >= minimum() && number <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
}

int TSpinField::valueFromText(const QString& Text) const
{
    // Text such as "", "-" or "1.5" does not match and gives the minimum; 1.5 is not rounded.
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    if (!wholeNumber.match(Text).hasMatch())
        return minimum();
    bool fits = false;
    const qlonglong number = Text.toLongLong(&fits);
    if (!fits) // more digits than any integer holds: beyond the bound its sign points to
        return Text.startsWith(u'-') ? minimum() : maximum();
    return static_cast<int>(std::clamp<qlonglong>(number, minimum(), maximum()));
}

void TSpinField::fixup(QString& Input) const
{
    Input = textFromValue(valueFromText(Input));
}

void TSpinField::keyPressEvent(QKeyEvent* Event)
{
    const QString typed = Event->text();
    // Backspace, Enter and control shortcuts carry no text or an unprintable character, so they
    // pass on to the spin box.
    if (!typed.isEmpty() && typed.at(0).isPrint() && !NumberCharacters(typed)) {
        QApplication::beep();
        Event->accept();
        return;
    }
    QSpinBox::keyPressEvent(Event);
}
