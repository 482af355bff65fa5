// Script fields animated from float curves: dotted paths bound once against the object's
// class (a value-type field's fields, base classes below PlayableBehaviour), floats, doubles
// and booleans written through them, and a playable that writes its behaviour's fields at
// its time before its frame callback.
#include "Modules/Animation/AnimatedPropertyEvaluator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Modules/Animation/AnimationClip.h"
#include "Modules/Animation/AnimationModule.h"
#include "Modules/Animation/ManagedFieldPath.h"
#include "Modules/Animation/RavelonAnimation.h"
#include "Modules/Animation/Public/AnimationInterface.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Mono/MonoBehaviour.h"

#include "KolviEngine/Playables/Playable.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "xk/register.h"

#include <cstring>

namespace AnimatedFieldTest
{
    // A value type, so the offset bound for tint.g must point inside the owning object: the place
    // of tint plus the place of g within it.
    struct Tint
    {
        XK_STRUCT(Tint)
        float r = 0.0f;
        float g = 0.0f;
    };
    // Sits between PlayableBehaviour and Animated, so the path "inherited" has to be found on a
    // base class of the object's class.
    class AnimatedBase : public KolviEngine::Playables::PlayableBehaviour
    {
        XK_CLASS(AnimatedBase, KolviEngine::Playables::PlayableBehaviour)
      public:
        void ctor() {}
        float inherited = 0.0f;
    };
    // Holds one field of each kind under test: float, double and bool bind, while the integer and
    // the whole Tint are found but cannot be bound.
    class Animated : public AnimatedBase
    {
        XK_CLASS(Animated, AnimatedBase)
      public:
        void ctor() {}
        float speed = 0.0f;
        double distance = 0.0;
        bool visible = false;
        int32_t count = 0;
        Tint tint;
    };
} // namespace AnimatedFieldTest

