#include "Runtime/Scripting/Generated/GUIModulesScriptingClasses.h"

#include "Runtime/Scripting/Generated/ScriptingClassTable.h"
#include "Runtime/Scripting/ModuleMethodInvocation.h"

// Named: unity batches share one translation unit with the other tables.
namespace GUIModulesTables
{
    typedef ScriptingClassTableEntry E;

    struct IMGUISpec
    {
        using Table = IMGUIScriptingClasses;
        static constexpr const char* kAssembly = "KolviEngine.IMGUIModule.dll";
        static constexpr ScriptingClassTableEntry kEntries[] = {
            {E::kMethodLogged, "KolviEngine", "Event", "Internal_MakeMasterEventCurrent"},
            {E::kMethodLogged, "KolviEngine", "GUI", "CallWindowDelegate"},
            {E::kClassQuiet, "KolviEngine", "GUIContent", nullptr},
            {E::kClassLogged, "KolviEngine", "GUISkin", nullptr},
            {E::kClassLogged, "KolviEngine", "GUIStyle", nullptr},
            {E::kMethodLogged, "KolviEngine", "GUITargetAttribute", "GetGUITargetAttrValue"},
            {E::kMethodLogged, "KolviEngine", "GUIUtility", "EndContainerGUIFromException"},
            {E::kMethodLogged, "KolviEngine", "GUIUtility", "EndGUIFromException"},
            {E::kMethodLogged, "KolviEngine", "GUIUtility", "ProcessEvent"},
            {E::kMethodLogged, "KolviEngine", "GUIUtility", "BeginGUI"},
            {E::kMethodLogged, "KolviEngine", "GUIUtility", "EndGUI"},
            {E::kMethodLogged, "KolviEngine", "GUIUtility", "MarkGUIChanged"},
            {E::kMethodLogged, "KolviEngine", "GUIUtility", "RemoveCapture"},
            {E::kMethodLogged, "KolviEngine", "GUIUtility", "TakeCapture"},
        };
    };

    struct UISpec
    {
        using Table = UIScriptingClasses;
        static constexpr const char* kAssembly = "KolviEngine.UIModule.dll";
        static constexpr ScriptingClassTableEntry kEntries[] = {
            {E::kMethodLogged, "KolviEngine", "Canvas", "SendWillRenderCanvases"},
        };
    };

    struct TextRenderingSpec
    {
        using Table = TextRenderingScriptingClasses;
        static constexpr const char* kAssembly = "KolviEngine.TextRenderingModule.dll";
        static constexpr ScriptingClassTableEntry kEntries[] = {
            {E::kClassQuiet, "KolviEngine", "CharacterInfo", nullptr},
            {E::kMethodLogged, "KolviEngine", "Font", "InvokeTextureRebuilt_Internal"},
            {E::kClassQuiet, "KolviEngine", "TextGenerator", nullptr},
            {E::kClassQuiet, "KolviEngine", "UICharInfo", nullptr},
            {E::kClassQuiet, "KolviEngine", "UILineInfo", nullptr},
            {E::kClassQuiet, "KolviEngine", "UIVertex", nullptr},
        };
    };

    using IMGUITable = ModuleScriptingClassTable<IMGUISpec>;
    using UITable = ModuleScriptingClassTable<UISpec>;
    using TextRenderingTable = ModuleScriptingClassTable<TextRenderingSpec>;

    ModuleMethodInvocation IMGUICall(ScriptingMethodPtr IMGUIScriptingClasses::*slot, const char* name)
    {
        return ModuleMethodInvocation(GetIMGUIScriptingClasses().*slot, name);
    }
} // namespace GUIModulesTables

const IMGUIScriptingClasses& GetIMGUIScriptingClasses()
{
    return GUIModulesTables::IMGUITable::Get();
}

const UIScriptingClasses& GetUIScriptingClasses()
{
    return GUIModulesTables::UITable::Get();
}

const TextRenderingScriptingClasses& GetTextRenderingScriptingClasses()
{
    return GUIModulesTables::TextRenderingTable::Get();
}

const ScriptingClassTableEntry* GetIMGUIScriptingClassEntries(size_t* count)
{
    *count = GUIModulesTables::IMGUITable::kCount;
    return GUIModulesTables::IMGUISpec::kEntries;
}

const ScriptingClassTableEntry* GetUIScriptingClassEntries(size_t* count)
{
    *count = GUIModulesTables::UITable::kCount;
    return GUIModulesTables::UISpec::kEntries;
}

const ScriptingClassTableEntry* GetTextRenderingScriptingClassEntries(size_t* count)
{
    *count = GUIModulesTables::TextRenderingTable::kCount;
    return GUIModulesTables::TextRenderingSpec::kEntries;
}

void InvokeEventMakeMasterEventCurrent(int32_t displayIndex, ScriptingExceptionPtr* exception)
{
    ModuleMethodInvocation call =
        GUIModulesTables::IMGUICall(&IMGUIScriptingClasses::event_Internal_MakeMasterEventCurrent,
                                    "KolviEngine.Event::Internal_MakeMasterEventCurrent");
    call.Arguments().AddInt(displayIndex);
    call.Invoke(exception);
}

