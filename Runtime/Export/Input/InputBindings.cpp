// Internal calls of the legacy input class KolviEngine.Input: keys, mouse buttons, named
// axes and buttons from the input manager; touches and acceleration from the platform's
// touch back end (TouchSource). Without an input manager every query
// reads as nothing pressed and zero.
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Input/CameraRaycast.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/Touch.h"
#include "Runtime/Input/TouchSource.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <cstring>

namespace
{
    // The highest code accepted by Input_GetKey, so valid keys run from 1 to kKeyCount - 1, with 0
    // handled apart.
    const int32_t kLastKeyCode = InputManager::kKeyCount - 1;
    // Buttons 0 to 6 are accepted, seven in all.
    const uint32_t kLastMouseButton = 6;

    // Selects which of the input manager's three key queries a binding asks; it is a template
    // argument, so each registered function is fixed to one query.
    enum class KeySet
    {
        kHeld,
        kDown,
        kUp,
    };

    // Does no range check of its own: the callers must have validated the code. Mouse buttons come
    // through here too, as key codes counted from kMouseButton0.
    bool KeyState(int32_t code, KeySet set)
    {
        InputManager* input = GetInputManagerPtr();
        if (input == nullptr)
            return false;
        switch (set)
        {
        case KeySet::kHeld:
            return input->GetKey(code);
        case KeySet::kDown:
            return input->GetKeyDown(code);
        case KeySet::kUp:
            return input->GetKeyUp(code);
        }
        // Reached only for a value that matches no case; it reads as not pressed.
        return false;
    }

    // Key 0 is "no key" and reads false without an error.
    template <KeySet Set> int32_t Input_GetKey(int32_t key)
    {
        if (key == 0)
            return 0;
        // The raise has to leave the function, because nothing after it keeps a bad code from
        // reaching the input manager.
        if (key < 1 || key > kLastKeyCode)
            Scripting::RaiseArgumentException("Invalid KeyCode enum.");
        return KeyState(key, Set) ? 1 : 0;
    }

    // Checks the button index, then shifts it into the key code range: button 2 is asked as
    // kMouseButton0 + 2.
    template <KeySet Set> int32_t Input_GetMouseButton(int32_t button)
    {
        // The unsigned conversion lets one comparison cover both ends: -1 becomes 4294967295,
        // which is above 6 and is refused like 7.
        if (uint32_t(button) > kLastMouseButton)
            Scripting::RaiseArgumentException("Invalid mouse button index.");
        return KeyState(InputManager::kMouseButton0 + button, Set) ? 1 : 0;
    }

    // The member pointer picks the smoothed or the raw axis query at compile time, so both share
    // this null handling.
    template <float (InputManager::*Get)(const char*) const> float Input_GetAxis(ScriptingStringPtr name)
    {
        // The local copy owns the characters, so the pointer from c_str() stays valid for the
        // whole call below.
        const core::string text = ScriptingStringToCoreString(name);
        InputManager* input = GetInputManagerPtr();
        return input != nullptr ? (input->*Get)(text.c_str()) : 0.0f;
    }

    // Same pattern as Input_GetAxis for the three named button queries, with the bool turned into
    // the 0 or 1 the managed side receives.
    template <bool (InputManager::*Get)(const char*) const> int32_t Input_GetButton(ScriptingStringPtr name)
    {
        const core::string text = ScriptingStringToCoreString(name);
        InputManager* input = GetInputManagerPtr();
        // && binds tighter than ?:, so a missing manager gives 0 without the member pointer being
        // called.
        return input != nullptr && (input->*Get)(text.c_str()) ? 1 : 0;
    }

    int32_t Input_get_anyKeyDown()
    {
        InputManager* input = GetInputManagerPtr();
        return input != nullptr && input->AnyKeyDown() ? 1 : 0;
    }

    int32_t Input_get_touchCount()
    {
        return TouchSource::Get().TouchCount();
    }

