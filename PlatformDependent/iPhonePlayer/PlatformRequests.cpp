#include "PlatformDependent/iPhonePlayer/PlatformRequests.h"
#include "PlatformDependent/iPhonePlayer/ShellStartupServices.h"

#include "Runtime/Core/Services/ShellServices.h"

namespace
{
    int s_Pending = 0;

    // Clears the flag before the action so an action that raises its own request again
    // runs it next frame, not in a loop now.
    bool TakePending(int request)
    {
        if ((s_Pending & request) == 0)
            return false;
        s_Pending &= ~request;
        return true;
    }
} // namespace

void KolviRequestPlatformAction(int request)
{
    s_Pending |= request & (kKolviRequestDisplayListChanged | kKolviRequestCameraAuthorizationFinished |
                            kKolviRequestShowKeyboard);
}

int KolviPendingPlatformRequests()
{
    return s_Pending;
}

void KolviRunEnginePlatformRequests()
{
    if (TakePending(kKolviRequestDisplayListChanged))
        DisplayListChangeService::Get().DisplayListChanged();
    if (TakePending(kKolviRequestCameraAuthorizationFinished))
        CameraAuthorizationService::Get().AuthorizationFinished();
}

void KolviRunPendingPlatformRequests()
{
    if (TakePending(kKolviRequestShowKeyboard))
        OnScreenKeyboardService::Get().ShowRequested();
}

KOLVI_SERVICE(DisplayListChangeService, NullDisplayListChangeService, Subsystem::kShell)
KOLVI_SERVICE(CameraAuthorizationService, NullCameraAuthorizationService, Subsystem::kVideo)
