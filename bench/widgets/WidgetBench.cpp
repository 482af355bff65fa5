// The widget library's frame on the CPU (a recording graphics device: no drawing):
//   BM_WidgetCanvas: an overlay canvas of 200 widgets (100 images, 50 texts of a dynamic
//     font, 50 buttons with an image), every one dirtied every frame (vertices and
//     material), then the canvases' update: the canvas update registry rebuilds each
//     graphic's mesh through the vertex helper and hands it to its canvas renderer, and the
//     canvas batches them.
//   BM_HandMadeCanvas: the same quads (the vertices the widgets built, captured once) handed
//     by a script to 200 canvas renderers every frame (a new mesh for each), then the same
//     canvas update and batching.
//   BM_WidgetAgainstHandMade: both frames in turn in one run; its counter "ratio" is the
//     widgets' time over the hand-made one (the aim is at most 2).
//   BM_GridLayoutRebuild: a grid layout group of 200 children marked for rebuild and laid
//     out by the registry, each frame.
//   BM_PackageModuleAgainstStandalone: 10 held fingers moving over a canvas of 200 buttons
//     (the widget bundle's kind: image and button, a graphic raycaster), one event-system
//     frame each: through the input package's UI input module (touch events into the
//     package's touchscreen, its manager's update running the actions' callbacks, then the
//     module's processing) against the standalone module (the same touches from the legacy
//     input) on a second copy of the scene, in turn in one run; its counter "ratio" is the
//     package module's time over the standalone one's (the aim is at most 1.5).
// Each scene has a canvas of its own, all of them active: a frame rebuilds and batches only
// the canvas it dirtied. Times are per frame.

