/*
 * Builds a modal dialog of sixteen check boxes and converts between them and a 16-bit value. Boxes
 * is indexed by bit number, whatever the column on screen, so EditBits can fill and read it with
 * plain shifts. EditBits sets the boxes before exec, and showing the dialog then runs showEvent,
 * which positions it through PlaceBitFrm.
 */
#include "emulator/gui/BitFrm.h"

#include "common/qt/QtText.h"

#include <QCheckBox>
#include <QCursor>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
constexpr int BoxPitch = 19; // pixels between the boxes at 96 dpi
}

QPoint PlaceBitFrm(QPoint Pointer, QSize Size, QRect Desktop)
{
    int left = Pointer.x() - Size.width() / 2;
    int top = Pointer.y() - Size.height() / 2;
    // QRect::right() is the last pixel inside, hence the + 1. With a desktop 0 to 1919 wide, a
    // pointer at 1900 and a width of 300, left starts at 1750 and becomes 1620.
    if (left + Size.width() > Desktop.right() + 1)
        left = Desktop.right() + 1 - Size.width();
    if (top + Size.height() > Desktop.bottom() + 1)
        top = Desktop.bottom() + 1 - Size.height();
    // Done last so that a window larger than the desktop keeps its top-left corner visible.
    left = std::max(left, Desktop.left());
    top = std::max(top, Desktop.top());
    return { left, top };
}

TBitFrm::TBitFrm(QWidget* Parent)
    : QDialog(Parent, Qt::Tool)
{
    setObjectName("BitFrm");
    setWindowTitle(QTr("Bit"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(0);
    // Integer scaling rounds down: at 144 dpi the pitch is 28.
    const int pitch = BoxPitch * logicalDpiX() / 96;
    for (int bit = 15; bit >= 0; --bit) {
        const int col = 15 - bit;
        auto* box = new QCheckBox(this);
        box->setObjectName(QString("Bit%1CB").arg(bit));
        box->setToolTip(QText(Format(Tr("Bit %d"), bit)));
        box->setAccessibleName(box->toolTip());
        box->setFixedWidth(pitch);
        Boxes[static_cast<size_t>(bit)] = box;
        grid->addWidget(box, 1, col);
        if (bit == 15 || bit == 8 || bit == 0)
            grid->addWidget(new QLabel(QString::number(bit), this), 0, col);
    }
    layout->addLayout(grid);
    auto* ok = new QPushButton(QTr("Ok"), this);
    ok->setObjectName("OkBtn");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

uint16_t TBitFrm::EditBits(uint16_t Value)
{
    for (int bit = 0; bit < 16; ++bit)
        Boxes[static_cast<size_t>(bit)]->setChecked((Value >> bit) & 1);
    // Escape and the window's close button end here too, so changed boxes are ignored.
    if (exec() != QDialog::Accepted)
        return Value;
    uint16_t result = 0;
    for (int bit = 0; bit < 16; ++bit)
        if (Boxes[static_cast<size_t>(bit)]->isChecked())
            result |= static_cast<uint16_t>(1u << bit);
    return result;
}

void TBitFrm::showEvent(QShowEvent* Event)
{
    // FormShow: centred on the pointer, within the desktop.
    const QPoint pointer = QCursor::pos();
    const QScreen* screen = QGuiApplication::screenAt(pointer);
    // screenAt gives null when the pointer lies on no screen.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // The size must be settled before it is used for centring.
    adjustSize();
    move(PlaceBitFrm(pointer, frameGeometry().size(), screen->virtualGeometry()));
    QDialog::showEvent(Event);
}
