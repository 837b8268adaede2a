#pragma once
// A window's placement as the settings file keeps it, and back. NormPos holds the frame's
// left and top and the client area's size added to them, so a placement written here
// puts the window back exactly where and as large as it was.
#include "emulator/core/project/SettingsFile.h"

class QWidget;

/// The desktop size the settings file keys placements by: the primary screen's.
TDesktopSize CurrentDesktopSize();
/// The placement of Window as it stands.
TFormPlacement PlacementOf(const QWidget& Window);
/// Moves and sizes Window by Placement; a placement that does not lie on Owner's screen
/// (or an empty one) centres Window over Owner instead, keeping its size when it has one.
void ApplyPlacement(QWidget& Window, const TFormPlacement& Placement, const QWidget* Owner);
