// The spine of the library: the indexed set, the pools, the change tests, the canvas
// update registry's phases and refusals, and the clipper registry.
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Transform.h"
#include "WidgetTestFixture.h"
#include "ui/CanvasUpdateRegistry.h"
#include "ui/ClipperRegistry.h"
#include "ui/IndexedSet.h"
#include "ui/ListPool.h"
#include "ui/ObjectPool.h"
#include "ui/SetPropertyUtility.h"
#include "xk/register.h"
#include "xk/string.h"
#include "xk/test/collect.h"
#include "xk/type.h"

#include <string>
#include <vector>

namespace registry_tests
{
    using namespace KolviEngine::UI;
    using namespace xk::literals;
    using KolviEngine::Color;
    using xk::Ref;
    using Transform = KolviEngine::Transform;
    using GameObject = KolviEngine::GameObject;

    // Records the callbacks of test elements and clippers as lines of text and compares the
    // sequence with a literal list, so that an extra, missing or reordered call fails a test. A
    // typical test registers its recorders, runs one update and compares g_Events in full. That
    // vector and the two registries outlive a single test, so the fixture flushes the canvas
    // queues before it clears the vector, and the clipper test takes its clippers out again at its
    // end. The set, the pools and the property setters have no callbacks to record and are checked
    // through their contents and return values.
    std::vector<std::string> g_Events;

    // A rebuild element that records what the registry asks of it; it stands for the
    // transform it was given.
    class RecordingElement : public System::Object, public ICanvasElement
    {
        // The class table block after this namespace closes lists the same six fields by name, so
        // a field added or renamed here has to be changed there as well.
        XK_CLASS(RecordingElement, System::Object)
      public:
        // Also the liveness flag, through IsDestroyed. Its depth in the hierarchy decides the
        // place of the element in the layout order.
        Ref<Transform> m_Transform;
        Ref<System::String> m_Name;
        // Rebuilding this element in this phase registers `m_Spawn` for layout (-1: never).
        int32_t m_SpawnPhase = -1;
        // Null means that nothing is spawned, even when the phase matches.
        Ref<RecordingElement> m_Spawn;
        // Acted on at the very end of Rebuild, so a failing rebuild has already left its line in
        // g_Events.
        bool m_Throw;
        bool m_RegisterGraphicInRebuild;

        std::string Name() { return m_Name.raw() ? xk::test::Utf8(m_Name.raw()) : std::string("?"); }
        // Records before it does anything that can go wrong. The number in the line is the
        // CanvasUpdate value: in the expected lists 0, 1 and 2 are the layout phases, 3 and 4 the
        // graphic ones.
        void Rebuild(CanvasUpdate executing) override
        {
            g_Events.push_back(Name() + " " + std::to_string(int(executing)));
            if (int32_t(executing) == m_SpawnPhase && m_Spawn.raw())
                CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(m_Spawn);
            // Uses the Try call because its bool goes into the record. During a graphic phase the
            // answer has to be "no".
            if (m_RegisterGraphicInRebuild)
                g_Events.push_back(
                    std::string("graphic register ") +
                    (CanvasUpdateRegistry::TryRegisterCanvasElementForGraphicRebuild(this) ? "yes" : "no"));
            if (m_Throw)
                xk::Throw(xk::New<System::InvalidOperationException>(xk::NewStringUtf8("rebuild failed")));
        }
        Ref<Transform> get_transform() override { return m_Transform; }
        void LayoutComplete() override { g_Events.push_back(Name() + " layout complete"); }
        void GraphicUpdateComplete() override { g_Events.push_back(Name() + " graphic complete"); }
        // A test does not reset m_Transform. It destroys the game object, and this must then turn
        // true through the reference alone for the registry to drop the element.
        bool IsDestroyed() override { return !m_Transform; }
    };
} // namespace registry_tests