// clang-format off
XK_BEGIN_STRUCT(AnimatedFieldTest::Tint, "KolviTestScripts.dll", "KolviTests", "AnimatedTint", xk::TA_Public)
    XK_FIELD(r, xk::FA_Public)
    XK_FIELD(g, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(AnimatedFieldTest::AnimatedBase, "KolviTestScripts.dll", "KolviTests", "AnimatedBase", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(inherited, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(AnimatedFieldTest::Animated, "KolviTestScripts.dll", "KolviTests", "Animated", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(speed, xk::FA_Public)
    XK_FIELD(distance, xk::FA_Public)
    XK_FIELD(visible, xk::FA_Public)
    XK_FIELD(count, xk::FA_Public)
    XK_FIELD(tint, xk::FA_Public)
XK_END_CLASS()
// clang-format on

namespace animated_property_tests
{
    using AnimatedFieldTest::Animated;

    // Gives each test a live Animated instance, a published animation module and clips that the
    // fixture frees. Tests read results through Fields(), which looks at the same memory the
    // evaluator writes to, so no copy stands between a write and its check.
    class AnimatedPropertyTest : public ScriptingTest
    {
      protected:
        void SetUp() override
        {
            ScriptingTest::SetUp();
            AnimationModule::RegisterClasses();
            klass = TestClass("Animated");
            ASSERT_NE(klass, nullptr);
            object = ScriptingObjectNew(klass);
            ASSERT_NE(object, nullptr);
            // The collector does not see the fixture's own memory: the handle keeps the object.
            m_Keep.AcquireStrong(object);
            RavelonAnimation::Publish();
        }
        void TearDown() override
        {
            // Withdraws the module before the object's handle is released; the clips go while the
            // base fixture is still up, since its TearDown comes last.
            RavelonAnimation::Withdraw();
            m_Keep.ReleaseAndClear();
            for (AnimationClip* clip : m_Clips)
                Object::DestroyAndFree(clip);
            m_Clips.clear();
            ScriptingTest::TearDown();
        }
        // The scripting pointer is the object's managed part (its header first).
        Animated& Fields() { return *static_cast<Animated*>(xk::ToObject(object)); }

        struct CurveSpec
        {
            const char* attribute;
            std::vector<std::pair<float, float>> keys;
        };
        // Builds a clip with one float curve per spec and puts it in m_Clips at once, so TearDown
        // destroys it even when a later assertion ends the test. The caller must not free it.
        AnimationClip* ClipOf(std::initializer_list<CurveSpec> curves)
        {
            AnimationClip* clip = Object::Produce<AnimationClip>();
            m_Clips.push_back(clip);
            for (const CurveSpec& spec : curves)
            {
                AnimationCurve curve;
                for (const auto& [time, value] : spec.keys)
                {
                    KeyframeTpl<float> key(time, value);
                    // Zero slopes make each segment ease between its keys, so the middle of a
                    // segment is the mean of its two values: keys (0, 10) and (2, 30) give 20 at
                    // time 1.
                    key.inSlope = key.outSlope = 0.0f;
                    curve.AddKey(key);
                }
                clip->AppendFloatCurve(curve, "", TypeOf<MonoBehaviour>(), spec.attribute, nullptr);
            }
            return clip;
        }

        ScriptingClassPtr klass = nullptr;
        ScriptingObjectPtr object = nullptr;

      private:
        std::vector<AnimationClip*> m_Clips;
        ScriptingGCHandle m_Keep;
    };

    TEST_F(AnimatedPropertyTest, PathsBindFloatDoubleAndBoolFieldsAndResolvedPathsRecordTheirField)
    {
        struct Case
        {
            const char* path;
            bool binds;
            int32_t code; // 0: the path does not resolve, the bound field stays untouched
            const void* field;
        };
        // Element-type codes of the fields of other kinds: a 32-bit integer, a value type.
        constexpr int32_t kInt32Code = 8;
        constexpr int32_t kValueTypeCode = 17;
        Animated& a = Fields();
        // The unresolved paths break in different ways: tint.b names no field of Tint, "tint." and
        // ".speed" have an empty part, "Speed" differs in case, and missing.speed fails at its
        // first part. count and tint do resolve, so they report their code and offset along with
        // false.
        const Case cases[] = {
            {"speed", true, kManagedFieldSingle, &a.speed},
            {"distance", true, kManagedFieldDouble, &a.distance},
            {"visible", true, kManagedFieldBoolean, &a.visible},
            {"tint.g", true, kManagedFieldSingle, &a.tint.g},
            {"tint.r", true, kManagedFieldSingle, &a.tint.r},
            {"inherited", true, kManagedFieldSingle, &a.inherited},
            {"count", false, kInt32Code, &a.count},
            {"tint", false, kValueTypeCode, &a.tint},
            {"tint.b", false, 0, nullptr},
            {"tint.", false, 0, nullptr},
            {".speed", false, 0, nullptr},
            {"Speed", false, 0, nullptr},
            {"", false, 0, nullptr},
            {"missing.speed", false, 0, nullptr},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.path);
            // Marker values, so an unresolved path that still wrote to the bound field would show
            // up in the checks below.
            BoundManagedField bound{99, 98, 0};
            EXPECT_EQ(BindFieldPath(c.path, object, bound), c.binds);
            if (c.code == 0)
            {
                EXPECT_EQ(bound.typeCode, 99);
                EXPECT_EQ(bound.offset, 98);
                continue;
            }
            // A resolved path records the field it found, bindable or not.
            EXPECT_EQ(bound.typeCode, c.code);
            // The offset is the field's own place in the object.
            EXPECT_EQ(bound.offset, static_cast<const uint8_t*>(c.field) - static_cast<const uint8_t*>(object));
        }
    }

    TEST_F(AnimatedPropertyTest, WritesStoreFloatsDoublesAndBooleansByTheirThreshold)
    {
        Animated& a = Fields();
        BoundManagedField speed, distance, visible;
        ASSERT_TRUE(BindFieldPath("speed", object, speed));
        ASSERT_TRUE(BindFieldPath("distance", object, distance));
        ASSERT_TRUE(BindFieldPath("visible", object, visible));
        WriteBoundField(speed, object, 2.5f);
        WriteBoundField(distance, object, -0.125f);
        EXPECT_EQ(a.speed, 2.5f);
        EXPECT_EQ(a.distance, -0.125);
        // A boolean becomes true when the value is far enough from zero on either side: 0.0009
        // still gives false and -0.002 gives true, so the sign plays no part and the limit lies
        // between those two sizes.
        struct Case
        {
            float value;
            bool stored;
        };
        for (const Case& c : {Case{0.0005f, false}, Case{-0.002f, true}, Case{0.0009f, false}, Case{1.0f, true},
                              Case{0.0f, false}, Case{-1.0f, true}})
        {
            // Starts from the opposite value, so a write that did nothing would fail the check.
            a.visible = !c.stored;
            WriteBoundField(visible, object, c.value);
            EXPECT_EQ(a.visible, c.stored) << c.value;
        }
        // Points an integer type code at the offset of speed: the write must be refused because of
        // the code, leaving the 2.5 stored above.
        BoundManagedField other{int32_t(8), speed.offset, 0};
        WriteBoundField(other, object, 7.0f);
        EXPECT_EQ(a.speed, 2.5f) << "a field of another kind is never written";
    }

    TEST_F(AnimatedPropertyTest, AnEvaluatorWritesEveryBoundCurveAtATime)
    {
        // Four of the six curves bind: count is an integer field and "nothing" names no field. Of
        // the bound ones, visible and tint.g have one key each and so take the shortcut in
        // Evaluate.
        AnimationClip* clip = ClipOf({{"speed", {{0, 0}, {1, 2}}},
                                      {"distance", {{0, 10}, {2, 30}}},
                                      {"visible", {{0, 0.0009f}}},
                                      {"tint.g", {{0.5f, 0.75f}}},
                                      {"count", {{0, 5}, {1, 6}}},
                                      {"nothing", {{0, 1}}}});
        ASSERT_FALSE(IAnimation::IsNull());
        IAnimation* animation = &IAnimation::Get();
        // Made and freed under the animation label.
        const int64_t blocks = MemoryManager::GetAllocationCount(kMemAnimation);
        IAnimatedPropertyEvaluator* evaluator = animation->CreateAnimatedPropertyEvaluator(clip, object);
        ASSERT_NE(evaluator, nullptr);
        EXPECT_GE(MemoryManager::GetAllocationCount(kMemAnimation), blocks + 1);
        EXPECT_EQ(static_cast<AnimatedPropertyEvaluator*>(evaluator)->GetItemCount(), 4u)
            << "the int field and the missing one bind nothing";
        Animated& a = Fields();
        // Values that the evaluator has to change or leave alone: the key 0.0009 turns visible to
        // false, and count has to stay 3.
        a.visible = true;
        a.count = 3;
        // speed ends at time 1 and distance at time 2, so time 1 reads the last key of one and the
        // middle of the other, (10 + 30) / 2 = 20; time 5 lies past both and holds 2 and 30.
        struct Case
        {
            float time, speed;
            double distance;
        };
        // Keys with flat tangents: the curve's own values (checked against it), the one-key
        // curves their key everywhere.
        for (const Case& c : {Case{0.0f, 0.0f, 10.0}, Case{1.0f, 2.0f, 20.0}, Case{5.0f, 2.0f, 30.0}})
        {
            SCOPED_TRACE(c.time);
            evaluator->Evaluate(object, c.time);
            EXPECT_NEAR(a.speed, c.speed, 1e-5f);
            EXPECT_NEAR(a.distance, c.distance, 1e-4);
            EXPECT_FALSE(a.visible);
            EXPECT_EQ(a.tint.g, 0.75f);
            EXPECT_EQ(a.count, 3);
        }
        evaluator->Evaluate(nullptr, 1.0f);
        // Destroying clears the caller's pointer; the second call below is then handed null and
        // must accept it.
        animation->DestroyAnimatedPropertyEvaluator(&evaluator);
        EXPECT_EQ(evaluator, nullptr);
        EXPECT_EQ(MemoryManager::GetAllocationCount(kMemAnimation), blocks);
        animation->DestroyAnimatedPropertyEvaluator(&evaluator);

        // Without a clip there is no evaluator at all; without an object there is one, but no
        // curve can bind, so it holds no items.
        EXPECT_EQ(animation->CreateAnimatedPropertyEvaluator(nullptr, object), nullptr);
        IAnimatedPropertyEvaluator* empty = animation->CreateAnimatedPropertyEvaluator(clip, nullptr);
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(static_cast<AnimatedPropertyEvaluator*>(empty)->GetItemCount(), 0u);
        animation->DestroyAnimatedPropertyEvaluator(&empty);
    }

    // A playable holding an evaluator writes its behaviour's fields at its own time when it
    // prepares a frame, and frees the evaluator when it goes.
    TEST_F(AnimatedPropertyTest, APlayableWritesItsBehavioursFieldsAtItsTime)
    {
        AnimationClip* clip = ClipOf({{"speed", {{0, 0}, {2, 4}}}});
        DestroyDirectorManager();
        DirectorManager& director = CreateDirectorManager();
        PlayableGraph* graph = director.CreateGraph("Fields");
        ASSERT_NE(graph, nullptr);
        Playable* playable = CreatePlayable<Playable>(*graph, kAnyOutputKind, 0);
        ASSERT_NE(playable, nullptr);
        playable->SetScriptInstance(object);
        playable->SetPropertyEvaluator(IAnimation::Get().CreateAnimatedPropertyEvaluator(clip, object));
        ASSERT_NE(playable->GetPropertyEvaluator(), nullptr);
        // Time 1 is halfway between the keys (0, 0) and (2, 4), which gives 2.
        playable->SetTime(1.0);
        DirectorVisitorInfo info{};
        playable->PrepareFrame(info);
        EXPECT_NEAR(Fields().speed, 2.0f, 1e-5f);
        // Takes the graph, its playable and the evaluator with it while the animation module is
        // still published; TearDown withdraws the module later.
        DestroyDirectorManager();
    }
} // namespace animated_property_tests
