// The tween kinds on real game objects, stepped frame by frame on the engine clock of 1/30 s:
// the values each kind writes at chosen frames, delays, repeats, local space, children,
// pausing, stopping by kind and label, conflicts, the smoothing steps and the path helpers.
#include "HashtableTween.h"

#include "KolviEngine/GameObject.h"
#include "KolviEngine/Light.h"
#include "KolviEngine/Mathf.h"
#include "KolviEngine/Quaternion.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/Transform.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RendererScriptBindings.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderScriptBindings.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightScriptBindings.h"
#include "Runtime/Transform/TransformBindings.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/Scripting/Tests/Scripts/TestScriptEvents.h"
#include "Runtime/Utilities/ProcessClock.h"
#include "xk/corlib.h"
#include "xk/format.h"
#include "xk/string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace hashtable_tween_kinds_tests
{
    using KolviEngine::Color;
    using KolviEngine::GameObject;
    using KolviEngine::Rect;
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;
    using System::Collections::Hashtable;
    using Tween::EaseKind;
    using Tween::HashtableTween;
    using Tween::RepeatMode;
    using xk::Ref;

    // Every frame count below rests on this length: a duration of 1 s is 30 steps and one of 0.5 s
    // is 15, so a change here moves the frames at which the tests read their values.
    constexpr double kFrame = 1.0 / 30.0;

    Ref<System::String> S(const char* text)
    {
        return xk::NewStringUtf8(text);
    }

    // Key and value pairs into a caller's table (the entry points clean it).
    Ref<Hashtable> Table(std::initializer_list<std::pair<const char*, Ref<System::Object>>> entries)
    {
        // A key may stand in a row just once, because Hashtable::Add raises an error on a
        // duplicate. Keys are written in mixed letter case on purpose: the registered table is
        // read back with lower-case ones, as with `tweenId` and `tweenid`.
        Ref<Hashtable> table = xk::New<Hashtable>();
        for (const auto& [key, value] : entries)
            table->Add(S(key), value);
        return table;
    }
    std::u16string Shown(Ref<System::Object> value)
    {
        // Both a null value and a null text come out as "(none)", so a missing table entry shows
        // up as a readable mismatch instead of ending the test run.
        Ref<System::String> text = value ? value->ToString() : nullptr;
        return text ? std::u16string(text->data(), size_t(text->get_Length())) : u"(none)";
    }
    std::string Utf8(const std::u16string& text)
    {
        // Each 16-bit unit is narrowed to one char, which keeps ASCII text as it is. That is
        // enough for the number texts that go into the failure messages.
        return std::string(text.begin(), text.end());
    }
    // The largest component difference of two boxed values of one type.
    float Gap(Ref<System::Object> a, Ref<System::Object> b)
    {
        // A value that is null or of a type not handled below leaves its list empty, and the size
        // check after the two calls turns that into a huge gap.
        std::vector<float> x, y;
        auto parts = [](Ref<System::Object> v, std::vector<float>& out)
        {
            if (xk::Is<float>(v))
                out = {xk::Unbox<float>(v)};
            else if (xk::Is<Vector2>(v))
                out = {xk::Unbox<Vector2>(v).x, xk::Unbox<Vector2>(v).y};
            else if (xk::Is<Vector3>(v))
                out = {xk::Unbox<Vector3>(v).x, xk::Unbox<Vector3>(v).y, xk::Unbox<Vector3>(v).z};
            else if (xk::Is<Color>(v))
            {
                const Color c = xk::Unbox<Color>(v);
                out = {c.r, c.g, c.b, c.a};
            }
            else if (xk::Is<Rect>(v))
            {
                const Rect r = xk::Unbox<Rect>(v);
                // The stored corner and size are compared, not the far edges, so a wrong width
                // counts once and is not mixed with an error in the corner.
                out = {r.m_XMin, r.m_YMin, r.m_Width, r.m_Height};
            }
        };
        parts(a, x);
        parts(b, y);
        // Different types mostly differ in size, a float giving 1 part and a Vector3 giving 3, and
        // the 1e9 then fails the tolerance the caller tests against. A colour and a rectangle both
        // give 4 parts, so callers must compare values of one type.
        if (x.size() != y.size() || x.empty())
            return 1e9f;
        float gap = 0.0f;
        // For Vector2(2, -1) against Vector2(2.5, -1.25) the differences are 0.5 and 0.25, and the
        // result is 0.5.
        for (size_t i = 0; i < x.size(); ++i)
            gap = std::max(gap, std::fabs(x[i] - y[i]));
        return gap;
    }
    template <class T> Ref<System::Object> Box(T value)
    {
        // The type is deduced from the argument, so the suffix of a literal matters: Box(0.5)
        // hands over a double and Box(0.5f) a float.
        return xk::BoxArgument(value);
    }

    // One drawn segment together with the colour that was current when it was drawn. The colour
    // arrives by a call of its own, so it has to be kept between calls and copied here.
    struct GizmoLine
    {
        Vector3 from, to;
        Color colour;
    };
    // Shared by the whole process and not emptied by SetUp: a test that draws has to clear it
    // before it counts the next drawing.
    std::vector<GizmoLine> g_GizmoLines;
    Color g_GizmoColour;
    void RecordGizmoLine(const Vector3* from, const Vector3* to)
    {
        // The points come by pointer for the length of this call, so their values are copied.
        // Taking the colour now keeps earlier lines unchanged when the colour is set again later.
        g_GizmoLines.push_back({*from, *to, g_GizmoColour});
    }
    void RecordGizmoColour(const Color* colour)
    {
        g_GizmoColour = *colour;
    }

    // Gives each test a fresh TimeManager driven by a virtual clock, so that no result depends on
    // how fast the machine runs. Objects made through Make are destroyed when the test ends;
    // tweens are static state and are stopped there too.
    class HashtableTweenKinds : public ScriptingTest
    {
      protected:
        static void SetUpTestSuite()
        {
            ScriptingTest::SetUpTestSuite();
            RegisterClass_TimeManager();
            RegisterDebugBindings();
            RegisterTimeBindings();
            RegisterObjectBindings();
            RegisterGameObjectBindings();
            RegisterMathBindings();
            RegisterTransformBindings();
            RegisterLightClass();
            RegisterLightInternalCalls();
            RegisterMaterialClass();
            RegisterMeshRendererClass();
            RegisterRendererInternalCalls();
            // The material calls come through their module's registrar, run here again.
            RegisterShaderScriptBindings();
            // The two recording functions are registered after this and the other registrars, so
            // that they are the ones in place when the path helpers draw. Moved above this call,
            // they could be replaced again and the gizmo lists would stay empty.
            RegisterAllInternalCalls();
            // The player's gizmos draw nothing; here they are recorded.
            Scripting::RegisterInternalCall("KolviEngine.Gizmos::DrawLine_Injected", &RecordGizmoLine);
            Scripting::RegisterInternalCall("KolviEngine.Gizmos::set_color_Injected", &RecordGizmoColour);
        }

        void SetUp() override
        {
            ScriptingTest::SetUp();
            // The clock goes in before the TimeManager is made and reset, so that the manager
            // takes its first reading from the virtual time and not from the real one.
            SetProcessClock(&m_Clock);
            m_Time = Object::Produce<TimeManager>();
            m_Time->Reset();
            // From here on KolviEngine::Time and the engine loop find this manager, which the
            // warm-up frames below already need.
            SetManagerInContext(kTimeManager, m_Time);
            // Past the clock's short first frames: every later frame lasts 1/30 s.
            for (int i = 0; i < 3; ++i)
                Frame();
        }

        void TearDown() override
        {
            // Stopped first, while the objects, the time manager and the clock a tween may use
            // still exist. The registry of running tweens is static, so anything left in it would
            // be counted by the next test.
            HashtableTween::StopTweens();
            // The list still holds objects that a test has destroyed itself, so this loop also
            // meets wrappers whose engine object is already gone.
            for (const Ref<GameObject>& go : m_Objects)
                KolviEngine::Object::DestroyImmediate(go);
            m_Objects.clear();
            // One more pass without moving the clock, so that destruction left for the end of a
            // frame is finished before the base fixture goes.
            RunFrame(0.0);
            ScriptingTest::TearDown();
            // The context lets go of the manager before it is freed, and the base teardown has run
            // by then, so nothing reaches a freed manager through the context.
            SetManagerInContext(kTimeManager, nullptr);
            Object::DestroyAndFree(m_Time);
            // The clock is a member of the fixture and dies with it, so the process must not keep
            // its address past this point.
            SetProcessClock(nullptr);
        }

        void Frame()
        {
            // The clock moves before the manager reads it. In the other order the frame would see
            // no time pass, and each expected value would come a frame late.
            m_Clock.AdvanceSeconds(kFrame);
            m_Time->OnFrameBoundary(0);
            m_Time->AdvanceFrameTime();
            // Physics steps due in this frame run before the frame's own updates. The cap of 100
            // ends the loop with a wrong result instead of a hang if the manager keeps reporting
            // another step.
            int steps = 0;
            while (m_Time->NextFixedStep() && steps < 100)
            {
                GetFixedBehaviourManager().Update();
                ++steps;
            }
            RunFrame(kFrame);
        }
        void Frames(int n)
        {
            // A count of zero runs nothing, so callers can pass the plain difference between two
            // frame numbers.
            for (int i = 0; i < n; ++i)
                Frame();
        }

        Ref<GameObject> Make(const char* name, Vector3 position = Vector3(0, 0, 0))
        {
            // The object is added to the list for TearDown. Tests that make and destroy many
            // objects in a loop call New<GameObject> themselves, so that the list does not grow
            // with dead wrappers.
            Ref<GameObject> go = xk::New<GameObject>(S(name));
            go->get_transform()->set_position(position);
            m_Objects.push_back(go);
            return go;
        }
        // Gives the first tween component of the object, and nothing when there is none. On an
        // object with several tweens, GetComponents is the way to reach the others.
        static Ref<HashtableTween> TweenOn(Ref<GameObject> go) { return go->GetComponent<HashtableTween>(); }

        VirtualProcessClock m_Clock;
        TimeManager* m_Time = nullptr;
        std::vector<Ref<GameObject>> m_Objects;
    };

    void ExpectNear(Vector3 actual, Vector3 expected, float tolerance, const std::string& what)
    {
        // Components are compared one by one without wrapping angles: 359.99 against 0 counts as a
        // difference of 359.99. Expected Euler angles therefore have to be given in the range the
        // transform reports.
        EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
        EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
        EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
    }

    // A launch and the value the kind writes, read at chosen frames after the launch. With a
    // delay of 0 the first step applies progress 0; after frame k progress is (k - 1) / 30 s
    // over the duration, so a 1 s Linear tween is half way after frame 16 and done in frame 32.
    struct KindCase
    {
        // Names the object as well as the failure message.
        const char* name;
        std::function<void(Ref<GameObject>)> launch;
        std::function<Vector3(Ref<GameObject>)> read;
        // Frame numbers count from the launch and must rise within a case, since the test advances
        // by the difference to the one before.
        std::vector<std::pair<int, Vector3>> at;
    };

    Vector3 Position(Ref<GameObject> go)
    {
        // World space, so a case that moves along an object's own axes or under a parent shows its
        // effect in world coordinates.
        return go->get_transform()->get_position();
    }
    Vector3 Scale(Ref<GameObject> go)
    {
        return go->get_transform()->get_localScale();
    }
    Vector3 Angles(Ref<GameObject> go)
    {
        return go->get_transform()->get_eulerAngles();
    }
    Ref<System::Object> Linear()
    {
        // Without an easing a travel falls back on ExponentialOut. Linear makes the expected value
        // plain arithmetic: at half the time, half the way.
        return Box(EaseKind::Linear);
    }

    TEST_F(HashtableTweenKinds, EachKindWritesItsValueAtChosenFrames)
    {
        const KindCase cases[] = {
            {"move",
             [](Ref<GameObject> go) {
                 // No duration is given, and the frames below fit a default of 1 s: at frame 16
                 // progress is 15/30, so x is 1.5. Frame 31 reaches progress 1, and frame 32
                 // finishes the tween on the same value.
                 HashtableTween::TravelTo(go, Table({{"location", Box(Vector3(3, 0, 0))}, {"easing", Linear()}}));
             },
             Position,
             {{1, {0, 0, 0}}, {16, {1.5f, 0, 0}}, {31, {3, 0, 0}}, {32, {3, 0, 0}}}},
            {"move by, own axes of a turned object",
             [](Ref<GameObject> go)
             {
                 // Turned by 90 degrees about y, the object's own z axis points along world x. The
                 // delta (0, 0, 2) must therefore show up as (2, 0, 0); a tween working in world
                 // axes would leave x at 0.
                 go->get_transform()->set_eulerAngles(Vector3(0, 90, 0));
                 HashtableTween::TravelPlus(go, Table({{"delta", Box(Vector3(0, 0, 2))}, {"easing", Linear()}}));
             },
             Position,
             {{16, {1, 0, 0}}, {32, {2, 0, 0}}}},
            {"scale",
             [](Ref<GameObject> go) {
                 // Goes from the scale 1 an object starts with, so half way to 3 is 2, while z has
                 // the same start and goal and must stay at 1.
                 HashtableTween::ResizeTo(go, Table({{"resize", Box(Vector3(3, 3, 1))}, {"easing", Linear()}}));
             },
             Scale,
             {{16, {2, 2, 1}}, {32, {3, 3, 1}}}},
            {"rotate to",
             [](Ref<GameObject> go) {
                 HashtableTween::TurnTo(go, Table({{"orientation", Box(Vector3(0, 90, 0))}, {"easing", Linear()}}));
             },
             Angles,
             {{16, {0, 45, 0}}, {32, {0, 90, 0}}}},
            {"rotate the short way through 360",
             [](Ref<GameObject> go)
             {
                 // From 350 to 10 the short way is 20 degrees upwards. At frame 9 progress is
                 // 8/30, which gives 350 + 20 * 8/30 = 355.3333. The long way would already have
                 // come down to about 259 by then.
                 go->get_transform()->set_eulerAngles(Vector3(0, 350, 0));
                 HashtableTween::TurnTo(go, Table({{"y", Box(10.0f)}, {"easing", Linear()}}));
             },
             Angles,
             {{9, {0, 355.3333f, 0}}, {32, {0, 10, 0}}}},
            {"rotate by half a turn",
             [](Ref<GameObject> go) {
                 // The amount counts full turns, not degrees: 0.5 is 180 degrees, so the half-way
                 // frame reads 90.
                 HashtableTween::TurnTimes(go, Table({{"y", Box(0.5f)}, {"easing", Linear()}}));
             },
             Angles,
             {{16, {0, 90, 0}}, {32, {0, 180, 0}}}},
            {"face a point",
             [](Ref<GameObject> go) {
                 // The object looks along z from the origin, so a target on the x axis needs a yaw
                 // of 90 degrees. Frame 31 is read because progress reaches 1 there, before the
                 // finishing frame.
                 HashtableTween::FaceTo(go, Table({{"faceTarget", Box(Vector3(1, 0, 0))}, {"easing", Linear()}}));
             },
             Angles,
             {{16, {0, 45, 0}}, {31, {0, 90, 0}}}},
            {"kick ends where it started",
             [](Ref<GameObject> go) {
                 // Frame 1 applies progress 0, where a kick has no offset yet, and by frame 32 the
                 // swing must have come back to the start. The way between has a test of its own.
                 HashtableTween::KickLocation(go, Table({{"delta", Box(Vector3(0, -2, 0))}}));
             },
             Position,
             {{1, {0, 0, 0}}, {32, {0, 0, 0}}}},
            {"jitter ends where it started",
             [](Ref<GameObject> go) {
                 // The values on the way are random, so the end alone is compared.
                 HashtableTween::JitterResize(go, Table({{"delta", Box(Vector3(1, 1, 1))}}));
             },
             Scale,
             {{32, {1, 1, 1}}}},
        };
        for (const KindCase& c : cases)
        {
            // Each case has its own object, so the end value of one kind cannot become the start
            // value of the next.
            Ref<GameObject> go = Make(c.name);
            c.launch(go);
            int frame = 0;
            for (const auto& [at, expected] : c.at)
            {
                // The next reading is relative to the last one: for frames 1, 16, 31 and 32 this
                // runs 1, 15, 15 and 1 frames.
                Frames(at - frame);
                frame = at;
                ExpectNear(c.read(go), expected, 2e-3f, std::string(c.name) + " at frame " + std::to_string(at));
            }
        }
        EXPECT_EQ(CountExceptionLogs(), 0);
    }

    // The steps call the chosen curve directly, but a curve another script puts in place of
    // easeFunction is the one they use.
    TEST_F(HashtableTweenKinds, AnEaseFunctionPutInPlaceOfTheChosenOneShapesTheSteps)
    {
        Ref<GameObject> go = Make("replaced");
        HashtableTween::TravelTo(go, Table({{"location", Box(Vector3(4, 0, 0))}, {"easing", Linear()}}));
        Ref<HashtableTween> tween = TweenOn(go);
        // Replaced after the launch and before the first step, so the chosen Linear curve is still
        // what the tween was told. Half the time gives 0.5 * 0.5 = 0.25 of the 4 units, thus 1; a
        // step that ignored the new delegate would give 2.
        tween->easeFunction = xk::MakeDelegate<Tween::EaseFunction>(tween.get(), &HashtableTween::QuadraticInCurve);
        Frames(16);
        EXPECT_NEAR(Position(go).x, 1.0f, 2e-3f) << "a quarter of the way at half the time";
    }

    // A pass without time under every curve: its first step applies the start, the next frame
    // lands on the end and the tween completes, with nothing infinite reaching the elastic or
    // bounce curves. Under a time scale of 0 its step takes no time, and it still lands on the
    // end, not on the start.
    TEST_F(HashtableTweenKinds, AZeroDurationAppliesTheStartThenLandsOnTheEndUnderEveryCurve)
    {
        std::vector<Ref<GameObject>> movers;
        // Walks the enumeration by number, so it covers a new curve just when that curve lies
        // between these two enumerators.
        for (int32_t k = int32_t(EaseKind::QuadraticIn); k <= int32_t(EaseKind::ElasticInOut); ++k)
        {
            movers.push_back(Make("zero"));
            HashtableTween::TravelTo(
                movers.back(),
                Table({{"location", Box(Vector3(3, -2, 1))}, {"duration", Box(0.0f)}, {"easing", Box(EaseKind(k))}}));
        }
        // Made now but launched later, because its first step has to happen after the time scale
        // is 0.
        Ref<GameObject> frozen = Make("frozen");
        // The longest component of the way is 3, so an offset of a thousandth is about 0.003. That
        // is why the tolerance here and at the end is 4e-3, while the linear tween below is held
        // to 1e-6.
        Frames(1);
        // The exponential curves start a thousandth past their start by their formula.
        for (size_t k = 0; k < movers.size(); ++k)
            ExpectNear(Position(movers[k]), Vector3(0, 0, 0), 4e-3f, "first step of curve " + std::to_string(k));
        // Set after the movers have taken their first step, so they too reach their end in a frame
        // whose scaled time is 0.
        m_Time->SetTimeScale(0.0f);
        HashtableTween::TravelTo(
            frozen,
            Table({{"location", Box(Vector3(3, -2, 1))}, {"duration", Box(0.0f)}, {"easing", Box(EaseKind::Linear)}}));
        // Elapsed time and duration are both 0 here. A plain division of the two would give no
        // number, so the position shows whether the step handles this case as the start of the
        // pass.
        Frames(1);
        ExpectNear(Position(frozen), Vector3(0, 0, 0), 1e-6f, "a step of no time applies the start");
        // The second frame adds no time either, so the tween must finish because its pass of no
        // length is over, not because the clock moved.
        Frames(1);
        m_Time->SetTimeScale(1.0f);
        ExpectNear(Position(frozen), Vector3(3, -2, 1), 1e-6f, "a step of no time still ends on the end");
        // Landing on the end is not enough: the tween must also leave the registry, otherwise a
        // tween under a time scale of 0 would stay for good.
        EXPECT_EQ(HashtableTween::CountTweens(frozen), 0);
        for (size_t k = 0; k < movers.size(); ++k)
        {
            const Vector3 at = Position(movers[k]);
            const std::string what = "curve " + std::to_string(k);
            // Checked apart from the distance, so that a failure tells an infinite or undefined
            // value from one that is merely inexact.
            EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z)) << what;
            // The exponential curves stop a thousandth short of their end by their formula.
            ExpectNear(at, Vector3(3, -2, 1), 4e-3f, what);
            EXPECT_EQ(HashtableTween::CountTweens(movers[k]), 0) << what;
        }
        EXPECT_EQ(CountExceptionLogs(), 0);
    }

    // What a tween takes from its table when it wakes: enumeration keys as their values or
    // their names in any letter case, a warning and the fallback for a name that is none, and
    // the caller's invalid cast for a text or host key holding another type.
    struct WakeCase
    {
        const char* name;
        // Added to a table that already holds `x`, so a row must not bring that key again.
        std::vector<std::pair<const char*, Ref<System::Object>>> extra;
        EaseKind easing;
        RepeatMode repeat;
        Tween::MoveSpace space;
        // Part of the expected log text, or null when the row expects no such message; a null is
        // not checked for stray warnings.
        const char* warning;
        // When set, the wake-up is expected to break off, and the three expected enumeration
        // values of the row are not looked at.
        bool invalidCast;
    };

    TEST_F(HashtableTweenKinds, AWakingTweenReadsItsKeysByTheirRules)
    {
        // Supplies a Transform for the last row: a managed object and a component of a real game
        // object, but not a GameObject, which is what the host key must hold.
        Ref<GameObject> other = Make("other");
        using Tween::MoveSpace;
        const std::vector<WakeCase> cases = {
            {"defaults", {}, EaseKind::ExponentialOut, RepeatMode::Once, MoveSpace::OwnAxes, nullptr, false},
            {"values",
             {{"easing", Box(EaseKind::BounceIn)},
              {"repeatMode", Box(RepeatMode::Restart)},
              {"moveSpace", Box(MoveSpace::WorldAxes)}},
             EaseKind::BounceIn,
             RepeatMode::Restart,
             MoveSpace::WorldAxes,
             nullptr,
             false},
            {"names in any case",
             {{"easing", S("exponentialIN")}, {"repeatMode", S("BACKANDFORTH")}, {"moveSpace", S("worldaxes")}},
             EaseKind::ExponentialIn,
             RepeatMode::BackAndForth,
             MoveSpace::WorldAxes,
             nullptr,
             false},
            {"unknown easing",
             {{"easing", S("wobbly")}},
             EaseKind::ExponentialOut,
             RepeatMode::Once,
             MoveSpace::OwnAxes,
             "unknown easing name",
             false},
            {"easing of another type",
             {{"easing", Box(3.0f)}},
             EaseKind::ExponentialOut,
             RepeatMode::Once,
             MoveSpace::OwnAxes,
             "unknown easing name",
             false},
            {"unknown repeat mode",
             {{"repeatMode", S("sometimes")}},
             EaseKind::ExponentialOut,
             RepeatMode::Once,
             MoveSpace::OwnAxes,
             "unknown repeat mode name",
             false},
            {"unknown space",
             {{"moveSpace", S("sideways")}},
             EaseKind::ExponentialOut,
             RepeatMode::Once,
             MoveSpace::OwnAxes,
             "unknown move space name",
             false},
            {"label of another type",
             {{"label", Box(5.0f)}},
             EaseKind::ExponentialOut,
             RepeatMode::Once,
             MoveSpace::OwnAxes,
             nullptr,
             true},
            {"id of another type",
             {{"tweenId", Box(true)}},
             EaseKind::ExponentialOut,
             RepeatMode::Once,
             MoveSpace::OwnAxes,
             nullptr,
             true},
            {"host that is not a game object",
             {{"host", other->get_transform()}},
             EaseKind::ExponentialOut,
             RepeatMode::Once,
             MoveSpace::OwnAxes,
             nullptr,
             true},
        };
        for (const WakeCase& c : cases)
        {
            Ref<GameObject> go = Make(c.name);
            // Logs pile up over the rows, and several rows share the text of a warning, so each
            // row counts the growth and not the total.
            const int warningsBefore = c.warning ? CountLogsContaining(c.warning) : 0;
            const int castsBefore = CountLogsContaining("InvalidCastException");
            Ref<Hashtable> table = Table({{"x", Box(1.0f)}});
            for (const auto& [key, value] : c.extra)
                table->Add(S(key), value);
            // The object is active, so the new tween wakes inside this call. That is why its
            // fields can be read right after it, without running a frame.
            HashtableTween::TravelPlus(go, table);
            Ref<HashtableTween> tween = TweenOn(go);
            // The component is there even when its wake-up raised an error, because the component
            // is added first and reads its table afterwards.
            ASSERT_TRUE(tween) << c.name;
            if (c.invalidCast)
            {
                // Exactly one more: a wrong type is reported once, and the fallback used for
                // unknown enumeration names does not hide it.
                EXPECT_EQ(CountLogsContaining("InvalidCastException"), castsBefore + 1) << c.name;
                // Out of the registry, so that the next tween's wake-up never walks it.
                HashtableTween::StopTweens();
                continue;
            }
            // An easing of the wrong type, such as the float 3, takes the path of an unknown name:
            // a warning and ExponentialOut, not an invalid cast.
            EXPECT_EQ(CountLogsContaining("InvalidCastException"), castsBefore) << c.name;
            EXPECT_EQ(tween->easing, c.easing) << c.name;
            EXPECT_EQ(tween->repeatMode, c.repeat) << c.name;
            EXPECT_EQ(tween->moveSpace, c.space) << c.name;
            if (c.warning)
            {
                EXPECT_EQ(CountLogsContaining(c.warning), warningsBefore + 1) << c.name;
            }
        }
    }

    // Launch keeps a caller's id and host; two tweens of one object that wake only after both
    // tables were registered both take the newer one.
    TEST_F(HashtableTweenKinds, LaunchKeepsTheGivenIdAndHostAndLateWakersTakeTheNewestTable)
    {
        Ref<GameObject> go = Make("kept");
        // Written as `tweenId` and read back below as `tweenid`, so the entry point lowers the
        // case of the keys but must leave the values as they are.
        HashtableTween::TravelPlus(go, Table({{"x", Box(1.0f)}, {"tweenId", S("mine")}, {"host", go}}));
        ASSERT_EQ(HashtableTween::activeTweens->get_Count(), 1);
        Ref<Hashtable> kept = HashtableTween::activeTweens->get_Item(0);
        EXPECT_EQ(Shown(kept->get_Item(S("tweenid"))), u"mine");
        // Compares the references themselves: the host has to be the very object that was given,
        // not an equal one.
        EXPECT_EQ(kept->get_Item(S("host")).raw(), go.raw());
        EXPECT_EQ(Shown(TweenOn(go)->tweenId), u"mine");
        // Empties the registry, so that the second half begins with no other tables beside those
        // of the sleeper.
        HashtableTween::StopTweens();
        Frames(1);

        Ref<GameObject> sleeper = Make("sleeper");
        // An inactive object delays the wake-up of components added to it. On an active one each
        // tween would wake inside its own launch and find its own table first.
        sleeper->SetActive(false);
        HashtableTween::TravelPlus(sleeper, Table({{"x", Box(1.0f)}, {"label", S("older")}}));
        HashtableTween::TravelPlus(sleeper, Table({{"x", Box(2.0f)}, {"label", S("newer")}}));
        // Both tweens wake here, when both tables are registered. The newest table stands first in
        // the registry and both tweens have the same host, so the search gives both of them the
        // one labelled "newer".
        sleeper->SetActive(true);
        Ref<xk::Array<Ref<HashtableTween>>> tweens = sleeper->GetComponents<HashtableTween>();
        ASSERT_EQ(tweens->get_Length(), 2);
        for (int32_t i = 0; i < 2; ++i)
            EXPECT_EQ(Shown((*tweens)[i]->label), u"newer") << "tween " << i;
    }

    // Which running tweens a beginning one settles with: only one of the same kind and
    // variant, and none once a custom tween comes first among the object's tweens.
    struct ConflictCase
    {
        const char* name;
        std::function<void(Ref<GameObject>)> launch;
        // Tweens left on the object two frames after the launches, custom ones included.
        int32_t left;
    };

    TEST_F(HashtableTweenKinds, ABeginningTweenDisposesOnlyAConflictBeforeAnyCustomTween)
    {
        // The distance is the one argument that varies, so two calls with the same x have equal
        // arguments and two with different x are a change.
        auto plus = [](Ref<GameObject> go, float x) {
            HashtableTween::TravelPlus(go, Table({{"x", Box(x)}, {"easing", Linear()}}));
        };
        auto custom = [](Ref<GameObject> go)
        {
            // A custom tween has no value of the object to fight over, but its place among the
            // object's tweens decides whether the later ones are checked for conflicts at all.
            HashtableTween::TweenCustom(
                go, Table({{"stepCallback", S("OnValue")}, {"origin", Box(0.0f)}, {"goal", Box(1.0f)}}));
        };
        // The counts follow from who survives. Two launches with x 1 and 2 leave one tween;
        // TravelTimes beside TravelPlus leaves two, since the variants differ; with a custom tween
        // in front, all three stay.
        const std::vector<ConflictCase> cases = {
            {"changed arguments replace the running tween",
             [&](Ref<GameObject> go)
             {
                 plus(go, 1.0f);
                 plus(go, 2.0f);
             },
             1},
            {"the same arguments: the newcomer goes",
             [&](Ref<GameObject> go)
             {
                 plus(go, 1.0f);
                 plus(go, 1.0f);
             },
             1},
            {"another variant of the kind: both run",
             [&](Ref<GameObject> go)
             {
                 plus(go, 1.0f);
                 HashtableTween::TravelTimes(go, Table({{"x", Box(1.0f)}, {"easing", Linear()}}));
             },
             2},
            {"a custom tween first: nothing is disposed",
             [&](Ref<GameObject> go)
             {
                 custom(go);
                 plus(go, 1.0f);
                 plus(go, 2.0f);
             },
             3},
            {"a custom tween after them: the conflict is settled",
             [&](Ref<GameObject> go)
             {
                 plus(go, 1.0f);
                 // Lets the first tween begin before the next launch, so the second one meets a
                 // tween that is really running. With the custom tween behind them, the conflict
                 // is settled: one travel and the custom tween remain.
                 Frames(1);
                 plus(go, 2.0f);
                 custom(go);
             },
             2},
        };
        for (const ConflictCase& c : cases)
        {
            Ref<GameObject> go = Make(c.name);
            c.launch(go);
            // Conflicts are settled when a tween begins, not when it is launched, so the count is
            // taken after frames have run.
            Frames(2);
            EXPECT_EQ(HashtableTween::CountTweens(go), c.left) << c.name;
            // The object stays alive until the end of the test, so its tweens are stopped here and
            // the following frame clears them before the next case.
            HashtableTween::StopTweens(go);
            Frames(1);
        }
        EXPECT_EQ(CountExceptionLogs(), 0);
    }

    // A face tween's up direction is a vector or nothing: another value is the caller's invalid
    // cast, read from what it holds, never past its end.
    TEST_F(HashtableTweenKinds, AFaceTweensUpDirectionOfAnotherTypeIsAnInvalidCast)
    {
        Ref<GameObject> go = Make("face");
        const int castsBefore = CountLogsContaining("InvalidCastException");
        // A float is smaller than the vector the key should hold, so reading it as a vector
        // without a check would run past the boxed value.
        HashtableTween::FaceTo(go, Table({{"faceTarget", Box(Vector3(1, 0, 0))}, {"upVector", Box(1.0f)}}));
        // More than one frame, so that an error repeated at each step would be counted as well.
        Frames(2);
        EXPECT_EQ(CountLogsContaining("InvalidCastException"), castsBefore + 1);
        // The target lies at a yaw of 90 degrees, so an angle near 0 shows that the failed read
        // stopped the turn altogether instead of turning with some default direction.
        ExpectNear(Angles(go), Vector3(0, 0, 0), 1e-5f, "not turned");
    }

    // The steps remember what they ask the tween's table, so a key written into the table of a
    // running tween must still count from the next frame on.
    TEST_F(HashtableTweenKinds, AFaceTargetWrittenIntoARunningTravelsTableTurnsItFromThenOn)
    {
        Ref<GameObject> go = Make("traveller");
        // A straight way along z with nothing to face, so the angles stay at 0 until the table
        // changes.
        HashtableTween::TravelTo(go, Table({{"location", Box(Vector3(0, 0, 6))}, {"easing", Linear()}}));
        Frames(5);
        ExpectNear(Angles(go), Vector3(0, 0, 0), 1e-4f, "before the face target");
        // The key is in lower case because this writes straight into the tween's own table, past
        // the entry point that would have changed it. In mixed case the steps would not find it.
        TweenOn(go)->arguments->set_Item(S("facetarget"), Box(Vector3(100, 0, 0)));
        Frames(20);
        // By now the traveller has come 24/30 of the way, to z = 4.8, and the direction to (100,
        // 0, 0) is a yaw of about 93 degrees. The limit of 45 leaves room for a turn that is
        // smoothed over several frames.
        EXPECT_GT(Angles(go).y, 45.0f) << "the traveller never turned towards the target written into its table";
        EXPECT_EQ(CountExceptionLogs(), 0);
    }

    // A tween with nothing to face leaves the late pass alone, and one that has a target (from
    // its launch, once its delay is over, or from its own path) is called by it and turns.
    TEST_F(HashtableTweenKinds, OnlyTweensWithSomethingToFaceAreCalledByTheLatePass)
    {
        struct Row
        {
            const char* name;
            std::function<void(Ref<GameObject>)> launch;
            // Frames to run before looking. With a delay of 0.5 s, which is 15 frames, 5 frames
            // lie inside it and 25 lie past it.
            int frames;
            // Expected for both signs checked below: the component takes part in the late pass,
            // and the object has turned.
            bool called;
        };
        const auto facing = [](float delay)
        {
            // The delay is captured by value, since the returned function is called long after the
            // argument of the outer one has gone.
            return [delay](Ref<GameObject> go)
            {
                HashtableTween::TravelTo(go, Table({{"location", Box(Vector3(0, 0, 6))},
                                                    {"faceTarget", Box(Vector3(100, 0, 0))},
                                                    {"startDelay", Box(delay)},
                                                    {"duration", Box(2.0f)}}));
            };
        };
        const Row rows[] = {
            {"travel with no face target",
             [](Ref<GameObject> go) { HashtableTween::TravelTo(go, Vector3(0, 0, 6), 2.0f); }, 5, false},
            {"resize", [](Ref<GameObject> go) { HashtableTween::ResizeTo(go, Vector3(2, 2, 2), 2.0f); }, 5, false},
            {"travel facing a target", facing(0.0f), 5, true},
            {"travel facing a target, still in its delay", facing(0.5f), 5, false},
            {"travel facing a target, past its delay", facing(0.5f), 25, true},
            {"travel along a path facing ahead",
             [](Ref<GameObject> go)
             {
                 Ref<xk::Array<Vector3>> path = xk::Array<Vector3>::New(3);
                 (*path)[0] = Vector3(0, 0, 0);
                 (*path)[1] = Vector3(3, 0, 3);
                 (*path)[2] = Vector3(6, 0, 0);
                 // The first section rises from (0, 0, 0) towards (3, 0, 3), so looking ahead
                 // means a clear yaw from the start. No target key is given: the path itself has
                 // to switch the late pass on.
                 HashtableTween::TravelTo(
                     go, Table({{"waypoints", path}, {"faceAlongPath", Box(true)}, {"duration", Box(2.0f)}}));
             },
             5, true},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.name);
            Ref<GameObject> go = Make(row.name);
            row.launch(go);
            Frames(row.frames);
            Ref<HashtableTween> tween = TweenOn(go);
            ASSERT_TRUE(tween);
            // The idle flag lives on the native component, which is reached through the managed
            // wrapper.
            const ::MonoBehaviour* native =
                static_cast<::MonoBehaviour*>(Scripting::GetEngineObjectFromWrapper(tween.raw()));
            ASSERT_NE(native, nullptr);
            // The flag alone could be wrong while nothing is seen, and so could the angle.
            // Checking both catches a tween that turns elsewhere than in the late pass, as well as
            // one that is called for nothing.
            EXPECT_EQ(!native->IsLateUpdateIdle(), row.called);
            EXPECT_EQ(std::fabs(Angles(go).y) > 1.0f, row.called) << Angles(go).y;
        }
        EXPECT_EQ(CountExceptionLogs(), 0);
    }

    TEST_F(HashtableTweenKinds, KickSwingsTheWayItsAmountPointsAndJitterStaysInsideItsShrinkingBound)
    {
        Ref<GameObject> kicked = Make("kicked");
        HashtableTween::KickLocation(kicked, Vector3(0, -2, 0), 1.0f);
        Ref<GameObject> shaken = Make("shaken");
        HashtableTween::JitterLocation(shaken, Vector3(1, 0, 0), 1.0f);
        // The first frame applies progress 0 and the second 1/30, so two frames are needed before
        // the kick has an offset. The formula below then gives about -1.02.
        Frames(2);
        // After the step at progress 1/30: -2 * 2^(-1/3) * sin(2 pi / 9).
        EXPECT_NEAR(Position(kicked).y, -2.0 * std::pow(2.0, -1.0 / 3.0) * std::sin(2 * 3.14159265358979 / 9), 1e-3);
        float lowest = 0.0f;
        // Begins at 2 because two frames have already run: the loop first looks at the frame that
        // is done and then runs the next one.
        for (int frame = 2; frame < 31; ++frame)
        {
            // The bound follows the progress one step behind. After frame 2, with progress 1/30,
            // it is still 1, and after frame 30 it is 1 - 28/30, about 0.067.
            const float bound = 1.0f - float(frame - 2) / 30.0f;
            EXPECT_LE(std::fabs(Position(shaken).x), bound + 1e-4f) << frame;
            // The amount has no y part, so the random offset must be exactly 0 there and not
            // merely small.
            EXPECT_EQ(Position(shaken).y, 0.0f);
            lowest = std::min(lowest, Position(kicked).y);
            Frame();
        }
        // Shows that the kick really swung down. Without it, a kick that did nothing would still
        // pass the check of rest below.
        EXPECT_LT(lowest, -1.0f);
        // The loop has brought the count to 31 frames, so these two take it past frame 32, in
        // which a tween of 1 s finishes.
        Frames(2);
        ExpectNear(Position(kicked), Vector3(0, 0, 0), 1e-4f, "kick at rest");
        ExpectNear(Position(shaken), Vector3(0, 0, 0), 1e-4f, "jitter at rest");
    }

    TEST_F(HashtableTweenKinds, CustomValuesOfEachTypeArePublishedToTheStepCallbackAndEndExactly)
    {
        struct CustomCase
        {
            const char* name;
            // `half` is the value expected at frame 16, when progress is 1/2, component by
            // component.
            Ref<System::Object> origin, goal, half;
        };
        const CustomCase cases[] = {
            {"float", Box(0.0f), Box(10.0f), Box(5.0f)},
            {"vector 2", Box(Vector2(0, 0)), Box(Vector2(4, -2)), Box(Vector2(2, -1))},
            {"vector 3", Box(Vector3(0, 0, 0)), Box(Vector3(2, 4, 6)), Box(Vector3(1, 2, 3))},
            {"colour", Box(Color(0, 0, 0, 0)), Box(Color(1, 0.5f, 0, 1)), Box(Color(0.5f, 0.25f, 0, 0.5f))},
            {"rectangle", Box(Rect(0, 0, 10, 10)), Box(Rect(10, 10, 0, 0)), Box(Rect(5, 5, 5, 5))},
        };
        for (const CustomCase& c : cases)
        {
            Ref<GameObject> go = Make(c.name);
            // No easing is given, and still the value must be half way at half the time, which the
            // ExponentialOut of a travel would not be. The object has no script to hear the
            // callback; the value is read from the table instead.
            HashtableTween::TweenCustom(
                go, Table({{"origin", c.origin}, {"goal", c.goal}, {"stepCallback", S("OnValue")}}));
            // Held from the start, because the tween finishes and is destroyed during the second
            // half, after which it could not be asked for its table.
            Ref<Hashtable> table = TweenOn(go)->arguments;
            Frames(16);
            // Each step stores the current value as the argument of its callback, under the key in
            // lower case.
            Ref<System::Object> half = table->get_Item(S("stepcallbackargument"));
            // Text forms round to the display precision the test needs.
            EXPECT_LT(Gap(half, c.half), 1e-5f)
                << c.name << ": " << Utf8(Shown(half)) << " against " << Utf8(Shown(c.half));
            Frames(16);
            // No tolerance here: the last value handed out has to equal the goal itself, so a
            // callback can rely on receiving the end exactly.
            EXPECT_TRUE(table->get_Item(S("stepcallbackargument"))->Equals(c.goal)) << c.name;
        }
        // A missing key or an origin of another type starts nothing.
        Ref<GameObject> none = Make("none");
        // Lacks the step callback, without which the values would reach nobody.
        HashtableTween::TweenCustom(none, Table({{"origin", Box(0.0f)}, {"goal", Box(1.0f)}}));
        HashtableTween::TweenCustom(none,
                                    Table({{"origin", S("text")}, {"goal", Box(1.0f)}, {"stepCallback", S("x")}}));
        // Both calls are refused before a component is added, and each gives its own message, so a
        // caller can tell a missing key from a wrong type.
        EXPECT_EQ(HashtableTween::CountTweens(none), 0);
        EXPECT_EQ(CountLogsContaining("a custom tween needs"), 1);
        EXPECT_EQ(CountLogsContaining("a custom tween's origin must be"), 1);
    }

    TEST_F(HashtableTweenKinds, TintOfALightAndItsChildrenFadesEachFromItsOwnColour)
    {
        Ref<GameObject> parent = Make("parent");
        Ref<GameObject> child = Make("child");
        Ref<GameObject> grandchild = Make("grandchild");
        // With `true` the world pose is kept, so forming the tree moves nothing.
        child->get_transform()->SetParent(parent->get_transform(), true);
        grandchild->get_transform()->SetParent(child->get_transform(), true);
        for (const Ref<GameObject>& go : {parent, child, grandchild})
            go->AddComponent<KolviEngine::Light>();
        // Parent and child begin with different colours to show that each fades from its own. The
        // grandchild keeps the colour a new light has.
        parent->GetComponent<KolviEngine::Light>()->set_color(Color(1, 0, 0, 1));
        child->GetComponent<KolviEngine::Light>()->set_color(Color(0, 0, 1, 1));
        // A copy of the table goes to each descendant. The callback is given so that the copies
        // have something they must not repeat, or one call would report its end three times.
        HashtableTween::TintTo(parent, Table({{"tint", Box(Color(0, 1, 0, 1))}, {"doneCallback", S("OnDone")}}));
        // Counted before a frame has run: the launch itself puts a tween on the parent, the child
        // and the grandchild, not just on the direct children.
        EXPECT_EQ(HashtableTween::CountTweens(S("tint")), 3);
        // Only the object the call was made on keeps its callbacks.
        EXPECT_FALSE(TweenOn(parent)->arguments->ContainsKey(S("childcopy")));
        EXPECT_TRUE(TweenOn(grandchild)->arguments->ContainsKey(S("childcopy")));
        Frames(16);
        // Red fades from 1 to 0 while green rises from 0 to 1, so at half the time both are 0.5.
        // For the child, blue takes the place of red.
        const Color p = parent->GetComponent<KolviEngine::Light>()->get_color();
        const Color c = child->GetComponent<KolviEngine::Light>()->get_color();
        EXPECT_NEAR(p.r, 0.5f, 2e-3f);
        EXPECT_NEAR(p.g, 0.5f, 2e-3f);
        EXPECT_NEAR(c.b, 0.5f, 2e-3f);
        EXPECT_NEAR(c.g, 0.5f, 2e-3f);
        Frames(16);
        // Read on the deepest object and compared exactly, so a last step that stopped just short
        // of the goal would fail.
        const Color end = grandchild->GetComponent<KolviEngine::Light>()->get_color();
        EXPECT_EQ(end.g, 1.0f);
        EXPECT_EQ(end.r, 0.0f);
        // Without children: only the parent.
        HashtableTween::TintTo(parent, Table({{"tint", Box(Color(1, 1, 1, 1))}, {"withChildren", Box(false)}}));
        // The three earlier tweens are finished and out of the registry, so the one counted is the
        // parent's new tween.
        EXPECT_EQ(HashtableTween::CountTweens(S("tint")), 1);
    }

    // A renderer's materials are read again at each step: when their count changed since the
    // launch, the materials both counts know are tinted and the others left as they are.
    TEST_F(HashtableTweenKinds, TintOfARendererWritesTheMaterialsBothItsCountsKnow)
    {
        const FastPropertyName colour("_Color");
        const ColorRGBAf red(1, 0, 0, 1), green(0, 1, 0, 1);
        struct Case
        {
            const char* name;
            // Number of material slots when the tint is launched, and after the change made in the
            // middle of it.
            int before, after;
        } cases[] = {
            {"two materials, then one", 2, 1},
            {"one material, then two", 1, 2},
            {"two materials, then none", 2, 0},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Ref<GameObject> go = Make(c.name);
            ::GameObject* native = static_cast<::GameObject*>(Scripting::GetEngineObjectFromWrapper(go.raw()));
            Renderer* renderer = static_cast<Renderer*>(GameObjectUtility::AddComponentByName(*native, "MeshRenderer"));
            ASSERT_NE(renderer, nullptr);
            // Slots kept keep what they hold (the renderer's own copies once the tween has
            // asked for them); new slots get a red material of their own.
            std::vector<Material*> materials;
            // Called a second time while the tween runs. It leaves kept slots alone, since
            // overwriting them would put plain red materials where the tinted ones are.
            auto give = [&](int count)
            {
                // From 1 slot to 2, kept is 1 and one red material is made for slot 1. From 2
                // slots to 1 or to none, the loop does not run and the extra slots just go.
                const int kept = std::min(renderer->GetMaterialCount(), count);
                renderer->SetMaterialCount(count);
                for (int i = kept; i < count; ++i)
                {
                    // Remembered in the list, because the renderer refers to a material by its id
                    // and does not tell the test which ones to free.
                    materials.push_back(Object::Produce<Material>());
                    materials.back()->SetColor(colour, red);
                    renderer->SetMaterialID(materials.back()->GetInstanceID(), i);
                }
            };
            give(c.before);
            HashtableTween::TintTo(go, Table({{"tint", Box(Color(0, 1, 0, 1))}, {"easing", Linear()}}));
            Frames(16);
            for (int i = 0; i < c.before; ++i)
                EXPECT_NEAR(renderer->GetMaterial(i)->GetColor(colour).g, 0.5f, 2e-3f) << "half way, material " << i;
            // Between the half-way reading and the end, so the remaining steps meet a count other
            // than the one the tween began with.
            give(c.after);
            Frames(16);
            // A changed count must not stop the tween from finishing, even when no material is
            // left to write.
            EXPECT_EQ(HashtableTween::CountTweens(go), 0) << "done";
            for (int i = 0; i < c.after; ++i)
            {
                const ColorRGBAf got = renderer->GetMaterial(i)->GetColor(colour);
                // A slot below both counts was tinted to its end. With 1 and then 2 materials,
                // slot 0 is green and slot 1, which came later, is still red.
                const ColorRGBAf want = i < c.before ? green : red;
                EXPECT_EQ(got.r, want.r) << "material " << i;
                EXPECT_EQ(got.g, want.g) << "material " << i;
            }
            for (Material* m : materials)
                Object::DestroyAndFree(m);
        }
        EXPECT_EQ(CountExceptionLogs(), 0);
    }

    TEST_F(HashtableTweenKinds, DelaysRepeatsAndLocalSpaceShapeTheFrames)
    {
        // A delay of 0.5 s: nothing moves for 15 frames.
        Ref<GameObject> late = Make("late");
        // The delay is handed over as a double while the duration is a float, so both number types
        // have to be accepted.
        HashtableTween::TravelTo(
            late, Table({{"x", Box(1.0f)}, {"duration", Box(0.5f)}, {"startDelay", Box(0.5)}, {"easing", Linear()}}));
        // Restart: back to the start after each pass; BackAndForth: alternating directions.
        Ref<GameObject> loop = Make("loop");
        HashtableTween::TravelTo(loop, Table({{"x", Box(1.0f)},
                                              {"duration", Box(0.5f)},
                                              {"repeatMode", Box(RepeatMode::Restart)},
                                              {"easing", Linear()}}));
        Ref<GameObject> swing = Make("swing");
        // A name that is none of the modes, so this tween makes a single pass and is gone by the
        // end of the test.
        HashtableTween::TravelTo(swing, Table({{"x", Box(1.0f)},
                                               {"duration", Box(0.5f)},
                                               {"repeatMode", S("pingpong-is-not-a-mode")},
                                               {"easing", Linear()}}));
        Ref<GameObject> pong = Make("pong");
        HashtableTween::TravelTo(
            pong,
            Table(
                {{"x", Box(1.0f)}, {"duration", Box(0.5f)}, {"repeatMode", S("backandforth")}, {"easing", Linear()}}));
        // Local space under a moved parent.
        Ref<GameObject> parent = Make("parent", Vector3(10, 0, 0));
        // Made at the same world position as its parent, so its local position is (0, 0, 0). A
        // goal of (0, 2, 0) in local space is (10, 2, 0) in the world; taken as a world goal it
        // would end at x = 0.
        Ref<GameObject> local = Make("local", Vector3(10, 0, 0));
        local->get_transform()->SetParent(parent->get_transform(), true);
        HashtableTween::TravelTo(local, Table({{"location", Box(Vector3(0, 2, 0))},
                                               {"useLocal", Box(true)},
                                               {"duration", Box(0.5f)},
                                               {"easing", Linear()}}));
        // All the tweens start in the same frame, so the frame numbers below count for each of
        // them.
        Frames(15);
        EXPECT_EQ(Position(late).x, 0.0f);
        Frames(1);
        EXPECT_EQ(Position(late).x, 0.0f) << "the first step applies the start";
        // A pass of 15 steps: the last in frame 16, the finish (exactly on the end) in frame 17,
        // where a repeat begins again.
        EXPECT_NEAR(Position(loop).x, 1.0f, 1e-5f);
        ExpectNear(Position(local), Vector3(10, 2, 0), 1e-5f, "local end");
        Frames(1);
        // The restarting tween never shows the end of its pass in the finishing frame: by the time
        // the frame is over it already stands at the start again.
        EXPECT_EQ(Position(loop).x, 0.0f) << "a restart goes back to the start at once";
        EXPECT_EQ(Position(pong).x, 1.0f) << "the pass lands on its end";
        // This is frame 24. The second pass takes its first step, with progress 0, in frame 18, so
        // progress is now 6/15: the restarted one is at 6/15 and the returning one at 9/15. The
        // delayed one took its first step in frame 16 and is at 8/15.
        Frames(7);
        EXPECT_NEAR(Position(loop).x, 6.0f / 15.0f, 2e-3f) << "restarted from 0";
        EXPECT_NEAR(Position(pong).x, 9.0f / 15.0f, 2e-3f) << "coming back";
        EXPECT_NEAR(Position(late).x, 8.0f / 15.0f, 2e-3f);
        // Frame 34 finishes the way back, 17 frames after the first pass finished. The direction
        // flips at that moment, so the flag is already false for the next pass forwards.
        Frames(10);
        EXPECT_EQ(Position(pong).x, 0.0f) << "the reversed pass lands on the start";
        EXPECT_FALSE(TweenOn(pong)->reversed) << "and turns again";
        // An unknown repeat mode name is warned about and runs once.
        EXPECT_EQ(CountLogsContaining("unknown repeat mode name"), 1);
        // The conversion gives false for a wrapper whose engine object is gone, which is how a
        // tween that finished shows itself.
        EXPECT_FALSE(KolviEngine::Object::op_Implicit(TweenOn(swing)));
        EXPECT_EQ(CountExceptionLogs(), 0);
    }

    TEST_F(HashtableTweenKinds, PauseResumeStopAndConflictsSelectTheirTweens)
    {
        Ref<GameObject> a = Make("a");
        Ref<GameObject> b = Make("b");
        Ref<GameObject> child = Make("child");
        // Gives b a descendant, for the calls below that are asked to include children.
        child->get_transform()->SetParent(b->get_transform(), true);
        HashtableTween::TravelTo(a, Table({{"x", Box(1.0f)}, {"easing", Linear()}, {"label", S("lift")}}));
        HashtableTween::ResizeTo(a, Table({{"resize", Box(Vector3(2, 2, 2))}, {"easing", Linear()}}));
        HashtableTween::TravelPlus(b, Table({{"x", Box(1.0f)}, {"easing", Linear()}}));
        HashtableTween::TravelPlus(child, Table({{"y", Box(1.0f)}, {"easing", Linear()}, {"label", S("lift")}}));
        EXPECT_EQ(HashtableTween::CountTweens(), 4);
        // The text is compared with the start of kind plus variant: "travel" fits both travels
        // towards a goal and those by an amount, three in all.
        EXPECT_EQ(HashtableTween::CountTweens(S("travel")), 3);
        // Letter case does not matter, and the variant narrows the choice to a's travel. A text
        // longer than the name, as in the next line, fits nothing.
        EXPECT_EQ(HashtableTween::CountTweens(S("TRAVELgoal")), 1);
        EXPECT_EQ(HashtableTween::CountTweens(S("travelgoalandmore")), 0);
        EXPECT_EQ(HashtableTween::CountTweens(S("")), 4);
        Frames(6);
        HashtableTween::PauseTweens(b, true);
        // Read from the child although the pause was called on b, so this shows that the flag for
        // children has its effect.
        const Vector3 held = Position(child);
        Frames(5);
        // An exact comparison: a paused tween must not write at all, not even a value that is
        // nearly the same.
        EXPECT_EQ(Position(child), held);
        HashtableTween::ResumeTweens(b, true);
        Frames(1);
        EXPECT_GT(Position(child).y, held.y);
        // Stop by kind on one target, then by label everywhere.
        HashtableTween::StopTweens(a, S("resize"));
        // Stopped tweens are destroyed at the end of a frame, so one is run before counting.
        Frames(1);
        EXPECT_EQ(HashtableTween::CountTweens(a), 1);
        HashtableTween::StopTweensByLabel(S("lift"));
        Frames(1);
        EXPECT_EQ(HashtableTween::CountTweens(a), 0);
        EXPECT_EQ(HashtableTween::CountTweens(child), 0);
        // Its tween has no label, so stopping by label must pass it by although its child's tween
        // went.
        EXPECT_EQ(HashtableTween::CountTweens(b), 1);
        // The same launch again while it runs: the newcomer goes; a changed one replaces it.
        HashtableTween::TravelPlus(b, Table({{"x", Box(1.0f)}, {"easing", Linear()}}));
        Frames(2);
        EXPECT_EQ(HashtableTween::CountTweens(b), 1);
        // Remembered so that the check after the next launch can tell a replaced tween from one
        // that simply stayed, since both give a count of 1.
        Ref<HashtableTween> first = TweenOn(b);
        HashtableTween::TravelPlus(b, Table({{"x", Box(2.0f)}, {"easing", Linear()}}));
        Frames(2);
        EXPECT_EQ(HashtableTween::CountTweens(b), 1);
        EXPECT_NE(TweenOn(b).get(), first.get());
        HashtableTween::StopTweens();
        Frames(1);
        EXPECT_EQ(HashtableTween::CountTweens(), 0);
        EXPECT_EQ(HashtableTween::CountTweens(b), 0);
    }

    TEST_F(HashtableTweenKinds, ATweenWhoseObjectIsDestroyedWhileItRunsLeavesNoTableBehind)
    {
        Ref<GameObject> kept = Make("kept");
        Ref<GameObject> lost = Make("lost");
        Ref<GameObject> child = Make("child");
        child->get_transform()->SetParent(lost->get_transform(), true);
        // The id is given by the caller and need not be unique. Both tweens carry "same", so
        // taking a table out by its id could remove the one that belongs to the surviving object.
        HashtableTween::TravelTo(lost, Table({{"x", Box(1.0f)}, {"easing", Linear()}, {"tweenid", S("same")}}));
        HashtableTween::TravelTo(kept, Table({{"x", Box(1.0f)}, {"easing", Linear()}, {"tweenid", S("same")}}));
        HashtableTween::ResizeTo(lost, Table({{"resize", Box(Vector3(2, 2, 2))}, {"easing", Linear()}}));
        HashtableTween::TravelPlus(child, Table({{"y", Box(1.0f)}, {"easing", Linear()}}));
        Frames(3);
        // Two tweens on `lost`, one on its child and one on `kept`. The child's must go as well,
        // though the destruction is asked for on the parent alone.
        ASSERT_EQ(HashtableTween::CountTweens(), 4);
        // The parent goes with its child mid-tween; a tween of another object sharing an id
        // stays registered and runs on.
        KolviEngine::Object::Destroy(lost);
        Frames(1);
        EXPECT_EQ(HashtableTween::CountTweens(), 1);
        ASSERT_EQ(HashtableTween::CountTweens(S("travelgoal")), 1);
        // The count would also be right if the wrong table had been taken out, so the host of the
        // remaining one is checked.
        EXPECT_EQ(xk::As<GameObject>(HashtableTween::activeTweens->get_Item(0)->get_Item(S("host"))).get(), kept.get());
        const Vector3 before = Position(kept);
        Frames(2);
        // A registered table is not proof that the tween still steps; the object must keep moving.
        EXPECT_GT(Position(kept).x, before.x);
        // Stopped, the tween is disposed and then destroyed.
        HashtableTween::StopTweens(kept);
        Frames(1);
        EXPECT_EQ(HashtableTween::CountTweens(), 0);
        // Registered tables can no longer grow with tweens that never finish.
        for (int round = 0; round < 3; ++round)
        {
            // Not made through Make, because the loop destroys the object itself.
            Ref<GameObject> go = xk::New<GameObject>(S("round"));
            HashtableTween::TravelPlus(go, Table({{"x", Box(1.0f)}, {"duration", Box(10.0f)}}));
            // Lets the tween wake and run, so that its own end-of-life call is what removes the
            // table. Tweens that have not woken are the subject of the next test.
            Frames(2);
            KolviEngine::Object::DestroyImmediate(go);
            // Asked right after the immediate destruction, with no frame between, so the table
            // must go with the object and not at a later update.
            EXPECT_EQ(HashtableTween::CountTweens(), 0) << "round " << round;
        }
    }

    TEST_F(HashtableTweenKinds, ATweenOnAnObjectDestroyedBeforeItEverWokeLeavesNoTableBehind)
    {
        // A behaviour on an inactive object does not wake, so the engine never tells it that
        // its object went.
        Ref<GameObject> kept = Make("kept");
        Ref<GameObject> asleep = Make("asleep");
        // Inactive by itself, while `child` below is inactive through its parent. Either way the
        // tween added to it does not wake.
        asleep->SetActive(false);
        Ref<GameObject> parent = Make("parent");
        Ref<GameObject> child = Make("child");
        child->get_transform()->SetParent(parent->get_transform(), true);
        parent->SetActive(false);
        Ref<GameObject> later = Make("later");
        later->SetActive(false);
        HashtableTween::TravelTo(kept, Table({{"x", Box(1.0f)}, {"easing", Linear()}}));
        HashtableTween::TravelTo(asleep, Table({{"x", Box(1.0f)}, {"easing", Linear()}}));
        HashtableTween::ResizeTo(child, Table({{"resize", Box(Vector3(2, 2, 2))}, {"easing", Linear()}}));
        HashtableTween::TravelTo(later, Table({{"y", Box(1.0f)}, {"easing", Linear()}, {"label", S("later")}}));
        Frames(2);
        // Sleeping tweens are registered and counted like running ones.
        ASSERT_EQ(HashtableTween::CountTweens(), 4);
        // One object goes at the end of the frame and the other at once, the second through its
        // parent, so both ways of destruction are covered.
        KolviEngine::Object::Destroy(asleep);
        KolviEngine::Object::DestroyImmediate(parent);
        Frames(1);
        // Left are the running tween of `kept` and the sleeping one of `later`, whose object is
        // still alive.
        EXPECT_EQ(HashtableTween::CountTweens(), 2);
        EXPECT_EQ(HashtableTween::CountTweens(S("resize")), 0);
        EXPECT_EQ(HashtableTween::CountTweens(S("travel")), 2);
        // A sleeping tween whose object lives wakes with its table and runs.
        later->SetActive(true);
        // More than one frame, because the first step applies the start, where y is still 0.
        Frames(3);
        EXPECT_GT(Position(later).y, 0.0f);
        HashtableTween::StopTweensByLabel(S("later"));
        Frames(1);
        EXPECT_EQ(HashtableTween::CountTweens(), 1);
        // Over a long game the registry keeps no trace of such tweens, even unread.
        for (int round = 0; round < 200; ++round)
        {
            Ref<GameObject> go = xk::New<GameObject>(S("round"));
            go->SetActive(false);
            HashtableTween::TravelPlus(go, Table({{"x", Box(1.0f)}}));
            // Between these rounds nobody counts the tweens, so whatever removes the dead tables
            // has to happen as part of launching.
            KolviEngine::Object::DestroyImmediate(go);
        }
        // Read straight from the list and before the count below, because counting also drops
        // tables whose object is gone. The limit allows some dead ones to wait for the next sweep,
        // but not the 200 of the loop.
        EXPECT_LT(HashtableTween::activeTweens->get_Count(), 50);
        EXPECT_EQ(HashtableTween::CountTweens(), 1);
        ASSERT_EQ(HashtableTween::CountTweens(S("travelgoal")), 1);
        // New tables go to the front, so finding `kept` at index 0 shows that the dead ones that
        // stood before it have been taken out.
        EXPECT_EQ(xk::As<GameObject>(HashtableTween::activeTweens->get_Item(0)->get_Item(S("host"))).get(), kept.get());
    }

    TEST_F(HashtableTweenKinds, ObjectsDestroyedInAnyOrderTakeExactlyTheirOwnTablesOut)
    {
        // The registry is newest first: the order objects were made in reaches the back of it
        // first, its reverse the front, and a middle one neither end.
        struct Row
        {
            const char* name;
            // Indices into the six objects in the order in which they are destroyed.
            std::vector<int> order;
        };
        const Row rows[] = {
            {"as made", {0, 1, 2, 3, 4, 5}},
            {"reversed", {5, 4, 3, 2, 1, 0}},
            {"from the middle out", {2, 3, 1, 4, 0, 5}},
            {"alternating ends", {0, 5, 1, 4, 2, 3}},
        };
        for (const Row& row : rows)
        {
            std::vector<Ref<GameObject>> objects;
            std::vector<Ref<Hashtable>> tables;
            for (int i = 0; i < 6; ++i)
            {
                objects.push_back(Make(("mover" + std::to_string(i)).c_str()));
                HashtableTween::TravelPlus(objects.back(), Table({{"x", Box(1.0f)}, {"duration", Box(10.0f)}}));
                // The table just registered stands at index 0. The reference is kept so that it
                // can be recognised later, wherever it has moved.
                tables.push_back(HashtableTween::activeTweens->get_Item(0));
            }
            // A tween that stays, launched in the middle of the others' lifetimes.
            Ref<GameObject> kept = Make("kept");
            // Launched last, so its table stands before the six others, and with index 0 taken the
            // newest mover is not at the very front.
            HashtableTween::TravelPlus(kept, Table({{"y", Box(1.0f)}, {"duration", Box(10.0f)}}));
            Ref<Hashtable> keptTable = HashtableTween::activeTweens->get_Item(0);
            Frames(2);
            std::vector<bool> gone(6, false);
            for (int index : row.order)
            {
                KolviEngine::Object::DestroyImmediate(objects[size_t(index)]);
                gone[size_t(index)] = true;
                // Builds the whole list that should remain: the kept table, then the movers from
                // newest to oldest. After object 2 goes first, that is kept, 5, 4, 3, 1, 0.
                std::vector<Hashtable*> expected = {static_cast<Hashtable*>(keptTable.raw())};
                for (int i = 5; i >= 0; --i)
                    if (!gone[size_t(i)])
                        expected.push_back(static_cast<Hashtable*>(tables[size_t(i)].raw()));
                // Tables are compared by address. Their contents are nearly equal, so a comparison
                // by content could miss that a neighbour's table was removed.
                std::vector<Hashtable*> registered;
                for (int32_t i = 0; i < HashtableTween::activeTweens->get_Count(); ++i)
                    registered.push_back(static_cast<Hashtable*>(HashtableTween::activeTweens->get_Item(i).raw()));
                // Checked after each single destruction, since a wrong removal could be hidden
                // once all the objects are gone.
                EXPECT_EQ(registered, expected) << row.name << ", after object " << index;
            }
            HashtableTween::StopTweens(kept);
            Frames(1);
            EXPECT_EQ(HashtableTween::activeTweens->get_Count(), 0) << row.name;
        }
    }

    TEST_F(HashtableTweenKinds, EachStepRunsTheApplyStepTheTweenHoldsThen)
    {
        // The step calls the operation it bound itself only while applyStep is still the
        // delegate it made; a script's own delegate, or none, is what runs instead.
        Ref<GameObject> go = Make("mover");
        HashtableTween::TravelTo(
            go, Table({{"location", Box(Vector3(3, 0, 0))}, {"duration", Box(1.0f)}, {"easing", Linear()}}));
        // After three frames progress is 2/30, so x is about 0.2 and the object has visibly moved.
        Frames(3);
        Ref<HashtableTween> t = TweenOn(go);
        ASSERT_TRUE(t && t->applyStep);
        // Kept to be put back at the end: the step recognises this very delegate, not just one
        // that leads to the same method.
        Ref<Tween::StepAction> bound = t->applyStep;
        const Vector3 before = Position(go);
        ASSERT_GT(before.x, 0.0f);

        // With no delegate the step must apply nothing, rather than fall back on the operation it
        // remembers.
        t->applyStep = nullptr;
        Frames(3);
        EXPECT_EQ(Position(go), before) << "no apply step, nothing applied";

        const Vector3 scale = go->get_transform()->get_localScale();
        // The resize operation writes the tween's current vector, here a travel's position, into
        // the scale. That makes it plain which operation has run.
        t->applyStep = xk::MakeDelegate<Tween::StepAction>(t.get(), &HashtableTween::ApplyResize);
        Frames(1);
        EXPECT_EQ(Position(go), before) << "another operation runs instead of the travel";
        EXPECT_NE(go->get_transform()->get_localScale(), scale);
        // Element 2 holds the value computed in the latest step, so the scale must equal it
        // exactly.
        EXPECT_EQ(go->get_transform()->get_localScale(), (*t->vector3Values)[2]);

        // The same operation through a delegate of the script's own, then the bound one again.
        t->applyStep = xk::MakeDelegate<Tween::StepAction>(t.get(), &HashtableTween::ApplyTravelGoal);
        Frames(1);
        const Vector3 through = Position(go);
        EXPECT_GT(through.x, before.x);
        EXPECT_EQ(through, (*t->vector3Values)[2]);
        // The tween goes back to its direct call, which must give the same result as the detour
        // through a delegate did.
        t->applyStep = bound;
        Frames(1);
        EXPECT_GT(Position(go).x, through.x);
        EXPECT_EQ(Position(go), (*t->vector3Values)[2]);
    }

    TEST_F(HashtableTweenKinds, PausingInTheDelayBeginsTheRestOfItAfterTheResume)
    {
        Ref<GameObject> go = Make("delayed");
        HashtableTween::TravelTo(
            go, Table({{"x", Box(1.0f)}, {"duration", Box(0.5f)}, {"startDelay", Box(2.0f)}, {"easing", Linear()}}));
        Frames(45); // 1.5 s of the 2 s
        HashtableTween::PauseTweens(go);
        // The pause writes what is left of the delay back into the field: 2 - 1.5 = 0.5. The
        // tolerance of 0.04 is a little more than one frame of 0.033 s.
        EXPECT_NEAR(TweenOn(go)->startDelay, 0.5f, 0.04f);
        // Longer than the 0.5 s that is left, so a delay that went on counting during the pause
        // would be over by the resume.
        Frames(30);
        HashtableTween::ResumeTweens(go);
        // These 15 frames are the remaining 0.5 s. The old full delay of 2 s would keep the object
        // at 0 for longer, which the next readings would show.
        Frames(15);
        EXPECT_EQ(Position(go).x, 0.0f);
        // One frame applies the start and fifteen carry the 0.5 s of the pass, which leaves one to
        // spare. The exact end is asked for after a further frame.
        Frames(17);
        EXPECT_NEAR(Position(go).x, 1.0f, 1e-5f);
        Frames(1);
        EXPECT_EQ(Position(go).x, 1.0f);
    }

    TEST_F(HashtableTweenKinds, EveryStepKeepsTheRealTimeSoARealTimeStepCountsFromTheLastStep)
    {
        // A tween runs 5 frames, may be paused for some frames and switched to real time, and
        // is then stepped once more: that step counts the real time since its last step.
        struct Case
        {
            const char* name;
            // Decides whether the table carries `realTime`. The rows that leave it out switch the
            // running tween over through its field.
            bool realTimeAtLaunch;
            int pausedFrames;
        };
        const Case cases[] = {
            {"switched to real time while it runs", false, 0},
            {"switched to real time while paused", false, 10},
            {"in real time from the launch, paused", true, 10},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Ref<GameObject> go = Make(c.name);
            // Long and slow enough to be far from its end in each row, so the elapsed time is
            // never cut short by the finish.
            Ref<Hashtable> table = Table({{"x", Box(100.0f)}, {"duration", Box(10.0f)}, {"easing", Linear()}});
            if (c.realTimeAtLaunch)
                table->Add(S("realTime"), Box(true));
            HashtableTween::TravelTo(go, table);
            Frames(5);
            Ref<HashtableTween> t = TweenOn(go);
            ASSERT_TRUE(t && t->isRunning);
            EXPECT_EQ(t->realTime, c.realTimeAtLaunch);
            // Holds for tweens in scaled time as well: if they did not keep this time, the first
            // step after switching over would count from launch or from zero.
            EXPECT_EQ(t->lastRealTime, KolviEngine::Time::get_realtimeSinceStartup()) << "kept at each step";
            // Copied now, because the next step overwrites the field.
            const float lastStep = t->lastRealTime;
            if (c.pausedFrames > 0)
            {
                HashtableTween::PauseTweens(go);
                Frames(c.pausedFrames);
                // The pause leaves the time of the last step untouched, and so the pause will
                // count in the next real-time step.
                EXPECT_EQ(t->lastRealTime, lastStep) << "a paused tween does not step";
            }
            // Switched before the resume, so the first step after the pause already works in real
            // time.
            t->realTime = true;
            if (c.pausedFrames > 0)
                HashtableTween::ResumeTweens(go);
            const float before = t->elapsed;
            Frame();
            const float now = KolviEngine::Time::get_realtimeSinceStartup();
            EXPECT_EQ(t->lastRealTime, now);
            EXPECT_NEAR(t->elapsed - before, now - lastStep, 1e-4f);
            // With 10 paused frames the single step adds 11/30 s, about 0.367; without a pause it
            // adds 1/30 s.
            EXPECT_NEAR(t->elapsed - before, float((c.pausedFrames + 1) * kFrame), 1e-4f);
            HashtableTween::StopTweens(go);
            Frames(1);
        }
        EXPECT_EQ(CountExceptionLogs(), 0);
    }

    TEST_F(HashtableTweenKinds, StartFromOperationsJumpAndComeBack)
    {
        Ref<GameObject> go = Make("from", Vector3(1, 0, 0));
        // The given place is the start and the present one the goal. The object jumps there inside
        // the call, so the first picture drawn after it already shows the start.
        HashtableTween::TravelFrom(go, Vector3(-1, 0, 0), 1.0f);
        EXPECT_EQ(Position(go), Vector3(-1, 0, 0));
        Ref<GameObject> grown = Make("grown");
        // Just `x` is given, so y and z must keep the present scale instead of becoming 0.
        HashtableTween::ResizeFrom(grown, Table({{"x", Box(3.0f)}}));
        EXPECT_EQ(Scale(grown), Vector3(3, 1, 1));
        Ref<GameObject> lamp = Make("lamp");
        lamp->AddComponent<KolviEngine::Light>()->set_color(Color(1, 0.5f, 0, 1));
        // Changes the alpha at once and must leave the colour itself alone, hence the check of
        // green.
        HashtableTween::OpacityFrom(lamp, 0.0f, 1.0f);
        const Color at = lamp->GetComponent<KolviEngine::Light>()->get_color();
        EXPECT_EQ(at.a, 0.0f);
        EXPECT_EQ(at.g, 0.5f);
        // An empty path has no first point: the index error, nothing moved, nothing started.
        Ref<GameObject> still = Make("still", Vector3(5, 5, 0));
        // Called directly from native code, so the error reaches the caller as an exception. The
        // checks after it make sure that the call had not half begun.
        EXPECT_THROW(HashtableTween::TravelFrom(still, Table({{"waypoints", xk::Array<Vector3>::New(0)}})),
                     xk::Thrown<System::IndexOutOfRangeException>);
        EXPECT_EQ(Position(still), Vector3(5, 5, 0));
        EXPECT_EQ(HashtableTween::CountTweens(still), 0);
        // One frame more than a tween of 1 s needs, after which the three objects must be exactly
        // back where they were before the jump.
        Frames(33);
        EXPECT_EQ(Position(go), Vector3(1, 0, 0));
        EXPECT_EQ(Scale(grown), Vector3(1, 1, 1));
        EXPECT_EQ(lamp->GetComponent<KolviEngine::Light>()->get_color().a, 1.0f);
        // A sound start-from on an object without a source: an error, nothing launched.
        HashtableTween::SoundFrom(still, 0.0f, 1.0f, 1.0f);
        EXPECT_EQ(CountLogsContaining("no audio source to start a sound tween from"), 1);
        EXPECT_EQ(HashtableTween::CountTweens(still), 0);
    }

    TEST_F(HashtableTweenKinds, SmoothingStepsKeepNoVelocityAndOpacityWithoutAValueIsRefused)
    {
        Ref<GameObject> go = Make("smooth");
        float velocity = 0.0f;
        // Computes the expected step with the engine's own function. The smoothing time of 0.1
        // belongs to the duration of 2 s passed below, a twentieth of it.
        const float expected = KolviEngine::Mathf::SmoothDamp(0.0f, 10.0f, velocity, 0.1f);
        // A smoothing step acts inside the call, using the time of the last frame, so none is run
        // between the call and the reading.
        HashtableTween::ApproachPosition(go, Vector3(10, 0, 0), 2.0f);
        EXPECT_NEAR(Position(go).x, expected, 1e-5f);
        // A second call from the new position starts from rest again.
        velocity = 0.0f;
        // The velocity was set back to 0 just above. Had the first call's velocity been carried
        // on, the second step would be larger than this.
        const float next = KolviEngine::Mathf::SmoothDamp(expected, 10.0f, velocity, 0.1f);
        HashtableTween::ApproachPosition(go, Vector3(10, 0, 0), 2.0f);
        EXPECT_NEAR(Position(go).x, next, 1e-5f);
        Ref<GameObject> lamp = Make("lamp");
        // An alpha of 0.25 is neither the default nor an end value, so a stray write would be
        // noticed.
        lamp->AddComponent<KolviEngine::Light>()->set_color(Color(1, 1, 1, 0.25f));
        // Without `opacity` the alpha is empty: the tint step refuses it as it reads it, and
        // writes nothing.
        Ref<Hashtable> noOpacity = Table({{"duration", Box(1.0f)}});
        // The opacity step turns its value into `alpha` and hands the table to the tint step,
        // which reads the null. The key is therefore in the caller's table afterwards, although
        // nothing was written to the light.
        EXPECT_THROW(HashtableTween::ApproachOpacity(lamp, noOpacity), xk::Thrown<System::NullReferenceException>);
        EXPECT_TRUE(noOpacity->ContainsKey(S("alpha")));
        EXPECT_EQ(lamp->GetComponent<KolviEngine::Light>()->get_color().a, 0.25f);
        // An exception that reaches its caller is not logged as well, so the count stays at 0.
        EXPECT_EQ(CountExceptionLogs(), 0);
        HashtableTween::ApproachFacing(go, Table({{"duration", Box(1.0f)}}));
        EXPECT_EQ(CountLogsContaining("a facing step needs a faceTarget"), 1);
    }

    TEST_F(HashtableTweenKinds, PathHelpersMeasureSampleAndPlaceAndRefuseShortPaths)
    {
        // Four points make three sections of equal share, so the second point lies at 1/3 whatever
        // the sections' lengths are.
        Ref<xk::Array<Vector3>> path = xk::Array<Vector3>::New(4);
        (*path)[0] = Vector3(-2, 0, 0);
        (*path)[1] = Vector3(-1, 2, 0);
        (*path)[2] = Vector3(1, 2, 0);
        (*path)[3] = Vector3(2, 0, 0);
        ExpectNear(HashtableTween::SamplePath(path, 0.0f), Vector3(-2, 0, 0), 1e-6f, "start");
        ExpectNear(HashtableTween::SamplePath(path, 1.0f / 3.0f), Vector3(-1, 2, 0), 1e-5f, "second point");
        // The curve passes through the points but bulges between them. At the middle of a section
        // the four points weigh -1, 9, 9 and -1 sixteenths, so y is (9 * 2 + 9 * 2) / 16 = 2.25.
        ExpectNear(HashtableTween::SamplePath(path, 0.5f), Vector3(0, 2.25f, 0), 1e-5f, "middle");
        ExpectNear(HashtableTween::SamplePath(path, 1.0f), Vector3(2, 0, 0), 1e-6f, "end");
        // The same path given as transforms, for the overloads that take marks; they have to agree
        // with the ones that take points.
        Ref<xk::Array<Ref<KolviEngine::Transform>>> marks = xk::Array<Ref<KolviEngine::Transform>>::New(4);
        for (int32_t i = 0; i < 4; ++i)
            (*marks)[i] = Make("mark", (*path)[i])->get_transform();
        EXPECT_FLOAT_EQ(HashtableTween::MeasurePath(marks), HashtableTween::MeasurePath(path));
        Ref<GameObject> go = Make("placed");
        // Places the object at once, with no tween, so the position can be read without a frame.
        HashtableTween::PlaceOnPath(go, marks, 0.5f);
        ExpectNear(Position(go), Vector3(0, 2.25f, 0), 1e-5f, "placed");
        // Fewer than two points have no section: each helper raises the index error and
        // nothing is placed or drawn.
        using IndexError = xk::Thrown<System::IndexOutOfRangeException>;
        for (int32_t count : {0, 1})
        {
            // Tried with no point and with one, since the two could fail at different reads.
            Ref<xk::Array<Vector3>> shortPath = xk::Array<Vector3>::New(count);
            const std::string what = std::to_string(count) + " points";
            EXPECT_THROW(HashtableTween::PlaceOnPath(go, shortPath, 0.5f), IndexError) << what;
            EXPECT_THROW(HashtableTween::SamplePath(shortPath, 0.5f), IndexError) << what;
            EXPECT_THROW(HashtableTween::MeasurePath(shortPath), IndexError) << what;
            EXPECT_THROW(HashtableTween::DrawSmoothPath(shortPath, Color(1, 1, 1, 1), S("gizmo")), IndexError) << what;
            // The object was at the middle of the path before, so staying there shows that the
            // error came before the write.
            ExpectNear(Position(go), Vector3(0, 2.25f, 0), 1e-5f, "not moved by " + what);
        }
        // A single point is an error for the smooth path, while the straight lines of the next
        // call simply have no pair to join.
        EXPECT_THROW(HashtableTween::DrawWaypointPath(xk::Array<Vector3>::New(1)), IndexError);
        HashtableTween::DrawWaypointLines(xk::Array<Vector3>::New(1));
        EXPECT_TRUE(g_GizmoLines.empty()) << "one point has no straight segment";
        EXPECT_EQ(CountExceptionLogs(), 0);
        // Editor handles: one error a segment; an unknown mode draws nothing and says nothing.
        HashtableTween::DrawWaypointLinesEditorHandle(path);
        EXPECT_EQ(CountLogsContaining("a line was not drawn"), 3);
        HashtableTween::DrawSmoothPath(path, Color(1, 1, 1, 1), S("editorHandle"));
        // The smooth path has 20 segments for each of its 4 points, 80 in all, and each one is
        // reported.
        EXPECT_EQ(CountLogsContaining("a path segment was not drawn"), 80);
        EXPECT_TRUE(g_GizmoLines.empty());
        HashtableTween::DrawPolyline(path, Color(1, 1, 1, 1), S("other"));
        // The shorter text fits both messages above, 3 + 80 = 83, so the count shows that the
        // unknown mode has added none.
        EXPECT_EQ(CountLogsContaining("was not drawn"), 83);
        EXPECT_TRUE(g_GizmoLines.empty());
        // Gizmo mode: straight segments in the given colour, the smooth path in 20 a point in
        // the default white.
        HashtableTween::DrawWaypointLines(marks, Color(1, 0, 0, 1));
        // Four marks give three straight segments, and the last one runs from the third point to
        // the fourth.
        ASSERT_EQ(g_GizmoLines.size(), 3u);
        EXPECT_EQ(g_GizmoLines[2].from, Vector3(1, 2, 0));
        EXPECT_EQ(g_GizmoLines[2].to, Vector3(2, 0, 0));
        // Green is what tells red from white here, as both have a red part of 1.
        EXPECT_EQ(g_GizmoLines[2].colour.g, 0.0f);
        // Emptied, so that the next count and its index 0 belong to the smooth path alone.
        g_GizmoLines.clear();
        HashtableTween::DrawWaypointPathGizmo(path);
        ASSERT_EQ(g_GizmoLines.size(), 80u);
        // Red was the last colour set, so a green part of 1 shows that the helper sets its white
        // itself instead of drawing on in the old colour.
        EXPECT_EQ(g_GizmoLines[0].colour.g, 1.0f);
        // Each segment is drawn from the newly sampled point back to the one before it, so the
        // `from` of the last one is the end of the path.
        ExpectNear(g_GizmoLines[79].from, Vector3(2, 0, 0), 1e-6f, "last segment");
        g_GizmoLines.clear();
        // No points at all means nothing to draw and no error, in contrast to a path of one point.
        HashtableTween::DrawWaypointPath(xk::Array<Vector3>::New(0));
        EXPECT_TRUE(g_GizmoLines.empty());
    }

    // ---- the shared loop ----

    // A scene run both ways: launched at frame 0, then actions between chosen frames. Every
    // frame's trace (each object's position, scale and angles, or its absence; the registered
    // tweens; the exceptions logged; the callbacks heard) is compared whole.
    using Objects = std::vector<Ref<GameObject>>;
    // The scene is launched twice on objects made anew, so its functions must not keep anything
    // from one run to the next.
    struct LoopScene
    {
        const char* name;
        int frames;
        std::function<void(std::vector<Ref<GameObject>>&)> launch;
        // Each action is tied to a frame, counted from 1, and runs just before it. Actions for the
        // same frame run in the order listed, which matters where one pauses and another resumes.
        std::vector<std::pair<int, std::function<void(std::vector<Ref<GameObject>>&)>>> between;
    };

    // The host of a tween's callbacks: every "PingWith" it hears is recorded with its argument.
    Ref<Hashtable> Heard(Ref<Hashtable> table, const char* when, const char* what)
    {
        // For "start" this adds `startCallback` and `startCallbackArgument`. The same table is
        // returned, so calls can be nested to give one tween both a start and a done callback.
        const std::string key(when);
        table->Add(S((key + "Callback").c_str()), S("PingWith"));
        table->Add(S((key + "CallbackArgument").c_str()), S(what));
        return table;
    }
    // Returns a new table at each call, so a scene can add keys to one without touching another
    // tween.
    Ref<Hashtable> Move(Vector3 to, float duration)
    {
        return Table({{"location", Box(to)}, {"duration", Box(duration)}, {"easing", Linear()}});
    }

    // Compares tweens stepped by one shared loop, run by a leading tween, with tweens that each
    // have an update of their own.
    class SharedLoop : public HashtableTweenKinds
    {
      protected:
        void TearDown() override
        {
            // The switch is static and would carry over into other tests, so it is put back before
            // the rest is taken down.
            HashtableTween::SetSharedStepping(true);
            HashtableTweenKinds::TearDown();
        }

        Ref<GameObject> Listener(const char* name, Vector3 at)
        {
            Ref<GameObject> go = Make(name, at);
            auto* native = static_cast<::GameObject*>(Scripting::GetEngineObjectFromWrapper(go.raw()));
            // The script is added through the native object. It records the messages it receives,
            // and the trace then includes them.
            AddScriptComponent(*native, TestClass("MessageReceiver"));
            return go;
        }

        std::string Trace(const std::vector<Ref<GameObject>>& objects, int exceptionsBefore) const
        {
            std::string line;
            // The decimal form is for reading a failure; the bits make the comparison exact, so a
            // difference in the last place, or between 0 and -0, also counts.
            auto bits = [&](Vector3 v)
            {
                for (float f : {v.x, v.y, v.z})
                    line += std::to_string(f) + ":" + std::to_string(std::bit_cast<uint32_t>(f)) + " ";
            };
            for (const Ref<GameObject>& go : objects)
            {
                // A destroyed object still has its place in the trace, so the frame in which it
                // goes is compared too.
                if (!KolviEngine::Object::op_Implicit(go))
                {
                    line += "gone | ";
                    continue;
                }
                bits(Position(go));
                bits(Scale(go));
                bits(Angles(go));
                line += std::to_string(HashtableTween::CountTweens(go)) + " | ";
            }
            line += "tables " + std::to_string(HashtableTween::CountTweens());
            // Counted from the start of the run, because the exceptions of the first run are still
            // in the log during the second.
            line += " exceptions " + std::to_string(CountExceptionLogs() - exceptionsBefore);
            line += " heard " + TestScriptEventsJoined();
            return line;
        }

        std::vector<std::string> Run(const LoopScene& scene, bool shared)
        {
            // Set before the launch, so each tween of the scene begins under the mode being
            // compared.
            HashtableTween::SetSharedStepping(shared);
            TestScriptEvents().clear();
            const int exceptionsBefore = CountExceptionLogs();
            std::vector<Ref<GameObject>> objects;
            scene.launch(objects);
            std::vector<std::string> trace;
            for (int frame = 1; frame <= scene.frames; ++frame)
            {
                // Looks through the whole list for each frame, so the actions need not be sorted
                // by frame.
                for (const auto& [at, act] : scene.between)
                    if (at == frame)
                        act(objects);
                Frame();
                trace.push_back(Trace(objects, exceptionsBefore));
                // Emptied after each trace, so a callback that comes a frame early or late shows
                // up in the wrong line instead of in a growing list.
                TestScriptEvents().clear();
            }
            // The second run must start as the first one did, so the tweens are stopped, the
            // surviving objects destroyed and one frame run to finish what waits for its end.
            HashtableTween::StopTweens();
            for (const Ref<GameObject>& go : objects)
                if (KolviEngine::Object::op_Implicit(go))
                    KolviEngine::Object::DestroyImmediate(go);
            Frame();
            return trace;
        }
    };

    void Pause(Ref<GameObject> go)
    {
        HashtableTween::PauseTweens(go);
    }
    void Resume(Ref<GameObject> go)
    {
        HashtableTween::ResumeTweens(go);
    }

    TEST_F(SharedLoop, StepsEveryTweenFrameForFrameAsItsOwnUpdateDid)
    {
        const LoopScene scenes[] = {
            {"each kind, delays, repeats and callbacks side by side",
             75,
             [this](std::vector<Ref<GameObject>>& o)
             {
                 // The two listeners are the objects whose tweens carry callbacks. The others are
                 // plain, so just the intended messages are heard.
                 o = {Listener("travel", {0, 0, 0}),
                      Make("resize"),
                      Make("turn"),
                      Make("plus"),
                      Make("path"),
                      Listener("late", {1, 1, 0}),
                      Make("restart"),
                      Make("swing"),
                      Make("snap"),
                      Make("kick"),
                      Make("facing")};
                 HashtableTween::TravelTo(o[0], Heard(Heard(Move({3, 0, 0}, 1.0f), "start", "t0"), "done", "t1"));
                 HashtableTween::ResizeTo(o[1], Table({{"resize", Box(Vector3(2, 3, 1))}, {"duration", Box(0.7f)}}));
                 HashtableTween::TurnTo(o[2], Table({{"orientation", Box(Vector3(0, 90, 0))}}));
                 HashtableTween::TravelPlus(o[3], Table({{"delta", Box(Vector3(0, 0, 2))}, {"easing", Linear()}}));
                 Ref<xk::Array<Vector3>> path = xk::Array<Vector3>::New(3);
                 (*path)[0] = Vector3(0, 0, 0);
                 (*path)[1] = Vector3(3, 0, 3);
                 (*path)[2] = Vector3(6, 0, 0);
                 HashtableTween::TravelTo(o[4], Table({{"waypoints", path}, {"faceAlongPath", Box(true)}}));
                 // A delay of 0.4 s ends in the middle of the run, so its start callback comes
                 // while the other tweens are well under way.
                 Ref<Hashtable> late = Heard(Move({0, 4, 0}, 0.5f), "done", "l1");
                 late->Add(S("startDelay"), Box(0.4f));
                 HashtableTween::TravelTo(o[5], Heard(late, "start", "l0"));
                 // A pass of 0.3 s is 9 steps, so within the 75 frames it starts again several
                 // times while tweens around it finish and leave the loop.
                 Ref<Hashtable> restart = Move({1, 0, 0}, 0.3f);
                 restart->Add(S("repeatMode"), Box(RepeatMode::Restart));
                 HashtableTween::TravelTo(o[6], restart);
                 Ref<Hashtable> swing = Move({0, 1, 0}, 0.4f);
                 swing->Add(S("repeatMode"), S("backandforth"));
                 swing->Add(S("startDelay"), Box(0.2f));
                 HashtableTween::TravelTo(o[7], swing);
                 HashtableTween::TravelTo(o[8], Move({1, 0, 0}, 0.0f));
                 HashtableTween::KickLocation(o[9], Vector3(0, -2, 0), 1.0f);
                 HashtableTween::TravelTo(
                     o[10], Table({{"location", Box(Vector3(0, 0, 6))}, {"faceTarget", Box(Vector3(100, 0, 0))}}));
             },
             {}},
            {"pauses, stops and relaunches, the first tween first",
             50,
             [this](std::vector<Ref<GameObject>>& o)
             {
                 // The first tween launched leads the loop, so pausing, resuming and stopping it
                 // makes the lead change hands while the others must not lose or gain a step.
                 o = {Make("first"), Make("second"), Make("third"), Make("labelled")};
                 for (size_t i = 0; i < 3; ++i)
                     HashtableTween::TravelTo(o[i], Move({float(i + 1), 0, 0}, 1.5f));
                 Ref<Hashtable> labelled = Move({0, 2, 0}, 1.5f);
                 labelled->Add(S("label"), S("lift"));
                 HashtableTween::TravelTo(o[3], labelled);
             },
             {{4, [](Objects& o) { Pause(o[0]); }},
              {6, [](Objects& o) { Pause(o[1]); }},
              {8, [](Objects& o) { Resume(o[0]); }},
              {9, [](Objects& o) { Resume(o[1]); }},
              {9, [](Objects& o) { Pause(o[2]); }},
              {10, [](Objects& o) { Resume(o[2]); }},
              {12,
               [](Objects& o)
               {
                   // Paused and resumed between two frames: the tween leaves the loop and comes
                   // back without a frame passing.
                   Pause(o[0]);
                   Resume(o[0]);
               }},
              {14, [](Objects&) { HashtableTween::StopTweensByLabel(S("lift")); }},
              {16,
               [](Objects& o) {
                   // The same goal and duration as the running tween, so by the rule for conflicts
                   // the newcomer goes and the old one carries on.
                   HashtableTween::TravelTo(o[1], Move({2, 0, 0}, 1.5f));
               }},
              {18,
               [](Objects& o) {
                   // Another goal and duration this time, so the running tween is replaced in the
                   // middle of its way.
                   HashtableTween::TravelTo(o[2], Move({-3, 0, 0}, 0.5f));
               }},
              {20, [](Objects& o) { HashtableTween::StopTweens(o[0]); }},
              {22,
               [](Objects& o) {
                   HashtableTween::TravelTo(o[0], Move({0, -1, 0}, 0.5f));
               }}}},
            {"objects destroyed, made inactive, and a step that throws",
             40,
             [this](std::vector<Ref<GameObject>>& o)
             {
                 // The first object leads and is destroyed at once before frame 3. Before frame 10
                 // the tween of "broken" loses its vector3Values, so its steps raise an error; the
                 // tweens after it in the loop must still get theirs, and the errors must be the
                 // same in both runs.
                 o = {Make("leader"), Make("gone later"), Make("gone now"),
                      Make("asleep"), Make("broken"),     Make("last")};
                 for (size_t i = 0; i < o.size(); ++i)
                     HashtableTween::TravelTo(o[i], Move({0, float(i), 1}, 1.0f));
             },
             {{3, [](Objects& o) { KolviEngine::Object::DestroyImmediate(o[0]); }},
              {5, [](Objects& o) { KolviEngine::Object::Destroy(o[1]); }},
              {7, [](Objects& o) { o[3]->SetActive(false); }},
              {9, [](Objects& o) { KolviEngine::Object::DestroyImmediate(o[2]); }},
              {10, [](Objects& o) { o[4]->GetComponent<HashtableTween>()->vector3Values = nullptr; }},
              {12, [](Objects& o) { o[3]->SetActive(true); }},
              {15, [](Objects& o) { KolviEngine::Object::DestroyImmediate(o[4]); }}}},
        };
        for (const LoopScene& scene : scenes)
        {
            SCOPED_TRACE(scene.name);
            // The run with separate updates gives the expected trace, and the shared one is
            // compared with it frame by frame.
            const std::vector<std::string> own = Run(scene, false);
            const std::vector<std::string> shared = Run(scene, true);
            ASSERT_EQ(own.size(), shared.size());
            for (size_t frame = 0; frame < own.size(); ++frame)
                EXPECT_EQ(shared[frame], own[frame]) << "frame " << frame + 1;
        }
    }

    TEST_F(SharedLoop, OneTweenStaysInTheUpdatePassForAllTheRunningOnes)
    {
        // The engine may have other behaviours in this list, so the test looks at the growth.
        const size_t before = GetBehaviourManager().GetBehaviourCount();
        std::vector<Ref<GameObject>> movers;
        for (int i = 0; i < 50; ++i)
        {
            movers.push_back(Make("mover"));
            HashtableTween::TravelTo(movers.back(), Move({float(i), 1, 0}, 1.0f));
        }
        // The tweens have begun by then, and all but the leader must have left the update list.
        Frames(2);
        EXPECT_EQ(GetBehaviourManager().GetBehaviourCount(), before + 1);
        // The leader paused: the next one runs the loop; turned off, each has its own update.
        Pause(movers[0]);
        Frames(1);
        EXPECT_EQ(GetBehaviourManager().GetBehaviourCount(), before + 1);
        HashtableTween::SetSharedStepping(false);
        // Each of the 49 running tweens is back in the list at once, without a frame in between.
        // The paused one is not, since it has nothing to update.
        EXPECT_EQ(GetBehaviourManager().GetBehaviourCount(), before + 49);
        Frames(1);
        EXPECT_EQ(GetBehaviourManager().GetBehaviourCount(), before + 49);
        HashtableTween::SetSharedStepping(true);
        // Together with the 4 frames before, that makes 35, enough for a tween of 1 s to finish
        // even though the way of stepping was changed twice.
        Frames(31);
        // Starts at 1, because the first mover is still paused and has not reached its goal.
        for (int i = 1; i < 50; ++i)
            EXPECT_EQ(Position(movers[size_t(i)]), Vector3(float(i), 1, 0)) << i;
        EXPECT_EQ(CountExceptionLogs(), 0);
    }

    // A leader that goes in a frame whose loop has not run yet (here its update pass never
    // comes): the next leader runs that frame's loop from its late update, once.
    TEST_F(SharedLoop, ALeaderGoneBeforeItsFramesLoopLeavesNoTweenAStepShort)
    {
        Ref<GameObject> leader = Make("leader");
        Ref<GameObject> next = Make("next");
        HashtableTween::TravelTo(leader, Move({3, 0, 0}, 1.0f));
        HashtableTween::TravelTo(next, Move({3, 0, 0}, 1.0f));
        Frames(3);
        Ref<HashtableTween> t = TweenOn(next);
        const float elapsed = t->elapsed;
        // The first part of a frame done by hand: time moves on, but RunFrame is left out, so the
        // update pass that would step the tweens does not come.
        m_Clock.AdvanceSeconds(kFrame);
        m_Time->OnFrameBoundary(0);
        m_Time->AdvanceFrameTime();
        // The lead passes on after the frame's time has advanced and before its loop has run,
        // which is the moment at which a step could be lost.
        Pause(leader);
        // Runs the late pass alone. The new leader has to notice there that this frame's loop is
        // still due.
        GetLateBehaviourManager().Update();
        const float step = KolviEngine::Time::get_deltaTime();
        // Exactly one step has been added: nothing more would mean a lost frame, and twice the
        // step that the loop ran again.
        EXPECT_FLOAT_EQ(t->elapsed, elapsed + step);
        Frame();
        // In the next ordinary frame both passes come, and still just one step may be added.
        EXPECT_NEAR(t->elapsed, elapsed + step + KolviEngine::Time::get_deltaTime(), 1e-6f);
        // Both tweens were launched together with the same duration, so the leader's time equals
        // the value read before the pause, and it must have stayed there.
        EXPECT_EQ(TweenOn(leader)->elapsed, elapsed);
    }
} // namespace hashtable_tween_kinds_tests