// clang-format off
XK_BEGIN_CLASS(registry_tests::RecordingElement, "KolviUITests.dll", "Tests", "RecordingElement", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::UI::ICanvasElement)
    XK_FIELD(m_Transform, xk::FA_Public)
    XK_FIELD(m_Name, xk::FA_Public)
    XK_FIELD(m_SpawnPhase, xk::FA_Public)
    XK_FIELD(m_Spawn, xk::FA_Public)
    XK_FIELD(m_Throw, xk::FA_Public)
    XK_FIELD(m_RegisterGraphicInRebuild, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()
// clang-format on

namespace registry_tests
{
    using widget_tests::WidgetTest;

    // Fixture for the tests that touch state shared by the whole process. Tests that need neither
    // game objects nor registries use plain TEST and start the runtime themselves.
    class RegistryTest : public WidgetTest
    {
      protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            // The registry is one for the process: what an earlier test left queued would be
            // cleaned out of this test's queue first and change its order.
            Update();
            // Comes after the update, since elements left over from another test may write their
            // own lines while they are flushed.
            g_Events.clear();
        }

        // An element standing for a new game object `depth` levels below a root.
        Ref<RecordingElement> Element(const char* name, int depth)
        {
            // Each turn of the loop makes the previous object the parent of a new one. Depth 3
            // therefore builds a chain of four objects with the same name, and the element stands
            // for the innermost; depth 0 is the root itself.
            Ref<GameObject> go = MakeUI(name);
            for (int i = 0; i < depth; ++i)
                go = MakeUI(name, go);
            Ref<RecordingElement> e = xk::New<RecordingElement>();
            e->m_Transform = go->get_transform();
            e->m_Name = xk::NewStringUtf8(name);
            return e;
        }

        // Runs the update directly, so the test decides when the queued rebuilds happen and can
        // compare g_Events as soon as this returns.
        void Update() { CanvasUpdateRegistry::get_instance()->PerformUpdate(); }
    };

    TEST(IndexedSet, RemovalMovesTheLastItemAndKeepsTheIndexMap)
    {
        xk::test::EnsureRuntime();
        using Set = IndexedSet<Ref<System::String>>;
        // Joins the items in index order and checks on the way that IndexOf agrees with the
        // position. A removal that moved an item but left its old index in the map fails here even
        // when the text is right.
        auto names = [](const Ref<Set>& set)
        {
            std::string out;
            for (int32_t i = 0; i < set->get_Count(); ++i)
            {
                out += xk::test::Utf8(set->get_Item(i).raw());
                EXPECT_EQ(set->IndexOf(set->get_Item(i)), i) << "index map of item " << i;
            }
            return out;
        };
        struct Case
        {
            const char* what;
            void (*edit)(const Ref<Set>&);
            const char* expected;
        };
        // Removing an item fills its place with the last one. From a, b, c, taking out a puts c at
        // 0 and leaves b at 1, hence "cb" and not "bc". Order survives a removal only when the
        // last item goes.
        const Case cases[] = {
            {"remove first", [](const Ref<Set>& s) { s->Remove(u"a"_s); }, "cb"},
            {"remove last", [](const Ref<Set>& s) { s->Remove(u"c"_s); }, "ab"},
            {"remove absent", [](const Ref<Set>& s) { EXPECT_FALSE(s->Remove(u"z"_s)); }, "abc"},
            {"add unique twice", [](const Ref<Set>& s) { EXPECT_FALSE(s->AddUnique(u"b"_s)); }, "abc"},
            {"remove all a and c",
             [](const Ref<Set>& s)
             { s->RemoveAll([](const Ref<System::String>& v) { return v->get_Chars(0) != u'b'; }); },
             "b"},
            {"set item", [](const Ref<Set>& s) { s->set_Item(1, u"x"_s); }, "axc"},
            {"sort descending",
             [](const Ref<Set>& s)
             {
                 // Answers whether x goes before y rather than giving a three-way result: 'c' >
                 // 'a' is true, so c comes first.
                 s->Sort([](const Ref<System::String>& x, const Ref<System::String>& y)
                         { return x->get_Chars(0) > y->get_Chars(0); });
             },
             "cba"},
            {"clear", [](const Ref<Set>& s) { s->Clear(); }, ""},
        };
        for (const Case& c : cases)
        {
            Ref<Set> set = Set::Make();
            // The items are made at run time while the edits look them up by literals, so the set
            // has to match strings by content.
            for (const char* v : {"a", "b", "c"})
                set->Add(xk::NewStringUtf8(v));
            c.edit(set);
            EXPECT_EQ(names(set), c.expected) << c.what;
        }
        // With a single item, the place to fill and the last item are the same. The map entry must
        // be gone afterwards, not written back by the move.
        Ref<Set> set = Set::Make();
        set->Add(u"a"_s);
        set->Remove(u"a"_s);
        EXPECT_EQ(set->IndexOf(u"a"_s), -1);
        // A caller cannot choose a position or get an enumerator: both calls refuse by throwing,
        // each with its own exception type.
        EXPECT_THROW(set->Insert(0, u"a"_s), xk::Thrown<System::NotSupportedException>);
        EXPECT_THROW(set->GetEnumerator(), xk::Thrown<System::NotImplementedException>);
        // Scripts know it by the library's own namespace, as every other class of it.
        EXPECT_EQ(xk::test::Utf8(xk::TypeObjectOf(xk::ClassOf<Set>())->get_Namespace().raw()), "KolviEngine.UI");
    }

    TEST_F(RegistryTest, ObjectPoolHandsBackReleasedObjectsAndRefusesADoubleRelease)
    {
        using Pool = ObjectPool<xk::List<int32_t>>;
        // Both constructor arguments are null, and the pool must still create, take back and hand
        // out lists.
        Ref<Pool> pool = xk::New<Pool>(nullptr, nullptr);
        Ref<xk::List<int32_t>> a = pool->Get();
        // Held so that the second list stays out of the pool while it is counted.
        [[maybe_unused]] Ref<xk::List<int32_t>> b = pool->Get();
        // Nothing has been released yet, so both lists made so far count as active.
        EXPECT_EQ(pool->get_countAll(), 2);
        EXPECT_EQ(pool->get_countActive(), 2);
        pool->Release(a);
        EXPECT_EQ(pool->get_countInactive(), 1);
        // Released twice in a row: logged, and not pushed a second time.
        pool->Release(a);
        EXPECT_EQ(pool->get_countInactive(), 1);
        // Exactly one message also proves that the first, proper release logged nothing.
        EXPECT_EQ(LogsContaining("already released to pool").size(), 1u);
        // The pool holds just a. This Get takes it, the next finds the pool empty and has to
        // create a list, and so the total below goes from 2 to 3.
        EXPECT_EQ(pool->Get().raw(), a.raw());
        EXPECT_NE(pool->Get().raw(), a.raw()) << "a double release must not hand one object out twice";
        EXPECT_EQ(pool->get_countAll(), 3);

        // The list pool empties what comes back.
        Ref<xk::List<int32_t>> list = ListPool<int32_t>::Get();
        list->Add(7);
        ListPool<int32_t>::Release(list);
        EXPECT_EQ(ListPool<int32_t>::Get()->get_Count(), 0);
    }

    // Each setter takes the field by reference, stores a differing value and returns whether it
    // did. The variables carry over from line to line, so the order matters: f goes from 2 to 3 to
    // NaN.
    TEST(SetPropertyUtility, StoresOnlyChangedValues)
    {
        xk::test::EnsureRuntime();
        Color c(1, 1, 1, 1);
        EXPECT_FALSE(SetPropertyUtility::SetColor(c, Color(1, 1, 1, 1)));
        // Only alpha differs, so a comparison of red, green and blue alone would miss this change.
        EXPECT_TRUE(SetPropertyUtility::SetColor(c, Color(1, 1, 1, 0.5f)));
        EXPECT_EQ(c.a, 0.5f);
        float f = 2;
        EXPECT_FALSE(SetPropertyUtility::SetStruct(f, 2.0f));
        EXPECT_TRUE(SetPropertyUtility::SetStruct(f, 3.0f));
        float nan = 0.0f / 0.0f;
        // A setter built on the == operator would report a change both times, as NaN is unequal to
        // itself there. Here 3 to NaN is a change and NaN to NaN is not.
        EXPECT_TRUE(SetPropertyUtility::SetStruct(f, nan));
        EXPECT_FALSE(SetPropertyUtility::SetStruct(f, nan)) << "NaN equals NaN under the default comparer";
        Ref<System::String> s;
        // Null onto null is no change, and the comparison must not call through the null value.
        EXPECT_FALSE(SetPropertyUtility::SetClass(s, Ref<System::String>()));
        EXPECT_TRUE(SetPropertyUtility::SetClass(s, u"a"_s));
        EXPECT_FALSE(SetPropertyUtility::SetClass(s, xk::NewStringUtf8("a")));
    }

    TEST_F(RegistryTest, LayoutPhasesRunParentsFirstAndEachElementOnce)
    {
        Ref<RecordingElement> deep = Element("three", 3);
        Ref<RecordingElement> shallow = Element("one", 1);
        Ref<RecordingElement> middle = Element("two", 2);
        // The order is mixed on purpose: depths 3, 1, 2 and then 3 again. The repeated element
        // must still be rebuilt once per phase.
        for (const Ref<RecordingElement>& e : {deep, shallow, middle, deep})
            CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(e);
        // False because the element is already queued, not because of an error.
        EXPECT_FALSE(CanvasUpdateRegistry::TryRegisterCanvasElementForLayoutRebuild(deep));
        Update();
        // The phase is the outer loop and the depth the inner one: a whole phase finishes for
        // depths 1, 2 and 3 before the next phase starts, and completion calls wait until the last
        // phase is over.
        const std::vector<std::string> expected = {"one 0",
                                                   "two 0",
                                                   "three 0",
                                                   "one 1",
                                                   "two 1",
                                                   "three 1",
                                                   "one 2",
                                                   "two 2",
                                                   "three 2",
                                                   "one layout complete",
                                                   "two layout complete",
                                                   "three layout complete"};
        EXPECT_EQ(g_Events, expected);
        g_Events.clear();
        Update();
        EXPECT_TRUE(g_Events.empty()) << "the queues are empty after an update";
    }

    TEST_F(RegistryTest, AnElementRegisteredDuringLayoutJoinsTheRestOfThatUpdate)
    {
        Ref<RecordingElement> first = Element("first", 0);
        Ref<RecordingElement> late = Element("late", 0);
        // Layout is phase 1, so the late element misses phase 0, still runs in the rest of phase 1
        // and then takes part in phase 2 and in completion.
        first->m_SpawnPhase = int32_t(CanvasUpdate::Layout);
        first->m_Spawn = late;
        CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(first);
        Update();
        const std::vector<std::string> expected = {
            "first 0", "first 1", "late 1", "first 2", "late 2", "first layout complete", "late layout complete"};
        EXPECT_EQ(g_Events, expected);
    }

    TEST_F(RegistryTest, GraphicRegistrationDuringTheGraphicPhaseIsRefused)
    {
        Ref<RecordingElement> e = Element("g", 0);
        // The element asks to be registered from inside its own rebuild, once in phase 3 and once
        // in phase 4. Both requests are refused, yet its running update goes on to completion.
        e->m_RegisterGraphicInRebuild = true;
        CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(e);
        Update();
        const std::vector<std::string> expected = {"g 3", "graphic register no", "g 4", "graphic register no",
                                                   "g graphic complete"};
        EXPECT_EQ(g_Events, expected);
        EXPECT_EQ(LogsContaining("inside a graphic rebuild loop").size(), 2u);
        g_Events.clear();
        Update();
        EXPECT_TRUE(g_Events.empty()) << "a refused element is not rebuilt in the next frame";
    }

    TEST_F(RegistryTest, AThrowingRebuildIsLoggedAndTheOthersGoOn)
    {
        Ref<RecordingElement> bad = Element("bad", 0);
        // The good element is registered after the failing one, so it would be skipped if the
        // exception escaped the loop.
        Ref<RecordingElement> good = Element("good", 1);
        bad->m_Throw = true;
        CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(bad);
        CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(good);
        Update();
        const std::vector<std::string> expected = {
            "bad 3", "good 3", "bad 4", "good 4", "bad graphic complete", "good graphic complete"};
        EXPECT_EQ(g_Events, expected);
        // One exception for each graphic phase: failing in phase 3 does not keep the element out
        // of phase 4 or from its completion call.
        EXPECT_EQ(CountExceptionLogs(), 2);
    }

    TEST_F(RegistryTest, ADestroyedElementIsDroppedWithItsCompletionCall)
    {
        Ref<RecordingElement> gone = Element("gone", 0);
        Ref<RecordingElement> kept = Element("kept", 0);
        CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(gone);
        CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(kept);
        // Destroyed after it was queued, while the queue still refers to the element. The registry
        // drops it before phase 0: its completion line comes first and it has no rebuild line.
        KolviEngine::Object::DestroyImmediate(gone->m_Transform->get_gameObject());
        Update();
        const std::vector<std::string> expected = {"gone layout complete", "kept 0", "kept 1", "kept 2",
                                                   "kept layout complete"};
        EXPECT_EQ(g_Events, expected);
    }

    TEST_F(RegistryTest, UnregisteringOutsideTheLoopCompletesAndRemoves)
    {
        Ref<RecordingElement> e = Element("e", 0);
        CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(e);
        CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(e);
        // Removes the element from both queues and makes both completion calls at once, which is
        // why the events are compared before any update runs.
        CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(e);
        const std::vector<std::string> expected = {"e layout complete", "e graphic complete"};
        EXPECT_EQ(g_Events, expected);
        g_Events.clear();
        Update();
        EXPECT_TRUE(g_Events.empty());
    }

    // Writes its bare name with no phase number, so clipping shows up in the event list between
    // the numbered rebuild lines.
    class RecordingClipper : public System::Object, public IClipper
    {
        XK_CLASS(RecordingClipper, System::Object)
      public:
        Ref<System::String> m_Name;
        void PerformClipping() override { g_Events.push_back(xk::test::Utf8(m_Name.raw())); }
    };
} // namespace registry_tests

