/*
 * Answers questions about keys, axes, buttons, touches, the pointer and text composition through
 * internal calls, and turns the pointer into OnMouse messages on game objects. The second job
 * starts at DoSendMouseEvents, which finds what lies under the pointer, through a hook if one is
 * set and otherwise camera by camera. Hits go into three slots: GUI layer element, RaycastTry
 * result and RaycastTry2D result. SendEvents then compares each slot with the hits remembered from
 * the previous call and from the last press. Those arrays are static, so the messages sent depend
 * on earlier calls.
 */
#include "KolviEngine/Input.h"

#include "KolviEngine/Camera.h"
#include "KolviEngine/Display.h"
#include "KolviEngine/GUILayer.h"
#include "KolviEngine/Mathf.h"
#include "KolviEngine/RenderTexture.h"
#include "KolviEngine/Screen.h"

#include "xk/icall.h"
#include "xk/register.h"
#include "xk/string.h"

#include <limits>

using namespace xk::literals;

// clang-format off
XK_BEGIN_ENUM(KolviEngine::KeyCode, "KolviEngine.InputLegacyModule.dll", "KolviEngine", "KeyCode", xk::TA_Public)
    XK_ENUM_VALUE(None) XK_ENUM_VALUE(Backspace) XK_ENUM_VALUE(Tab) XK_ENUM_VALUE(Return) XK_ENUM_VALUE(Escape)
    XK_ENUM_VALUE(Space) XK_ENUM_VALUE(Alpha0) XK_ENUM_VALUE(Alpha1) XK_ENUM_VALUE(Alpha9) XK_ENUM_VALUE(A)
    XK_ENUM_VALUE(Z) XK_ENUM_VALUE(Delete) XK_ENUM_VALUE(UpArrow) XK_ENUM_VALUE(DownArrow) XK_ENUM_VALUE(RightArrow)
    XK_ENUM_VALUE(LeftArrow) XK_ENUM_VALUE(LeftShift) XK_ENUM_VALUE(LeftControl) XK_ENUM_VALUE(Mouse0)
    XK_ENUM_VALUE(Mouse1) XK_ENUM_VALUE(Mouse2) XK_ENUM_VALUE(Mouse6)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::IMECompositionMode, "KolviEngine.InputLegacyModule.dll", "KolviEngine", "IMECompositionMode", xk::TA_Public)
    XK_ENUM_VALUE(Auto) XK_ENUM_VALUE(On) XK_ENUM_VALUE(Off)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Input, "KolviEngine.InputLegacyModule.dll", "KolviEngine", "Input", xk::TA_Public)
    XK_METHOD(GetKey, xk::MA_Public)
    XK_METHOD(GetKeyDown, xk::MA_Public)
    XK_METHOD(get_anyKeyDown, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(GetAxis, xk::MA_Public)
    XK_METHOD(GetAxisRaw, xk::MA_Public)
    XK_METHOD(GetButton, xk::MA_Public)
    XK_METHOD(GetButtonDown, xk::MA_Public)
    XK_METHOD(GetButtonUp, xk::MA_Public)
    XK_METHOD(GetMouseButton, xk::MA_Public)
    XK_METHOD(GetMouseButtonDown, xk::MA_Public)
    XK_METHOD(GetMouseButtonUp, xk::MA_Public)
    XK_METHOD(get_touchCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(GetTouch, xk::MA_Public)
    XK_METHOD(get_touches, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_touchSupported, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_mousePresent, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_mousePosition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_mouseScrollDelta, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_imeCompositionMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_imeCompositionMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_compositionString, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_compositionCursorPos, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_compositionCursorPos, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_acceleration, xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(GetKeyInt, "KolviEngine.Input::GetKeyInt(KolviEngine.KeyCode)", int32_t(int32_t))
    XK_INTERNAL_CALL(GetKeyDownInt, "KolviEngine.Input::GetKeyDownInt(KolviEngine.KeyCode)", int32_t(int32_t))
    XK_INTERNAL_CALL(get_anyKeyDown, "KolviEngine.Input::get_anyKeyDown()", int32_t())
    XK_INTERNAL_CALL(GetAxis, "KolviEngine.Input::GetAxis(System.String)", float(Ref<System::String>))
    XK_INTERNAL_CALL(GetAxisRaw, "KolviEngine.Input::GetAxisRaw(System.String)", float(Ref<System::String>))
    XK_INTERNAL_CALL(GetButton, "KolviEngine.Input::GetButton(System.String)", int32_t(Ref<System::String>))
    XK_INTERNAL_CALL(GetButtonDown, "KolviEngine.Input::GetButtonDown(System.String)", int32_t(Ref<System::String>))
    XK_INTERNAL_CALL(GetButtonUp, "KolviEngine.Input::GetButtonUp(System.String)", int32_t(Ref<System::String>))
    XK_INTERNAL_CALL(GetMouseButton, "KolviEngine.Input::GetMouseButton(System.Int32)", int32_t(int32_t))
    XK_INTERNAL_CALL(GetMouseButtonDown, "KolviEngine.Input::GetMouseButtonDown(System.Int32)", int32_t(int32_t))
    XK_INTERNAL_CALL(GetMouseButtonUp, "KolviEngine.Input::GetMouseButtonUp(System.Int32)", int32_t(int32_t))
    XK_INTERNAL_CALL(GetTouch_Injected, "KolviEngine.Input::GetTouch_Injected(System.Int32,KolviEngine.Touch&)", void(int32_t, KolviEngine::Touch*))
    XK_INTERNAL_CALL(get_touchCount, "KolviEngine.Input::get_touchCount()", int32_t())
    XK_INTERNAL_CALL(get_touchSupported, "KolviEngine.Input::get_touchSupported()", int32_t())
    XK_INTERNAL_CALL(get_mousePresent, "KolviEngine.Input::get_mousePresent()", int32_t())
    XK_INTERNAL_CALL(get_mousePosition_Injected, "KolviEngine.Input::get_mousePosition_Injected(KolviEngine.Vector3&)", void(KolviEngine::Vector3*))
    XK_INTERNAL_CALL(get_mouseScrollDelta_Injected, "KolviEngine.Input::get_mouseScrollDelta_Injected(KolviEngine.Vector2&)", void(KolviEngine::Vector2*))
    XK_INTERNAL_CALL(get_imeCompositionMode, "KolviEngine.Input::get_imeCompositionMode()", int32_t())
    XK_INTERNAL_CALL(set_imeCompositionMode, "KolviEngine.Input::set_imeCompositionMode(KolviEngine.IMECompositionMode)", void(int32_t))
    XK_INTERNAL_CALL(get_compositionString, "KolviEngine.Input::get_compositionString()", Ref<System::String>())
    XK_INTERNAL_CALL(get_compositionCursorPos_Injected, "KolviEngine.Input::get_compositionCursorPos_Injected(KolviEngine.Vector2&)", void(KolviEngine::Vector2*))
    XK_INTERNAL_CALL(set_compositionCursorPos_Injected, "KolviEngine.Input::set_compositionCursorPos_Injected(KolviEngine.Vector2&)", void(KolviEngine::Vector2*))
    XK_INTERNAL_CALL(get_acceleration_Injected, "KolviEngine.Input::get_acceleration_Injected(KolviEngine.Vector3&)", void(KolviEngine::Vector3*))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::CameraRaycastHelper, "KolviEngine.InputLegacyModule.dll", "KolviEngine", "CameraRaycastHelper", xk::TA_NotPublic)
    XK_METHOD(RaycastTry, xk::MA_Assembly)
    XK_METHOD(RaycastTry2D, xk::MA_Assembly)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(RaycastTry_Injected, "KolviEngine.CameraRaycastHelper::RaycastTry_Injected(KolviEngine.Camera,KolviEngine.Ray&,System.Single,System.Int32)", Ref<KolviEngine::GameObject>(Ref<KolviEngine::Component>, KolviEngine::Ray*, float, int32_t))
    XK_INTERNAL_CALL(RaycastTry2D_Injected, "KolviEngine.CameraRaycastHelper::RaycastTry2D_Injected(KolviEngine.Camera,KolviEngine.Ray&,System.Single,System.Int32)", Ref<KolviEngine::GameObject>(Ref<KolviEngine::Component>, KolviEngine::Ray*, float, int32_t))
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::SendMouseEvents::HitInfo, "KolviEngine.InputLegacyModule.dll", "", "HitInfo", xk::TA_NestedPrivate | xk::TA_Sealed)
    XK_NESTED_IN(KolviEngine::SendMouseEvents)
    XK_FIELD(target, xk::FA_Public)
    XK_FIELD(camera, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::SendMouseEvents, "KolviEngine.InputLegacyModule.dll", "KolviEngine", "SendMouseEvents", xk::TA_NotPublic)
    XK_STATIC_FIELD(s_MouseUsed, xk::FA_Private)
    XK_STATIC_FIELD(m_LastHit, xk::FA_Private)
    XK_STATIC_FIELD(m_MouseDownHit, xk::FA_Private)
    XK_STATIC_FIELD(m_CurrentHit, xk::FA_Private)
    XK_STATIC_FIELD(m_Cameras, xk::FA_Private)
    XK_METHOD(SetMouseMoved, xk::MA_Private)
    XK_METHOD(DoSendMouseEvents, xk::MA_Private)
    XK_METHOD(HitTestGUILayer, xk::MA_Private)
    XK_METHOD(SendEvents, xk::MA_Private)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    // The engine answers with an int32_t, as it does for the other yes-or-no calls of this class,
    // and != 0 turns any non-zero answer into true. The key crosses as its plain number, so
    // KeyCode and the engine must agree on the values.
    bool Input::GetKey(KeyCode key)
    {
        return XK_CALL(GetKeyInt)(int32_t(key)) != 0;
    }

    bool Input::GetKeyDown(KeyCode key)
    {
        return XK_CALL(GetKeyDownInt)(int32_t(key)) != 0;
    }

    bool Input::get_anyKeyDown()
    {
        return XK_CALL(get_anyKeyDown)() != 0;
    }

    float Input::GetAxis(Ref<System::String> axisName)
    {
        return XK_CALL(GetAxis)(axisName);
    }

    float Input::GetAxisRaw(Ref<System::String> axisName)
    {
        return XK_CALL(GetAxisRaw)(axisName);
    }

    bool Input::GetButton(Ref<System::String> buttonName)
    {
        return XK_CALL(GetButton)(buttonName) != 0;
    }

    bool Input::GetButtonDown(Ref<System::String> buttonName)
    {
        return XK_CALL(GetButtonDown)(buttonName) != 0;
    }

    bool Input::GetButtonUp(Ref<System::String> buttonName)
    {
        return XK_CALL(GetButtonUp)(buttonName) != 0;
    }

    bool Input::GetMouseButton(int32_t button)
    {
        return XK_CALL(GetMouseButton)(button) != 0;
    }

    bool Input::GetMouseButtonDown(int32_t button)
    {
        return XK_CALL(GetMouseButtonDown)(button) != 0;
    }

    bool Input::GetMouseButtonUp(int32_t button)
    {
        return XK_CALL(GetMouseButtonUp)(button) != 0;
    }

    int32_t Input::get_touchCount()
    {
        return XK_CALL(get_touchCount)();
    }

    // Shared by GetTouch and get_touches. The touch is written through the pointer rather than
    // returned, as the registered signature asks, so ret must point at a live Touch.
    void Input::GetTouch_Injected(int32_t index, Touch * ret)
    {
        XK_CALL(GetTouch_Injected)(index, ret);
    }

    // The index goes to the engine as it came; get_touches uses 0 to get_touchCount() - 1.
    Touch Input::GetTouch(int32_t index)
    {
        Touch touch;
        GetTouch_Injected(index, &touch);
        return touch;
    }

    Ref<xk::Array<Touch>> Input::get_touches()
    {
        // Read once to serve as both array length and loop bound, so that the two cannot disagree.
        // With no touches the loop does not run and the caller gets an array of length 0.
        const int32_t count = get_touchCount();
        Ref<xk::Array<Touch>> touches = xk::Array<Touch>::New(count);
        for (int32_t i = 0; i < count; ++i)
        {
            Touch touch;
            GetTouch_Injected(i, &touch);
            (*touches)[i] = touch;
        }
        return touches;
    }

    bool Input::get_touchSupported()
    {
        return XK_CALL(get_touchSupported)() != 0;
    }

    bool Input::get_mousePresent()
    {
        return XK_CALL(get_mousePresent)() != 0;
    }

    // The engine fills a local through its address, and the local is returned by value. The
    // getters for scroll delta, composition cursor and acceleration work the same way.
    Vector3 Input::get_mousePosition()
    {
        Vector3 position;
        XK_CALL(get_mousePosition_Injected)(&position);
        return position;
    }

    Vector2 Input::get_mouseScrollDelta()
    {
        Vector2 delta;
        XK_CALL(get_mouseScrollDelta_Injected)(&delta);
        return delta;
    }

    IMECompositionMode Input::get_imeCompositionMode()
    {
        return IMECompositionMode(XK_CALL(get_imeCompositionMode)());
    }

    void Input::set_imeCompositionMode(IMECompositionMode value)
    {
        XK_CALL(set_imeCompositionMode)(int32_t(value));
    }

    Ref<System::String> Input::get_compositionString()
    {
        return XK_CALL(get_compositionString)();
    }

    Vector2 Input::get_compositionCursorPos()
    {
        Vector2 position;
        XK_CALL(get_compositionCursorPos_Injected)(&position);
        return position;
    }

    void Input::set_compositionCursorPos(Vector2 value)
    {
        XK_CALL(set_compositionCursorPos_Injected)(&value);
    }

    Vector3 Input::get_acceleration()
    {
        Vector3 acceleration;
        XK_CALL(get_acceleration_Injected)(&acceleration);
        return acceleration;
    }

    // The camera is passed as a Component to fit the registered signature, though the internal
    // call's name spells KolviEngine.Camera. HitTestCameras takes a null result as a miss.
    Ref<GameObject> CameraRaycastHelper::RaycastTry(Ref<Component> cam, Ray ray, float distance, int32_t layerMask)
    {
        return XK_CALL(RaycastTry_Injected)(cam, &ray, distance, layerMask);
    }

    Ref<GameObject> CameraRaycastHelper::RaycastTry2D(Ref<Component> cam, Ray ray, float distance, int32_t layerMask)
    {
        return XK_CALL(RaycastTry2D_Injected)(cam, &ray, distance, layerMask);
    }

    // Both parts must match, so the same object seen through another camera is a different hit:
    // SendEvents then sends it OnMouseExit and OnMouseEnter, and a release over it gives no
    // OnMouseUpAsButton.
    bool SendMouseEvents::HitInfo::Equals(HitInfo other)
    {
        return KolviEngine::Object::CompareBaseObjects(target, other.target) &&
               KolviEngine::Object::CompareBaseObjects(camera, other.camera);
    }

    void SendMouseEvents::HitInfo::SendMessage(Ref<System::String> name)
    {
        // The target is used without a check, so SendEvents tests IsSet() first.
        // DontRequireReceiver is passed because an object under the pointer need not handle these
        // messages.
        target->SendMessage(name, nullptr, SendMessageOptions::DontRequireReceiver);
    }

    void SendMouseEvents::EnsureState()
    {
        // m_LastHit stands for all three arrays, which are created together; later calls return
        // here and so keep the hover and press state. The length 3 must match the loops in
        // DoSendMouseEvents and the slots 0 to 2 that HitTestCameras writes.
        if (m_LastHit.raw())
            return;
        m_LastHit = HitArray::New(3);
        m_MouseDownHit = HitArray::New(3);
        m_CurrentHit = HitArray::New(3);
    }

    void SendMouseEvents::SetMouseMoved()
    {
        // Holds for one DoSendMouseEvents call, which skips its hit test and clears the flag at
        // its end.
        s_MouseUsed = true;
    }

    void SendMouseEvents::DoSendMouseEvents(int32_t skipRTCameras)
    {
        EnsureState();
        const Vector3 mousePosition = Input::get_mousePosition();
        // The slots must start empty because HitTestCameras leaves a slot alone on some misses. A
        // hit left over from the previous call would otherwise keep receiving OnMouseOver after
        // the pointer had moved away.
        for (int32_t i = 0; i < 3; ++i)
            (*m_CurrentHit)[i] = HitInfo();
        // A hook replaces HitTestCameras entirely and gets the slot array to fill. With
        // s_MouseUsed set neither runs, and the empty slots make SendEvents act as if the pointer
        // were over nothing: a hovered object gets OnMouseExit, and a release gives OnMouseUp
        // without OnMouseUpAsButton.
        if (!s_MouseUsed && s_CameraHitTest != nullptr)
            s_CameraHitTest(mousePosition, skipRTCameras, m_CurrentHit);
        else if (!s_MouseUsed)
            HitTestCameras(mousePosition, skipRTCameras);
        // Runs even without a hit test, since drags, releases and exits must still reach objects
        // remembered from earlier calls.
        for (int32_t i = 0; i < 3; ++i)
            SendEvents(i, (*m_CurrentHit)[i]);
        s_MouseUsed = false;
    }

    namespace
    {
        SendMouseEvents::MouseDisplaySizes ReadMouseDisplaySizes()
        {
            SendMouseEvents::MouseDisplaySizes sizes;
            sizes.screenWidth = float(Screen::get_width());
            sizes.screenHeight = float(Screen::get_height());
            if (Ref<xk::Array<Ref<Display>>> displays = Display::get_displays(); displays.raw())
                for (int32_t d = 0; d < displays->get_Length(); ++d)
                {
                    Ref<Display> display = (*displays)[d];
                    // A null display still takes an entry, so that systemSizes[d] keeps belonging
                    // to display d.
                    sizes.systemSizes.push_back(
                        display.raw() ? Vector2(float(display->get_systemWidth()), float(display->get_systemHeight()))
                                      : Vector2(0.0f, 0.0f));
                }
            return sizes;
        }
    } // namespace

    void SendMouseEvents::HitTestGUILayer(Ref<Camera> camera, Vector3 mousePosition, HitInfo & hit)
    {
        Ref<GUILayer> layer = camera->GetComponent<GUILayer>();
        // A camera without a GUI layer leaves the slot alone, so an earlier camera's element
        // survives. A camera with one overwrites the slot either way, and a miss empties it.
        if (!layer.raw())
            return;
        Ref<GUIElement> element = layer->HitTest(mousePosition);
        hit.target = element.raw() ? element->get_gameObject() : nullptr;
        hit.camera = element.raw() ? Ref<Component>(camera) : nullptr;
    }

    // Decides whether a camera sees the pointer and in which coordinates. On false eventPosition
    // is not written, so the caller has to skip the camera.
    bool SendMouseEvents::CameraEventPosition(Vector3 mousePosition, Vector3 relative, int32_t cameraDisplay,
                                              const MouseDisplaySizes& sizes, Vector3& eventPosition)
    {
        // A zero relative position selects the raw mouse position, and then neither the display
        // index nor the bounds are checked.
        if (relative == Vector3::get_zero())
        {
            eventPosition = mousePosition;
            return true;
        }
        // The z component carries the display index, while x and y are the position on that
        // display.
        if (int32_t(relative.z) != cameraDisplay)
            return false;
        float width = sizes.screenWidth, height = sizes.screenHeight;
        // Display 0 is measured by the screen size, as is an index beyond the list; the others use
        // their system size. Testing > 0 first keeps a negative index away from the size_t cast,
        // which would turn it into a huge number.
        if (cameraDisplay > 0 && size_t(cameraDisplay) < sizes.systemSizes.size())
        {
            width = sizes.systemSizes[size_t(cameraDisplay)].x;
            height = sizes.systemSizes[size_t(cameraDisplay)].y;
        }
        // Written so that a display without a size (0 / 0) sees nothing either.
        const float u = relative.x / width, v = relative.y / height;
        // Both edges count as inside. On a 1920 by 1080 display, (960, 540) gives u = v = 0.5 and
        // passes, while x = 2000 gives u of about 1.04 and fails. Comparisons with NaN are false,
        // so the negation rejects it.
        if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f))
            return false;
        eventPosition = relative;
        return true;
    }

    void SendMouseEvents::HitTestCameras(Vector3 mousePosition, int32_t skipRTCameras)
    {
        const int32_t count = Camera::get_allCamerasCount();
        // The array is kept between calls and replaced only when the camera count changes, which
        // avoids an allocation on each call.
        if (!m_Cameras.raw() || m_Cameras->get_Length() != count)
            m_Cameras = xk::Array<Ref<Camera>>::New(count);
        Camera::GetAllCameras(m_Cameras);
        MouseDisplaySizes sizes;
        bool sizesRead = false;
        // All cameras share the three slots, so a hit from a later camera in the array replaces
        // that of an earlier one.
        for (int32_t c = 0; c < m_Cameras->get_Length(); ++c)
        {
            Ref<Camera> camera = (*m_Cameras)[c];
            if (!camera || (skipRTCameras != 0 && camera->get_targetTexture()))
                continue;
            const Vector3 relative = Display::RelativeMouseAt(mousePosition);
            // Sizes are read at most once per call, and only when a relative position is in use.
            // Until then the empty struct does no harm, as CameraEventPosition returns on a zero
            // position before looking at it.
            if (!sizesRead && relative != Vector3::get_zero())
            {
                sizes = ReadMouseDisplaySizes();
                sizesRead = true;
            }
            Vector3 position;
            if (!CameraEventPosition(mousePosition, relative, camera->get_targetDisplay(), sizes, position))
                continue;
            const Rect rect = camera->get_pixelRect();
            if (!rect.Contains(Vector2(position.x, position.y)))
                continue;
            HitTestGUILayer(camera, position, (*m_CurrentHit)[0]);
            // An event mask of 0 rules out the two raycasts but not the GUI layer, which has been
            // tested by now.
            if (camera->get_eventMask() == 0)
                continue;
            const Ray ray = camera->ScreenPointToRay(position);
            // The ray length is the depth between the clip planes divided by the z part of the
            // direction: planes at 1 and 101 with dz = 0.5 give 100 / 0.5 = 200. Abs covers rays
            // pointing towards negative z, and a dz near 0 gives an unlimited ray instead of a
            // division by almost nothing.
            const float dz = ray.get_direction().z;
            const float distance = Mathf::Approximately(0.0f, dz)
                                       ? std::numeric_limits<float>::infinity()
                                       : Mathf::Abs((camera->get_farClipPlane() - camera->get_nearClipPlane()) / dz);
            // A layer must be in both masks to be hit: a culling mask of 7 and an event mask of 5
            // leave 5.
            const int32_t mask = camera->get_cullingMask() & camera->get_eventMask();
            const int32_t clearFlags = camera->get_clearFlags();
            // A hit takes the slot. A miss empties it only for clear flags 1 or 2; with other
            // values the hit of an earlier camera stays and still gets the messages. The GUI slot
            // does not follow this rule.
            const auto pick = [&](int32_t slot, Ref<GameObject> hit)
            {
                if (hit.raw())
                    (*m_CurrentHit)[slot] = HitInfo{hit, camera};
                else if (clearFlags == 1 || clearFlags == 2)
                    (*m_CurrentHit)[slot] = HitInfo();
            };
            pick(1, CameraRaycastHelper::RaycastTry(camera, ray, distance, mask));
            pick(2, CameraRaycastHelper::RaycastTry2D(camera, ray, distance, mask));
        }
    }

    // Slots are handled independently, so an object found in two of them gets its messages twice.
    // Example for one slot: press on A, drag to B, release there. A gets OnMouseDown, then
    // OnMouseExit on leaving, OnMouseDrag while the button is held and finally OnMouseUp; B gets
    // OnMouseEnter and OnMouseOver but no OnMouseUpAsButton.
    void SendMouseEvents::SendEvents(int32_t i, HitInfo hit)
    {
        EnsureState();
        const bool down = Input::GetMouseButtonDown(0);
        const bool held = Input::GetMouseButton(0);
        // A reference into the array, so assignments to it last until later calls.
        HitInfo& pressed = (*m_MouseDownHit)[i];
        // The press is tested before the held state, so the call that sends OnMouseDown sends no
        // OnMouseDrag.
        if (down)
        {
            if (hit.IsSet())
            {
                pressed = hit;
                pressed.SendMessage(u"OnMouseDown"_s);
            }
        }
        else if (!held)
        {
            if (pressed.IsSet())
            {
                // OnMouseUpAsButton needs the pointer to be back over the pressed hit and comes
                // before OnMouseUp, which is sent wherever the pointer is. Both need the press
                // still stored, so it is emptied last; that also keeps the next call from sending
                // the release again.
                if (hit.Equals(pressed))
                    pressed.SendMessage(u"OnMouseUpAsButton"_s);
                pressed.SendMessage(u"OnMouseUp"_s);
                pressed = HitInfo();
            }
        }
        else if (pressed.IsSet())
            pressed.SendMessage(u"OnMouseDrag"_s);

        HitInfo& last = (*m_LastHit)[i];
        if (hit.Equals(last))
        {
            if (hit.IsSet())
                hit.SendMessage(u"OnMouseOver"_s);
        }
        else
        {
            // The old object hears OnMouseExit before the new one hears OnMouseEnter, and the new
            // one gets its first OnMouseOver in the same call.
            if (last.IsSet())
                last.SendMessage(u"OnMouseExit"_s);
            if (hit.IsSet())
            {
                hit.SendMessage(u"OnMouseEnter"_s);
                hit.SendMessage(u"OnMouseOver"_s);
            }
        }
        // Stored only after the comparison above, and also when empty, so that coming back to the
        // same object counts as a new entry.
        last = hit;
    }
} // namespace KolviEngine
