#include "Modules/Input/ManagedInputSystemSide.h"

#include "Modules/Input/InputScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

namespace
{
    // Asked before every update: without the class the table would log every slot missing.
    bool ManagedNativeInputSystemLoaded()
    {
        if (!IsScriptingRuntimeRunning())
            return false;
        MonoManager* manager = GetMonoManagerPtr();
        return manager != nullptr &&
               manager->FindClassInAssembly("KolviEngine.InputModule.dll", "KolviEngineInternal.Input",
                                            "NativeInputSystem") != nullptr;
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