// clang-format off
XK_BEGIN_CLASS(registry_tests::RecordingClipper, "KolviUITests.dll", "Tests", "RecordingClipper", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::UI::IClipper)
    XK_FIELD(m_Name, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()
// clang-format on

namespace registry_tests
{
    TEST_F(RegistryTest, ClippersRunBetweenLayoutAndGraphicsInSetOrder)
    {
        std::vector<Ref<RecordingClipper>> clippers;
        for (const char* name : {"a", "b", "c"})
        {
            Ref<RecordingClipper> c = xk::New<RecordingClipper>();
            c->m_Name = xk::NewStringUtf8(name);
            ClipperRegistry::Register(c);
            clippers.push_back(c);
        }
        // Registering b again adds no second entry, or b would show twice below.
        ClipperRegistry::Register(clippers[1]);
        // Removing a moves the last clipper into its place, so a, b, c becomes c, b, and that is
        // the order in which they run. The repeated removal finds nothing and changes nothing.
        ClipperRegistry::Unregister(clippers[0]);
        ClipperRegistry::Unregister(clippers[0]);
        Ref<RecordingElement> layout = Element("layout", 0);
        Ref<RecordingElement> graphic = Element("graphic", 0);
        CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(layout);
        CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(graphic);
        Update();
        const std::vector<std::string> expected = {"layout 0", "layout 1",  "layout 2",  "layout layout complete",  "c",
                                                   "b",        "graphic 3", "graphic 4", "graphic graphic complete"};
        EXPECT_EQ(g_Events, expected);
        // An update does not empty the clipper registry, so clippers left in it would write their
        // names into the events of later tests. Calling this for the one already removed does no
        // harm.
        for (const Ref<RecordingClipper>& c : clippers)
            ClipperRegistry::Unregister(c);
    }
} // namespace registry_tests
