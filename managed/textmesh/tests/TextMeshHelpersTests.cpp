// The package's supporting parts: the update manager's queues and scale changes, the canvas
// registry, tweens, setters, pools and notifications, small records and helpers, the default
// controls' factory, the mask stencil id and the settings.

#include "textmesh/GLR_Collections.h"
#include "textmesh/GLR_DefaultControls.h"
#include "textmesh/GLR_Dropdown.h"
#include "textmesh/GLR_InputField.h"
#include "textmesh/GLR_MaterialManager.h"
#include "textmesh/GLR_Settings.h"
#include "textmesh/GLR_SmallHelpers.h"
#include "textmesh/GLR_Tweens.h"
#include "textmesh/GLR_UpdateManager.h"
#include "textmesh/ShaderUtilities.h"
#include "textmesh/tests/TextMeshTestFixture.h"
#include "KolviEngine/TextAsset.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"
#include "ui/Image.h"
#include "ui/LayoutElement.h"
#include "ui/Mask.h"
#include "ui/RectMask2D.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace textmesh_tests
{
    TEST_F(TextMeshTest, TheUpdateManagerQueuesEachComponentOnceAndDrainsInOrder)
    {
        // Both labels are laid out first, which enables them and registers them with the manager
        // before any queue is touched.
        Ref<GLR_CanvasText> a = MakeText("first");
        Ref<GLR_CanvasText> b = MakeText("second");
        Layout(a, "a");
        Layout(b, "b");
        Ref<GLR_UpdateManager> m = GLR_UpdateManager::get_instance();
        // Enabled labels are on the per-frame list.
        EXPECT_TRUE(m->updateRegistered->ContainsKey(a->GetInstanceID()));
        // Taken as a baseline because the list may hold other labels too. The checks below compare
        // against it instead of a fixed number.
        const int32_t standing = m->updateList->get_Count();
        // The result tells whether the call added an entry, so the repeat gives false. The layout
        // queue keeps its own record, so the same component may still enter it once. Three graphic
        // calls for two labels therefore leave two entries.
        EXPECT_TRUE(GLR_UpdateManager::QueueGraphicRebuild(a));
        EXPECT_FALSE(GLR_UpdateManager::QueueGraphicRebuild(a));
        EXPECT_TRUE(GLR_UpdateManager::QueueLayoutRebuild(a));
        EXPECT_TRUE(GLR_UpdateManager::QueueGraphicRebuild(b));
        EXPECT_EQ(m->graphicQueue->get_Count(), 2);
        // Raw pointers are recorded so that the comparison below checks both which label was
        // rebuilt and in what order.
        std::vector<void*> built;
        Ref<GLR_TextChangedHandler> counter =
            xk::MakeDelegate<GLR_TextChangedHandler>([&built](Ref<GLR_Text> text) { built.push_back(text.raw()); });
        GLR_EventHub::TextChanged.Add(counter);
        // The text changes after the label was queued. The rebuild must read the text as it stands
        // when the queue is drained, which the count of 7 for "changed" confirms.
        a->set_text(Str("changed"));
        Run([&] { m->DrainQueues(); });
        // One graphic rebuild each, in queueing order (a was queued twice); the queues are
        // empty and the per-frame list stays.
        EXPECT_EQ(built, (std::vector<void*>{a.raw(), b.raw()}));
        EXPECT_EQ(a->get_textInfo()->characterCount, 7);
        EXPECT_EQ(m->graphicQueue->get_Count(), 0);
        EXPECT_EQ(m->layoutQueue->get_Count(), 0);
        // The lookup has to be emptied together with the queue. A key left behind would make the
        // next request for this label look like a duplicate, and its rebuild would be lost.
        EXPECT_FALSE(m->graphicQueued->ContainsKey(a->GetInstanceID()));
        EXPECT_EQ(m->updateList->get_Count(), standing);
        // Removal takes the component off all three lists.
        GLR_UpdateManager::QueueGraphicRebuild(a);
        EXPECT_TRUE(GLR_UpdateManager::RemoveFromRebuild(a));
        EXPECT_EQ(m->graphicQueue->get_Count(), 0);
        EXPECT_FALSE(m->updateRegistered->ContainsKey(a->GetInstanceID()));
        EXPECT_EQ(m->updateList->get_Count(), standing - 1);
        // RemoveFromRebuild has already taken the label off the per-frame list, so there is
        // nothing left to remove and the answer is false.
        EXPECT_FALSE(GLR_UpdateManager::RemoveFromUpdate(a));
        // The event is shared by the whole process and the handler writes to a vector on this
        // stack frame, so it must be removed before the vector goes away.
        GLR_EventHub::TextChanged.Remove(counter);
    }

    TEST_F(TextMeshTest, AScaleChangeRescalesTheDistanceFieldWithoutANewLayout)
    {
        Ref<GLR_CanvasText> t = MakeText("<b>B</b>b");
        Layout(t, "scaled");
        // Each character has four vertices, so index 0 is the first corner of the bold B and index
        // 4 the first corner of the regular b. The y of the second UV set holds the distance field
        // scale, with a negative sign marking bold.
        GLR_MeshInfo& buffers = (*t->get_textInfo()->meshInfo)[0];
        const float bold = buffers.uvs2->get_Item(0).y, regular = buffers.uvs2->get_Item(4).y;
        ASSERT_LT(bold, 0);
        ASSERT_GT(regular, 0);
        // Counts finished text builds. It has to stay 0 through the scale change, which shows that
        // the new values came from multiplying the old ones and not from a fresh layout.
        int32_t built = 0;
        Ref<GLR_TextChangedHandler> counter =
            xk::MakeDelegate<GLR_TextChangedHandler>([&built](Ref<GLR_Text>) { ++built; });
        GLR_EventHub::TextChanged.Add(counter);
        Ref<GLR_UpdateManager> m = GLR_UpdateManager::get_instance();
        // Going from scale 1 to 2 gives a factor of 2. If the second drain applied that factor
        // again, the values would be four times the originals. Multiplying also keeps the sign, so
        // bold stays negative.
        m_Canvas->get_transform()->set_localScale(KolviEngine::Vector3(2, 2, 2));
        // Two cameras: the second drain finds the scale already followed.
        Run([&] { m->DrainQueues(); });
        Run([&] { m->DrainQueues(); });
        EXPECT_EQ(built, 0);
        EXPECT_FLOAT_EQ(buffers.uvs2->get_Item(0).y, 2 * bold);
        EXPECT_FLOAT_EQ(buffers.uvs2->get_Item(4).y, 2 * regular);
        // The mesh the renderer draws carries the new scales.
        Ref<xk::Array<KolviEngine::Vector2>> uploaded = t->get_mesh()->get_uv2();
        // Two characters need eight vertices. The test stops here if there are fewer, as index 4
        // below would then be out of range.
        ASSERT_GE(uploaded->get_Length(), 8);
        EXPECT_FLOAT_EQ((*uploaded)[4].y, 2 * regular);
        // A disabled label is off the list; enabled again, it follows the scale again.
        t->set_enabled(false);
        // The scale halves while the label is off the list, so the drain must leave the value for
        // scale 2 in place.
        m_Canvas->get_transform()->set_localScale(KolviEngine::Vector3(1, 1, 1));
        Run([&] { m->DrainQueues(); });
        EXPECT_FLOAT_EQ(buffers.uvs2->get_Item(4).y, 2 * regular);
        t->set_enabled(true);
        Layout(t, "enabled again");
        // A new baseline taken at scale 1, fetched again through the text info so that it does not
        // depend on the earlier reference still naming the live buffers. The next change is by a
        // factor of 0.5, so exactly half of it is expected.
        const float rebuilt = (*t->get_textInfo()->meshInfo)[0].uvs2->get_Item(4).y;
        m_Canvas->get_transform()->set_localScale(KolviEngine::Vector3(0.5f, 0.5f, 0.5f));
        Run([&] { m->DrainQueues(); });
        EXPECT_FLOAT_EQ((*t->get_textInfo()->meshInfo)[0].uvs2->get_Item(4).y, 0.5f * rebuilt);
        // A zero scale cannot be followed by a factor, nor can the way back from it: the
        // label lays out again each time.
        const int32_t before = built;
        // Going from 0.5 to 0 would give a factor of 0 and wipe out every stored scale, and going
        // from 0 to 1 would mean dividing by zero. Neither step can be done by multiplying.
        m_Canvas->get_transform()->set_localScale(KolviEngine::Vector3(0, 0, 0));
        Run([&] { m->DrainQueues(); });
        m_Canvas->get_transform()->set_localScale(KolviEngine::Vector3(1, 1, 1));
        Run([&] { m->DrainQueues(); });
        // One build for the step to zero and one for the step back. Each drain lays the label out
        // once.
        EXPECT_EQ(built, before + 2);
        GLR_EventHub::TextChanged.Remove(counter);
    }

    TEST_F(TextMeshTest, TheCanvasRegistryRebuildsItsElementsBeforeCanvasesRender)
    {
        Ref<GLR_CanvasText> t = MakeText("abc");
        Layout(t, "registry");
        Ref<GLR_UpdateRegistry> r = GLR_UpdateRegistry::get_instance();
        // The registry follows the same rule as the update manager: a repeated request is refused,
        // while graphic and layout requests are kept apart.
        EXPECT_TRUE(GLR_UpdateRegistry::QueueCanvasGraphicRebuild(t));
        EXPECT_FALSE(GLR_UpdateRegistry::QueueCanvasGraphicRebuild(t));
        EXPECT_TRUE(GLR_UpdateRegistry::QueueCanvasLayoutRebuild(t));
        t->set_text(Str("abcd"));
        // No drain is called directly here. Sending the event that precedes canvas rendering is
        // enough to make the registry work through both queues, and the count of 4 shows that it
        // used the text set after queueing.
        Run([] { KolviEngine::Canvas::SendWillRenderCanvases(); });
        EXPECT_EQ(t->get_textInfo()->characterCount, 4);
        EXPECT_EQ(r->canvasGraphicQueue->get_Count(), 0);
        EXPECT_EQ(r->canvasLayoutQueue->get_Count(), 0);
        GLR_UpdateRegistry::QueueCanvasGraphicRebuild(t);
        GLR_UpdateRegistry::RemoveCanvasElement(t);
        EXPECT_EQ(r->canvasGraphicQueue->get_Count(), 0);
        // Removal has to clear the lookup as well as the queue, or a later request for the label
        // would be refused although nothing is waiting.
        EXPECT_FALSE(r->canvasGraphicQueued->ContainsKey(t->GetInstanceID()));
    }

    TEST_F(TextMeshTest, TweensDeliverClampedValuesInTheirModes)
    {
        using KolviEngine::Color;
        using Mode = ColorTween::ColorTweenMode;
        struct Case
        {
            Mode mode;
            float at;
            Color sent;
        };
        // The tween runs from (1, 0, 0, 0) to (0, 1, 0, 1). Alpha mode keeps the start's colour
        // and moves only alpha, RGB mode keeps the start's alpha of 0, and All moves the four
        // channels together: at 0.25, red is 1 - 0.25 = 0.75. Positions of 2 and -1 are clamped to
        // 1 and 0, giving the exact target and start.
        const Case cases[] = {
            {Mode::Alpha, 0.5f, Color(1, 0, 0, 0.5f)},
            {Mode::RGB, 0.5f, Color(0.5f, 0.5f, 0, 0)},
            {Mode::All, 0.25f, Color(0.75f, 0.25f, 0, 0.25f)},
            {Mode::All, 2.0f, Color(0, 1, 0, 1)},
            {Mode::All, -1.0f, Color(1, 0, 0, 0)},
        };
        for (const Case& c : cases)
        {
            ColorTween tween;
            tween.m_StartColor = Color(1, 0, 0, 0);
            tween.m_TargetColor = Color(0, 1, 0, 1);
            tween.m_TweenMode = c.mode;
            // Without a callback nothing is sent (and nothing fails).
            tween.TweenValue(c.at);
            std::vector<Color> sent;
            tween.AddOnChangedCallback(xk::MakeDelegate<KolviEngine::Events::KolviAction1<Color>>(
                [&sent](Color value) { sent.push_back(value); }));
            Run([&] { tween.TweenValue(c.at); });
            // The callback runs inside TweenValue, so the value is already there. Exactly one is
            // expected, because the earlier call was made before the callback was added.
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_FLOAT_EQ(sent[0].r, c.sent.r);
            EXPECT_FLOAT_EQ(sent[0].g, c.sent.g);
            EXPECT_FLOAT_EQ(sent[0].b, c.sent.b);
            EXPECT_FLOAT_EQ(sent[0].a, c.sent.a);
        }
        FloatTween f;
        f.m_StartValue = 2;
        f.m_TargetValue = 4;
        std::vector<float> values;
        f.AddOnChangedCallback(
            xk::MakeDelegate<KolviEngine::Events::KolviAction1<float>>([&values](float v) { values.push_back(v); }));
        Run(
            [&]
            {
                f.TweenValue(0.5f);
                f.TweenValue(3);
            });
        // Halfway from 2 to 4 is 3. Position 3 is clamped to 1 and gives the target 4, where an
        // unclamped tween would give 8.
        EXPECT_EQ(values, (std::vector<float>{3, 4}));
        // A runner without a host warns; one on an inactive host gives the end value at once.
        Ref<TweenRunner<FloatTween>> runner = xk::New<TweenRunner<FloatTween>>();
        Run([&] { runner->StartTween(f); });
        EXPECT_EQ(LogsContaining("Coroutine container not configured").size(), 1u);
        Ref<GLR_CanvasText> host = MakeText("host");
        // Coroutines cannot run on an inactive object, so the runner has no way to spread the
        // tween over several frames.
        host->get_gameObject()->SetActive(false);
        runner->Init(host);
        Run([&] { runner->StartTween(f); });
        // Only one value has been added by the two starts. The start without a host therefore sent
        // nothing, and the one on the inactive host sent the target 4 directly.
        EXPECT_EQ(values, (std::vector<float>{3, 4, 4}));
    }

    TEST_F(TextMeshTest, SettersPoolsNotificationsAndGrowthKeepTheirContracts)
    {
        using KolviEngine::Color;
        Color c(1, 0, 0, 1);
        EXPECT_FALSE(GLR_SetPropertyUtility::SetColor(c, Color(1, 0, 0, 1)));
        const float nan = std::nanf("");
        // NaN is not equal to itself under float comparison, and SetColor compares that way.
        // Setting the same NaN colour twice therefore reports a change both times.
        EXPECT_TRUE(GLR_SetPropertyUtility::SetColor(c, Color(nan, 0, 0, 1)));
        EXPECT_TRUE(GLR_SetPropertyUtility::SetColor(c, Color(nan, 0, 0, 1)));
        float f = nan;
        // SetStruct treats two NaN values as equal, unlike SetColor above, so nothing changes
        // here.
        EXPECT_FALSE(GLR_SetPropertyUtility::SetStruct(f, nan));
        EXPECT_TRUE(GLR_SetPropertyUtility::SetStruct(f, 1.0f));
        Ref<System::String> text;
        // Null to null is no change, null to a string is one, and setting equal text again is
        // none.
        EXPECT_FALSE(GLR_SetPropertyUtility::SetClass(text, Ref<System::String>()));
        EXPECT_TRUE(GLR_SetPropertyUtility::SetClass(text, Str("a")));
        EXPECT_FALSE(GLR_SetPropertyUtility::SetClass(text, Str("a")));

        // Notifications hold each handler once; removing one never added does nothing.
        FastAction<int32_t, int32_t> pair;
        int32_t sum = 0;
        Ref<System::Action2<int32_t, int32_t>> add =
            xk::MakeDelegate<System::Action2<int32_t, int32_t>>([&sum](int32_t a, int32_t b) { sum += a + b; });
        pair.Add(add);
        pair.Add(add);
        // This delegate is newly made and was never added, so the handler already held must
        // survive the removal.
        pair.Remove(xk::MakeDelegate<System::Action2<int32_t, int32_t>>([](int32_t, int32_t) {}));
        Run([&] { pair.Call(2, 3); });
        // The handler was added twice but runs once: 2 + 3 = 5. A second entry would have made it
        // 10.
        EXPECT_EQ(sum, 5);
        FastAction<> plain;
        int32_t calls = 0;
        plain.Add(xk::MakeDelegate<System::Action>([&calls] { ++calls; }));
        Run([&] { plain.Call(); });
        EXPECT_EQ(calls, 1);

        // Pools reuse what comes back, count it, and refuse a second release of the same.
        Ref<xk::List<int32_t>> list = GLR_ListPool<int32_t>::Get();
        list->Add(7);
        GLR_ListPool<int32_t>::Release(list);
        // Release empties the list, so the next user does not find the 7 that was left in it.
        EXPECT_EQ(list->get_Count(), 0);
        // This call takes the same list out again, which makes the first release below a proper
        // one. Only the release after that is the duplicate, hence a single logged message.
        EXPECT_EQ(GLR_ListPool<int32_t>::Get().raw(), list.raw());
        GLR_ListPool<int32_t>::Release(list);
        GLR_ListPool<int32_t>::Release(list);
        EXPECT_EQ(LogsContaining("already released to pool").size(), 1u);

        // Growth: powers of two up to 1024, then steps of 256; items kept.
        Ref<xk::Array<int32_t>> a = xk::Array<int32_t>::New(4);
        (*a)[3] = 9;
        // The array is passed by reference and replaced with a larger one. A length of 4 becomes
        // 8, the next power of two, and the item at index 3 is carried over.
        GrowArray(a);
        EXPECT_EQ(a->get_Length(), 8);
        EXPECT_EQ((*a)[3], 9);
        Ref<xk::Array<int32_t>> empty = xk::Array<int32_t>::New(0);
        // An empty array must still grow. Doubling a length of 0 would leave it at 0 for good.
        GrowArray(empty);
        EXPECT_EQ(empty->get_Length(), 1);
        // Up to 1024 the requested size is rounded up to a power of two, so 1000 gives 1024. Above
        // that, 256 is added to the request: 1025 + 256 = 1281.
        ResizeArray(a, 1000);
        EXPECT_EQ(a->get_Length(), 1024);
        ResizeArray(a, 1025);
        EXPECT_EQ(a->get_Length(), 1281);
        EXPECT_EQ((*a)[3], 9);
        void* before = a.raw();
        // With false the size is taken literally. It equals the current length, so the same array
        // stays in place. With rounding, 1281 would have become 1537 and the array would have been
        // replaced.
        ResizeArray(a, 1281, false);
        EXPECT_EQ(a.raw(), before);
        // Resizing can also shrink: 5 is rounded up to 8, far below the current 1281.
        ResizeArray(a, 5, true);
        EXPECT_EQ(a->get_Length(), 8);

        // The component is added once.
        Ref<GLR_CanvasText> t = MakeText("x");
        Ref<KolviEngine::UI::LayoutElement> element;
        Run([&] { element = GetOrAddComponent<KolviEngine::UI::LayoutElement>(t->get_gameObject()); });
        ASSERT_TRUE(element.raw());
        Ref<KolviEngine::UI::LayoutElement> again;
        Run([&] { again = GetOrAddComponent<KolviEngine::UI::LayoutElement>(t->get_gameObject()); });
        EXPECT_EQ(again.raw(), element.raw());
    }

    TEST_F(TextMeshTest, SmallRecordsCountNestAndPrint)
    {
        GLR_FontStyleStack styles;
        // Removing a style that was never added stays at 0. The count must not go negative, or the
        // next Add would be cancelled out.
        EXPECT_EQ(styles.Remove(1), 0);
        EXPECT_EQ(styles.Add(4), 1);
        EXPECT_EQ(styles.Add(4), 2);
        EXPECT_EQ(styles.Remove(4), 1);
        // For 8 the answer is 0 even straight after adding it, whereas 4 is counted up and down.
        // Callers cannot use the result to tell whether such a flag was added.
        EXPECT_EQ(styles.Add(8), 0);
        styles.Clear();
        EXPECT_EQ(styles.Remove(4), 0);
        const Extents e(KolviEngine::Vector2(-1.5f, 0), KolviEngine::Vector2(2, 3.25f));
        EXPECT_EQ(xk::test::Utf8(e.ToString().raw()), "Min (-1.50, 0.00)   Max (2.00, 3.25)");
        GLR_SpriteFrame frame{};
        frame.x = 1, frame.y = 2, frame.w = 3, frame.h = 4;
        // The height is printed before the width, although the fields are set in the other order.
        // The four different values make a mix-up visible.
        EXPECT_EQ(xk::test::Utf8(frame.ToString().raw()), "x: 1.0  y: 2.0  h: 4.0  w: 3.0");
        // The constructor stores its first two numbers crosswise (size, then sampling mode).
        const FontAssetCreationSettings settings(Str("guid"), 90, 1, 9, 4, 1024, 512, 7, Str("abc"), 4165);
        EXPECT_EQ(settings.pointSize, 90);
        EXPECT_EQ(settings.pointSizeSamplingMode, 1);
        // Width and height are passed as 1024 and 512, so swapping the two would show here.
        EXPECT_EQ(settings.atlasHeight, 512);
        EXPECT_EQ(settings.renderMode, 4165);
        EXPECT_EQ(xk::test::Utf8(settings.sourceFontFileName.raw()), "");
        EXPECT_FALSE(settings.includeFontFeatures);
        Ref<ProgressEventArgs> progress = xk::New<ProgressEventArgs>(int32_t(2), 0.5f);
        EXPECT_EQ(progress->EventType, 2);
        // The constructor with two arguments leaves the colours null, so a reader of this event
        // has to check them before use.
        EXPECT_FALSE(progress->Colors.raw());
    }

    TEST_F(TextMeshTest, TheStencilIdCountsEnabledMasksUpToTheRootCanvas)
    {
        // Nine nested masks, each an image with a mask; a label inside each level.
        Ref<GameObject> parent = m_Canvas;
        // Every level is kept, since each one is the child of the level before it and the checks
        // below place labels at different depths.
        std::vector<Ref<GameObject>> levels;
        for (int32_t k = 0; k < 9; ++k)
        {
            Ref<GameObject> level = MakeUI(("Mask " + std::to_string(k)).c_str(), parent);
            AddNative(level, "CanvasRenderer");
            Run(
                [&]
                {
                    level->AddComponent<KolviEngine::UI::Image>();
                    level->AddComponent<KolviEngine::UI::Mask>();
                });
            levels.push_back(level);
            parent = level;
        }
        struct Case
        {
            int32_t depth;
            int32_t id;
        };
        // A label at depth d has d + 1 masks above it, and each mask sets one more low bit: n
        // masks give 2^n - 1. Depth 0 gives 1, depth 2 gives 7 and depth 7 gives 255. A ninth mask
        // has no bit left in an eight bit stencil value, so depth 8 stays at 255.
        for (const Case c : {Case{0, 1}, Case{1, 3}, Case{2, 7}, Case{7, 255}, Case{8, 255}})
        {
            Ref<GameObject> label = MakeUI("Inside", levels[size_t(c.depth)]);
            EXPECT_EQ(GLR_MaterialManager::GetStencilID(label), c.id) << c.depth;
        }
        // Disabled masks do not count; the canvas's own object has id 0.
        levels[0]->GetComponent<KolviEngine::UI::Mask>()->set_enabled(false);
        // Two masks lie above this label, but the outer one is disabled. One remains, so the id is
        // 1 and not 3.
        EXPECT_EQ(GLR_MaterialManager::GetStencilID(MakeUI("Inside", levels[1])), 1);
        EXPECT_EQ(GLR_MaterialManager::GetStencilID(m_Canvas), 0);
        // A material whose shader has no stencil comes back as it is, with a warning.
        Ref<KolviEngine::Material> plain =
            xk::New<KolviEngine::Material>(KolviEngine::UI::Graphic::get_defaultGraphicMaterial());
        // The property ids have to be looked up before ID() is read on the next line.
        ShaderUtilities::GetShaderPropertyIDs();
        // The check applies only if the default graphic shader lacks the stencil property. Where
        // it has one, the block is skipped and nothing is tested here.
        if (!plain->HasProperty(ShaderUtilities::ID(ShaderUtilities::StencilID)))
        {
            Ref<KolviEngine::Material> got;
            Run([&] { got = GLR_MaterialManager::AcquireStencilMaterial(plain, 1); });
            // The very same object is expected, not a copy with equal settings.
            EXPECT_EQ(got.raw(), plain.raw());
            EXPECT_EQ(LogsContaining("does not support Stencil Masking").size(), 1u);
        }
    }

    TEST_F(SceneTextTest, SmallHelpersCompareAndTrackSelection)
    {
        // A difference of 0.00005 is accepted and one of 0.0002 is not, so for values near 1 the
        // tolerance lies between the two.
        EXPECT_TRUE(GLR_MathHelpers::Approximately(1.0f, 1.00005f));
        EXPECT_FALSE(GLR_MathHelpers::Approximately(1.0f, 1.0002f));
        EXPECT_TRUE(GLR_MathHelpers::Approximately(2.0f, 2.0f));
        Run(
            [&]
            {
                Ref<GameObject> go = MakeUI("Scrollbar");
                Ref<GLR_ScrollbarEventHandler> h = go->AddComponent<GLR_ScrollbarEventHandler>();
                // The handlers accept null event data. A click alone does not select; only
                // OnSelect and OnDeselect change the flag.
                h->OnPointerClick(nullptr);
                EXPECT_FALSE(h->isSelected);
                h->OnSelect(nullptr);
                EXPECT_TRUE(h->isSelected);
                h->OnDeselect(nullptr);
                EXPECT_FALSE(h->isSelected);
            });
    }

    TEST_F(TextMeshTest, ThePackagesFactoryBuildsItsWidgetsWithPackageTexts)
    {
        Run(
            [&]
            {
                KolviEngine::UI::DefaultControls::Resources res{};
                const KolviEngine::Color grey(50 / 255.0f, 50 / 255.0f, 50 / 255.0f, 1);
                // Gives null for a path that does not exist, so that a caller can assert on the
                // result before using it.
                auto find = [](Ref<GameObject> root, const char* path)
                {
                    Ref<KolviEngine::Transform> t = root->get_transform()->Find(xk::NewStringUtf8(path));
                    return t ? t->get_gameObject() : nullptr;
                };

                std::vector<Ref<GameObject>> built;
                // Unparented roots the fixture does not know: they go with the test.
                struct Cleanup
                {
                    // Refers to the vector declared just before, which outlives this object
                    // because locals are destroyed in reverse order. The destructor also runs when
                    // an ASSERT leaves the lambda early, so the roots built up to then are still
                    // destroyed.
                    std::vector<Ref<GameObject>>& roots;
                    ~Cleanup()
                    {
                        for (Ref<GameObject> r : roots)
                            KolviEngine::Object::DestroyImmediate(r);
                    }
                } cleanup{built};
                // The package's default font, which the factory's texts take.
                struct DefaultFont
                {
                    Ref<GLR_Settings> settings = GLR_Settings::get_instance();
                    // The settings are one shared instance, so the earlier font is kept and put
                    // back on any way out of the lambda. Otherwise later tests would inherit the
                    // fixture's font.
                    Ref<GLR_FontAsset> kept = settings->m_defaultFontAsset;
                    ~DefaultFont() { settings->m_defaultFontAsset = kept; }
                } defaultFont;
                defaultFont.settings->m_defaultFontAsset = m_Asset;
                // Registers the root for cleanup and hands it back, so a factory call can be
                // wrapped without a separate step.
                auto keep = [&](Ref<GameObject> r)
                {
                    built.push_back(r);
                    return r;
                };
                Ref<GameObject> button = keep(GLR_DefaultControls::CreateButton(res));
                Ref<GameObject> labelObject = button->get_transform()->GetChild(0)->get_gameObject();
                Ref<GLR_CanvasText> label = labelObject->GetComponent<GLR_CanvasText>();
                ASSERT_TRUE(label);
                EXPECT_EQ(int32_t(label->get_alignment()), 514);
                EXPECT_EQ(label->get_color(), grey);
                EXPECT_FLOAT_EQ(label->get_fontSize(), 14);
                EXPECT_EQ(Utf8(label->get_text()), Utf8(button->get_name()));
                // The text build's root has the name of the button's label.
                EXPECT_EQ(Utf8(keep(GLR_DefaultControls::CreateText(res))->get_name()), Utf8(labelObject->get_name()));

                Ref<GameObject> field = keep(GLR_DefaultControls::CreateInputField(res));
                Ref<GameObject> area = find(field, "Text Area");
                ASSERT_TRUE(area);
                EXPECT_TRUE(area->GetComponent<KolviEngine::UI::RectMask2D>());
                Ref<KolviEngine::RectTransform> areaRect = area->GetComponent<KolviEngine::RectTransform>();
                // Negative offsets pull the top right corner inwards, 10 units from the right and
                // 7 from the top, which leaves a margin around the text.
                EXPECT_EQ(areaRect->get_offsetMax(), KolviEngine::Vector2(-10, -7));
                Ref<GLR_CanvasText> placeholder = find(field, "Text Area/Placeholder")->GetComponent<GLR_CanvasText>();
                Ref<GLR_CanvasText> text = find(field, "Text Area/Text")->GetComponent<GLR_CanvasText>();
                EXPECT_EQ(placeholder->get_fontStyle(), 2);
                EXPECT_FLOAT_EQ(placeholder->get_fontSize(), 14);
                EXPECT_FLOAT_EQ(placeholder->get_color().a, 0.5f);
                EXPECT_TRUE(text->get_richText());
                EXPECT_FALSE(text->get_wordWrapping());
                // The field knows its text's font, and so does its placeholder.
                Ref<GLR_InputField> input = field->GetComponent<GLR_InputField>();
                ASSERT_TRUE(input);
                ASSERT_TRUE(text->get_font());
                // Compared by identity: the field, its text and its placeholder must share one
                // font asset, not three that merely look alike.
                EXPECT_EQ(input->get_fontAsset().raw(), text->get_font().raw());
                EXPECT_EQ(placeholder->get_font().raw(), text->get_font().raw());

                Ref<GameObject> dropdown = keep(GLR_DefaultControls::CreateDropdown(res));
                Ref<GLR_Dropdown> d = dropdown->GetComponent<GLR_Dropdown>();
                ASSERT_TRUE(d);
                EXPECT_EQ(d->get_options()->get_Count(), 3);
                // Nothing has been selected yet, so the caption must already show the first of the
                // three default options.
                EXPECT_EQ(Utf8(d->get_captionText()->get_text()), Utf8(d->get_options()->get_Item(0)->get_text()));
                EXPECT_EQ(int32_t(d->get_captionText()->get_alignment()), 513);
                // Find also reaches inactive children, so the template can be checked while it is
                // switched off.
                EXPECT_FALSE(find(dropdown, "Template")->get_activeSelf());
            });
    }

    // The settings' getters read the shared instance; the line-breaking table is built once.
    TEST_F(TextMeshTest, SettingsGettersReadTheSharedInstance)
    {
        Ref<GLR_Settings> s = GLR_Settings::get_instance();
        ASSERT_TRUE(s);
        EXPECT_EQ(GLR_Settings::get_wordWrapping(), s->m_enableWordWrapping);
        EXPECT_EQ(GLR_Settings::get_kerning(), s->m_enableKerning);
        EXPECT_EQ(GLR_Settings::get_updateFontFeaturesAtRuntime(), s->m_GetFontFeaturesAtRuntime);
        EXPECT_EQ(GLR_Settings::get_defaultSceneTextContainerSize(), s->m_defaultSceneTextContainerSize);
        EXPECT_EQ(GLR_Settings::get_defaultCanvasTextContainerSize(), s->m_defaultCanvasTextContainerSize);
        EXPECT_EQ(GLR_Settings::get_defaultAutoSizeMinRatio(), s->m_defaultAutoSizeMinRatio);
        EXPECT_EQ(GLR_Settings::get_defaultAutoSizeMaxRatio(), s->m_defaultAutoSizeMaxRatio);
        // Identity is compared, which also holds when both sides are null, so the test does not
        // need a sprite asset or style sheet to be configured.
        EXPECT_TRUE(xk::ReferenceEquals(GLR_Settings::GetSpriteAsset(), s->m_defaultSpriteAsset));
        EXPECT_TRUE(xk::ReferenceEquals(GLR_Settings::GetStyleSheet(), s->m_defaultStyleSheet));
        // The setter writes to the shared instance, so the first value is remembered and put back
        // for the tests that follow.
        const bool emoji = GLR_Settings::get_enableEmojiSupport();
        GLR_Settings::set_enableEmojiSupport(!emoji);
        EXPECT_EQ(GLR_Settings::get_enableEmojiSupport(), !emoji);
        GLR_Settings::set_enableEmojiSupport(emoji);
        Ref<GLR_BreakRules> rules = GLR_Settings::get_lineBreakingRules();
        EXPECT_TRUE(xk::ReferenceEquals(GLR_Settings::get_lineBreakingRules(), rules));
        // Loading again by hand must keep the existing table, or code still holding the earlier
        // one would be working with a stale copy.
        GLR_Settings::LoadLineBreakingRules();
        EXPECT_TRUE(xk::ReferenceEquals(GLR_Settings::get_lineBreakingRules(), rules));
    }

    // A line-breaking text is a set of code units: repeats are kept once, and a character
    // outside the basic plane counts as its two halves.
    TEST_F(TextMeshTest, LineBreakingCharactersAreASetOfCodeUnits)
    {
        // The first text has three characters, but two of them are the same, so two units are
        // expected. The last is a single character stored as a surrogate pair, which gives two
        // entries.
        const struct
        {
            const char* text;
            std::vector<char16_t> units;
        } cases[] = {
            {"\xE3\x80\x81)\xE3\x80\x81", {u'\u3001', u')'}},
            {"", {}},
            {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        };
        for (const auto& c : cases)
        {
            Ref<xk::Dictionary<int32_t, char16_t>> set = GLR_Settings::GetCharacters(MakeTextAsset(c.text));
            ASSERT_TRUE(set.raw());
            // An equal count together with every expected unit being found means that the set
            // holds those units and nothing else. Each entry is keyed by the numeric value of its
            // code unit.
            EXPECT_EQ(set->get_Count(), int32_t(c.units.size())) << c.text;
            for (char16_t unit : c.units)
                EXPECT_TRUE(set->ContainsKey(int32_t(unit))) << c.text;
        }
    }
} // namespace textmesh_tests
