#pragma once
// The drop-down of the tool bar's Open button: the recent projects.
#include <QString>

#include <functional>

class QMenu;
class TRecentList;

/// Fills Menu with List's entries, newest first; choosing one calls Open with its path.
void FillRecentMenu(QMenu& Menu, const TRecentList& List, const std::function<void(const QString&)>& Open);
