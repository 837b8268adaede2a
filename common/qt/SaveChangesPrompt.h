#pragma once
// The question a window asks before a step drops what the user changed: "Save changes to
// the project?" with Yes, No and Cancel.
#include <functional>

class QWidget;

/// Whether the step that drops the project may go on: nothing changed, "No", or "Yes"
/// and Save succeeded. "Cancel", closing the box and a failed or cancelled Save stop it.
bool ChangesSettled(QWidget* Parent, bool Modified, const std::function<bool()>& Save);
