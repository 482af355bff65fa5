// The GUI layer over a test element type: the hit test's rules (camera viewport, culling
// mask without layer 2, half-open rectangles, greatest z with the lowest instance ID on a
// tie, destroyed elements), pending registrations reaching the set when the layer draws,
// the drawing order, and the managed GUILayer.HitTest through the real internal call.
#include "KolviEngine/GUILayer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Transform/Transform.h"
#include "xk/exception.h"

#include <algorithm>
#include <vector>

// An element with a fixed screen rectangle that records when it is drawn.
class TestGUIElement : public GUIElement
{
    DECLARE_OBJECT_CLASS(TestGUIElement, GUIElement)

  public:
    TestGUIElement(MemLabelId label, ObjectCreationMode mode) : GUIElement(label, mode) {}

    void AddToManager() override { GUILayer::AddElement(*this); }
    void RemoveFromManager() override { GUILayer::RemoveElement(*this); }
    void RenderGUIElement(const Rectf&, ShaderPassContext&) override { DrawLog().push_back(GetInstanceID()); }
    Rectf GetScreenRect(const Rectf&) override { return m_Rect; }

    static std::vector<int32_t>& DrawLog()
    {
        static std::vector<int32_t> s_Log;
        return s_Log;
    }

    Rectf m_Rect;

  protected:
    ~TestGUIElement() override = default;
};

DEFINE_OBJECT_FACTORY(TestGUIElement)
IMPLEMENT_REGISTER_CLASS_FULL(TestGUIElement, "TestGUIElement", "", "Core", 95620,
                              KOLVI_OBJECT_FACTORY_NAME(TestGUIElement), nullptr, nullptr, nullptr, nullptr, 0)

namespace gui_layer_tests
{
    using xk::Ref;

    // The screen the hit test scales viewport points by.
    class FixedScreen : public ScreenManager
    {
      public:
        int GetWidth() const override { return 100; }
        int GetHeight() const override { return 50; }
    };

    constexpr int kHiddenLayer = 5;

    // A camera (target 100 x 50, every layer but kHiddenLayer) with a GUI layer, and test
    // elements made on demand.
    class GUILayerTest : public ScriptingTest
    {
      protected:
        void SetUp() override
        {
            RegisterCameraClass();
            RegisterGUILayerClasses();
            static bool s_Registered = false;
            if (!s_Registered)
            {
                s_Registered = true;
                RegisterClass_TestGUIElement();
                TypeManager::InitializeAllTypes();
            }
            ScriptingTest::SetUp();
            RegisterGUILayerInternalCalls();
            RegisterObjectBindings();
            RegisterGameObjectBindings();
            RegisterDebugBindings();
            GUILayer::InitializeClass();
            m_PreviousScreen = GetScreenManagerPtr();
            SetScreenManager(&m_Screen);
            m_Eye = GameObjectUtility::CreateGameObject("Eye", "Transform", "Camera", "GUILayer", nullptr);
            m_Camera = m_Eye->QueryComponent<Camera>();
            m_Camera->SetTargetSizeOverride(100, 50);
            m_Camera->SetCullingMask(~(1u << kHiddenLayer));
            m_Layer = m_Eye->QueryComponent<GUILayer>();
            TestGUIElement::DrawLog().clear();
        }
        void TearDown() override
        {
            for (GameObject* object : m_Made)
                GameObjectUtility::DestroyObjectHighLevel(object);
            m_Made.clear();
            // The departures reach the registry, which is left as it was found.
            Draw(0);
            GameObjectUtility::DestroyObjectHighLevel(m_Eye);
            SetScreenManager(m_PreviousScreen);
            ScriptingTest::TearDown();
        }

