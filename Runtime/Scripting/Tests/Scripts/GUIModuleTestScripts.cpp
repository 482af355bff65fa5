/*
 * Registers test versions of the engine's GUI and canvas classes under the engine's own module,
 * namespace and class names, and gives them bodies that log instead of doing GUI work. Most
 * methods turn their arguments into one line of text and pass it to Record, which appends it to
 * the event list shared with the other test scripts. EndContainerGUIFromException, ProcessEvent
 * and TakeCapture leave no line, so a call to them shows only in its result or exception. GUISkin
 * and GUIContent have no logic here and serve as registered types.
 */
#include "GUIModuleTestScripts.h"
#include "TestScriptEvents.h"

#include <string>

#include "xk/exception.h"
#include "xk/register.h"
#include "xk/utf8.h"

// clang-format off
XK_BEGIN_CLASS(KolviTests::GUIModule::Event, "KolviEngine.IMGUIModule.dll", "KolviEngine", "Event", xk::TA_Public)
    XK_METHOD(Internal_MakeMasterEventCurrent, xk::MA_Public | xk::MA_Static)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::GUIModule::GUI, "KolviEngine.IMGUIModule.dll", "KolviEngine", "GUI", xk::TA_Public)
    XK_METHOD(CallWindowDelegate, xk::MA_Public | xk::MA_Static)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::GUIModule::GUISkin, "KolviEngine.IMGUIModule.dll", "KolviEngine", "GUISkin", xk::TA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::GUIModule::GUIUtility, "KolviEngine.IMGUIModule.dll", "KolviEngine", "GUIUtility", xk::TA_Public)
    XK_METHOD(BeginGUI, xk::MA_Public | xk::MA_Static)
    XK_METHOD(EndGUI, xk::MA_Public | xk::MA_Static)
    XK_METHOD(EndGUIFromException, xk::MA_Public | xk::MA_Static)
    XK_METHOD(EndContainerGUIFromException, xk::MA_Public | xk::MA_Static)
    XK_METHOD(ProcessEvent, xk::MA_Public | xk::MA_Static)
    XK_METHOD(MarkGUIChanged, xk::MA_Public | xk::MA_Static)
    XK_METHOD(RemoveCapture, xk::MA_Public | xk::MA_Static)
    XK_METHOD(TakeCapture, xk::MA_Public | xk::MA_Static)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::GUIModule::GUITargetAttribute, "KolviEngine.IMGUIModule.dll", "KolviEngine", "GUITargetAttribute", xk::TA_Public)
    XK_METHOD(GetGUITargetAttrValue, xk::MA_Public | xk::MA_Static)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::GUIModule::GUIContent, "KolviEngine.IMGUIModule.dll", "KolviEngine", "GUIContent", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(m_Text, xk::FA_Private)
    XK_FIELD(m_Image, xk::FA_Private)
    XK_FIELD(m_Tooltip, xk::FA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::GUIModule::GUIStyle, "KolviEngine.IMGUIModule.dll", "KolviEngine", "GUIStyle", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(m_Ptr, xk::FA_Private)
    XK_METHOD(InternalOnAfterDeserialize, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::GUIModule::Canvas, "KolviEngine.UIModule.dll", "KolviEngine", "Canvas", xk::TA_Public)
    XK_METHOD(SendWillRenderCanvases, xk::MA_Public | xk::MA_Static)
XK_END_CLASS()
// clang-format on

namespace KolviTests::GUIModule
{
    namespace
    {
        // The prefix is added here, so callers pass the text without it: "EndGUI:1" is stored as
        // "GUI.EndGUI:1".
        void Record(const std::string& text)
        {
            TestScriptEvents().push_back("GUI." + text);
        }

        // Tests the reference before converting it, so a null string is logged as the text "null".
        // A real string with that content gives the same output.
        std::string Utf8(Ref<System::String> value)
        {
            return value.raw() != nullptr ? xk::Utf8Of(value) : "null";
        }
    } // namespace

    void GUIStyle::InternalOnAfterDeserialize()
    {
        // Only whether the pointer is set goes into the text, not its address, so the line stays
        // the same from run to run. The pointer is never dereferenced.
        Record(std::string("StyleAfterDeserialize:") + (m_Ptr != nullptr ? "native set" : "none"));
    }

    void Event::Internal_MakeMasterEventCurrent(int32_t displayIndex)
    {
        Record("MakeMasterEventCurrent:" + std::to_string(displayIndex));
    }

    void GUI::CallWindowDelegate(Ref<System::Object> function, int32_t id, int32_t instanceID, Ref<System::Object> skin,
                                 int32_t forceRect, float width, float height, Ref<System::Object> style)
    {
        // Sizes are cut to whole numbers and object arguments appear only when non-null. With id
        // 3, instanceID 12, forceRect 1, size 200.7 by 100, a function, a style and no skin, the
        // line is "GUI.CallWindowDelegate:3,12,1,200x100,function,style".
        Record("CallWindowDelegate:" + std::to_string(id) + "," + std::to_string(instanceID) + "," +
               std::to_string(forceRect) + "," + std::to_string(int(width)) + "x" + std::to_string(int(height)) +
               (function.raw() ? ",function" : "") + (skin.raw() ? ",skin" : "") + (style.raw() ? ",style" : ""));
    }

    void GUIUtility::BeginGUI(int32_t skin, int32_t instanceID, int32_t layout)
    {
        Record("BeginGUI:" + std::to_string(skin) + "," + std::to_string(instanceID) + "," + std::to_string(layout));
    }

    void GUIUtility::EndGUI(int32_t layout)
    {
        Record("EndGUI:" + std::to_string(layout));
    }

    bool GUIUtility::EndGUIFromException(Ref<System::Exception> exception)
    {
        Record("EndGUIFromException");
        // The null test comes first, so a null exception answers false without reaching the type
        // check. The event is already recorded and is the same for both answers.
        return exception.raw() && xk::Is<System::InvalidOperationException>(exception);
    }

    bool GUIUtility::EndContainerGUIFromException(Ref<System::Exception>)
    {
        return false;
    }

    bool GUIUtility::ProcessEvent(int32_t, void*)
    {
        return false;
    }

    void GUIUtility::RemoveCapture()
    {
        Record("RemoveCapture");
    }

    void GUIUtility::MarkGUIChanged()
    {
        Record("MarkGUIChanged");
    }

    void GUIUtility::TakeCapture()
    {
        // Nothing is recorded before the throw, so the exception is the only sign that the call
        // arrived.
        xk::Throw(xk::New<System::InvalidOperationException>(xk::NewStringUtf8("capture refused")));
    }

    int32_t GUITargetAttribute::GetGUITargetAttrValue(Ref<System::Type> type, Ref<System::String> methodName)
    {
        // type must not be null, because its name is read at once; a null methodName is accepted
        // and logged as "null".
        const std::string name = Utf8(type->get_Name());
        Record("GetGUITargetAttrValue:" + name + "," + Utf8(methodName));
        // Checked after recording, so the lookup for QueryDerived leaves its event even though it
        // ends in an exception. The names are compared exactly, including case.
        if (name == "QueryDerived")
            xk::Throw(xk::New<System::InvalidOperationException>(xk::NewStringUtf8("no target")));
        return name == "QueryOther" ? -1 : 7;
    }

    void Canvas::SendWillRenderCanvases()
    {
        Record("SendWillRenderCanvases");
    }
} // namespace KolviTests::GUIModule
