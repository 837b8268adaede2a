#pragma once
// The general error report of a windowed program: a message box with the error's text,
// after which the program goes on. Exceptions never cross the Qt event loop: every slot
// of ours runs its work through Guarded, and the application catches whatever an event
// handler still lets out.
#include <functional>
#include <string>

class QWidget;

/// Shows Message in a modal message box over the active window.
void ShowErrorReport(const std::string& Message);

/// Runs Work; an exception it throws goes to the general error report. Returns whether
/// Work finished without one.
bool Guarded(const std::function<void()>& Work);
