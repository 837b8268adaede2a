#include "common/qt/ErrorReport.h"
#include "emulator/gui/MainFrm.h"

void TMainFrm::TellReadiness()
{
    // Before ApplyCommandLine nothing was asked for.
    if (Readiness)
        Guarded([this] { Readiness->Update(Core); });
}