#include "KolviEngine/Canvas.h"
#include "KolviEngine/CanvasRenderer.h"
#include "KolviEngine/Font.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Mesh.h"
#include "KolviEngine/RectTransform.h"
#include "Modules/TextRendering/Public/DynamicFontFreeType.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/FontImpl.h"
#include "Modules/UI/CanvasManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ProcessClock.h"
#include "managed/ui/tests/WidgetEnvironment.h"
#include "platform/fontkit/FontCatalog.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/LayoutGroup.h"
#include "ui/LayoutRebuilder.h"
#include "ui/Text.h"
#include "ui/VertexHelper.h"
#include "Runtime/Input/Touch.h"
#include "Runtime/Input/TouchSource.h"
#include "input/Actions/InputActions.h"
#include "input/Controls/InputControlTypes.h"
#include "input/Devices/InputManager.h"
#include "input/Events/InputEventBuffer.h"
#include "input/UI/InputSystemUIInputModule.h"
#include "ui/EventSystems/EventSystem.h"
#include "ui/EventSystems/StandaloneInputModule.h"
#include "ui/GraphicRaycaster.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
    using xk::Ref;
    using namespace KolviEngine::UI;

    // The engine as the widgets need it, made once for the program.
    struct Engine
    {
        // The steps build on each other: classes are registered before the scripting runtime
        // starts, the assembly list is set before the manager awakes, and the graphics device is
        // in place before the canvas manager is made. Keep that order when adding a step.
        Engine()
        {
            RegisterObjectModelClasses();
            RegisterTransformModule();
            widget_tests::RegisterWidgetClasses();
            RegisterScriptingClasses();
            InitializeScriptingRuntime("", "", 0, nullptr);
            MonoManager* manager = Object::Produce<MonoManager>();
            std::vector<core::string> names;
            for (const char* name :
                 {"KolviEngine.dll", "KolviEngine.CoreModule.dll", "KolviEngine.UIModule.dll",
                  "KolviEngine.TextRenderingModule.dll", "KolviEngine.UI.dll", "Kolvi.InputSystem.dll"})
                names.push_back(core::string(name));
            // The second vector runs parallel to the names, one zero for each assembly, so a name
            // added to the list above needs no other change here.
            manager->SetAssemblies(names, std::vector<int32_t>(names.size(), 0));
            manager->AwakeFromLoad(kDefaultAwakeFromLoad);
            GetScriptingManager().RebuildClassTypeMap();
            widget_tests::RegisterWidgetInternalCalls();
            SetGfxThreadingMode(kGfxThreadingModeDirectDevice);
            GfxDeviceRecorder* device = KOLVI_NEW(GfxDeviceRecorder, kMemGfxDevice)(kMemGfxDevice);
            SetGfxDevice(device);
            SetRealGfxDevice(device);
            InitializeFastPropertyNames();
            GetGraphicsCaps().maxTextureSize = 4096;
            UI::CanvasManager::Create();
            // The engine gets a virtual clock, while the benchmarks measure with
            // std::chrono::steady_clock or the library's own timer, so the reported times do not
            // come from this one.
            SetProcessClock(new VirtualProcessClock());
            TimeManager* time = Object::Produce<TimeManager>();
            time->Reset();
            SetManagerInContext(kTimeManager, time);
            InputManager* input = Object::Produce<InputManager>();
            input->Reset();
            SetManagerInContext(kInputManager, input);
            // The scenes are laid out for this size: the widget grids are centred on it, and the
            // fingers' paths, up to x 1860 and y 910, stay inside it. Change the grid and FingerAt
            // along with it.
            widget_tests::WidgetScreen::s_Width = 1920;
            widget_tests::WidgetScreen::s_Height = 1080;
            SetScreenManager(new widget_tests::WidgetScreen());
            DynamicFontFreeType::InitializeLibrary();
        }
    };

    // Each scene calls this first, so whichever benchmark runs first sets the engine up. Engine
    // has no destructor, so nothing made there is undone at exit.
    Engine& TheEngine()
    {
        static Engine s_Engine;
        return s_Engine;
    }

    // Covers just the KolviEngine.UI namespace. The event system and the input modules live in
    // other namespaces and are looked up in full where PointerScene adds them.
    ScriptingClassPtr UIClass(const char* name)
    {
        return GetScriptingClassFromAssembly("KolviEngine.UI.dll", "KolviEngine.UI", name);
    }

    // Goes from a native object to its managed wrapper. The caller picks T, which must fit the
    // object's real class.
    template <class T> Ref<T> Wrap(Object* object)
    {
        return Ref<T>::FromRaw(Scripting::GetManagedWrapperForObject(object));
    }

    // The string decides which class is created and T only types the returned reference, so the
    // two must name the same class.
    template <class T> Ref<T> AddScript(GameObject* go, const char* className)
    {
        return Ref<T>::FromRaw(AddScriptComponent(*go, UIClass(className))->GetInstance());
    }

    // A null parent leaves the object at the root, as for canvases and the event system. The
    // parent is set before the size and position because both are relative to the parent's
    // rectangle.
    GameObject* MakeUI(const char* name, GameObject* parent, float x, float y, float w, float h)
    {
        GameObject* go = GameObjectUtility::CreateGameObject(name, "RectTransform", nullptr);
        Ref<KolviEngine::RectTransform> rect =
            xk::Cast<KolviEngine::RectTransform>(Wrap<KolviEngine::GameObject>(go)->get_transform());
        // False keeps the local values rather than the world position, so the new parent does not
        // cause compensating offsets or scale.
        if (parent != nullptr)
            rect->SetParent(Wrap<KolviEngine::GameObject>(parent)->get_transform(), false);
        rect->set_sizeDelta(KolviEngine::Vector2(w, h));
        rect->set_anchoredPosition(KolviEngine::Vector2(x, y));
        return go;
    }

    // Each call makes a separate root canvas. Overlay mode draws straight to the screen, so the
    // scenes need no camera.
    GameObject* MakeCanvas()
    {
        GameObject* canvas = MakeUI("Canvas", nullptr, 0, 0, 100, 100);
        GameObjectUtility::AddComponentByName(*canvas, "Canvas", nullptr);
        Wrap<KolviEngine::GameObject>(canvas)->GetComponent<KolviEngine::Canvas>()->set_renderMode(
            KolviEngine::RenderMode::ScreenSpaceOverlay);
        return canvas;
    }

    // The fields are filled in before AwakeFromLoad, which then sees a complete font. When the
    // catalog finds no match, the font data stays empty and just the name is left to go by.
    Ref<KolviEngine::Font> MakeFont()
    {
        std::optional<fontkit::FontDescriptor> found =
            fontkit::FontCatalog::System().MatchingDescriptor("DejaVu Sans", 0);
        TextRendering::Font* font = Object::Produce<TextRendering::Font>();
        font->Reset();
        FontImpl& f = *font->GetImpl();
        f.m_FontSize = 16;
        // Dynamic mode means glyphs are rasterized when a text asks for them, not taken from a
        // prepared character table.
        f.m_ConvertCase = kDynamicFont;
        f.m_FontNames.push_back(core::string("DejaVu Sans"));
        if (found)
        {
            std::ifstream in(found->filePath, std::ios::binary);
            f.m_FontData.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // The glyph texture starts as a single alpha texel; a dynamic font's atlas is filled as
        // glyphs are requested.
        Texture2D* texture = Object::Produce<Texture2D>();
        texture->InitTexture(1, 1, kTexFormatAlpha8, 0, 1, 1);
        font->SetTexture(PPtr<::Texture>(texture));
        font->AwakeFromLoad(kDidLoadFromDisk);
        return Wrap<KolviEngine::Font>(font);
    }

    // The canvases' rectangles are brought up to date first, so the rebuild and batching that
    // follow work with current sizes.
    void UpdateCanvases()
    {
        UI::GetCanvasManager()->UpdateCanvasRectTransforms();
        UI::GetCanvasManager()->UpdateCanvases();
    }

    // The 200 widgets in a 20 x 10 grid of 90 x 100 cells.
    struct WidgetScene
    {
        GameObject* canvas = nullptr;
        std::vector<Ref<Graphic>> graphics;

        WidgetScene()
        {
            TheEngine();
            canvas = MakeCanvas();
            Ref<KolviEngine::Font> font = MakeFont();
            for (int i = 0; i < 200; ++i)
            {
                // Widget 0 sits at (-900, -450) and widget 199, in column 19 and row 9, at (810,
                // 450). At 80 x 40 each, neighbours are 10 apart across and 60 apart down, so no
                // two overlap.
                const float x = float(i % 20) * 90 - 900, y = float(i / 20) * 100 - 450;
                const std::string name = "Widget " + std::to_string(i);
                GameObject* go = MakeUI(name.c_str(), canvas, x, y, 80, 40);
                // The renderer is added before the graphic script, which hands its mesh to it.
                GameObjectUtility::AddComponentByName(*go, "CanvasRenderer", nullptr);
                if (i < 100)
                    graphics.push_back(AddScript<Image>(go, "Image"));
                else if (i < 150)
                {
                    Ref<Text> text = AddScript<Text>(go, "Text");
                    text->set_font(font);
                    text->set_text(xk::NewStringUtf8("Label text"));
                    graphics.push_back(text);
                }
                else
                {
                    Ref<Image> image = AddScript<Image>(go, "Image");
                    // The button itself is not a graphic: its image goes into the list, and is
                    // also the target whose look the button changes with its state.
                    AddScript<Button>(go, "Button")->set_targetGraphic(image);
                    graphics.push_back(image);
                }
            }
            // One update here builds the meshes for the first time, so the first timed frame does
            // not pay for that.
            UpdateCanvases();
        }

        // SetAllDirty only marks a graphic; the rebuild happens inside UpdateCanvases. Without the
        // marks a frame would find no changed widgets and measure almost nothing.
        void Frame()
        {
            for (Ref<Graphic>& g : graphics)
                g->SetAllDirty();
            UpdateCanvases();
        }
    };

    // The same quads, handed to canvas renderers by a script every frame.
    struct HandMadeScene
    {
        GameObject* canvas = nullptr;
        std::vector<Ref<KolviEngine::CanvasRenderer>> renderers;
        // Parallel arrays for one renderer: entry v of positions, colors and uvs describes the
        // same vertex, and triangles holds indices into them.
        struct Quads
        {
            Ref<xk::Array<KolviEngine::Vector3>> positions;
            Ref<xk::Array<KolviEngine::Color32>> colors;
            Ref<xk::Array<KolviEngine::Vector2>> uvs;
            Ref<xk::Array<int32_t>> triangles;
        };
        std::vector<Quads> quads;
        Ref<KolviEngine::Material> material;
        // The collector does not see the vectors' storage: the arrays are held here too.
        std::vector<ScriptingGCHandle> keep;

        // Builds one renderer for each widget, in the same order, so both scenes submit the same
        // geometry. The arrays are filled once here; Frame only reads them.
        explicit HandMadeScene(WidgetScene& widgets)
        {
            canvas = MakeCanvas();
            material = KolviEngine::Canvas::GetDefaultCanvasMaterial();
            for (size_t i = 0; i < widgets.graphics.size(); ++i)
            {
                Ref<Graphic> g = widgets.graphics[i];
                Ref<VertexHelper> vh = xk::New<VertexHelper>();
                // Called directly on a fresh helper, outside the registry's rebuild, so the
                // widget's quads can be read back here.
                g->OnPopulateMesh(vh);
                const int32_t count = vh->get_currentVertCount();
                // Four vertices make a quad and six indices draw it: 40 vertices give 10 quads and
                // 60 indices.
                Quads q{xk::Array<KolviEngine::Vector3>::New(count), xk::Array<KolviEngine::Color32>::New(count),
                        xk::Array<KolviEngine::Vector2>::New(count), xk::Array<int32_t>::New(count / 4 * 6)};
                for (int32_t v = 0; v < count; ++v)
                {
                    KolviEngine::UIVertex vertex;
                    vh->PopulateUIVertex(vertex, v);
                    // Position, colour and the first uv set are all that is captured; the
                    // hand-made mesh has no other vertex data.
                    q.positions->at_unchecked(v) = vertex.position;
                    q.colors->at_unchecked(v) = vertex.color;
                    q.uvs->at_unchecked(v) = vertex.uv0;
                }
                int32_t index = 0;
                // Each quad becomes two triangles sharing the diagonal from corner 0 to corner 2.
                // For 8 vertices the loop runs twice, and the second quad writes 4, 5, 6, 6, 7, 4.
                // The bound stops before a quad that lacks its fourth vertex.
                for (int32_t quad = 0; quad * 4 + 3 < count; ++quad)
                    for (int32_t corner : {0, 1, 2, 2, 3, 0})
                        q.triangles->at_unchecked(index++) = quad * 4 + corner;
                for (ScriptingObjectPtr held :
                     {ScriptingObjectPtr(q.positions.raw()), ScriptingObjectPtr(q.colors.raw()),
                      ScriptingObjectPtr(q.uvs.raw()), ScriptingObjectPtr(q.triangles.raw())})
                {
                    // The handle is made in its place in the vector and acquired there. Each
                    // widget adds four strong handles, held as long as the scene, since Frame uses
                    // the arrays every time.
                    keep.emplace_back();
                    keep.back().AcquireStrong(held);
                }
                quads.push_back(q);
                const std::string name = "Quads " + std::to_string(i);
                Ref<KolviEngine::RectTransform> source = g->get_rectTransform();
                // The position is copied from the widget, so both canvases have the same overlaps
                // and the batching faces the same layout.
                GameObject* go = MakeUI(name.c_str(), canvas, source->get_anchoredPosition().x,
                                        source->get_anchoredPosition().y, 80, 40);
                GameObjectUtility::AddComponentByName(*go, "CanvasRenderer", nullptr);
                renderers.push_back(Wrap<KolviEngine::GameObject>(go)->GetComponent<KolviEngine::CanvasRenderer>());
            }
            // As in WidgetScene, the first update happens before any timing.
            UpdateCanvases();
        }

        void Frame()
        {
            for (size_t i = 0; i < renderers.size(); ++i)
            {
                // A new mesh for each renderer every frame is part of the cost being compared, so
                // it must not be cached.
                Ref<KolviEngine::Mesh> mesh = xk::New<KolviEngine::Mesh>();
                // Vertices go in before the triangles, because the indices refer to them.
                mesh->set_vertices(quads[i].positions);
                mesh->set_colors32(quads[i].colors);
                mesh->set_uv(quads[i].uvs);
                mesh->set_triangles(quads[i].triangles);
                renderers[i]->SetMesh(mesh);
                renderers[i]->SetMaterialAndTexture(material, nullptr);
                // The engine-side mesh is not left to the collector: destroying it right after the
                // hand-over keeps 200 meshes a frame from piling up during a long run.
                KolviEngine::Object::DestroyImmediate(mesh);
            }
            UpdateCanvases();
        }
    };

    WidgetScene& Widgets()
    {
        static WidgetScene s_Scene;
        return s_Scene;
    }

    // Building this scene also builds the widget scene, because it captures that scene's quads.
    // One call therefore makes both.
    HandMadeScene& HandMade()
    {
        static HandMadeScene s_Scene(Widgets());
        return s_Scene;
    }

    void BM_WidgetCanvas(benchmark::State& state)
    {
        // Makes both scenes before the loop, so the hand-made canvas is present here as it is in
        // the other two canvas benchmarks, and an update walks over the same two.
        HandMade();
        for (auto _ : state)
            Widgets().Frame();
    }
    BENCHMARK(BM_WidgetCanvas)->Unit(benchmark::kMicrosecond);

    void BM_HandMadeCanvas(benchmark::State& state)
    {
        for (auto _ : state)
            HandMade().Frame();
    }
    BENCHMARK(BM_HandMadeCanvas)->Unit(benchmark::kMicrosecond);

    // The frames alternate inside one loop, so a change in machine speed or temperature affects
    // both sides alike, which separate runs would not ensure.
    void BM_WidgetAgainstHandMade(benchmark::State& state)
    {
        HandMade();
        double widgetSeconds = 0, handSeconds = 0;
        for (auto _ : state)
        {
            using Clock = std::chrono::steady_clock;
            const Clock::time_point a = Clock::now();
            Widgets().Frame();
            const Clock::time_point b = Clock::now();
            const Clock::time_point c = Clock::now();
            HandMade().Frame();
            const Clock::time_point d = Clock::now();
            widgetSeconds += std::chrono::duration<double>(b - a).count();
            handSeconds += std::chrono::duration<double>(d - c).count();
        }
        const double frames = double(state.iterations());
        // Seconds summed over the run become microseconds a frame: 0.5 s over 1,000 frames gives
        // 500. The test for zero avoids a division when no frame ran.
        state.counters["widgetUs"] = frames > 0 ? widgetSeconds / frames * 1e6 : 0;
        state.counters["handMadeUs"] = frames > 0 ? handSeconds / frames * 1e6 : 0;
        // This is the ratio of the two sums, not the mean of the frames' ratios, so a single odd
        // frame weighs little: 0.3 s against 0.2 s gives 1.5.
        state.counters["ratio"] = handSeconds > 0 ? widgetSeconds / handSeconds : 0;
    }
    BENCHMARK(BM_WidgetAgainstHandMade)->Unit(benchmark::kMicrosecond);

    void BM_GridLayoutRebuild(benchmark::State& state)
    {
        TheEngine();
        // The library may call the function several times with different iteration counts. The
        // statics keep one grid for all the calls, and a null canvas marks the first.
        static GameObject* s_Canvas = nullptr;
        static Ref<GridLayoutGroup> s_Grid;
        if (s_Canvas == nullptr)
        {
            s_Canvas = MakeCanvas();
            GameObject* grid = MakeUI("Grid", s_Canvas, 0, 0, 1800, 1000);
            s_Grid = AddScript<GridLayoutGroup>(grid, "GridLayoutGroup");
            // With 10 of spacing, 20 columns take 20 * 80 + 19 * 10 = 1790 of the 1800 width and a
            // 21st does not fit. The 200 children therefore form 10 rows, 490 high.
            s_Grid->set_cellSize(KolviEngine::Vector2(80, 40));
            s_Grid->set_spacing(KolviEngine::Vector2(10, 10));
            // The children's own size of 10 x 10 does not matter, since the grid gives each child
            // the cell size.
            for (int i = 0; i < 200; ++i)
                MakeUI(("Cell " + std::to_string(i)).c_str(), grid, 0, 0, 10, 10);
            UpdateCanvases();
        }
        Ref<KolviEngine::RectTransform> rect = xk::Cast<KolviEngine::RectTransform>(s_Grid->get_transform());
        for (auto _ : state)
        {
            // Marking only queues the layout root. The registry does the layout during
            // UpdateCanvases, so both calls are needed in each iteration.
            LayoutRebuilder::MarkLayoutForRebuild(rect);
            UpdateCanvases();
        }
    }
    BENCHMARK(BM_GridLayoutRebuild)->Unit(benchmark::kMicrosecond);

    // The fingers' touches for the legacy input, as the platform's back end would give them.
    std::vector<Touch> g_LegacyTouches;
    // Serves the global list that PointerScene::Frame refills for the standalone scene. An index
    // out of range returns false and leaves the destination as it was.
    struct BenchTouches : NullTouchSource
    {
        int32_t TouchCount() override { return int32_t(g_LegacyTouches.size()); }
        bool GetTouch(int32_t index, Touch& destination) override
        {
            if (index < 0 || index >= int32_t(g_LegacyTouches.size()))
                return false;
            destination = g_LegacyTouches[size_t(index)];
            return true;
        }
    };

    // Finger 9 is at y = 100 + 9 * 90 = 910, still inside the 1080 high screen; a larger count
    // must keep that true.
    constexpr int kFingers = 10;

    // Finger i's position at frame n: each sweeps its own row of the grid back and forth.
    KolviEngine::Vector2 FingerAt(int finger, int64_t frame)
    {
        // A triangle wave of 120 frames. Frame 0 gives x = 60, frame 30 gives 960, frame 60 the
        // far end at 1860, frame 90 again 960, and frame 120 starts over at 60.
        const float phase = float(frame % 120) / 120.0f;
        const float sweep = phase < 0.5f ? phase * 2 : 2 - phase * 2;
        return KolviEngine::Vector2(60 + sweep * 1800, 100 + float(finger) * 90);
    }

    // 200 buttons with images in a 20 x 10 grid under a graphic raycaster, and an event system
    // with one of the two modules.
    struct PointerScene
    {
        Ref<KolviEngine::EventSystems::EventSystem> events;

        // Both variants share the canvas and event system code and differ only in the module, so
        // the measured difference comes from the input path and not from the scene.
        explicit PointerScene(bool packageModule)
        {
            TheEngine();
            GameObject* canvas = MakeCanvas();
            AddScript<GraphicRaycaster>(canvas, "GraphicRaycaster");
            for (int i = 0; i < 200; ++i)
            {
                const float x = float(i % 20) * 90 - 900, y = float(i / 20) * 100 - 450;
                GameObject* go = MakeUI(("Button " + std::to_string(i)).c_str(), canvas, x, y, 80, 40);
                GameObjectUtility::AddComponentByName(*go, "CanvasRenderer", nullptr);
                AddScript<Image>(go, "Image");
                AddScript<Button>(go, "Button");
            }
            GameObject* system = MakeUI("EventSystem", nullptr, 0, 0, 10, 10);
            events = Ref<KolviEngine::EventSystems::EventSystem>::FromRaw(
                AddScriptComponent(*system, GetScriptingClassFromAssembly("KolviEngine.UI.dll",
                                                                          "KolviEngine.EventSystems", "EventSystem"))
                    ->GetInstance());
            // Leaving here keeps module null, and that null is what Frame tests to choose the
            // legacy path.
            if (!packageModule)
            {
                AddScriptComponent(*system,
                                   GetScriptingClassFromAssembly("KolviEngine.UI.dll", "KolviEngine.EventSystems",
                                                                 "StandaloneInputModule"));
                return;
            }
            namespace kis = KolviEngine::InputSystem;
            module = Ref<kis::UI::InputSystemUIInputModule>::FromRaw(
                AddScriptComponent(*system,
                                   GetScriptingClassFromAssembly("Kolvi.InputSystem.dll", "KolviEngine.InputSystem.UI",
                                                                 "InputSystemUIInputModule"))
                    ->GetInstance());
            // The bindings use touch*, which matches every touch control of the device, so one
            // Point and one LeftClick action serve all ten fingers. PassThrough reports each
            // control's change instead of settling on one control.
            module->SetAction(kis::UI::UIAction::Point,
                              kis::InputActionReference::Create(Package().asset->FindAction("UI/Point")));
            module->SetAction(kis::UI::UIAction::LeftClick,
                              kis::InputActionReference::Create(Package().asset->FindAction("UI/LeftClick")));
            // The module was enabled when it was added, before it had any actions. Switching it
            // off and on runs its enable step again with both references set.
            module->set_enabled(false);
            module->set_enabled(true);
        }
        Ref<KolviEngine::InputSystem::UI::InputSystemUIInputModule> module;

        // The package's manager, touchscreen and actions, made once.
        struct PackageInput
        {
            KolviEngine::InputSystem::InputManager manager;
            KolviEngine::InputSystem::Touchscreen* touchscreen = nullptr;
            std::unique_ptr<KolviEngine::InputSystem::InputActionAsset> asset;
            KolviEngine::InputSystem::LowLevel::InputEventBuffer pending;
            // Time and event id carry on from frame to frame, so later events are newer than
            // earlier ones. Ten fingers at 1 ms each move the time on by 10 ms a frame.
            double time = 1.0;
            uint32_t eventId = 0;
        };
        // Made on first use and never deleted, so the device pointer and the actions stay valid as
        // long as a scene can use them. The reference cast throws if the device made is not a
        // touchscreen.
        static PackageInput& Package()
        {
            static PackageInput* s_Package = []
            {
                auto* package = new PackageInput();
                package->touchscreen =
                    &dynamic_cast<KolviEngine::InputSystem::Touchscreen&>(package->manager.AddDevice("Touchscreen"));
                package->asset = KolviEngine::InputSystem::InputActionAsset::FromJson(
                    R"json({"name": "Bench", "maps": [{"name": "UI", "actions": [
                        {"name": "Point", "type": "PassThrough"}, {"name": "LeftClick", "type": "PassThrough"}],
                      "bindings": [{"path": "<Touchscreen>/touch*/position", "action": "Point"},
                                   {"path": "<Touchscreen>/touch*/press", "action": "LeftClick"}]}]})json");
                return package;
            }();
            return *s_Package;
        }

        // Feeds one frame of finger positions through the scene's own input path, then runs its
        // event system. The input has to be delivered before events->Update, where the module
        // processes it. Frame 0 puts the fingers down and later frames only move them.
        void Frame(int64_t frame)
        {
            // Two event systems are alive in this benchmark, so each scene makes its own the
            // current one before updating it.
            KolviEngine::EventSystems::EventSystem::set_current(events);
            if (module.raw())
            {
                namespace ll = KolviEngine::InputSystem::LowLevel;
                PackageInput& package = Package();
                for (int finger = 0; finger < kFingers; ++finger)
                {
                    KolviEngine::InputSystem::TouchState touch;
                    touch.touchId = finger + 1;
                    const KolviEngine::Vector2 at = FingerAt(finger, frame);
                    touch.position = {at.x, at.y};
                    touch.SetPhase(frame == 0 ? KolviEngine::InputSystem::TouchPhase::Began
                                              : KolviEngine::InputSystem::TouchPhase::Moved);
                    // An event is a header followed by the state's bytes, so the size is the
                    // payload's offset plus the touch. The same size is used to reserve the space
                    // and to fill in the header.
                    const uint32_t size = ll::StateEvent::kStateOffset + uint32_t(sizeof(touch));
                    ll::InputEvent* event = package.pending.AllocateEvent(size);
                    package.time += 0.001;
                    *event =
                        ll::InputEvent::Make(ll::StateEvent::Type, size, package.touchscreen->deviceId(), package.time);
                    auto* state = reinterpret_cast<ll::StateEvent*>(event);
                    state->stateFormat = KolviEngine::InputSystem::TouchState::kFormat;
                    // The touch is copied byte for byte behind the header, and the format code set
                    // above tells the reader how to interpret it.
                    std::memcpy(state->state(), &touch, sizeof(touch));
                    // The id is set last, because assigning the whole header above would overwrite
                    // an earlier one. Counting before use makes the first id 1.
                    ll::InputEventPtr(event).SetId(++package.eventId);
                }
                package.manager.Update(KolviEngine::InputSystem::InputUpdateType::Dynamic, package.pending);
                package.pending.Reset();
            }
            else
            {
                // The list is replaced in full before NewInputFrame, so the input manager finds
                // this frame's touches when it asks the touch source.
                g_LegacyTouches.clear();
                for (int finger = 0; finger < kFingers; ++finger)
                {
                    Touch touch;
                    touch.fingerId = finger;
                    touch.phase = frame == 0 ? kTouchPhaseBegan : kTouchPhaseMoved;
                    const KolviEngine::Vector2 at = FingerAt(finger, frame);
                    touch.position[0] = at.x;
                    touch.position[1] = at.y;
                    touch.tapCount = 1;
                    g_LegacyTouches.push_back(touch);
                }
                GetInputManager().NewInputFrame();
            }
            events->Update();
        }
    };

    void BM_PackageModuleAgainstStandalone(benchmark::State& state)
    {
        TheEngine();
        // Static because the touch source keeps being referred to by address after this function
        // returns.
        static BenchTouches s_Touches;
        TouchSource::Set(&s_Touches);
        // Both scenes are made before the loop and never deleted, so repeated calls reuse them and
        // their set-up is not in the times.
        static PointerScene* s_Package = new PointerScene(true);
        static PointerScene* s_Standalone = new PointerScene(false);
        // Builds the new buttons' graphics and canvas rectangles before the first raycast needs
        // them.
        UpdateCanvases();
        double packageSeconds = 0, standaloneSeconds = 0;
        int64_t frame = 0;
        for (auto _ : state)
        {
            using Clock = std::chrono::steady_clock;
            // Three clock readings split the iteration: b ends the package's part and starts the
            // standalone one's. Making up the touches falls inside both parts.
            const Clock::time_point a = Clock::now();
            s_Package->Frame(frame);
            const Clock::time_point b = Clock::now();
            s_Standalone->Frame(frame);
            const Clock::time_point c = Clock::now();
            packageSeconds += std::chrono::duration<double>(b - a).count();
            standaloneSeconds += std::chrono::duration<double>(c - b).count();
            // Both scenes get the same number in an iteration, so their fingers are at the same
            // positions.
            ++frame;
        }
        const double frames = double(state.iterations());
        state.counters["packageUs"] = frames > 0 ? packageSeconds / frames * 1e6 : 0;
        state.counters["standaloneUs"] = frames > 0 ? standaloneSeconds / frames * 1e6 : 0;
        state.counters["ratio"] = standaloneSeconds > 0 ? packageSeconds / standaloneSeconds : 0;
        // Read after the last frame, this shows how many pointers the package's module is
        // tracking, to be compared with kFingers when judging whether the touches reached it.
        state.counters["pointers"] = s_Package->module->get_pointerCount();
    }
    BENCHMARK(BM_PackageModuleAgainstStandalone)->Unit(benchmark::kMicrosecond);
} // namespace
