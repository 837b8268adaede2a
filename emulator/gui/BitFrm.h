#pragma once
// The 16-bit editor: one check box per bit of a register, bit 15 at the left; "Ok" takes
// the boxes, closing the window keeps the value. It opens centred on the pointer and
// pushed inside the desktop.
#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>
#include <cstdint>

class QCheckBox;

/// Top-left corner of a window of Size centred on Pointer, moved so that it lies within
/// Desktop (its right and bottom edges first, then its left and top ones).
QPoint PlaceBitFrm(QPoint Pointer, QSize Size, QRect Desktop);

class TBitFrm : public QDialog {
    Q_OBJECT
public:
    explicit TBitFrm(QWidget* Parent = nullptr);

    /// Shows the dialog modally for Value at the pointer; the value the boxes hold after
    /// "Ok", else Value unchanged.
    uint16_t EditBits(uint16_t Value);

    /// Check box of bit i (`Bit0CB` ... `Bit15CB`).
    QCheckBox* BitCB(int Bit) const { return Boxes[static_cast<size_t>(Bit)]; }

protected:
    void showEvent(QShowEvent* Event) override;

private:
    std::array<QCheckBox*, 16> Boxes {};
};