    // Writes the touch through ret, which must point to at least sizeof(Touch) bytes; on a raised
    // error ret is left unwritten.
    void Input_GetTouch_Injected(int32_t index, void* ret)
    {
        // With two touches, indices 0 and 1 pass while -1 and 2 are refused.
        if (index < 0 || index >= Input_get_touchCount())
            Scripting::RaiseArgumentException("Index out of bounds.");
        Touch touch;
        // Count and fetch are separate calls to the back end, so a fetch can still fail for an
        // index that passed the check.
        if (!TouchSource::Get().GetTouch(index, touch))
            Scripting::RaiseArgumentException("Internal error.");
        // A plain byte copy: the managed struct behind ret has to keep the same field order and
        // size as the native Touch.
        std::memcpy(ret, &touch, sizeof(Touch));
    }

    int32_t Input_get_touchSupported()
    {
        return 1;
    }

    // A constant that does not look at the input manager; the mouse position, scroll and button
    // calls answer regardless of it.
    int32_t Input_get_mousePresent()
    {
        return 0;
    }

    // Fills three floats; the third is always zero because the position is two-dimensional.
    void Input_get_mousePosition_Injected(float* ret)
    {
        InputManager* input = GetInputManagerPtr();
        ret[0] = input != nullptr ? input->GetMousePosition()[0] : 0.0f;
        ret[1] = input != nullptr ? input->GetMousePosition()[1] : 0.0f;
        ret[2] = 0.0f;
    }

    // Fills two floats only, unlike the mouse position.
    void Input_get_mouseScrollDelta_Injected(float* ret)
    {
        InputManager* input = GetInputManagerPtr();
        ret[0] = input != nullptr ? input->GetScrollDelta()[0] : 0.0f;
        ret[1] = input != nullptr ? input->GetScrollDelta()[1] : 0.0f;
    }

    int32_t Input_get_imeCompositionMode()
    {
        InputManager* input = GetInputManagerPtr();
        return input != nullptr ? input->GetIMECompositionMode() : 0;
    }

    // Without an input manager the new mode is dropped, and a later read gives 0.
    void Input_set_imeCompositionMode(int32_t mode)
    {
        if (InputManager* input = GetInputManagerPtr())
            input->SetIMECompositionMode(mode);
    }

    // Returns an empty managed string, not null, when there is no input manager.
    ScriptingStringPtr Input_get_compositionString()
    {
        InputManager* input = GetInputManagerPtr();
        if (input == nullptr)
            return ScriptingStringNew("");
        const core::string& text = input->GetCompositionString();
        // Passing the size makes the managed string's length come from the native string and not
        // from a search for a terminator.
        return ScriptingStringNewLength(text.c_str(), text.size());
    }

    void Input_get_compositionCursorPos_Injected(float* ret)
    {
        InputManager* input = GetInputManagerPtr();
        ret[0] = input != nullptr ? input->GetCompositionCursorPos()[0] : 0.0f;
        ret[1] = input != nullptr ? input->GetCompositionCursorPos()[1] : 0.0f;
    }

    // Reads two floats from value; the call has no effect without an input manager.
    void Input_set_compositionCursorPos_Injected(float* value)
    {
        if (InputManager* input = GetInputManagerPtr())
            input->SetCompositionCursorPos(value[0], value[1]);
    }

    void Input_get_acceleration_Injected(float* ret)
    {
        // Zeroed first, so the result is defined even where the back end writes nothing.
        ret[0] = ret[1] = ret[2] = 0.0f;
        TouchSource::Get().Acceleration(ret);
    }
    // The camera is not tested: the event system always passes its live event camera.
    template <RaycastWorld World>
    ScriptingObjectPtr CameraRaycastHelper_RaycastTry(ScriptingObjectPtr cam, Ray* ray, float distance, int32_t)
    {
        // The managed camera wrapper is resolved to its native object before the raycast, and the
        // hit goes the opposite way below.
        Object* camera = Scripting::GetEngineObjectFromWrapper(cam);
        Object* hit = CameraRaycast(World, camera, *ray, distance);
        // A miss is answered with a null reference, so no wrapper is looked up for it.
        return hit != nullptr ? Scripting::GetManagedWrapperForObject(hit) : nullptr;
    }
} // namespace

