/*
 * Rebuilds a menu from the recent list's keys, discarding earlier entries.
 */
#include "common/qt/RecentMenu.h"

#include "common/files/RecentList.h"
#include "common/qt/QtText.h"

#include <QMenu>

#include <ranges>

void FillRecentMenu(QMenu& Menu, const TRecentList& List, const std::function<void(const QString&)>& Open)
{
    Menu.clear();
    for (const auto& entry : List.MenuEntries() | std::views::keys) {
        QAction* item = Menu.addAction(QText(entry));
        // Open is copied, since the connection outlasts this call and the caller's reference.
        QObject::connect(item, &QAction::triggered, &Menu, [Open, item] { Open(item->text()); });
    }
}
