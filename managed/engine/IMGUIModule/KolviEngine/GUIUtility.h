#pragma once
// KolviEngine.GUIUtility, GUIStateObjects, GUITargetAttribute, GUIExitException and
// GUIClip: the managed side of one GUI call (the engine calls BeginGUI before a
// behaviour's OnGUI, EndGUI after it, EndGUIFromException when it throws), control IDs,
// the hot and keyboard controls, per-control state objects and the clip stack of the
// current display's GUI state. Main thread.

#include "KolviEngine/GUIEnums.h"
#include "KolviEngine/Matrix4x4.h"
#include "KolviEngine/Rect.h"
#include "KolviEngine/Vector2.h"
#include "xk/collections.h"
#include "xk/attributes.h"
#include "xk/exception.h"
#include "xk/type.h"

namespace KolviEngine
{
    using xk::Ref;

    class GUISkin;

    // Thrown to leave the GUI code of the current event at once; swallowed by the engine.
    class GUIExitException : public System::Exception
    {
        XK_CLASS(GUIExitException, System::Exception)
    };

    class GUIStateObjects : public System::Object
    {
        XK_CLASS(GUIStateObjects, System::Object)
      public:
        static inline constinit Ref<xk::Dictionary<int32_t, Ref<System::Object>>> s_StateCache;

        // The object of exactly type t kept for the control; a new one (its fields at
        // their initial values) replaces an object of another type.
        static Ref<System::Object> GetStateObject(Ref<System::Type> t, int32_t controlID);
        template <class T> static Ref<T> GetStateObject(int32_t controlID)
        {
            return xk::Cast<T>(GetStateObject(xk::TypeOf<T>(), controlID));
        }
    };

    // Names the display a GUI method draws on ([GUITarget(1)] on OnGUI: display 1 only).
    class GUITargetAttribute : public System::Attribute
    {
        XK_CLASS(GUITargetAttribute, System::Attribute)
      public:
        int32_t displayMask = -1;
        void ctor(int32_t displayIndex) { displayMask = 1 << displayIndex; }
        // The display mask the method declares, or the method it overrides; -1 when there is none.
        static int32_t GetGUITargetAttrValue(Ref<System::Type> type, Ref<System::String> methodName);
    };

    class GUIUtility : public System::Object
    {
        XK_CLASS(GUIUtility, System::Object)
      public:
        static inline int32_t s_SkinMode = 0;
        static inline int32_t s_OriginalID = 0;

        static int32_t GetControlID(int32_t hint, FocusType focus, Rect rect);
        static int32_t GetControlID(FocusType focus, Rect rect);
        static int32_t GetControlID(int32_t hint, FocusType focus);
        static int32_t GetControlID(FocusType focus);
        static int32_t get_hotControl();
        static void set_hotControl(int32_t value);
        static int32_t get_keyboardControl();
        static void set_keyboardControl(int32_t value);
        static Ref<System::Object> GetStateObject(Ref<System::Type> t, int32_t controlID);
        static Ref<GUISkin> GetDefaultSkin();
        static float get_pixelsPerPoint();
        static int32_t get_guiDepth();
        static void set_mouseUsed(bool value);
        static void set_textFieldInput(bool value);
        static Ref<System::String> get_compositionString();
        // The system clipboard's text (the host's pasteboard).
        static Ref<System::String> get_systemCopyBuffer();
        static void set_systemCopyBuffer(Ref<System::String> value);
        static void set_compositionCursorPos(Vector2 value);
        static void ExitGUI();
        static void Internal_ExitGUI();
        // ArgumentException outside a GUI method.
        static void CheckOnGUI();
        static void ResetGlobalState();

        // Called by the engine around each OnGUI call.
        static void BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout);
        static void EndGUI(int32_t layoutType);
        static bool EndGUIFromException(Ref<System::Exception> exception);
        static bool EndContainerGUIFromException(Ref<System::Exception> exception);
        static bool ProcessEvent(int32_t instanceID, void* nativeEventPtr);
        static void MarkGUIChanged();
        static void TakeCapture();
        static void RemoveCapture();
        static bool ShouldRethrowException(Ref<System::Exception> exception);
        static bool IsExitGUIException(Ref<System::Exception> exception);
    };

    class GUIClip : public System::Object
    {
        XK_CLASS(GUIClip, System::Object)
      public:
        static void Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset);
        // The native push: the rectangles and offsets go by reference.
        static void Internal_Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset);
        static void Pop();
        static Rect get_visibleRect();
        static void SetMatrix(Matrix4x4 m);
        static void Internal_Pop();
    };
} // namespace KolviEngine
