#pragma once
// The Rx and Tx indicators beside the log: two lamps that show whether their activity
// indicator is lit. Triggers come from connection threads; Poke only posts a repaint, so
// it never waits, and the panel repaints while an indicator's flash lasts.
#include "common/runtime/ActivityIndicator.h"

#include <QTimer>
#include <QWidget>

/// One lamp (`RxComLED`, `TxComLED`): the lit or the unlit image, never both.
class TActivityLed : public QWidget {
    Q_OBJECT
public:
    TActivityLed(const TActivityIndicator& Indicator, QColor LitColor, QWidget* Parent = nullptr);
    QSize sizeHint() const override;
    /// Whether the lit image is shown.
    bool ShowsLit() const { return Lit; }
    /// Takes the indicator's state; repaints when it changed.
    void Follow();

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    const TActivityIndicator& Indicator;
    QColor LitColor;
    bool Lit = false;
};

/// The panel of both lamps, with their captions.
class TActivityLedPanel : public QWidget {
    Q_OBJECT
public:
    TActivityLedPanel(const TActivityIndicator& Rx, const TActivityIndicator& Tx, QWidget* Parent = nullptr);
    TActivityLed* RxComLED() const { return RxLed; }
    TActivityLed* TxComLED() const { return TxLed; }

    /// An indicator was lit; callable from any thread, never waits.
    void Poke();

private:
    void Follow();
    const TActivityIndicator& Rx;
    const TActivityIndicator& Tx;
    TActivityLed* RxLed;
    TActivityLed* TxLed;
    QTimer FlashTimer;
};
