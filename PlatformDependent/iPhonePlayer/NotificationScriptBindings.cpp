/*
 * Frees notification records that managed finalizers hand back by address. Registration binds two
 * names to functions that cast the address, let the shared destroy routine release what the record
 * holds, then delete the block itself.
 */
#include "PlatformDependent/iPhonePlayer/NotificationScriptBindings.h"

#include "PlatformDependent/iPhonePlayer/Notifications.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

namespace
{
    void NotificationHelper_DestroyLocal(void* record)
    {
        if (record == nullptr)
            return;
        auto* holder = static_cast<iphone::LocalNotificationHolder*>(record);
        // Contents go first: this call frees only the held value, and the holder is the last
        // pointer to it. The label must match the one the record was allocated with.
        iphone::DestroyLocalNotification(holder);
        KOLVI_DELETE(holder, kMemDefault);
    }

    void NotificationHelper_DestroyRemote(void* record)
    {
        if (record == nullptr)
            return;
        auto* notification = static_cast<iphone::RemoteNotification*>(record);
        iphone::DestroyRemoteNotification(notification);
        KOLVI_DELETE(notification, kMemDefault);
    }
} // namespace

namespace iphone
{
    void RegisterNotificationInternalCalls()
    {
        using Scripting::RegisterInternalCall;
        RegisterInternalCall("KolviEngine.iOS.NotificationHelper::DestroyLocal", &NotificationHelper_DestroyLocal);
        RegisterInternalCall("KolviEngine.iOS.NotificationHelper::DestroyRemote", &NotificationHelper_DestroyRemote);
    }

    void InstallNotificationScriptBindings()
    {
        AddInternalCallRegistrar(&RegisterNotificationInternalCalls);
    }
} // namespace iphone
