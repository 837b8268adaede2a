/*
 * Shows two activity indicators as lamps by sampling them, since the indicators themselves send no
 * signal to the widgets. A poke is queued to the panel's thread, which samples both lamps and
 * starts a timer; each tick samples again until neither indicator's timer runs. Lamps and panel
 * hold references, so both indicators must outlive them.
 */
#include "common/qt/ActivityLeds.h"

#include "common/qt/QtText.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>

namespace {
// How often a flash in progress is looked at; well below the indicator's 800 ms phases.
constexpr int FlashPollMs = 50;
}

TActivityLed::TActivityLed(const TActivityIndicator& Indicator, QColor LitColor, QWidget* Parent)
    : QWidget(Parent)
    , Indicator(Indicator)
    , LitColor(LitColor)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TActivityLed::sizeHint() const
{
    // The lamp is as high as a text line, so it scales with the font of its caption.
    const int side = fontMetrics().height();
    return { side, side };
}

void TActivityLed::Follow()
{
    const bool lit = Indicator.IsLit();
    // Ticks outnumber changes: an 800 ms phase is sampled about 16 times but repainted once.
    if (lit != Lit) {
        Lit = lit;
        update();
    }
}

void TActivityLed::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1 px pen reaches half a pixel beyond the ellipse, so this inset keeps the outline inside
    // the widget; a 16 px side leaves a 13 px lamp.
    const QRectF lamp = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    painter.setPen(QPen(Qt::darkGray, 1));
    painter.setBrush(Lit ? LitColor : LitColor.darker(350));
    painter.drawEllipse(lamp);
}

TActivityLedPanel::TActivityLedPanel(const TActivityIndicator& Rx, const TActivityIndicator& Tx, QWidget* Parent)
    : QWidget(Parent)
    , Rx(Rx)
    , Tx(Tx)
    , RxLed(new TActivityLed(Rx, QColor(40, 220, 40), this))
    , TxLed(new TActivityLed(Tx, QColor(240, 60, 40), this))
{
    setObjectName("LEDPanel");
    RxLed->setObjectName("RxComLED");
    TxLed->setObjectName("TxComLED");
    RxLed->setAccessibleName(QTr("Rx"));
    TxLed->setAccessibleName(QTr("Tx"));
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(new QLabel(QTr("Rx"), this), 0, 0);
    layout->addWidget(RxLed, 0, 1);
    layout->addWidget(new QLabel(QTr("Tx"), this), 1, 0);
    layout->addWidget(TxLed, 1, 1);
    layout->setRowStretch(2, 1);
    // The panel keeps its size whatever the lamps show.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    FlashTimer.setInterval(FlashPollMs);
    connect(&FlashTimer, &QTimer::timeout, this, &TActivityLedPanel::Follow);
}

void TActivityLedPanel::Poke()
{
    // The timer starts after Follow, which may stop it, so at least one more look follows a poke.
    QMetaObject::invokeMethod(
        this,
        [this] {
            Follow();
            FlashTimer.start();
        },
        Qt::QueuedConnection);
}

void TActivityLedPanel::Follow()
{
    RxLed->Follow();
    TxLed->Follow();
    if (!Rx.TimerRunning() && !Tx.TimerRunning())
        FlashTimer.stop();
}
