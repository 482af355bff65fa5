// Mesh effects on a quad of a real image (shadow and outline copies, their order, offsets,
// colours and alpha, the distance clamp, which setters dirty the graphic, disabled effects,
// the position copy into uv1) and the event trigger's dispatch (kinds, list order, entries
// appended during a dispatch, a list made by the first event).
#include "KolviEngine/GameObject.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "WidgetTestFixture.h"
#include "ui/BaseMeshEffect.h"
#include "ui/EventSystems/EventSystem.h"
#include "ui/EventSystems/EventTrigger.h"
#include "ui/Image.h"
#include "ui/ListPool.h"
#include "ui/VertexHelper.h"
#include "xk/delegate.h"
#include "xk/embed/xenkap.h"
#include "xk/test/collect.h"
#include "xk/type.h"
#include "xk/utf8.h"

#include <string>
#include <vector>

namespace mesh_effect_tests
{
    using namespace KolviEngine::UI;
    using namespace KolviEngine::EventSystems;
    using xk::Ref;
    using GameObject = KolviEngine::GameObject;
    using KolviEngine::Color;
    using KolviEngine::Color32;
    using KolviEngine::UIVertex;
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;

    // Fixture for the effects: a canvas, a 20 x 10 image object under it, and Apply, which feeds
    // an effect a quad built by hand. What an effect does to the vertices can so be checked
    // without depending on the mesh the image would make for itself.
    class MeshEffectTest : public widget_tests::WidgetTest
    {
      protected:
        // The base set-up comes first because the canvas and the objects are made with the base
        // fixture's helpers.
        void SetUp() override
        {
            WidgetTest::SetUp();
            m_Canvas = MakeCanvas();
            m_Object = MakeUI("Quad", m_Canvas);
            Place(m_Object, 0, 0, 20, 10);
            AddNative(m_Object, "CanvasRenderer");
            m_Image = Add<Image>(m_Object, "Image");
        }

        // One quad (-10..10 x -5..5), vertex alpha `alpha`, through the effect.
        static Ref<xk::List<UIVertex>> Apply(Ref<BaseMeshEffect> effect, uint8_t alpha = 255)
        {
            // The corners go lower left, upper left, upper right, lower right. With the triangles
            // 0 1 2 and 2 3 0 the output stream is therefore corners 0, 1, 2, 2, 3, 0, which is
            // the order the expected positions in the tests rely on.
            Ref<VertexHelper> vh = xk::New<VertexHelper>();
            const Color32 c(255, 255, 255, alpha);
            vh->AddVert(Vector3(-10, -5, 0), c, Vector2(0, 0));
            vh->AddVert(Vector3(-10, 5, 0), c, Vector2(0, 1));
            vh->AddVert(Vector3(10, 5, 0), c, Vector2(1, 1));
            vh->AddVert(Vector3(10, -5, 0), c, Vector2(1, 0));
            vh->AddTriangle(0, 1, 2);
            vh->AddTriangle(2, 3, 0);
            // The effect is called directly, even when it is disabled. Whether a disabled effect
            // leaves the mesh alone is thus its own decision, and the disabled-effects test
            // depends on that.
            effect->ModifyMesh(vh);
            Ref<xk::List<UIVertex>> out = xk::New<xk::List<UIVertex>>();
            // The stream is a flat triangle list: a corner shared by two triangles appears twice.
            // One quad gives six vertices, not four, so the counts expected from Apply are
            // multiples of six.
            vh->GetUIVertexStream(out);
            return out;
        }

        Ref<GameObject> m_Canvas;
        Ref<GameObject> m_Object;
        Ref<Image> m_Image;
    };

