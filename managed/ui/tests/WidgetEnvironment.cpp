/*
 * Supplies the native classes and internal calls that the managed widget code binds to, and
 * answers its display, pasteboard and pointer queries from values a test can set. Classes and
 * internal calls are registered in separate steps, because the scripting manager starts between
 * them. The display size is read from WidgetScreen's statics at each call, so a resize shows at
 * the next query. The copy buffer and the pointer's display are process-wide and last from one
 * test to the next until written again.
 */
#include "WidgetEnvironment.h"

#include "Modules/IMGUI/IMGUIModule.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Modules/UI/CanvasBindings.h"
#include "Modules/UI/UIModule.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraScriptBindings.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshScriptBindings.h"
#include "Runtime/2D/Sprite/Sprite.h"
#include "Runtime/2D/Sprite/SpriteScriptBindings.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/Graphics/TextureScriptBindings.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Scripting/Marshalling/BindingsMarshalling.h"
#include "Runtime/Shaders/ShaderScriptBindings.h"
#include "Runtime/Shaders/ShadersModule.h"
#include "Runtime/Shaders/SystemInfoGraphics.h"
#include "Runtime/Transform/TransformBindings.h"

#include <cstdint>

namespace widget_tests
{
    namespace
    {
        // The main display is the screen; no other display, so nothing is relative to one
        // unless a test reports the display a pointer is on.
        void DisplaySize(intptr_t, int32_t* width, int32_t* height)
        {
            *width = WidgetScreen::s_Width;
            *height = WidgetScreen::s_Height;
        }
        ScriptingStringPtr GetSystemCopyBuffer()
        {
            // The length is passed along, so a zero character inside the text does not cut it
            // short.
            const std::string& text = SystemCopyBuffer();
            return ScriptingStringNewLength(text.data(), text.size());
        }
        void SetSystemCopyBuffer(ScriptingStringPtr value)
        {
            Marshalling::StringMarshaller text(value);
            // A null managed string empties the buffer; it is tested for before Get() is used.
            SystemCopyBuffer() = text.IsNull() ? std::string() : std::string(text.Get().c_str(), text.Get().size());
        }

        int32_t g_PointerDisplay = -1;

        // The position passes through unchanged and the result is the display's index: with
        // display 1 reported, (30, 40) gives (30, 40) and 1. With none reported the outputs are
        // still written, as zeros, and the result is 0.
        int32_t RelativeMouseAt(int32_t x, int32_t y, int32_t* rx, int32_t* ry)
        {
            if (g_PointerDisplay < 0)
            {
                *rx = 0;
                *ry = 0;
                return 0;
            }
            *rx = x;
            *ry = y;
            return g_PointerDisplay;
        }
    } // namespace

    void RegisterWidgetClasses()
    {
        UIModule::RegisterClasses();
        TextRenderingModule::RegisterClasses();
        RegisterSpriteClass();
        RegisterMeshClass();
        // The physics raycasters cast from a camera.
        RegisterCameraClass();
        RegisterShaderClasses();
        RegisterTextureClasses();
        RegisterClass_TimeManager();
        RegisterClass_InputManager();
    }

    void RegisterWidgetInternalCalls()
    {
        RegisterDebugBindings();
        RegisterTimeBindings();
        RegisterInputBindings();
        RegisterObjectBindings();
        RegisterGameObjectBindings();
        RegisterMathBindings();
        RegisterMiscValueBindings();
        RegisterApplicationBindings();
        RegisterSystemInfoBindings();
        RegisterResourcesBindings();
        RegisterTransformBindings();
        RegisterValueWrapperBindings();
        UI::RegisterCanvasBindings();
        // Registrars first: RegisterAllInternalCalls runs them.
        RegisterSystemInfoGraphicsInternalCalls();
        RegisterShaderScriptBindings();
        RegisterAllInternalCalls();
        RegisterMeshInternalCalls();
        RegisterTextRenderingInternalCalls();
        RegisterTextureInternalCalls();
        RegisterSpriteInternalCalls();
        RegisterCameraInternalCalls();
        // An input field makes its key event when it is constructed.
        RegisterIMGUIInternalCalls();
        // Each name must match the managed method's full name, and each function's parameters must
        // match its declaration. System and rendering size share one function, so the two are
        // equal.
        Scripting::RegisterInternalCall("KolviEngine.Display::GetSystemExtImpl", &DisplaySize);
        Scripting::RegisterInternalCall("KolviEngine.Display::GetRenderingExtImpl", &DisplaySize);
        Scripting::RegisterInternalCall("KolviEngine.Display::RelativeMouseAtImpl", &RelativeMouseAt);
        Scripting::RegisterInternalCall("KolviEngine.GUIUtility::get_systemCopyBuffer", &GetSystemCopyBuffer);
        Scripting::RegisterInternalCall("KolviEngine.GUIUtility::set_systemCopyBuffer", &SetSystemCopyBuffer);
    }

    void ReportPointerDisplay(int32_t display)
    {
        g_PointerDisplay = display;
    }

    // Key code and character are cut to 16 bits, so one call carries one UTF-16 unit: U+1F600
    // takes two calls, one for each surrogate. No key-up is queued.
    void QueueKeyDown(int32_t keyCode, char16_t character)
    {
        InputEvent e(0);
        e.type = InputEvent::kKeyDown;
        e.keyCode = uint16_t(keyCode);
        e.character = int16_t(character);
        GetInputEventQueue().Push(e);
    }

    // The managed getter and setter use this same string, so a test can seed a paste or read back
    // a copy through the reference.
    std::string& SystemCopyBuffer()
    {
        static std::string s_Buffer;
        return s_Buffer;
    }
} // namespace widget_tests
