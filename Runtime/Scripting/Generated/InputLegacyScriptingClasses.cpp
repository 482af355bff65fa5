/*
 * Finds the two managed SendMouseEvents methods by name, keeps them in a record allocated on first
 * use, and calls them through ModuleMethodInvocation. The first getter call joins the class passes
 * and fills the record; the clear pass frees it and the rebuild pass fills it again, all through
 * one static pointer. The wrappers ask the getter on each call, so they do not hold on to a freed
 * record.
 */
#include "Runtime/Scripting/Generated/InputLegacyScriptingClasses.h"

#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ModuleMethodInvocation.h"
#include "Runtime/Scripting/Generated/ScriptingClassTable.h"

namespace
{
    typedef ScriptingClassTableEntry E;
    // Entry i fills slot i, so the order must match the struct's fields. The assertion below
    // checks only the count: swapped entries would compile and make each wrapper call the other
    // method.
    const ScriptingClassTableEntry kInputLegacyEntries[] = {
        {E::kMethodLogged, "KolviEngine", "SendMouseEvents", "DoSendMouseEvents"},
        {E::kMethodLogged, "KolviEngine", "SendMouseEvents", "SetMouseMoved"},
    };
    static_assert(sizeof(kInputLegacyEntries) / sizeof(kInputLegacyEntries[0]) ==
                      sizeof(InputLegacyScriptingClasses) / sizeof(void*),
                  "one entry per slot");

    InputLegacyScriptingClasses* g_InputLegacy = nullptr;

    void RebuildInputLegacyScriptingClasses(int)
    {
        // A rebuild with no clear before it refills the same record, so references already handed
        // out stay valid.
        if (g_InputLegacy == nullptr)
            g_InputLegacy = static_cast<InputLegacyScriptingClasses*>(
                AllocateScriptingClassTable(sizeof(InputLegacyScriptingClasses)));
        FillScriptingClassTable(reinterpret_cast<void**>(g_InputLegacy), kInputLegacyEntries,
                                sizeof(kInputLegacyEntries) / sizeof(kInputLegacyEntries[0]),
                                "KolviEngine.InputLegacyModule.dll");
    }

    // Resetting the pointer makes the next getter call or rebuild allocate a new record instead of
    // using the freed one.
    void ClearInputLegacyScriptingClasses()
    {
        FreeScriptingClassTable(g_InputLegacy);
        g_InputLegacy = nullptr;
    }
} // namespace

const InputLegacyScriptingClasses& GetInputLegacyScriptingClasses()
{
    if (g_InputLegacy == nullptr)
    {
        RegisterScriptingClassesCallbacks(&RebuildInputLegacyScriptingClasses, &ClearInputLegacyScriptingClasses);
        RebuildInputLegacyScriptingClasses(0);
    }
    return *g_InputLegacy;
}

const ScriptingClassTableEntry* GetInputLegacyScriptingClassEntries(size_t* count)
{
    *count = sizeof(kInputLegacyEntries) / sizeof(kInputLegacyEntries[0]);
    return kInputLegacyEntries;
}

void InvokeSendMouseEventsDoSendMouseEvents(int32_t skipRTCameras, ScriptingExceptionPtr* exception)
{
    ModuleMethodInvocation call(GetInputLegacyScriptingClasses().sendMouseEvents_DoSendMouseEvents,
                                "KolviEngine.SendMouseEvents::DoSendMouseEvents");
    call.Arguments().AddInt(skipRTCameras);
    call.Invoke(exception);
}

void InvokeSendMouseEventsSetMouseMoved(ScriptingExceptionPtr* exception)
{
    ModuleMethodInvocation call(GetInputLegacyScriptingClasses().sendMouseEvents_SetMouseMoved,
                                "KolviEngine.SendMouseEvents::SetMouseMoved");
    call.Invoke(exception);
}
