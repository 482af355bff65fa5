#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/Touch.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

#include <cstring>

// The touches are the frame list that the platform's touch back end published
// (InputManager::SetTouchSource); without a back end there are none.
namespace
{
    int32_t Input_get_touchCount()
    {
        const InputManager::TouchSource& source = InputManager::GetTouchSource();
        return source.touchCount != nullptr ? source.touchCount() : 0;
    }

    void Input_GetTouch_Injected(int32_t index, void* ret)
    {
        const InputManager::TouchSource& source = InputManager::GetTouchSource();
        if (index < 0 || index >= Input_get_touchCount())
            Scripting::RaiseArgumentException("Index out of bounds.");
        Touch touch;
        if (source.getTouch == nullptr || !source.getTouch(index, touch))
            Scripting::RaiseArgumentException("Internal error.");
        std::memcpy(ret, &touch, sizeof(Touch));
    }
} // namespace

void RegisterInputBindings()
{
    Scripting::RegisterInternalCall("KolviEngine.Input::get_touchCount", &Input_get_touchCount);
    Scripting::RegisterInternalCall("KolviEngine.Input::GetTouch_Injected", &Input_GetTouch_Injected);
}
