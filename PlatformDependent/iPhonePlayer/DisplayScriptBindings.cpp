/*
 * Links the scripting display class to the native display table in both directions. Native code
 * sends scripts an array of screen pointers stored as integers; scripts pass one back through the
 * registered internal calls, which look it up in the table before using it as a screen.
 * Notifications to scripts share one helper that picks the managed method by its slot in the Core
 * class table.
 */
#include "PlatformDependent/iPhonePlayer/DisplayScriptBindings.h"

#include "PlatformDependent/iPhonePlayer/DisplayList.h"
#include "PlatformDependent/iPhonePlayer/DisplayManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingNativeApi_Xenkap.inline.h"

#include <cstdint>
#include <cstring>

namespace
{
    // The screen behind a handle, only when it is one of the display table's.
    hk::Screen* KnownScreen(intptr_t handle)
    {
        if (handle == 0)
            return nullptr;
        // The handle is compared as an integer and not dereferenced, so a value scripts kept after
        // its screen left the table yields null.
        for (int i = 0; i < iphone::GetDisplayCount(); ++i)
            if (hk::Screen* screen = iphone::GetDisplayScreen(i);
                screen != nullptr && reinterpret_cast<intptr_t>(screen) == handle)
                return screen;
        return nullptr;
    }

    void KolviDisplayManager_DisplaySystemResolution(intptr_t handle, int32_t* width, int32_t* height)
    {
        // With an unknown handle nothing is written, so width and height keep the values the
        // caller put there.
        if (hk::Screen* screen = KnownScreen(handle))
            KolviGetDisplaySystemResolution(screen, width, height);
    }
    void KolviDisplayManager_DisplayRenderingResolution(intptr_t handle, int32_t* width, int32_t* height)
    {
        if (hk::Screen* screen = KnownScreen(handle))
            KolviActivateScreenForRendering(screen, width, height);
    }
    // The position is ignored: both outputs and the result are 0 for any input.
    int32_t KolviDisplayManager_RelativeMouseAt(int32_t, int32_t, int32_t* rx, int32_t* ry)
    {
        *rx = 0;
        *ry = 0;
        return 0;
    }

    void Display_GetSystemExtImpl(intptr_t handle, int32_t* width, int32_t* height)
    {
        KolviDisplayManager_DisplaySystemResolution(handle, width, height);
    }
    void Display_GetRenderingExtImpl(intptr_t handle, int32_t* width, int32_t* height)
    {
        KolviDisplayManager_DisplayRenderingResolution(handle, width, height);
    }
    int32_t Display_RelativeMouseAtImpl(int32_t x, int32_t y, int32_t* rx, int32_t* ry)
    {
        return KolviDisplayManager_RelativeMouseAt(x, y, rx, ry);
    }

    void RegisterDisplayInternalCalls()
    {
        using Scripting::RegisterInternalCall;
        // Scripts bind by these exact names, and parameter order and widths must agree with the
        // managed declarations.
        RegisterInternalCall("KolviEngine.Display::GetSystemExtImpl", &Display_GetSystemExtImpl);
        RegisterInternalCall("KolviEngine.Display::GetRenderingExtImpl", &Display_GetRenderingExtImpl);
        RegisterInternalCall("KolviEngine.Display::RelativeMouseAtImpl", &Display_RelativeMouseAtImpl);
    }

    // The Core table's slots, rebuilt with every loaded domain (null without a core module).
    void InvokeDisplayMethod(ScriptingMethodPtr CoreScriptingClasses::*slot, ScriptingArrayPtr argument)
    {
        if (GetCommonScriptingClasses() == nullptr)
            return;
        // The slot is read on each call because a method pointer kept across a domain reload would
        // belong to the old domain.
        ScriptingMethodPtr method = GetCoreScriptingClasses().*slot;
        if (method == nullptr)
            return;
        ScriptingInvocation invocation(method);
        // Null means a call without arguments, not a call passing a null array.
        if (argument != nullptr)
            invocation.Arguments().AddArray(argument);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }
} // namespace

namespace iphone
{
    void InstallDisplayScriptBindings()
    {
        AddInternalCallRegistrar(&RegisterDisplayInternalCalls);
    }

    void SendDisplayTableToScripts()
    {
        // A bundle without managed code has no class table.
        const CommonScriptingClasses* classes = GetCommonScriptingClasses();
        ScriptingClassPtr intPtrClass = classes != nullptr ? classes->intPtr : nullptr;
        const int count = GetDisplayCount();
        // With no displays the managed method isn't called at all, rather than called with an
        // empty array.
        if (intPtrClass == nullptr || count <= 0)
            return;
        ScriptingArrayPtr handles = ScriptingArrayNew(intPtrClass, sizeof(intptr_t), count);
        for (int i = 0; i < count; ++i)
        {
            // A null screen is stored as 0, which keeps array indices equal to table indices;
            // KnownScreen later rejects that 0.
            const intptr_t handle = reinterpret_cast<intptr_t>(GetDisplayScreen(i));
            // Elements are raw integers: with 8-byte pointers, two screens fill bytes 0-7 and
            // 8-15.
            std::memcpy(ScriptingArrayElementPtr(handles, i, sizeof(intptr_t)), &handle, sizeof(handle));
        }
        InvokeDisplayMethod(&CoreScriptingClasses::display_RecreateDisplayList, handles);
    }

    void SendDisplaysUpdatedToScripts()
    {
        InvokeDisplayMethod(&CoreScriptingClasses::display_FireDisplaysUpdated, nullptr);
    }
} // namespace iphone
