#pragma once
// The in-place editor of a memory table. The editor is a line edit that a table's
// TCellEditRules drive: they are told when an editor opens on a cell (GetEditText) and see
// every key press first (KeyPress). When the editor closes because the focus moved or Enter
// closed it, setModelData hands its text to the model's setData, which commits it through
// the same rules; Escape discards it. The editor's text is set once, when it opens: rows
// refreshed while it is open (a master or the script writing) never overwrite what is
// being typed.
#include "emulator/gui/CellEditRules.h"

#include <QStyledItemDelegate>

class TCellEditDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TCellEditDelegate(TCellEditRules& Rules, QObject* Parent = nullptr);

    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    void setEditorData(QWidget* Editor, const QModelIndex& Index) const override;
    void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override;
    void destroyEditor(QWidget* Editor, const QModelIndex& Index) const override;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TCellEditRules& Rules;
};
