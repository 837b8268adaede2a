#pragma once
// The unit table as the grid shows it: the posted rows with the edit in progress in place,
// under the column titles "Unit" and "Configuration file". The grid shows the table only
// while attached; a detached grid is empty and untitled. A cell written through the model
// starts the edit of its row; an unchanged value starts nothing, so passing through the
// cells of a new row leaves it untouched.
#include "dispatcher/core/UnitTable.h"

#include <QAbstractTableModel>

#include <cstddef>
#include <optional>

class TUnitGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    /// A detached model over Table.
    explicit TUnitGridModel(TUnitTable& Table, QObject* Parent = nullptr);

    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;

    /// Whether the grid shows the table.
    bool Attached() const { return IsAttached; }
    /// Shows the table, with the column titles.
    void Attach();
    /// Shows nothing.
    void Detach();
    /// Shows the table as it is now (after it changed behind the model).
    void Refresh();

    /// Starts a new row shown at Row.
    void Insert(int Row);
    /// Deletes the shown row Row.
    void Delete(int Row);
    /// Commits the edit in progress; returns the row's position after sorting, none when
    /// nothing was being edited.
    std::optional<int> Post();
    /// Posts the edit when it changed something, drops it otherwise; returns whether a row
    /// was posted. Without an edit in progress the rows stay as they are shown.
    bool FinishEdit();

private:
    TUnitTable& Table;
    bool IsAttached = false;
};
