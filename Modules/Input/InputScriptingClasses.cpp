/*
 * Looks up the managed methods that an input update calls and wraps each in a typed invoke
 * function. The getter builds the table on first use and registers the callbacks that refill or
 * free it. Each wrapper asks the getter anew, adds its arguments in the managed parameter order
 * and invokes. The clear callback resets the table pointer, so the next wrapper call builds a
 * fresh table.
 */
#include "Modules/Input/InputScriptingClasses.h"

#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/ScriptingClassTable.h"
#include "Runtime/Scripting/ModuleMethodInvocation.h"

namespace
{
    typedef ScriptingClassTableEntry E;
    // The table is filled by position, so these rows have to follow the field order of
    // InputScriptingClasses. The assertion below compares only the number of rows with the number
    // of pointer slots: two swapped rows would compile and call the wrong method.
    const ScriptingClassTableEntry kInputEntries[] = {
        {E::kMethodLogged, "KolviEngineInternal.Input", "NativeInputSystem", "NotifyBeforeUpdate"},
        {E::kMethodLogged, "KolviEngineInternal.Input", "NativeInputSystem", "NotifyDeviceDiscovered"},
        {E::kMethodLogged, "KolviEngineInternal.Input", "NativeInputSystem", "NotifyUpdate"},
        {E::kMethodLogged, "KolviEngineInternal.Input", "NativeInputSystem", "ShouldRunUpdate"},
    };
    static_assert(sizeof(kInputEntries) / sizeof(kInputEntries[0]) == sizeof(InputScriptingClasses) / sizeof(void*),
                  "one entry per slot");

    InputScriptingClasses* g_Input = nullptr;

    // A rebuild refills the existing allocation, so a reference obtained earlier still points at
    // the table; a clear invalidates it.
    void RebuildInputScriptingClasses(int)
    {
        if (g_Input == nullptr)
            g_Input = static_cast<InputScriptingClasses*>(AllocateScriptingClassTable(sizeof(InputScriptingClasses)));
        FillScriptingClassTable(reinterpret_cast<void**>(g_Input), kInputEntries,
                                sizeof(kInputEntries) / sizeof(kInputEntries[0]), "KolviEngine.InputModule.dll");
    }

    void ClearInputScriptingClasses()
    {
        FreeScriptingClassTable(g_Input);
        g_Input = nullptr;
    }
} // namespace

const InputScriptingClasses& GetInputScriptingClasses()
{
    if (g_Input == nullptr)
    {
        RegisterScriptingClassesCallbacks(&RebuildInputScriptingClasses, &ClearInputScriptingClasses);
        RebuildInputScriptingClasses(0);
    }
    return *g_Input;
}

const ScriptingClassTableEntry* GetInputScriptingClassEntries(size_t* count)
{
    *count = sizeof(kInputEntries) / sizeof(kInputEntries[0]);
    return kInputEntries;
}

bool InvokeNativeInputSystemShouldRunUpdate(int32_t updateType, ScriptingExceptionPtr* exception)
{
    ModuleMethodInvocation call(GetInputScriptingClasses().nativeInputSystem_ShouldRunUpdate,
                                "KolviEngineInternal.Input.NativeInputSystem::ShouldRunUpdate");
    call.Arguments().AddEnum(updateType);
    // The managed method's by-reference boolean is this argument's own cell.
    call.Arguments().AddBoolean(false);
    call.Invoke(exception);
    // Index 1 is the boolean added second, after the update type at index 0. It is read after the
    // call because the managed method answers by storing there, not through its return value.
    return call.Arguments().GetBooleanAt(1);
}

void InvokeNativeInputSystemNotifyDeviceDiscovered(int32_t deviceId, const char* descriptor,
                                                   ScriptingExceptionPtr* exception)
{
    ModuleMethodInvocation call(GetInputScriptingClasses().nativeInputSystem_NotifyDeviceDiscovered,
                                "KolviEngineInternal.Input.NativeInputSystem::NotifyDeviceDiscovered");
    call.Arguments().AddInt(deviceId);
    call.Arguments().AddString(descriptor);
    call.Invoke(exception);
}

void InvokeNativeInputSystemNotifyBeforeUpdate(int32_t updateType, ScriptingExceptionPtr* exception)
{
    ModuleMethodInvocation call(GetInputScriptingClasses().nativeInputSystem_NotifyBeforeUpdate,
                                "KolviEngineInternal.Input.NativeInputSystem::NotifyBeforeUpdate");
    call.Arguments().AddEnum(updateType);
    call.Invoke(exception);
}

ScriptingObjectPtr InvokeNativeInputSystemNotifyUpdate(int32_t updateType, void* eventBuffer,
                                                       ScriptingExceptionPtr* exception)
{
    ModuleMethodInvocation call(GetInputScriptingClasses().nativeInputSystem_NotifyUpdate,
                                "KolviEngineInternal.Input.NativeInputSystem::NotifyUpdate");
    call.Arguments().AddEnum(updateType);
    // The address crosses as an integer, without a copy, so the memory has to stay valid until the
    // call returns.
    call.Arguments().AddIntPtr(reinterpret_cast<intptr_t>(eventBuffer));
    return call.Invoke(exception);
}
