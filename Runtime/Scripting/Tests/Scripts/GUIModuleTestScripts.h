#pragma once
// Stand-ins for the parts of the immediate-mode GUI ("KolviEngine.IMGUIModule.dll"), UI canvas
// ("KolviEngine.UIModule.dll") and text rendering ("KolviEngine.TextRenderingModule.dll")
// managed modules that the engine's tables name, so that the tests reach the tables, proxies
// and invoke wrappers of those modules (the quiet entries are left out). Each call records
// "GUI.<Method>[:args]" in the test script events.

#include "KolviEngine/Object.h"
#include "xk/string.h"
#include "xk/type.h"

namespace KolviTests
{
    using xk::Ref;

    namespace GUIModule
    {
        class Event : public System::Object
        {
            XK_CLASS(Event, System::Object)
          public:
            static void Internal_MakeMasterEventCurrent(int32_t displayIndex);
        };

        class GUI : public System::Object
        {
            XK_CLASS(GUI, System::Object)
          public:
            static void CallWindowDelegate(Ref<System::Object> function, int32_t id, int32_t instanceID,
                                           Ref<System::Object> skin, int32_t forceRect, float width, float height,
                                           Ref<System::Object> style);
        };

        class GUISkin : public System::Object
        {
            XK_CLASS(GUISkin, System::Object)
        };

        class GUIUtility : public System::Object
        {
            XK_CLASS(GUIUtility, System::Object)
          public:
            static void BeginGUI(int32_t skin, int32_t instanceID, int32_t layout);
            static void EndGUI(int32_t layout);
            // Answers true for an InvalidOperationException.
            static bool EndGUIFromException(Ref<System::Exception> exception);
            static bool EndContainerGUIFromException(Ref<System::Exception> exception);
            static bool ProcessEvent(int32_t instanceID, void* nativeEvent);
            static void MarkGUIChanged();
            static void RemoveCapture();
            // Throws.
            static void TakeCapture();
        };

        // 7 for most behaviour classes, -1 for QueryOther, throws for QueryDerived.
        class GUITargetAttribute : public System::Object
        {
            XK_CLASS(GUITargetAttribute, System::Object)
          public:
            static int32_t GetGUITargetAttrValue(Ref<System::Type> type, Ref<System::String> methodName);
        };

        class GUIContent : public System::Object
        {
            XK_CLASS(GUIContent, System::Object)
          public:
            Ref<System::String> m_Text;
            Ref<KolviEngine::Object> m_Image;
            Ref<System::String> m_Tooltip;
        };

        class GUIStyle : public System::Object
        {
            XK_CLASS(GUIStyle, System::Object)
          public:
            void* m_Ptr;
            // Records "GUI.StyleAfterDeserialize:<native set|none>".
            void InternalOnAfterDeserialize();
        };

        class Canvas : public System::Object
        {
            XK_CLASS(Canvas, System::Object)
          public:
            static void SendWillRenderCanvases();
        };
    } // namespace GUIModule
} // namespace KolviTests
