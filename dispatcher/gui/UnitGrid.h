#pragma once
// The unit table grid `CsvDBGrid`: always editing its current cell, Tab moving between
// cells, no row markers, the two columns sharing its width. Its title row shows a sort
// arrow that a click moves or turns but that never reorders the rows, which stay in
// ascending unit order. The "Unit" cells are edited in `UnitEdit`, a spin box from 1 to
// 255 that Enter, Up and Down leave; the "Configuration file" cells in `ConfigEdit`, a
// text box whose button picks an emulator project.
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

class QLineEdit;
class QToolButton;

/// The "Configuration file" editor: the path and the button that chooses it.
class TConfigEdit : public QWidget {
    Q_OBJECT
public:
    explicit TConfigEdit(QWidget* Parent = nullptr);
    QLineEdit* Text;
    QToolButton* Button;
};

class TUnitGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    void setEditorData(QWidget* Editor, const QModelIndex& Index) const override;
    void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override;
    void destroyEditor(QWidget* Editor, const QModelIndex& Index) const override;

    /// The editor open now, if any.
    QWidget* OpenEditor() const { return Editor; }

signals:
    /// The user left the cell up (-1) or down (+1).
    void LeaveRow(int Step);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    /// Lets the user choose an emulator project for the cell of Editor (ConfigEditButtonClick).
    void ConfigEditButtonClick(TConfigEdit* Editor);

    mutable QPointer<QWidget> Editor;
};

class TUnitGrid : public QTableView {
    Q_OBJECT
public:
    explicit TUnitGrid(QWidget* Parent = nullptr);

    /// Writes what the open editor holds into the table and closes the editor.
    void CommitEdit();
    /// Makes Row's cell in the current column (or the first) current, opening its editor.
    void GoToRow(int Row);
    /// Makes the cell current, opening its editor.
    void GoToCell(int Row, int Column);

private:
    TUnitGridDelegate* Delegate;
};
