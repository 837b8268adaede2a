#pragma once
// A whole-number field of the configuration dialogs. Typing is free within the characters
// a number can hold (digits, sign, decimal point); anything else is refused with a beep.
// The text is read when the field is left or interpretText is called: a whole number
// outside the range becomes the nearer bound, any other text the minimum.
#include <QSpinBox>

class TSpinField : public QSpinBox {
    Q_OBJECT
public:
    /// A field for Minimum..Maximum, stepping by one.
    TSpinField(int Minimum, int Maximum, QWidget* Parent = nullptr);

    QValidator::State validate(QString& Input, int& Pos) const override;
    int valueFromText(const QString& Text) const override;
    void fixup(QString& Input) const override;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
};