void InvokeGUICallWindowDelegate(ScriptingObjectPtr windowFunction, int32_t windowID, int32_t secondID,
                                 ScriptingObjectPtr skin, int32_t flag, float width, float height,
                                 ScriptingObjectPtr style, ScriptingExceptionPtr* exception)
{
    ModuleMethodInvocation call = GUIModulesTables::IMGUICall(&IMGUIScriptingClasses::gUI_CallWindowDelegate,
                                                              "KolviEngine.GUI::CallWindowDelegate");
    ScriptingArguments& arguments = call.Arguments();
    arguments.AddObject(windowFunction);
    arguments.AddInt(windowID);
    arguments.AddInt(secondID);
    arguments.AddObject(skin);
    arguments.AddInt(flag);
    arguments.AddFloat(width);
    arguments.AddFloat(height);
    arguments.AddObject(style);
    call.Invoke(exception);
}

int32_t InvokeGUITargetAttributeGetGUITargetAttrValue(ScriptingObjectPtr behaviourType, const char* methodName,
                                                      ScriptingExceptionPtr* exception)
{
    ModuleMethodInvocation call =
        GUIModulesTables::IMGUICall(&IMGUIScriptingClasses::gUITargetAttribute_GetGUITargetAttrValue,
                                    "KolviEngine.GUITargetAttribute::GetGUITargetAttrValue");
    call.Arguments().AddObject(behaviourType);
    call.Arguments().AddString(methodName);
    return call.InvokeReturningInt(exception);
}

bool InvokeGUIUtilityEndGUIFromException(ScriptingObjectPtr managedException, ScriptingExceptionPtr* exception)
{
    ModuleMethodInvocation call = GUIModulesTables::IMGUICall(&IMGUIScriptingClasses::gUIUtility_EndGUIFromException,
                                                              "KolviEngine.GUIUtility::EndGUIFromException");
    call.Arguments().AddObject(managedException);
    return call.InvokeReturningBool(exception);
}

void InvokeGUIUtilityBeginGUI(int32_t skin, int32_t instanceID, int32_t layout, ScriptingExceptionPtr* exception)
{
    ModuleMethodInvocation call =
        GUIModulesTables::IMGUICall(&IMGUIScriptingClasses::gUIUtility_BeginGUI, "KolviEngine.GUIUtility::BeginGUI");
    call.Arguments().AddInt(skin);
    call.Arguments().AddInt(instanceID);
    call.Arguments().AddInt(layout);
    call.Invoke(exception);
}

void InvokeGUIUtilityEndGUI(int32_t layout, ScriptingExceptionPtr* exception)
{
    ModuleMethodInvocation call =
        GUIModulesTables::IMGUICall(&IMGUIScriptingClasses::gUIUtility_EndGUI, "KolviEngine.GUIUtility::EndGUI");
    call.Arguments().AddInt(layout);
    call.Invoke(exception);
}

void InvokeGUIUtilityMarkGUIChanged(ScriptingExceptionPtr* exception)
{
    GUIModulesTables::IMGUICall(&IMGUIScriptingClasses::gUIUtility_MarkGUIChanged,
                                "KolviEngine.GUIUtility::MarkGUIChanged")
        .Invoke(exception);
}

ScriptingObjectPtr InvokeGUIUtilityRemoveCapture(ScriptingExceptionPtr* exception)
{
    return GUIModulesTables::IMGUICall(&IMGUIScriptingClasses::gUIUtility_RemoveCapture,
                                       "KolviEngine.GUIUtility::RemoveCapture")
        .Invoke(exception);
}

ScriptingObjectPtr InvokeGUIUtilityTakeCapture(ScriptingExceptionPtr* exception)
{
    return GUIModulesTables::IMGUICall(&IMGUIScriptingClasses::gUIUtility_TakeCapture,
                                       "KolviEngine.GUIUtility::TakeCapture")
        .Invoke(exception);
}

int32_t GetGUITargetValueOfBehaviourType(ScriptingObjectPtr behaviourType)
{
    // A module without the query leaves every behaviour at the default.
    if (behaviourType == nullptr || GetIMGUIScriptingClasses().gUITargetAttribute_GetGUITargetAttrValue == nullptr)
        return 1;
    ScriptingExceptionPtr exception = nullptr;
    const int32_t value = InvokeGUITargetAttributeGetGUITargetAttrValue(behaviourType, "OnGUI", &exception);
    return exception != nullptr || value == -1 ? 1 : value;
}

void InvokeCanvasSendWillRenderCanvases(ScriptingExceptionPtr* exception)
{
    ModuleMethodInvocation(GetUIScriptingClasses().canvas_SendWillRenderCanvases,
                           "KolviEngine.Canvas::SendWillRenderCanvases")
        .Invoke(exception);
}

void InvokeFontTextureRebuilt(ScriptingObjectPtr font, ScriptingExceptionPtr* exception)
{
    ModuleMethodInvocation call(GetTextRenderingScriptingClasses().font_InvokeTextureRebuilt_Internal,
                                "KolviEngine.Font::InvokeTextureRebuilt_Internal");
    call.Arguments().AddObject(font);
    call.Invoke(exception);
}