    // The helper's lists come from the pools at its first use and go back on Dispose; scripts
    // see the flag that says which under its own name.
    TEST_F(MeshEffectTest, VertexHelperTakesItsListsOnFirstUseAndGivesThemBack)
    {
        Run(
            [&]
            {
                EXPECT_NE(ScriptingClassGetField(xk::ClassOf<VertexHelper>(), "m_ListsInitialized"), nullptr);
                Ref<VertexHelper> vh = xk::New<VertexHelper>();
                EXPECT_FALSE(vh->m_ListsInitialized);
                // Making a helper takes nothing from the pools, so until the first vertex the list
                // fields are null and methods called that early have to cope with it.
                EXPECT_EQ(vh->m_Positions.raw(), nullptr);
                vh->Clear();
                EXPECT_FALSE(vh->m_ListsInitialized) << "Clear takes no lists";
                vh->AddVert(Vector3(1, 2, 0), Color32(255, 255, 255, 255), Vector2(0, 0));
                EXPECT_TRUE(vh->m_ListsInitialized);
                EXPECT_EQ(vh->get_currentVertCount(), 1);
                // The count is asked again after the lists have been handed back, so it has to
                // answer 0 without a list to read.
                vh->Dispose();
                EXPECT_FALSE(vh->m_ListsInitialized);
                EXPECT_EQ(vh->get_currentVertCount(), 0);
            });
    }

    // A quad follows the vertices already held; a mesh takes at most 64999 vertices and is left
    // empty by a helper holding more.
    TEST_F(MeshEffectTest, VertexHelperQuadsFollowTheVerticesHeldAndMeshesStopAt65000)
    {
        Run(
            [&]
            {
                Ref<VertexHelper> vh = xk::New<VertexHelper>();
                const Color32 white(255, 255, 255, 255);
                // Four loose vertices without triangles. They move the quad's first vertex to
                // index 4, and as they add no indices, the six read back from the mesh all belong
                // to the quad.
                for (int i = 0; i < 4; ++i)
                    vh->AddVert(Vector3(float(i), 0, 0), white, Vector2(0, 0));
                Ref<xk::Array<UIVertex>> quad = xk::Array<UIVertex>::New(4);
                for (int32_t i = 0; i < 4; ++i)
                    quad->at_unchecked(i) = UIVertex::simpleVert;
                // The quad's indices start at the count held before the call, here 4: the
                // triangles 0 1 2 and 2 3 0 become 4 5 6 and 6 7 4. Indices counted from zero
                // would draw the loose vertices instead.
                vh->AddUIVertexQuad(quad);
                Ref<KolviEngine::Mesh> mesh = xk::New<KolviEngine::Mesh>();
                vh->FillMesh(mesh);
                Ref<xk::Array<int32_t>> triangles = mesh->GetIndices(0);
                const int32_t want[] = {4, 5, 6, 6, 7, 4};
                // The length is asserted, not just expected, because the loop below reads six
                // elements without bounds checks.
                ASSERT_EQ(triangles->get_Length(), 6);
                for (int32_t i = 0; i < 6; ++i)
                    EXPECT_EQ(triangles->at_unchecked(i), want[i]) << i;

                // The helper holds eight vertices by now. Kept, they would bring the total to
                // 65007 after the next loop, and the fill meant to succeed would throw.
                vh->Clear();
                EXPECT_EQ(vh->get_currentVertCount(), 0);
                EXPECT_EQ(vh->get_currentIndexCount(), 0);
                // 64999 is the largest count that still fits; the single vertex added after the
                // first fill makes it 65000 and tips it over.
                for (int i = 0; i < 64999; ++i)
                    vh->AddVert(Vector3(float(i), 0, 0), white, Vector2(0, 0));
                // The same mesh is filled a second time. Its eight old vertices must be replaced,
                // not added to, or the count would be 65007.
                vh->FillMesh(mesh);
                EXPECT_EQ(mesh->get_vertexCount(), 64999);
                vh->AddVert(Vector3(0, 1, 0), white, Vector2(0, 0));
                // A failed fill does not keep the earlier content: the mesh held 64999 vertices
                // before this call and holds none after the throw. A caller that catches the
                // exception cannot go on drawing the old mesh.
                EXPECT_THROW(vh->FillMesh(mesh), xk::Thrown<System::ArgumentException>);
                EXPECT_EQ(mesh->get_vertexCount(), 0) << "the mesh is left empty";
            });
    }

