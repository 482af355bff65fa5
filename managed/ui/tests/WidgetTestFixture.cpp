/*
 * Builds a small engine around each test and takes it down again: a virtual clock, time and input
 * managers, a screen, touches, the canvas manager and a recording graphics device. SetUp saves the
 * device, threading mode and screen it replaces, and TearDown puts them back. The helpers create
 * native game objects and hand out their managed wrappers, noting the roots in m_Roots for
 * TearDown to destroy. Frame() then drives one pass over what the test built. Touches and screen
 * values live in statics, which SetUp resets so that one test's settings do not reach the next.
 */
#include "WidgetTestFixture.h"

#include "WidgetEnvironment.h"

#include "KolviEngine/Transform.h"
#include "Modules/UI/CanvasBindings.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Modules/UI/UIModule.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshScriptBindings.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/2D/Sprite/Sprite.h"
#include "Runtime/2D/Sprite/SpriteScriptBindings.h"
#include "Runtime/Graphics/TextureScriptBindings.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Input/Touch.h"
#include "Runtime/Input/TouchSource.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShadersModule.h"
#include "Runtime/Shaders/ShaderScriptBindings.h"
#include "Runtime/Shaders/SystemInfoGraphics.h"
#include "Runtime/Transform/TransformBindings.h"
#include "Runtime/Utilities/ProcessClock.h"

#include "xk/exception.h"
#include "xk/test/collect.h"

#include <cstring>

namespace widget_tests
{
    namespace
    {
        // The touches stay until SetTouches replaces them, so every frame in between reports the
        // same list with the same phases.
        std::vector<Touch> g_Touches;
        int32_t TouchCount()
        {
            return int32_t(g_Touches.size());
        }
        // An index outside the list returns false and leaves the destination as it was.
        bool GetTouch(int32_t index, Touch& destination)
        {
            if (index < 0 || index >= int32_t(g_Touches.size()))
                return false;
            destination = g_Touches[size_t(index)];
            return true;
        }
    } // namespace

    void WidgetTest::SetUpTestSuite()
    {
        ScriptingTest::SetUpTestSuite();
    }

    // The order matters: native classes, then scripting, then internal calls, then the globals
    // that frames and components use. TearDown has to undo each global set here.
    void WidgetTest::SetUp()
    {
        // Before the scripting manager is made: it maps native types to managed classes by
        // their type index when it starts.
        RegisterWidgetClasses();
        ScriptingTest::SetUp();
        // Map the UI module's native classes to their managed ones (Canvas, CanvasRenderer
        // ...), which the base fixture's map may predate.
        GetScriptingManager().RebuildClassTypeMap();
        RegisterWidgetInternalCalls();
        ScriptingRuntime::OpenAssembly("KolviEngine.UI.dll");

        // The mode is held as an int, which spares the header the graphics device's enum; TearDown
        // casts it back.
        m_PreviousMode = int(GetGfxThreadingMode());
        SetGfxThreadingMode(kGfxThreadingModeDirectDevice);
        m_PreviousDevice = GetGfxDeviceUnchecked();
        m_PreviousReal = GetRealGfxDeviceAlt();
        m_Device = KOLVI_NEW(GfxDeviceRecorder, kMemGfxDevice)(kMemGfxDevice);
        // Both device pointers name the one recorder, so TearDown clears both but frees it once.
        SetGfxDevice(m_Device);
        SetRealGfxDevice(m_Device);
        InitializeFastPropertyNames();
        UI::CanvasManager::Create();

        // The virtual clock goes in before the time manager is made, so the manager does not start
        // out on real time.
        m_Clock = new VirtualProcessClock();
        SetProcessClock(m_Clock);
        m_Time = Object::Produce<TimeManager>();
        m_Time->Reset();
        SetManagerInContext(kTimeManager, m_Time);
        m_Input = Object::Produce<InputManager>();
        m_Input->Reset();
        SetManagerInContext(kInputManager, m_Input);
        // These statics outlive a test, so they are set back to their defaults here.
        g_Touches.clear();
        WidgetScreen::s_Width = 800;
        WidgetScreen::s_Height = 600;
        WidgetScreen::s_Dpi = 0;
        m_PreviousScreen = GetScreenManagerPtr();
        m_Screen = new WidgetScreen();
        SetScreenManager(m_Screen);
        struct WidgetTouches : NullTouchSource
        {
            // The namespace qualification is needed: an unqualified TouchCount() would find this
            // member and call itself without end. The same holds for GetTouch below.
            int32_t TouchCount() override { return widget_tests::TouchCount(); }
            bool GetTouch(int32_t index, Touch& destination) override
            {
                return widget_tests::GetTouch(index, destination);
            }
        };
        // Static because the touch source is installed by pointer and has to outlive this call. It
        // holds no touches itself; they are in g_Touches.
        static WidgetTouches s_Touches;
        TouchSource::Set(&s_Touches);
    }

