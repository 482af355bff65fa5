#pragma once
// The shared fixture of the widget library's tests: the scripting bridge's fixture with
// the UI module's classes and internal calls, a recording device, the canvas manager, and
// helpers that build UI hierarchies of real game objects with the library's components
// added as scripts. Frame() runs one player-loop pass (the behaviours' updates) and the
// canvases' update (the library's rebuilds, then the native batches, which give the
// graphics their depths); the root canvases cover the screen first, as in the player
// loop. The clock advances by the given seconds.
//
// Test-only header.

#include "KolviEngine/Canvas.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/RectTransform.h"
#include "KolviEngine/TextAsset.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"
#include "xk/object.h"

#include <functional>
#include <string>
#include <vector>

class GfxDevice;
class GfxDeviceRecorder;
class InputManager;
class ScreenManager;
class TimeManager;
class VirtualProcessClock;
struct Touch;

namespace widget_tests
{
    using xk::Ref;

    class WidgetTest : public ScriptingTest
    {
      protected:
        static void SetUpTestSuite();
        void SetUp() override;
        void TearDown() override;

        // A class of the library's image ("KolviEngine.UI.dll"); namespace "KolviEngine.UI"
        // unless the name starts with "EventSystems.".
        static ScriptingClassPtr UIClass(const char* name);
        // A game object with a RectTransform under `parent` (none for a root).
        Ref<KolviEngine::GameObject> MakeUI(const char* name, Ref<KolviEngine::GameObject> parent = nullptr);
        // A root game object with a plain Transform.
        Ref<KolviEngine::GameObject> MakePlain(const char* name);
        // A root overlay canvas covering the screen.
        Ref<KolviEngine::GameObject> MakeCanvas(const char* name = "Canvas");
        // A library component (by class name, see UIClass) added as a script.
        template <class T> Ref<T> Add(Ref<KolviEngine::GameObject> go, const char* className)
        {
            return Ref<T>::FromRaw(AddScript(go, className));
        }
        // A behaviour class the tests define ("KolviUITests.dll", namespace "Tests"),
        // added as a script.
        template <class T> Ref<T> AddTestScript(Ref<KolviEngine::GameObject> go, const char* className)
        {
            return Ref<T>::FromRaw(AddScriptOfClass(go, TestClass(className)));
        }
        static ScriptingClassPtr TestClass(const char* name);
        // A new text asset holding `text`, with its managed wrapper made directly (the native
        // type map belongs to whichever script manager is current).
        static Ref<KolviEngine::TextAsset> MakeTextAsset(const char* text);
        // A script of any class added to `go` (the managed instance, or null).
        void* AddScriptOfClass(Ref<KolviEngine::GameObject> go, ScriptingClassPtr klass);
        // A native component (RectTransform, CanvasRenderer, Canvas, CanvasGroup ...).
        void AddNative(Ref<KolviEngine::GameObject> go, const char* className);
        // A rect transform set to anchors at its parent's centre, this size and position.
        static void Place(Ref<KolviEngine::GameObject> go, float x, float y, float width, float height);

        void Frame(double seconds = 0.02);
        // The touches the next frames report (position in screen pixels, y up).
        static void SetTouches(std::vector<Touch> touches);
        static Touch MakeTouch(int32_t fingerId, int32_t phase, float x, float y);
        InputManager& Input() { return *m_Input; }
        // The screen's size in pixels (800 x 600 unless set); the root canvases follow it
        // in their next update.
        static void SetScreenSize(int width, int height);
        // The screen's DPI (0, none known, unless set).
        static void SetScreenDpi(float dpi);
        // Runs `body`, failing the test with its text when a managed exception escapes it
        // (GoogleTest names it only an unknown exception).
        static void Run(const std::function<void()>& body);
        // The log lines that contain `text`.
        std::vector<std::string> LogsContaining(const char* text) const;

      private:
        void* AddScript(Ref<KolviEngine::GameObject> go, const char* className);
        std::vector<Ref<KolviEngine::GameObject>> m_Roots;
        GfxDeviceRecorder* m_Device = nullptr;
        GfxDevice* m_PreviousDevice = nullptr;
        GfxDevice* m_PreviousReal = nullptr;
        int m_PreviousMode = 0;
        TimeManager* m_Time = nullptr;
        InputManager* m_Input = nullptr;
        VirtualProcessClock* m_Clock = nullptr;
        ScreenManager* m_Screen = nullptr;
        ScreenManager* m_PreviousScreen = nullptr;
    };
} // namespace widget_tests