    TEST_F(MeshEffectTest, ShadowAndOutlineDrawTheirCopiesBelowTheGraphic)
    {
        Run(
            [&]
            {
                // One effect class and where its copies should lie. List order is drawing order,
                // later triangles covering earlier ones, so copies that come first in the list end
                // up below the graphic.
                struct Case
                {
                    const char* effect;
                    std::vector<Vector2> offsets; // of each copy, in list order
                };
                // The outline is four shadows, one for each combination of signs of the distance.
                // From (3, -2) come (3, -2), (3, 2), (-3, -2) and (-3, 2), in that order.
                const std::vector<Case> cases = {
                    {"Shadow", {{3, -2}}},
                    {"Outline", {{3, -2}, {3, 2}, {-3, -2}, {-3, 2}}},
                };
                // The quad's six triangle-list positions without an effect.
                const Vector3 plain[6] = {{-10, -5, 0}, {-10, 5, 0}, {10, 5, 0}, {10, 5, 0}, {10, -5, 0}, {-10, -5, 0}};
                for (const Case& c : cases)
                {
                    Ref<GameObject> go = MakeUI(c.effect, m_Canvas);
                    AddNative(go, "CanvasRenderer");
                    Add<Image>(go, "Image");
                    // The component is made by its class name but held as a Shadow. This works for
                    // the outline because it derives from Shadow and shares its colour and
                    // distance setters.
                    Ref<Shadow> effect = Add<Shadow>(go, c.effect);
                    // Half alpha is 0.5 * 255 = 127.5, which is expected as 127, so the conversion
                    // cuts and does not round up. The vertices are fully opaque, and scaling by
                    // 255 / 255 leaves the 127 as it is.
                    effect->set_effectColor(Color(1, 0, 0, 0.5f));
                    effect->set_effectDistance(Vector2(3, -2));
                    Ref<xk::List<UIVertex>> verts = Apply(effect);
                    const size_t copies = c.offsets.size();
                    // One block of six for each copy and one for the graphic: 12 vertices for the
                    // shadow, 30 for the outline. It is an assertion because the loops below index
                    // that far.
                    ASSERT_EQ(verts->get_Count(), int32_t(6 * (copies + 1))) << c.effect;
                    for (size_t k = 0; k <= copies; ++k)
                        for (int i = 0; i < 6; ++i)
                        {
                            // Vertex i of block k. The last block, k == copies, is the graphic
                            // itself and is compared with no offset.
                            const UIVertex v = verts->get_Item(int32_t(k * 6 + i));
                            const Vector2 d = k < copies ? c.offsets[k] : Vector2(0, 0);
                            EXPECT_FLOAT_EQ(v.position.x, plain[i].x + d.x)
                                << c.effect << " copy " << k << " vertex " << i;
                            EXPECT_FLOAT_EQ(v.position.y, plain[i].y + d.y)
                                << c.effect << " copy " << k << " vertex " << i;
                            // Copies in the effect colour with the vertex alpha scaled; the
                            // graphic's own vertices unchanged and last.
                            const Color32 want = k < copies ? Color32(255, 0, 0, 127) : Color32(255, 255, 255, 255);
                            // Red is 255 in the red copies and in the white graphic alike, so it
                            // could not tell them apart. Green can: 0 in a copy, 255 in the
                            // graphic.
                            EXPECT_EQ(v.color.g, want.g) << c.effect << " copy " << k;
                            EXPECT_EQ(v.color.a, want.a) << c.effect << " copy " << k;
                        }
                }
            });
    }