        TestGUIElement* MakeElement(const Rectf& rect, float z, int layer = 0)
        {
            GameObject* object = GameObjectUtility::CreateGameObject("Element", "Transform", nullptr);
            object->SetLayer(layer);
            object->QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 0, z));
            TestGUIElement* element =
                static_cast<TestGUIElement*>(GameObjectUtility::AddComponent(*object, TypeOf<TestGUIElement>()));
            element->m_Rect = rect;
            m_Made.push_back(object);
            return element;
        }
        void Draw(uint32_t cullingMask)
        {
            m_Layer->RenderElements(cullingMask, Rectf(0, 0, 100, 50), GetDefaultPassContext());
        }

        FixedScreen m_Screen;
        ScreenManager* m_PreviousScreen = nullptr;
        GameObject* m_Eye = nullptr;
        Camera* m_Camera = nullptr;
        GUILayer* m_Layer = nullptr;
        std::vector<GameObject*> m_Made;
    };

    TEST_F(GUILayerTest, HitTestPicksTheTopmostElementTheCameraDraws)
    {
        TestGUIElement* a = MakeElement(Rectf(10, 10, 20, 20), 0.0f);
        TestGUIElement* b = MakeElement(Rectf(20, 20, 20, 20), 1.0f);
        TestGUIElement* sameZ = MakeElement(Rectf(20, 20, 20, 20), 1.0f);
        MakeElement(Rectf(0, 0, 100, 50), 5.0f, 2);            // layer 2: never hit
        MakeElement(Rectf(0, 0, 100, 50), 9.0f, kHiddenLayer); // not drawn by this camera
        // On equal z the lower instance ID wins, whichever element came first.
        TestGUIElement* top = b->GetInstanceID() < sameZ->GetInstanceID() ? b : sameZ;
        EXPECT_EQ(nullptr, m_Layer->HitTest(Vector2f(25, 25))) << "registrations wait for the next draw";
        Draw(~0u);

        struct Case
        {
            Vector2f point;
            GUIElement* expected;
        } cases[] = {
            {{10, 10}, a},         // lower edges are inside
            {{29.5f, 15}, a},      //
            {{30, 15}, nullptr},   // upper edges are outside
            {{15, 30}, nullptr},   //
            {{25, 25}, top},       // overlap: greater z, then the lower instance ID
            {{39.9f, 39.9f}, top}, //
            {{5, 5}, nullptr},     // only the layer-2 and hidden-layer elements cover it
            {{100, 10}, nullptr},  // outside the viewport
            {{-1, 10}, nullptr},   //
            {{10, 50}, nullptr},   //
        };
        for (const Case& c : cases)
            EXPECT_EQ(c.expected, m_Layer->HitTest(c.point)) << c.point.x << ", " << c.point.y;
    }

    TEST_F(GUILayerTest, HitTestScalesTheViewportPointByTheScreen)
    {
        // The camera draws into the right half of the target; the screen is 100 x 50.
        m_Camera->SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 1));
        TestGUIElement* element = MakeElement(Rectf(0, 0, 20, 50), 0.0f);
        Draw(~0u);
        EXPECT_EQ(nullptr, m_Layer->HitTest(Vector2f(40, 10))) << "left of the viewport";
        // (55, 10) is viewport x 0.1, which is screen x 10.
        EXPECT_EQ(element, m_Layer->HitTest(Vector2f(55, 10)));
        EXPECT_EQ(nullptr, m_Layer->HitTest(Vector2f(65, 10))) << "viewport x 0.3 is screen x 30";
    }

    TEST_F(GUILayerTest, DepartedAndDestroyedElementsAreNotHit)
    {
        TestGUIElement* a = MakeElement(Rectf(0, 0, 50, 50), 0.0f);
        TestGUIElement* b = MakeElement(Rectf(0, 0, 50, 50), 1.0f);
        Draw(~0u);
        EXPECT_EQ(b, m_Layer->HitTest(Vector2f(5, 5)));
        // Disabled: still registered until the layer draws again.
        b->SetEnabled(false);
        EXPECT_EQ(b, m_Layer->HitTest(Vector2f(5, 5)));
        Draw(~0u);
        EXPECT_EQ(a, m_Layer->HitTest(Vector2f(5, 5)));
        EXPECT_EQ(1u, GUILayer::GetElementCount());
        // Destroyed at once: its ID resolves to nothing and is skipped.
        GameObject* holder = a->GetGameObjectPtr();
        m_Made.erase(std::find(m_Made.begin(), m_Made.end(), holder));
        GameObjectUtility::DestroyObjectHighLevel(holder);
        EXPECT_EQ(nullptr, m_Layer->HitTest(Vector2f(5, 5)));
    }

    TEST_F(GUILayerTest, ALayerWithoutACameraHitsNothing)
    {
        MakeElement(Rectf(0, 0, 100, 50), 0.0f);
        Draw(~0u);
        GameObject* bare = GameObjectUtility::CreateGameObject("Bare", "Transform", "GUILayer", nullptr);
        m_Made.push_back(bare);
        EXPECT_EQ(nullptr, bare->QueryComponent<GUILayer>()->HitTest(Vector2f(5, 5)));
        EXPECT_NE(nullptr, m_Layer->HitTest(Vector2f(5, 5)));
    }

    TEST_F(GUILayerTest, DrawingGoesBackToFrontOverTheLayersAsked)
    {
        TestGUIElement* front = MakeElement(Rectf(0, 0, 10, 10), 3.0f);
        TestGUIElement* back = MakeElement(Rectf(0, 0, 10, 10), -1.0f);
        TestGUIElement* middle = MakeElement(Rectf(0, 0, 10, 10), 1.0f);
        TestGUIElement* hidden = MakeElement(Rectf(0, 0, 10, 10), 0.0f, kHiddenLayer);
        Draw(~(1u << kHiddenLayer));
        const std::vector<int32_t> expected = {back->GetInstanceID(), middle->GetInstanceID(), front->GetInstanceID()};
        EXPECT_EQ(expected, TestGUIElement::DrawLog());
        TestGUIElement::DrawLog().clear();
        Draw(1u << kHiddenLayer);
        EXPECT_EQ(std::vector<int32_t>{hidden->GetInstanceID()}, TestGUIElement::DrawLog());
    }

    TEST_F(GUILayerTest, ScriptsHitTestThroughTheInternalCall)
    {
        TestGUIElement* element = MakeElement(Rectf(10, 10, 20, 20), 0.0f);
        Draw(~0u);
        Ref<KolviEngine::GUILayer> layer =
            Ref<KolviEngine::GUILayer>::FromRaw(Scripting::GetManagedWrapperForObject(m_Layer));
        Ref<KolviEngine::GUIElement> hit = layer->HitTest(KolviEngine::Vector3(15, 15, 7));
        EXPECT_EQ(Scripting::GetManagedWrapperForObject(element), hit.raw());
        EXPECT_EQ(nullptr, layer->HitTest(KolviEngine::Vector3(50, 40, 0)).raw());

        GameObject* bare = GameObjectUtility::CreateGameObject("Bare", "Transform", "GUILayer", nullptr);
        Ref<KolviEngine::GUILayer> gone = Ref<KolviEngine::GUILayer>::FromRaw(
            Scripting::GetManagedWrapperForObject(bare->QueryComponent<GUILayer>()));
        GameObjectUtility::DestroyObjectHighLevel(bare);
        EXPECT_THROW(gone->HitTest(KolviEngine::Vector3(15, 15, 0)), xk::Thrown<System::NullReferenceException>);
    }
} // namespace gui_layer_tests
