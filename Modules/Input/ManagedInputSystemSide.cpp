#include "Modules/Input/ManagedInputSystemSide.h"

#include "Modules/Input/InputScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

namespace
{
    enum class ClassPresence
    {
        Unknown,
        Absent,
        Present,
    };
    // Found once per load of the managed classes: a name the domain did not load opens an
    // image search at every lookup, and the question comes before every update.
    ClassPresence g_NativeInputSystem = ClassPresence::Unknown;

    void ForgetNativeInputSystemPresence()
    {
        g_NativeInputSystem = ClassPresence::Unknown;
    }

    void ForgetNativeInputSystemPresenceOnRebuild(int)
    {
        ForgetNativeInputSystemPresence();
    }

    // Asked before every update: without the class the table would log every slot missing.
    bool ManagedNativeInputSystemLoaded()
    {
        if (!IsScriptingRuntimeRunning())
            return false;
        MonoManager* manager = GetMonoManagerPtr();
        if (manager == nullptr)
            return false;
        if (g_NativeInputSystem != ClassPresence::Unknown)
            return g_NativeInputSystem == ClassPresence::Present;
        const bool present = manager->FindClassInAssembly("KolviEngine.InputModule.dll", "KolviEngineInternal.Input",
                                                          "NativeInputSystem") != nullptr;
        // The answer holds until the classes are built again for a new domain, or cleared;
        // a manager on its way out answers afresh.
        if (!manager->IsBeingDestroyed())
        {
            RegisterScriptingClassesCallbacks(&ForgetNativeInputSystemPresenceOnRebuild,
                                              &ForgetNativeInputSystemPresence);
            g_NativeInputSystem = present ? ClassPresence::Present : ClassPresence::Absent;
        }
        return present;
    }
} // namespace

bool ManagedInputSystemSide::ShouldRunUpdate(NativeInputUpdateType updateType)
{
    return ManagedNativeInputSystemLoaded() && InvokeNativeInputSystemShouldRunUpdate(int32_t(updateType));
}

void ManagedInputSystemSide::NotifyDeviceDiscovered(int32_t deviceId, const core::string& descriptor)
{
    InvokeNativeInputSystemNotifyDeviceDiscovered(deviceId, descriptor.c_str());
}

void ManagedInputSystemSide::NotifyBeforeUpdate(NativeInputUpdateType updateType)
{
    InvokeNativeInputSystemNotifyBeforeUpdate(int32_t(updateType));
}

void ManagedInputSystemSide::NotifyUpdate(NativeInputUpdateType updateType, NativeInputEventBuffer* buffer)
{
    InvokeNativeInputSystemNotifyUpdate(int32_t(updateType), buffer);
}