    // Each shadow pass makes room for its copies at once, and the outline for all five blocks
    // before its first pass: the lists take exactly that, not the doublings of one-by-one growth.
    TEST_F(MeshEffectTest, ShadowPassesReserveTheirRoomOnce)
    {
        Run(
            [&]
            {
                Ref<Shadow> shadow = Add<Shadow>(m_Object, "Shadow");
                // The starting capacity of 4 makes the difference visible: six vertices added one
                // by one would double it to 8, while a single reservation gives exactly 6.
                Ref<xk::List<UIVertex>> verts = xk::New<xk::List<UIVertex>>(4);
                for (int32_t i = 0; i < 3; ++i)
                    verts->Add(UIVertex{});
                // The pass covers the vertices from 0 up to but not including 3 and adds as many
                // again, so 3 + (3 - 0) = 6. It is called directly on a plain list, with no helper
                // or pool in between.
                shadow->ApplyShadowZeroAlloc(verts, Color32(0, 0, 0, 255), 0, 3, 1, -1);
                EXPECT_EQ(verts->get_Count(), 6);
                EXPECT_EQ(verts->get_Capacity(), 6);
                // Leaves the outline as the only enabled effect on the object.
                shadow->set_enabled(false);

                Ref<Outline> outline = Add<Outline>(m_Object, "Outline");
                // Four copies and the graphic, 5 * 6 = 30 vertices.
                EXPECT_EQ(Apply(outline)->get_Count(), 30);
                // The outline's pooled list, back in the pool, kept the room it reserved.
                Ref<xk::List<UIVertex>> pooled = ListPool<UIVertex>::Get();
                // Clearing a list keeps its capacity, so the pooled list still shows what was
                // reserved. Doubling from 6 would go 12, 24, 48 and never stop at 30. The list
                // Apply returns is a new one outside the pool and does not disturb this.
                EXPECT_EQ(pooled->get_Capacity(), 30);
                // A list taken from the pool has to be given back; here the test is the borrower.
                ListPool<UIVertex>::Release(pooled);
            });
    }

    TEST_F(MeshEffectTest, ShadowAlphaFollowsTheGraphicOnlyWhenAsked)
    {
        Run(
            [&]
            {
                Ref<Shadow> shadow = Add<Shadow>(m_Object, "Shadow");
                // Written as a fraction of 255 so that it turns into exactly 128 as a byte, which
                // keeps the products below easy to follow.
                shadow->set_effectColor(Color(0, 0, 0, 128.0f / 255.0f));
                // Item 0 belongs to the shadow, as the copies come before the graphic. By default
                // its alpha is the effect's times the vertex's over 255: 128 for an opaque vertex,
                // 0 for a transparent one, and 128 * 100 / 255 = 50 in whole numbers for 100.
                EXPECT_EQ(Apply(shadow, 255)->get_Item(0).color.a, 128);
                EXPECT_EQ(Apply(shadow, 0)->get_Item(0).color.a, 0);
                EXPECT_EQ(Apply(shadow, 100)->get_Item(0).color.a, 128 * 100 / 255);
                shadow->set_useGraphicAlpha(false);
                // With the option off the vertex alpha is ignored: even an invisible vertex casts
                // a shadow at the full 128.
                EXPECT_EQ(Apply(shadow, 0)->get_Item(0).color.a, 128);
            });
    }

