#pragma once
// KolviEngine.Input (image "KolviEngine.InputLegacyModule.dll"): the frame's touches,
// mouse, keys, named axes and buttons, acceleration and text-composition state, read
// from the engine's input manager and the platform's touch back end.
// KolviEngine.CameraRaycastHelper: the object a camera's ray hits (3D and 2D physics).
// KolviEngine.SendMouseEvents: the per-frame turning of the pointer and mouse button 0
// into messages to the game objects under it. Main thread only.

#include "KolviEngine/Component.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Ray.h"
#include "KolviEngine/Touch.h"
#include "KolviEngine/Vector2.h"
#include "KolviEngine/Vector3.h"
#include "xk/array.h"

#include <vector>

namespace KolviEngine
{
    using xk::Ref;

    // Key codes of the keys and mouse buttons scripts name (the engine accepts 0..669).
    enum class KeyCode : int32_t
    {
        None = 0,
        Backspace = 8,
        Tab = 9,
        Return = 13,
        Escape = 27,
        Space = 32,
        Alpha0 = 48,
        Alpha1 = 49,
        Alpha9 = 57,
        LeftBracket = 91,
        RightBracket = 93,
        A = 97,
        Z = 122,
        Delete = 127,
        UpArrow = 273,
        DownArrow = 274,
        RightArrow = 275,
        LeftArrow = 276,
        RightShift = 303,
        LeftShift = 304,
        LeftControl = 306,
        Mouse0 = 323,
        Mouse1 = 324,
        Mouse2 = 325,
        Mouse6 = 329,
    };

    enum class IMECompositionMode : int32_t
    {
        Auto = 0,
        On = 1,
        Off = 2,
    };

    class Input : public System::Object
    {
        XK_CLASS(Input, System::Object)
      public:
        // Key 0 reads false; a code outside 0..669 raises ArgumentException "Invalid KeyCode enum.".
        static bool GetKey(KeyCode key);
        static bool GetKeyDown(KeyCode key);
        // Whether any key or mouse button went down this frame: one question where a script
        // would otherwise ask key by key.
        static bool get_anyKeyDown();
        static float GetAxis(Ref<System::String> axisName);
        static float GetAxisRaw(Ref<System::String> axisName);
        static bool GetButton(Ref<System::String> buttonName);
        static bool GetButtonDown(Ref<System::String> buttonName);
        static bool GetButtonUp(Ref<System::String> buttonName);
        // Buttons 0..6; others raise ArgumentException "Invalid mouse button index.".
        static bool GetMouseButton(int32_t button);
        static bool GetMouseButtonDown(int32_t button);
        static bool GetMouseButtonUp(int32_t button);
        static int32_t get_touchCount();
        // An index outside [0, touchCount) raises ArgumentException "Index out of bounds.".
        static Touch GetTouch(int32_t index);
        // A new array on every read; empty without touches.
        static Ref<xk::Array<Touch>> get_touches();
        static bool get_touchSupported();
        static bool get_mousePresent();
        // Pixels; z is 0.
        static Vector3 get_mousePosition();
        static Vector2 get_mouseScrollDelta();
        static IMECompositionMode get_imeCompositionMode();
        static void set_imeCompositionMode(IMECompositionMode value);
        static Ref<System::String> get_compositionString();
        static Vector2 get_compositionCursorPos();
        static void set_compositionCursorPos(Vector2 value);
        static Vector3 get_acceleration();

      private:
        static void GetTouch_Injected(int32_t index, Touch* ret);
    };

    class CameraRaycastHelper : public System::Object
    {
        XK_CLASS(CameraRaycastHelper, System::Object)
      public:
        // Null below a tiny distance, without a physics world, or when nothing is hit.
        static Ref<GameObject> RaycastTry(Ref<Component> cam, Ray ray, float distance, int32_t layerMask);
        static Ref<GameObject> RaycastTry2D(Ref<Component> cam, Ray ray, float distance, int32_t layerMask);
    };

    class Camera;

    class SendMouseEvents : public System::Object
    {
        XK_CLASS(SendMouseEvents, System::Object)
      public:
        // A hit: the game object under the pointer and the camera it was hit through. Set
        // only when both are live engine objects.
        struct HitInfo
        {
            XK_STRUCT(HitInfo)
            Ref<GameObject> target;
            Ref<Component> camera;

            bool IsSet() { return static_cast<bool>(target) && static_cast<bool>(camera); }
            bool Equals(HitInfo other);
            // The message with no argument, DontRequireReceiver.
            void SendMessage(Ref<System::String> name);
        };
        using HitArray = xk::Array<HitInfo>;

        // Fills the three slots (GUI layer, 3D, 2D) for the pointer position in place of the
        // cameras' own picking (HitTestCameras); a test's stand-in. Null: the cameras pick.
        using CameraHitTest = void (*)(Vector3 mousePosition, int32_t skipRenderTextureCameras, Ref<HitArray> hits);
        static inline CameraHitTest s_CameraHitTest = nullptr;

        static inline bool s_MouseUsed = false;
        static inline constinit Ref<HitArray> m_LastHit;
        static inline constinit Ref<HitArray> m_MouseDownHit;
        static inline constinit Ref<HitArray> m_CurrentHit;
        static inline constinit Ref<xk::Array<Ref<Camera>>> m_Cameras;

        // The immediate-mode GUI used the mouse: the next step hit-tests nothing.
        static void SetMouseMoved();
        static void DoSendMouseEvents(int32_t skipRTCameras);
        static void SendEvents(int32_t i, HitInfo hit);

        // The sizes a camera's display test reads: the screen's, and each display's system
        // size, the main display first.
        struct MouseDisplaySizes
        {
            float screenWidth = 0.0f;
            float screenHeight = 0.0f;
            std::vector<Vector2> systemSizes;
        };
        // Where a camera of display `cameraDisplay` sees the mouse, from the display layer's
        // answer `relative` (x, y, display index): the mouse position itself when that answer
        // is the zero vector (the platform tells no display); otherwise (x, y, index) when the
        // pointer is on the camera's display and within its size (the screen's, or display
        // d's system size for 0 < d < the display count). False: the camera sees no mouse.
        static bool CameraEventPosition(Vector3 mousePosition, Vector3 relative, int32_t cameraDisplay,
                                        const MouseDisplaySizes& sizes, Vector3& eventPosition);

      private:
        static void EnsureState();
        // The camera's legacy GUI layer at the pointer into `hit`: the element's game object
        // and the camera, or both cleared; `hit` untouched when the camera has no GUI layer.
        static void HitTestGUILayer(Ref<Camera> camera, Vector3 mousePosition, HitInfo& hit);
        // Every camera whose pixel rectangle holds the pointer, in camera order: its GUI
        // layer's element into slot 0, its 3D and 2D picks (culling mask and event mask)
        // into slots 1 and 2; a later camera overrides where it hits or clears the screen.
        static void HitTestCameras(Vector3 mousePosition, int32_t skipRTCameras);
    };
} // namespace KolviEngine

XK_ENUM_DECL(KolviEngine::KeyCode)
XK_ENUM_DECL(KolviEngine::IMECompositionMode)
