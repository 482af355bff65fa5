#include "PlatformDependent/iPhonePlayer/PlatformRequests.h"

#include "Runtime/Core/Seams/Seams.h"

namespace
{
    int s_Pending = 0;

    // Clears the flag before the action so an action that raises its own request again
    // runs it next frame, not in a loop now.
    void RunIfPending(int request, void (*action)())
    {
        if ((s_Pending & request) == 0)
            return;
        s_Pending &= ~request;
        if (action != nullptr)
            action();
    }
} // namespace

namespace iphone
{
    PlatformRequestHandlers& GetPlatformRequestHandlers()
    {
        static PlatformRequestHandlers s_Handlers;
        return s_Handlers;
    }
} // namespace iphone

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
    iphone::PlatformRequestHandlers& handlers = iphone::GetPlatformRequestHandlers();
    RunIfPending(kKolviRequestDisplayListChanged, handlers.displayListChanged);
    RunIfPending(kKolviRequestCameraAuthorizationFinished, handlers.cameraAuthorizationFinished);
}

void KolviRunPendingPlatformRequests()
{
    RunIfPending(kKolviRequestShowKeyboard, iphone::GetPlatformRequestHandlers().showKeyboard);
}

KOLVI_SEAMS(iphone::PlatformRequestHandlers, "PlatformRequestHandlers", &iphone::GetPlatformRequestHandlers(),
            KOLVI_SEAM(iphone::PlatformRequestHandlers, displayListChanged, Subsystem::kShell),
            KOLVI_SEAM(iphone::PlatformRequestHandlers, cameraAuthorizationFinished, Subsystem::kVideo),
            KOLVI_SEAM(iphone::PlatformRequestHandlers, showKeyboard, Subsystem::kOnScreenKeyboard))