    TEST_F(MeshEffectTest, DistancesAreClampedAndOnlyRealChangesDirtyTheGraphic)
    {
        Run(
            [&]
            {
                Ref<Shadow> shadow = Add<Shadow>(m_Object, "Shadow");
                EXPECT_FLOAT_EQ(shadow->get_effectDistance().x, 1);
                EXPECT_FLOAT_EQ(shadow->get_effectDistance().y, -1);
                // Each axis is limited on its own to -600..600 and keeps its sign, so (1000,
                // -1000) becomes (600, -600).
                shadow->set_effectDistance(Vector2(1000, -1000));
                EXPECT_FLOAT_EQ(shadow->get_effectDistance().x, 600);
                EXPECT_FLOAT_EQ(shadow->get_effectDistance().y, -600);
                Frame();
                // Counting starts only after the distance changes above, so the count covers just
                // the three setter calls that follow.
                int dirtied = 0;
                m_Image->RegisterDirtyVerticesCallback(
                    xk::MakeDelegate<KolviEngine::Events::KolviAction>([&dirtied] { ++dirtied; }));
                // Neighbouring floats near 600 are about 0.00006 apart, so this literal is 600.0f
                // itself. The setter receives the distance it already holds and must not ask for a
                // rebuild.
                shadow->set_effectDistance(Vector2(600.000001f, -600));
                EXPECT_EQ(dirtied, 0);
                // The colour setter makes no such comparison: writing back the very same colour
                // still dirties the vertices.
                shadow->set_effectColor(shadow->get_effectColor());
                EXPECT_EQ(dirtied, 1);
                // Switching the effect off dirties the vertices too; otherwise the graphic would
                // keep drawing the shadow from its last mesh.
                shadow->set_enabled(false);
                EXPECT_EQ(dirtied, 2);
            });
    }

    TEST_F(MeshEffectTest, DisabledEffectsLeaveTheMeshButThePositionCopyStillRuns)
    {
        Run(
            [&]
            {
                Ref<Outline> outline = Add<Outline>(m_Object, "Outline");
                outline->set_enabled(false);
                // Six vertices, not the thirty of an enabled outline: the effect returns without
                // touching the helper.
                EXPECT_EQ(Apply(outline)->get_Count(), 6);
                Ref<PositionAsUV1> uv1 = Add<PositionAsUV1>(m_Object, "PositionAsUV1");
                // Unlike the outline, this effect does not look at its enabled state when called
                // directly, so the copy is expected even after it is switched off.
                uv1->set_enabled(false);
                Ref<xk::List<UIVertex>> verts = Apply(uv1);
                ASSERT_EQ(verts->get_Count(), 6);
                for (int32_t i = 0; i < 6; ++i)
                {
                    // For the first corner, (-10, -5), uv1 must start with -10 and -5. The
                    // coordinates are copied as they are, not scaled to 0..1.
                    EXPECT_FLOAT_EQ(verts->get_Item(i).uv1.x, verts->get_Item(i).position.x);
                    EXPECT_FLOAT_EQ(verts->get_Item(i).uv1.y, verts->get_Item(i).position.y);
                }
            });
    }

    // The old vertex-list effect types stay for old code to find, marked so that using them is
    // an error.
    TEST_F(MeshEffectTest, TheVertexListEffectTypesAreObsoleteAsErrors)
    {
        Run(
            [&]
            {
                xk::ClassInfo* obsoleteClass = xk::ClassOf<System::ObsoleteAttribute>();
                // A failed assertion leaves only this lambda, so a missing attribute skips the
                // reads that would go through a null reference while the loop goes on to the next
                // check.
                auto expectError = [](Ref<System::ObsoleteAttribute> obsolete, const char* message)
                {
                    ASSERT_TRUE(obsolete.raw()) << message;
                    EXPECT_EQ(xk::Utf8Of(obsolete->get_Message()), message);
                    EXPECT_TRUE(obsolete->get_IsError()) << message;
                };
                // The type and its method carry separate attributes with separate texts. They are
                // compared letter for letter, including the lower-case "use" and the double space
                // in the last one.
                struct Case
                {
                    xk::ClassInfo* klass;
                    const char* message;
                    const char* methodMessage;
                } const cases[] = {{xk::ClassOf<BaseVertexEffect>(), "Use BaseMeshEffect instead",
                                    "Use BaseMeshEffect.ModifyMeshes instead"},
                                   {xk::ClassOf<IVertexModifier>(), "Use IMeshModifier instead",
                                    "use IMeshModifier.ModifyMesh (VertexHelper verts)  instead"}};
                for (const Case& c : cases)
                {
                    expectError(xk::As<System::ObsoleteAttribute>(xk::GetClassAttribute(c.klass, obsoleteClass, false)),
                                c.message);
                    // The method's attribute is reached through the embedding API: find the
                    // method, get its attribute info, then take the attribute object out of it.
                    xk::MethodInfo* method = xk_class_find_method(c.klass, "ModifyVertices", 1, 8, nullptr);
                    ASSERT_NE(method, nullptr) << c.message;
                    xk::AttrInfo* info = xk_custom_attrs_from_method(method);
                    ASSERT_NE(info, nullptr) << c.methodMessage;
                    void* attr = xk_custom_attrs_get_attr(info, obsoleteClass);
                    expectError(xk::As<System::ObsoleteAttribute>(Ref<System::Object>::FromRaw(attr)), c.methodMessage);
                    // The info is released only after the attribute has been read from it.
                    xk_custom_attrs_free(info);
                }
            });
    }