// Binds each managed method name to its native function. The strings are the lookup keys and must
// match the managed declarations exactly, and the signatures must agree as well.
void RegisterInputBindings()
{
    // Held and down share one template and differ only in the KeySet argument.
    Scripting::RegisterInternalCall("KolviEngine.Input::GetKeyInt", &Input_GetKey<KeySet::kHeld>);
    Scripting::RegisterInternalCall("KolviEngine.Input::GetKeyDownInt", &Input_GetKey<KeySet::kDown>);
    Scripting::RegisterInternalCall("KolviEngine.Input::get_anyKeyDown", &Input_get_anyKeyDown);
    Scripting::RegisterInternalCall("KolviEngine.Input::GetAxis", &Input_GetAxis<&InputManager::GetAxis>);
    Scripting::RegisterInternalCall("KolviEngine.Input::GetAxisRaw", &Input_GetAxis<&InputManager::GetAxisRaw>);
    Scripting::RegisterInternalCall("KolviEngine.Input::GetButton", &Input_GetButton<&InputManager::GetButton>);
    Scripting::RegisterInternalCall("KolviEngine.Input::GetButtonDown", &Input_GetButton<&InputManager::GetButtonDown>);
    Scripting::RegisterInternalCall("KolviEngine.Input::GetButtonUp", &Input_GetButton<&InputManager::GetButtonUp>);
    Scripting::RegisterInternalCall("KolviEngine.Input::GetMouseButton", &Input_GetMouseButton<KeySet::kHeld>);
    Scripting::RegisterInternalCall("KolviEngine.Input::GetMouseButtonDown", &Input_GetMouseButton<KeySet::kDown>);
    Scripting::RegisterInternalCall("KolviEngine.Input::GetMouseButtonUp", &Input_GetMouseButton<KeySet::kUp>);
    Scripting::RegisterInternalCall("KolviEngine.Input::GetTouch_Injected", &Input_GetTouch_Injected);
    Scripting::RegisterInternalCall("KolviEngine.Input::get_touchCount", &Input_get_touchCount);
    Scripting::RegisterInternalCall("KolviEngine.Input::get_touchSupported", &Input_get_touchSupported);
    Scripting::RegisterInternalCall("KolviEngine.Input::get_mousePresent", &Input_get_mousePresent);
    Scripting::RegisterInternalCall("KolviEngine.Input::get_mousePosition_Injected", &Input_get_mousePosition_Injected);
    Scripting::RegisterInternalCall("KolviEngine.Input::get_mouseScrollDelta_Injected",
                                    &Input_get_mouseScrollDelta_Injected);
    Scripting::RegisterInternalCall("KolviEngine.Input::get_imeCompositionMode", &Input_get_imeCompositionMode);
    Scripting::RegisterInternalCall("KolviEngine.Input::set_imeCompositionMode", &Input_set_imeCompositionMode);
    Scripting::RegisterInternalCall("KolviEngine.Input::get_compositionString", &Input_get_compositionString);
    Scripting::RegisterInternalCall("KolviEngine.Input::get_compositionCursorPos_Injected",
                                    &Input_get_compositionCursorPos_Injected);
    Scripting::RegisterInternalCall("KolviEngine.Input::set_compositionCursorPos_Injected",
                                    &Input_set_compositionCursorPos_Injected);
    Scripting::RegisterInternalCall("KolviEngine.Input::get_acceleration_Injected", &Input_get_acceleration_Injected);
    // Both raycast entries come from one template; only the physics world differs.
    Scripting::RegisterInternalCall("KolviEngine.CameraRaycastHelper::RaycastTry_Injected",
                                    &CameraRaycastHelper_RaycastTry<RaycastWorld::k3D>);
    Scripting::RegisterInternalCall("KolviEngine.CameraRaycastHelper::RaycastTry2D_Injected",
                                    &CameraRaycastHelper_RaycastTry<RaycastWorld::k2D>);
}