    // Objects go first, while scripting can still map wrappers to natives, then scripting, then
    // the managers and the device. A global is cleared or replaced before its object is freed, so
    // a lookup cannot return a dead pointer.
    void WidgetTest::TearDown()
    {
        // A wrapper whose native object is already gone, such as one the test destroyed, gives
        // null and is skipped.
        for (Ref<KolviEngine::GameObject>& go : m_Roots)
            if (Object* native = Scripting::GetEngineObjectFromWrapper(go.raw()))
                GameObjectUtility::DestroyObjectHighLevel(static_cast<GameObject*>(native));
        // The references are dropped before scripting shuts down, so none is held past it.
        m_Roots.clear();
        ScriptingTest::TearDown();
        TouchSource::Set(nullptr);
        SetManagerInContext(kInputManager, nullptr);
        Object::DestroyAndFree(m_Input);
        SetManagerInContext(kTimeManager, nullptr);
        Object::DestroyAndFree(m_Time);
        SetProcessClock(nullptr);
        delete m_Clock;
        // The canvas manager goes while the recorder is still the current device.
        UI::CanvasManager::Destroy();
        SetScreenManager(m_PreviousScreen);
        delete m_Screen;
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        KolviDeleteImpl(m_Device, kMemGfxDevice);
        SetGfxDevice(m_PreviousDevice);
        SetRealGfxDevice(m_PreviousReal);
        SetGfxThreadingMode(GfxThreadingMode(m_PreviousMode));
    }