    // Fixture for the trigger: each entry made by Entry writes its tag to m_Fired when called, so
    // one comparison of the list shows both which entries fired and in what order.
    class EventTriggerTest : public widget_tests::WidgetTest
    {
      protected:
        Ref<EventTrigger::Entry> Entry(EventTriggerType kind, std::string tag)
        {
            Ref<EventTrigger::Entry> entry = xk::New<EventTrigger::Entry>();
            entry->eventID = kind;
            // A new entry already has its callback event, so a listener can be added at once. The
            // tag is captured by value because the delegate outlives this call; the fixture is
            // captured by pointer and must outlive the delegate's use.
            entry->callback->AddListener(xk::MakeDelegate<KolviEngine::Events::KolviAction1<Ref<BaseEventData>>>(
                [this, tag](Ref<BaseEventData>) { m_Fired.push_back(tag); }));
            return entry;
        }
        // Tags in the order they fired. It grows over several events, so a test clears it before
        // it starts a new sequence.
        std::vector<std::string> m_Fired;
    };

    // Every handler interface is an event-system handler, and so is a component that
    // implements all seventeen: one base, reached without ambiguity.
    TEST(EventInterfaces, EveryHandlerIsAnEventSystemHandler)
    {
        // This test has no fixture to start the runtime for it, and the type lookups below need
        // one.
        xk::test::EnsureRuntime();
        Ref<System::Type> base = xk::TypeOf<IEventSystemHandler>();
        ASSERT_TRUE(base);
        EXPECT_TRUE(base->get_IsInterface());
        EXPECT_EQ(xk::test::Utf8(base->get_Namespace().raw()), "KolviEngine.EventSystems");
        // The seventeen interfaces, then the component that implements them all.
        const Ref<System::Type> handlers[] = {
            xk::TypeOf<IPointerEnterHandler>(), xk::TypeOf<IPointerExitHandler>(),
            xk::TypeOf<IPointerDownHandler>(),  xk::TypeOf<IPointerUpHandler>(),
            xk::TypeOf<IPointerClickHandler>(), xk::TypeOf<IInitializePotentialDragHandler>(),
            xk::TypeOf<IBeginDragHandler>(),    xk::TypeOf<IDragHandler>(),
            xk::TypeOf<IEndDragHandler>(),      xk::TypeOf<IDropHandler>(),
            xk::TypeOf<IScrollHandler>(),       xk::TypeOf<IUpdateSelectedHandler>(),
            xk::TypeOf<ISelectHandler>(),       xk::TypeOf<IDeselectHandler>(),
            xk::TypeOf<IMoveHandler>(),         xk::TypeOf<ISubmitHandler>(),
            xk::TypeOf<ICancelHandler>(),       xk::TypeOf<EventTrigger>(),
        };
        for (const Ref<System::Type>& handler : handlers)
        {
            SCOPED_TRACE(xk::test::Utf8(handler->get_Name().raw()));
            EXPECT_TRUE(base->IsAssignableFrom(handler));
        }
        // The counter-check: without it, an IsAssignableFrom that answers true to everything would
        // pass the loop.
        EXPECT_FALSE(base->IsAssignableFrom(xk::TypeOf<KolviEngine::GameObject>()));
        // One base subobject however many handlers the component implements.
        EventTrigger* trigger = nullptr;
        // The conversion itself is the test: with more than one base subobject it would be
        // ambiguous and would not compile. A null pointer stays null, so no component has to be
        // made.
        IEventSystemHandler* asHandler = trigger;
        EXPECT_EQ(asHandler, nullptr);
    }

