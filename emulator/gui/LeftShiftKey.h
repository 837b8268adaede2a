#pragma once
// Whether the left Shift key is held. Qt's keyboard modifiers do not tell the two Shift
// keys apart, so while this object lives it follows the left one's presses and releases
// by their native key codes, seen by a filter on the whole application.
#include <QObject>

class TLeftShiftKey : public QObject {
public:
    /// Starts following the key; it counts as released until its press is seen.
    explicit TLeftShiftKey(QObject* Parent = nullptr);
    /// True while the left Shift key is held down.
    bool Held() const { return Down; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool Down = false;
};
