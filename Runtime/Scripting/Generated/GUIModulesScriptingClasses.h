#pragma once
// Scripting-class tables of the immediate-mode GUI ("KolviEngine.IMGUIModule.dll"), UI
// canvas ("KolviEngine.UIModule.dll") and text rendering ("KolviEngine.TextRenderingModule.dll")
// modules, and the invoke wrappers through which engine code calls their managed methods.
//
// Each table is built on its getter's first call (a missing entry posts its lookup error
// then, unless it is quiet, and holds null) and from then on freed and rebuilt by the class
// table passes. Main thread; ask the getter each time.
//
// Every wrapper takes an optional exception slot last: given one, a managed exception is
// stored there and not logged; given none, it is logged. A null method slot skips the call
// (one error per method for the process) and gives the failure value.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>

struct ScriptingClassTableEntry;

struct IMGUIScriptingClasses
{
    ScriptingMethodPtr event_Internal_MakeMasterEventCurrent;
    ScriptingMethodPtr gUI_CallWindowDelegate;
    ScriptingClassPtr gUIContent;
    ScriptingClassPtr gUISkin;
    ScriptingClassPtr gUIStyle;
    ScriptingMethodPtr gUITargetAttribute_GetGUITargetAttrValue;
    ScriptingMethodPtr gUIUtility_EndContainerGUIFromException;
    ScriptingMethodPtr gUIUtility_EndGUIFromException;
    ScriptingMethodPtr gUIUtility_ProcessEvent;
    ScriptingMethodPtr gUIUtility_BeginGUI;
    ScriptingMethodPtr gUIUtility_EndGUI;
    ScriptingMethodPtr gUIUtility_MarkGUIChanged;
    ScriptingMethodPtr gUIUtility_RemoveCapture;
    ScriptingMethodPtr gUIUtility_TakeCapture;
};

struct UIScriptingClasses
{
    ScriptingMethodPtr canvas_SendWillRenderCanvases;
};

struct TextRenderingScriptingClasses
{
    ScriptingClassPtr characterInfo;
    ScriptingMethodPtr font_InvokeTextureRebuilt_Internal;
    ScriptingClassPtr textGenerator;
    ScriptingClassPtr uICharInfo;
    ScriptingClassPtr uILineInfo;
    ScriptingClassPtr uIVertex;
};

const IMGUIScriptingClasses& GetIMGUIScriptingClasses();
const UIScriptingClasses& GetUIScriptingClasses();
const TextRenderingScriptingClasses& GetTextRenderingScriptingClasses();
// The entry lists, in slot order (tests).
const ScriptingClassTableEntry* GetIMGUIScriptingClassEntries(size_t* count);
const ScriptingClassTableEntry* GetUIScriptingClassEntries(size_t* count);
const ScriptingClassTableEntry* GetTextRenderingScriptingClassEntries(size_t* count);

// ---- immediate-mode GUI (static methods of namespace "KolviEngine") ---------------------
void InvokeEventMakeMasterEventCurrent(int32_t displayIndex, ScriptingExceptionPtr* exception = nullptr);
void InvokeGUICallWindowDelegate(ScriptingObjectPtr windowFunction, int32_t windowID, int32_t secondID,
                                 ScriptingObjectPtr skin, int32_t flag, float width, float height,
                                 ScriptingObjectPtr style, ScriptingExceptionPtr* exception = nullptr);
int32_t InvokeGUITargetAttributeGetGUITargetAttrValue(ScriptingObjectPtr behaviourType, const char* methodName,
                                                      ScriptingExceptionPtr* exception = nullptr);
bool InvokeGUIUtilityEndGUIFromException(ScriptingObjectPtr managedException,
                                         ScriptingExceptionPtr* exception = nullptr);
void InvokeGUIUtilityBeginGUI(int32_t skin, int32_t instanceID, int32_t layout,
                              ScriptingExceptionPtr* exception = nullptr);
void InvokeGUIUtilityEndGUI(int32_t layout, ScriptingExceptionPtr* exception = nullptr);
void InvokeGUIUtilityMarkGUIChanged(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr InvokeGUIUtilityRemoveCapture(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr InvokeGUIUtilityTakeCapture(ScriptingExceptionPtr* exception = nullptr);

// The GUI target value of a behaviour class: 1 for a null type, or when the managed
// attribute query answers -1 or raises (the exception is not logged); else its answer.
int32_t GetGUITargetValueOfBehaviourType(ScriptingObjectPtr behaviourType);

// ---- UI canvas and text rendering ---------------------------------------------------------
void InvokeCanvasSendWillRenderCanvases(ScriptingExceptionPtr* exception = nullptr);
// `font` is the font's managed wrapper.
void InvokeFontTextureRebuilt(ScriptingObjectPtr font, ScriptingExceptionPtr* exception = nullptr);