    TEST_F(EventTriggerTest, EntriesOfTheEventsKindFireInListOrder)
    {
        Run(
            [&]
            {
                Ref<GameObject> go = MakeUI("Trigger");
                Ref<EventTrigger> trigger = Add<EventTrigger>(go, "EventSystems.EventTrigger");
                // The handlers are called directly, so the event data needs no event system and is
                // made with a null one.
                Ref<BaseEventData> data = xk::New<BaseEventData>(Ref<EventSystem>());
                Ref<PointerEventData> pointer = xk::New<PointerEventData>(Ref<EventSystem>());
                // No entries yet: the first event makes the list and does nothing.
                trigger->OnPointerClick(pointer);
                // The field is read here and not get_triggers, so the check does not rest on the
                // getter making the list.
                ASSERT_TRUE(trigger->m_Delegates.raw());
                EXPECT_EQ(trigger->m_Delegates->get_Count(), 0);

                // This is the trigger's own list, not a copy: entries added to it below take part
                // in the next dispatch.
                Ref<xk::List<Ref<EventTrigger::Entry>>> entries = trigger->get_triggers();
                Ref<EventTrigger::Entry> fresh = xk::New<EventTrigger::Entry>();
                // An entry made without a kind answers to clicks. This one is only inspected and
                // never joins the list.
                EXPECT_EQ(fresh->eventID, EventTriggerType::PointerClick);
                entries->Add(Entry(EventTriggerType::PointerDown, "down"));
                entries->Add(Entry(EventTriggerType::PointerClick, "click 1"));
                entries->Add(Entry(EventTriggerType::Submit, "submit"));
                entries->Add(Entry(EventTriggerType::PointerClick, "click 2"));
                Ref<EventTrigger::Entry> removed = Entry(EventTriggerType::PointerClick, "no callback");
                // An entry whose callback is null must be passed over, not called; the click below
                // reaches it after the two that do have one.
                removed->callback = nullptr;
                entries->Add(removed);

                trigger->OnPointerDown(pointer);
                trigger->OnPointerClick(pointer);
                trigger->OnSubmit(data);
                trigger->OnCancel(data);
                // The order is by event first, then by place in the list: the click fires both its
                // entries although the submit entry stands between them, and "submit" comes last
                // because its event did. Cancel has no entry and adds nothing.
                EXPECT_EQ(m_Fired, (std::vector<std::string>{"down", "click 1", "click 2", "submit"}));

                // An entry a callback appends waits for the next event.
                m_Fired.clear();
                Ref<EventTrigger::Entry> adder = xk::New<EventTrigger::Entry>();
                adder->eventID = EventTriggerType::Move;
                adder->callback->AddListener(xk::MakeDelegate<KolviEngine::Events::KolviAction1<Ref<BaseEventData>>>(
                    [this, entries](Ref<BaseEventData>) { entries->Add(Entry(EventTriggerType::Move, "appended")); }));
                entries->Add(adder);
                // The list holds six entries when this dispatch starts and seven when it ends. The
                // seventh is also a Move entry, yet it must not run, so the number of entries to
                // visit has to be fixed before the first callback.
                trigger->OnMove(xk::New<AxisEventData>(Ref<EventSystem>()));
                EXPECT_TRUE(m_Fired.empty());
                // Now the adder runs again and appends an eighth entry, then the seventh fires.
                // The eighth waits in its turn, which is why "appended" is seen exactly once.
                trigger->OnMove(xk::New<AxisEventData>(Ref<EventSystem>()));
                EXPECT_EQ(m_Fired, std::vector<std::string>{"appended"});
            });
    }
} // namespace mesh_effect_tests