    // "Image" is looked up in KolviEngine.UI, while "EventSystems.EventSystem" drops its prefix
    // and is looked up as "EventSystem" in KolviEngine.EventSystems. An assembly that does not
    // open gives null, which AddScript reports as a test failure.
    ScriptingClassPtr WidgetTest::UIClass(const char* name)
    {
        ScriptingAssemblyPtr assembly = ScriptingRuntime::OpenAssembly("KolviEngine.UI.dll");
        if (assembly == nullptr)
            return nullptr;
        ScriptingImagePtr image = ScriptingRuntime::AssemblyGetImage(assembly);
        const char* prefix = "EventSystems.";
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0)
            return ScriptingClassFromName(image, "KolviEngine.EventSystems", name + std::strlen(prefix));
        return ScriptingClassFromName(image, "KolviEngine.UI", name);
    }

    Ref<KolviEngine::GameObject> WidgetTest::MakeUI(const char* name, Ref<KolviEngine::GameObject> parent)
    {
        GameObject* go = GameObjectUtility::CreateGameObject(name, "RectTransform", nullptr);
        Ref<KolviEngine::GameObject> wrapper =
            Ref<KolviEngine::GameObject>::FromRaw(Scripting::GetManagedWrapperForObject(go));
        // Just the parentless objects join m_Roots; a child is left to the destruction of its
        // root.
        if (parent)
            wrapper->get_transform()->SetParent(parent->get_transform(), false);
        else
            m_Roots.push_back(wrapper);
        return wrapper;
    }

    Ref<KolviEngine::GameObject> WidgetTest::MakePlain(const char* name)
    {
        GameObject* go = GameObjectUtility::CreateGameObject(name, "Transform", nullptr);
        m_Roots.push_back(Ref<KolviEngine::GameObject>::FromRaw(Scripting::GetManagedWrapperForObject(go)));
        return m_Roots.back();
    }

    // The Canvas component has to be added before its managed wrapper can be fetched to set the
    // render mode.
    Ref<KolviEngine::GameObject> WidgetTest::MakeCanvas(const char* name)
    {
        Ref<KolviEngine::GameObject> canvas = MakeUI(name);
        AddNative(canvas, "Canvas");
        canvas->GetComponent<KolviEngine::Canvas>()->set_renderMode(KolviEngine::RenderMode::ScreenSpaceOverlay);
        return canvas;
    }

    // A component that cannot be added is recorded as a failure with the engine's error text, but
    // the test goes on.
    void WidgetTest::AddNative(Ref<KolviEngine::GameObject> go, const char* className)
    {
        GameObject* native = static_cast<GameObject*>(Scripting::GetEngineObjectFromWrapper(go.raw()));
        core::string error;
        EXPECT_NE(GameObjectUtility::AddComponentByName(*native, className, &error), nullptr) << error.c_str();
    }

    ScriptingClassPtr WidgetTest::TestClass(const char* name)
    {
        ScriptingAssemblyPtr assembly = ScriptingRuntime::OpenAssembly("KolviUITests.dll");
        if (assembly == nullptr)
            return nullptr;
        return ScriptingClassFromName(ScriptingRuntime::AssemblyGetImage(assembly), "Tests", name);
    }

    // The text must be non-null and end in a zero, since its length comes from strlen.
    Ref<KolviEngine::TextAsset> WidgetTest::MakeTextAsset(const char* text)
    {
        ::TextAsset* asset = ::Object::Produce<::TextAsset>();
        asset->SetScript(text, std::strlen(text));
        ScriptingAssemblyPtr core = ScriptingRuntime::OpenAssembly("KolviEngine.CoreModule.dll");
        ScriptingClassPtr managedClass =
            ScriptingClassFromName(ScriptingRuntime::AssemblyGetImage(core), "KolviEngine", "TextAsset");
        return Ref<KolviEngine::TextAsset>::FromRaw(
            Scripting::ConnectManagedWrapper(ScriptingObjectNew(managedClass), asset));
    }

    // This check puts the class name in the failure message; AddScriptOfClass then handles the
    // null class.
    void* WidgetTest::AddScript(Ref<KolviEngine::GameObject> go, const char* className)
    {
        ScriptingClassPtr klass = UIClass(className);
        EXPECT_NE(klass, nullptr) << className;
        return AddScriptOfClass(go, klass);
    }

    // Returns the raw managed instance, which Add and AddTestScript wrap as Ref<T> without
    // checking its type, so the class named there must really be a T.
    void* WidgetTest::AddScriptOfClass(Ref<KolviEngine::GameObject> go, ScriptingClassPtr klass)
    {
        EXPECT_NE(klass, nullptr);
        // EXPECT_NE does not end the function, so a null class has to return here.
        if (klass == nullptr)
            return nullptr;
        GameObject* native = static_cast<GameObject*>(Scripting::GetEngineObjectFromWrapper(go.raw()));
        MonoBehaviour* behaviour = AddScriptComponent(*native, klass);
        return behaviour != nullptr ? behaviour->GetInstance() : nullptr;
    }

    // Needs a RectTransform, so an object from MakeUI and not from MakePlain. With both anchors at
    // one point the size delta is the size itself. In an 800 x 600 parent, x 100 and y 50 put the
    // pivot at (500, 350) from the lower left corner.
    void WidgetTest::Place(Ref<KolviEngine::GameObject> go, float x, float y, float width, float height)
    {
        Ref<KolviEngine::RectTransform> rect = xk::Cast<KolviEngine::RectTransform>(go->get_transform());
        rect->set_anchorMin(KolviEngine::Vector2(0.5f, 0.5f));
        rect->set_anchorMax(KolviEngine::Vector2(0.5f, 0.5f));
        rect->set_sizeDelta(KolviEngine::Vector2(width, height));
        rect->set_anchoredPosition(KolviEngine::Vector2(x, y));
    }

    // WidgetScreen and the managed display calls read the same two statics, so both report the new
    // size.
    void WidgetTest::SetScreenSize(int width, int height)
    {
        WidgetScreen::s_Width = width;
        WidgetScreen::s_Height = height;
    }

    void WidgetTest::SetScreenDpi(float dpi)
    {
        WidgetScreen::s_Dpi = dpi;
    }

    // Replaces the whole list: to move a finger on or change its phase, pass a new list before the
    // next frame; an empty one reports no touches.
    void WidgetTest::SetTouches(std::vector<Touch> touches)
    {
        g_Touches = std::move(touches);
    }

    // The phase is cast unchecked, so it must be a valid TouchPhase value.
    Touch WidgetTest::MakeTouch(int32_t fingerId, int32_t phase, float x, float y)
    {
        Touch touch;
        touch.fingerId = fingerId;
        touch.phase = TouchPhase(phase);
        touch.position[0] = x;
        touch.position[1] = y;
        touch.tapCount = 1;
        return touch;
    }

    // The clock moves first, so the time manager's step covers the given seconds. Root canvases
    // take the screen size before behaviours run, and canvases update afterwards, so changes made
    // by scripts are rebuilt in the same frame. Input is open across all of it and closed last.
    void WidgetTest::Frame(double seconds)
    {
        m_Clock->AdvanceSeconds(seconds);
        m_Time->OnFrameBoundary(0);
        m_Time->AdvanceFrameTime();
        m_Input->NewInputFrame();
        UI::GetCanvasManager()->UpdateCanvasRectTransforms();
        RunFrame(seconds);
        UI::GetCanvasManager()->UpdateCanvases();
        m_Input->EndFrame();
    }

    // A managed exception skips the rest of the body, but the test continues after Run() with a
    // failure recorded.
    void WidgetTest::Run(const std::function<void()>& body)
    {
        try
        {
            body();
        }
        XK_CATCH(System::Exception, e)
        {
            ADD_FAILURE() << "managed exception: " << xk::test::Utf8(e.get()->ToString().raw());
        }
    }

    // Matches case-sensitively and returns copies in log order; a line with several matches counts
    // once, and an empty text matches every line. Earlier lines count too, so to check for one new
    // warning compare with the count taken before.
    std::vector<std::string> WidgetTest::LogsContaining(const char* text) const
    {
        std::vector<std::string> lines;
        for (const CapturedLogEntry& e : Logs())
            if (e.message.find(text) != std::string::npos)
                lines.push_back(e.message);
        return lines;
    }
} // namespace widget_tests
