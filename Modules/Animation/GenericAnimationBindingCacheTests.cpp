/*
 * Checks how an animation curve's path, type and attribute name become a compact GenericBinding,
 * how that is bound to a live object as a BoundCurve, and how floats are then read and written
 * through it. The full path is CreateGenericBinding, then BindFloatCurve on a transform, then
 * SetFloatValue or GetFloatValue on the bound curve; some tests enter it halfway or stop early.
 * Native components are tested with a fixture that also captures the log, since a refused
 * registration is reported there. Script fields need the scripting fixture and a script class
 * described to the runtime by the macros between the two halves.
 */
#include "Modules/Animation/AnimationTestSupport.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/UIModule.h"
#include "Runtime/2D/Renderer/SpriteRenderer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/Scripting/Tests/Scripts/FieldTransferTestScripts.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformTestFixture.h"
#include "Runtime/Utilities/CRC32.h"

#include "xk/register.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace animation_binding_cache_tests
{
    using namespace animation_test;

    // The expected value for a name that no custom binding claims: the CRC32 of its characters,
    // without the terminating zero.
    uint32_t Hash(const char* text)
    {
        return CRC32::Compute(text, std::strlen(text));
    }

    // A custom binding that animates one attribute ("glow") and notes what it was given.
    class GlowBinding final : public IAnimationBinding
    {
      public:
        // Mutable because the interface declares its setter const, so the binding can keep a value
        // only this way.
        mutable float stored = 0.0f;
        float GetFloatValue(const BoundCurve&) const override { return stored; }
        void SetFloatValue(const BoundCurve&, float value) const override { stored = value; }
        void SetPPtrValue(const BoundCurve&, int32_t) const override {}
        int32_t GetPPtrValue(const BoundCurve&) const override { return 0; }
        bool GenerateBinding(const core::string& attribute, bool isPPtrCurve, GenericBinding& binding) const override
        {
            // Refusing has to leave the binding untouched, so that the caller can fall back to the
            // hashed name. Object curves are refused even for the right attribute.
            if (attribute != "glow" || isPPtrCurve)
                return false;
            // Deliberately not the hash of "glow", so a test can tell an attribute chosen here
            // from one the cache hashed itself.
            binding.attribute = 1234;
            return true;
        }
        const Kolvi::Type* BindValue(Object&, const GenericBinding&, BoundCurve&) const override
        {
            return Kolvi::Type::FindTypeByPersistentTypeID(kPersistentTypeID_Float);
        }
    };

    class AnimationBindingCache : public TransformTest::Fixture
    {
      protected:
        // The base fixture comes first, then the classes the tests add to its objects. The log is
        // emptied before the callback is attached, so a test starts with no captured messages.
        void SetUp() override
        {
            TransformTest::Fixture::SetUp();
            AnimationModule::RegisterClasses();
            UIModule::RegisterClasses();
            CapturedLog().clear();
            RegisterLogCallback(&CaptureAnimationLog);
            SetLogConsoleOutputEnabled(false);
        }
        // Undoes SetUp in reverse. The callback is detached before the base fixture cleans up, so
        // messages from that cleanup are not captured.
        void TearDown() override
        {
            SetLogConsoleOutputEnabled(true);
            UnregisterLogCallback(&CaptureAnimationLog);
            TransformTest::Fixture::TearDown();
        }

        UI::CanvasGroup* AddGroup(Transform* t)
        {
            // The cast is sound because the component is created from the very type it is cast to.
            return static_cast<UI::CanvasGroup*>(
                GameObjectUtility::AddComponent(*t->GetGameObjectPtr(), TypeOf<UI::CanvasGroup>()));
        }

        // GoogleTest constructs a new fixture object for each test, so registrations and lookups
        // made in one test are not seen by the next. Tests register the addresses of local
        // bindings, so registering must not hand over ownership.
        GenericAnimationBindingCache cache;
    };

    TEST_F(AnimationBindingCache, CustomBindingNumbersOutsideTheTableAreRefused)
    {
        GlowBinding glow;
        struct Case
        {
            int32_t number;
            bool accepted;
        };
        // -1 and 41 sit just outside the two ends of the range and 40 is its last valid number.
        // The last two cases also show that one binding object may be registered under two
        // numbers.
        for (const Case& c : {Case{-1, false}, Case{41, false}, Case{1000, false}, Case{21, true}, Case{40, true}})
        {
            // Emptied for each case, so the count of one message below belongs to this
            // registration alone.
            CapturedLog().clear();
            EXPECT_EQ(cache.RegisterIAnimationBinding(TypeOf<UI::CanvasGroup>(), c.number, &glow), c.accepted)
                << c.number;
            if (c.accepted)
            {
                EXPECT_TRUE(CapturedLog().empty());
                EXPECT_EQ(cache.GetCustomBinding(c.number), &glow);
            }
            else
            {
                // An assertion rather than an expectation, because the next check indexes the
                // first message and would read past the end of an empty log.
                ASSERT_EQ(CapturedLog().size(), 1u) << c.number;
                EXPECT_EQ(CapturedLog()[0], "error: Custom animation binding number " + std::to_string(c.number) +
                                                " is outside 0 to 40; the binding is not registered.");
                // The lookup receives the refused number itself, so it must answer null for -1 or
                // 1000 instead of indexing its table with them.
                EXPECT_EQ(cache.GetCustomBinding(c.number), nullptr);
            }
        }
    }

    TEST_F(AnimationBindingCache, GeneratedBindingsTakeTheFirstCustomBindingThatAccepts)
    {
        GlowBinding glow;
        ASSERT_TRUE(cache.RegisterIAnimationBinding(TypeOf<UI::CanvasGroup>(), 25, &glow));
        struct Case
        {
            const char* attribute;
            const Kolvi::Type* type;
            uint8_t customType;
            uint32_t attributeHash;
        };
        // The first case is accepted by the custom binding, which gives its number 25 and its own
        // attribute 1234. The second is the right class with an attribute the binding refuses, the
        // third the right attribute on a class with no registration; both fall back to custom type
        // 0 and the hashed name.
        const Case cases[] = {
            {"glow", TypeOf<UI::CanvasGroup>(), 25, 1234},
            {"m_Alpha", TypeOf<UI::CanvasGroup>(), 0, Hash("m_Alpha")},
            {"glow", TypeOf<GameObject>(), 0, Hash("glow")},
        };
        for (const Case& c : cases)
        {
            GenericBinding binding;
            // The 0 stands where a script's instance ID goes, as native types have none; false
            // marks a float curve rather than an object reference curve.
            cache.CreateGenericBinding("a/b", c.type, 0, c.attribute, false, binding);
            EXPECT_EQ(binding.customType, c.customType) << c.attribute;
            EXPECT_EQ(binding.attribute, c.attributeHash) << c.attribute;
            // Path and type are filled in the same way whether or not a custom binding claimed the
            // attribute.
            EXPECT_EQ(binding.path, Hash("a/b"));
            EXPECT_EQ(binding.typeID, c.type->GetPersistentTypeID());
        }
    }

    TEST_F(AnimationBindingCache, NativeFieldsBindByTheirDottedPathAndKind)
    {
        Transform* root = Make("root");
        Transform* child = Make("child", root);
        UI::CanvasGroup* group = AddGroup(child);
        group->SetAlpha(0.5f);
        struct Case
        {
            const char* attribute;
            uint32_t kind;
            bool bound;
        };
        const Case cases[] = {
            {"m_Alpha", kBindFloat, true},
            {"m_Interactable", kBindBool, true},
            {"m_Missing", kUnbound, false},
        };
        for (const Case& c : cases)
        {
            GenericBinding binding;
            cache.CreateGenericBinding("child", TypeOf<UI::CanvasGroup>(), 0, c.attribute, false, binding);
            // A new curve for each case, so the kUnbound expected for the missing field cannot be
            // hidden by the result of an earlier bind.
            BoundCurve bound;
            const Kolvi::Type* type = cache.BindFloatCurve(binding, *child, bound);
            EXPECT_EQ(type != nullptr, c.bound) << c.attribute;
            EXPECT_EQ(bound.targetType, c.kind) << c.attribute;
            if (c.bound)
            {
                // The bind is given a transform but must resolve to the component on it that owns
                // the field.
                EXPECT_EQ(bound.targetObject, group) << c.attribute;
            }
        }

        GenericBinding alpha;
        cache.CreateGenericBinding("child", TypeOf<UI::CanvasGroup>(), 0, "m_Alpha", false, alpha);
        BoundCurve bound;
        ASSERT_NE(cache.BindFloatCurve(alpha, *child, bound), nullptr);
        // 0.5 and 0.25 are exact in binary, so these checks can compare for equality without a
        // tolerance.
        EXPECT_EQ(GenericAnimationBindingCache::GetFloatValue(bound), 0.5f);
        EXPECT_TRUE(GenericAnimationBindingCache::SetFloatValue(bound, 0.25f));
        EXPECT_EQ(group->GetAlpha(), 0.25f);
        // The return value tells whether the stored value changed, not whether the write
        // succeeded.
        EXPECT_FALSE(GenericAnimationBindingCache::SetFloatValue(bound, 0.25f)) << "same value, no change";
        // NaN compares unequal even to itself, so a comparison with the stored value reports a
        // change. This write comes last because the checks above rely on known alpha values.
        EXPECT_TRUE(GenericAnimationBindingCache::SetFloatValue(bound, NAN)) << "NaN always counts as a change";

        BoundCurve onRoot;
        // The binding was made for the path "child", but the caller chooses the transform to bind
        // on. It fails here for want of the component, not because the path differs.
        EXPECT_EQ(cache.BindFloatCurve(alpha, *root, onRoot), nullptr) << "no group on the root";
    }

    // A curve may name a base type (any renderer). Each component's fields are its own class's:
    // a field of one subclass is found on that subclass only, whichever subclass a cache met
    // first. A table shared by the base type would give a sprite's flip offset to a mesh
    // renderer (a write into another class's fields), or hide it from the sprite.
    TEST_F(AnimationBindingCache, ABaseTypesCurveFindsTheFieldsOfEachComponentsOwnClass)
    {
        // The fixture's own SetUp does not name the renderer classes, so they are registered here
        // before any component of those types is added.
        RegisterSpriteRendererClass();
        RegisterMeshRendererClass();
        Transform* sprite = Make("sprite");
        Transform* mesh = Make("mesh");
        SpriteRenderer* flipped = static_cast<SpriteRenderer*>(
            GameObjectUtility::AddComponent(*sprite->GetGameObjectPtr(), TypeOf<SpriteRenderer>()));
        ASSERT_NE(flipped, nullptr);
        ASSERT_NE(GameObjectUtility::AddComponent(*mesh->GetGameObjectPtr(), TypeOf<MeshRenderer>()), nullptr);
        for (bool spriteFirst : {true, false})
        {
            SCOPED_TRACE(spriteFirst ? "the sprite first" : "the mesh first");
            // A new cache for each round: one that had already met both classes in the first round
            // would make the order of the second meaningless.
            GenericAnimationBindingCache fresh;
            GenericBinding flip;
            // The binding records the base type Renderer, so the concrete class is known only once
            // a component is found on the transform.
            fresh.CreateGenericBinding("", TypeOf<Renderer>(), 0, "m_FlipX", false, flip);
            BoundCurve onSprite, onMesh;
            const Kolvi::Type* spriteType = nullptr;
            const Kolvi::Type* meshType = nullptr;
            if (spriteFirst)
            {
                spriteType = fresh.BindFloatCurve(flip, *sprite, onSprite);
                meshType = fresh.BindFloatCurve(flip, *mesh, onMesh);
            }
            else
            {
                meshType = fresh.BindFloatCurve(flip, *mesh, onMesh);
                spriteType = fresh.BindFloatCurve(flip, *sprite, onSprite);
            }
            EXPECT_EQ(meshType, nullptr) << "a mesh renderer has no flip";
            // Must stop the test on failure, since the value is written through this curve below.
            ASSERT_NE(spriteType, nullptr);
            EXPECT_EQ(onSprite.targetObject, flipped);
            // The first round leaves the flip on. Without this reset the second round would write
            // the value already there and SetFloatValue would report no change.
            flipped->SetFlipX(false);
            EXPECT_TRUE(GenericAnimationBindingCache::SetFloatValue(onSprite, 1.0f));
            EXPECT_TRUE(flipped->GetFlipX());
        }
        Destroy(mesh);
        Destroy(sprite);
    }

    // Writes through a bound value of each kind: booleans by the 0.001 rule, integers
    // rounded half up.
    TEST_F(AnimationBindingCache, ValuesAreWrittenByTheirKind)
    {
        struct Case
        {
            uint32_t kind;
            float value;
            int32_t stored;
            bool changed;
        };
        // Booleans are true when the magnitude exceeds 0.001, so -0.002 gives 1 and 0.0005 gives
        // 0. Integers and enums take floor(value + 0.5): 2.5 becomes 3, -2.5 becomes floor(-2.0) =
        // -2 where rounding away from zero would give -3, and 0.49 becomes floor(0.99) = 0.
        const Case cases[] = {
            {kBindBool, 0.0005f, 0, false}, {kBindBool, 0.002f, 1, true}, {kBindBool, -0.002f, 1, true},
            {kBindInt, 2.5f, 3, true},      {kBindInt, -2.5f, -2, true},  {kBindInt, 0.49f, 0, false},
            {kBindEnum, 1.6f, 2, true},
        };
        for (const Case& c : cases)
        {
            // Starts at zero for each case, so a change is expected exactly when the converted
            // value is not zero.
            int32_t storage = 0;
            BoundCurve bound;
            // The curve is filled by hand, with no cache or object behind it: for these kinds the
            // static setter needs just the kind and the address.
            bound.targetType = c.kind;
            bound.targetPtr = &storage;
            const bool changed = GenericAnimationBindingCache::SetFloatValue(bound, c.value);
            // A boolean occupies one byte, so only the first byte is read. Reading the whole
            // integer would depend on byte order: a 1 in the first byte is 16777216 on a
            // big-endian machine.
            const int32_t stored = c.kind == kBindBool ? int32_t(*reinterpret_cast<uint8_t*>(&storage)) : storage;
            EXPECT_EQ(stored, c.stored) << c.kind << " <- " << c.value;
            EXPECT_EQ(changed, c.changed) << c.kind << " <- " << c.value;
        }
    }

    TEST_F(AnimationBindingCache, TheActiveStateBindsBelowTheRootOnly)
    {
        Transform* root = Make("root");
        Transform* child = Make("child", root);
        for (const char* path : {"child", ""})
        {
            GenericBinding binding;
            cache.CreateGenericBinding(path, TypeOf<GameObject>(), 0, "m_IsActive", false, binding);
            // An empty path means the animated root itself, so the path and the transform are
            // switched together.
            Transform& target = *path == 0 ? *root : *child;
            BoundCurve bound;
            const Kolvi::Type* type = cache.BindFloatCurve(binding, target, bound);
            if (*path == 0)
            {
                EXPECT_EQ(type, nullptr) << "the animated root's own active state is never bound";
                continue;
            }
            // The reported value type is plain bool, while the curve gets a kind of its own
            // because the write goes to the object's active state rather than to a field's
            // address.
            ASSERT_EQ(type, Kolvi::Type::FindTypeByPersistentTypeID(kPersistentTypeID_Bool));
            EXPECT_EQ(bound.targetType, kBindGameObjectActive);
            // For this kind the result does not report a change: it is false although the object
            // was active and the next line finds it inactive.
            EXPECT_FALSE(GenericAnimationBindingCache::SetFloatValue(bound, 0.0f));
            EXPECT_FALSE(child->GetGameObject().IsSelfActive());
            GenericAnimationBindingCache::SetFloatValue(bound, 1.0f);
            EXPECT_TRUE(child->GetGameObject().IsSelfActive());
        }
    }

    TEST_F(AnimationBindingCache, TransformBindingsCarryTheirKind)
    {
        // A transform binding stores its kind directly as the attribute where a generic binding
        // stores a name hash, so kind 3 gives attribute 3. The functions used here are static and
        // need no cache.
        for (int32_t kind : {1, 2, 3, 4})
        {
            GenericBinding binding;
            GenericAnimationBindingCache::CreateTransformBinding("a/b", kind, binding);
            EXPECT_EQ(binding.attribute, uint32_t(kind));
            EXPECT_TRUE(GenericAnimationBindingCache::IsTransformBinding(binding));
            EXPECT_FALSE(GenericAnimationBindingCache::IsMuscleBinding(binding));
        }
    }
} // namespace animation_binding_cache_tests

namespace animation_binding_cache_tests
{
    // [Serializable] struct whose fields a clip may key through their dotted path.
    struct KeyedSetting
    {
        // Pairs with the XK_BEGIN_STRUCT block below, which lists the fields the runtime can find
        // by name. A field added here needs an entry there to be reachable by a path.
        XK_STRUCT(KeyedSetting)
        KolviTests::Choice mode = KolviTests::Choice::First;
        int32_t count = 0;
    };

    // The test finds this class by its script name, AnimationEnumHolder, given in the registration
    // block below, not by its C++ name.
    class EnumHolder : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(EnumHolder, KolviEngine::MonoBehaviour)
      public:
        // These two fields repeat the names inside the struct on purpose, so that only the dotted
        // path tells "mode" from "setting.mode".
        KolviTests::Choice mode = KolviTests::Choice::First;
        int32_t count = 0;
        KeyedSetting setting;
    };
} // namespace animation_binding_cache_tests

// clang-format off
XK_BEGIN_STRUCT(animation_binding_cache_tests::KeyedSetting, "KolviTestScripts.dll", "KolviTests", "AnimationKeyedSetting", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(mode, xk::FA_Public)
    XK_FIELD(count, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(animation_binding_cache_tests::EnumHolder, "KolviTestScripts.dll", "KolviTests", "AnimationEnumHolder", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(mode, xk::FA_Public)
    XK_FIELD(count, xk::FA_Public)
    XK_FIELD(setting, xk::FA_Public)
XK_END_CLASS()
// clang-format on

namespace animation_binding_cache_tests
{
    // Destroys the object it holds when the test ends.
    struct ScopedObject
    {
        explicit ScopedObject(Object* o) : object(o) {}
        // Copying is forbidden because two holders would each destroy the same object.
        ScopedObject(const ScopedObject&) = delete;
        ScopedObject& operator=(const ScopedObject&) = delete;
        // Runs on an early return too, so a failed assertion in the test body still releases the
        // object.
        ~ScopedObject() { Object::DestroyAndFree(object); }
        Object* object;
    };

    class AnimationBindingCacheScripts : public ScriptingTest
    {
      protected:
        // The base fixture's setup runs before the animation classes are registered.
        void SetUp() override
        {
            ScriptingTest::SetUp();
            AnimationModule::RegisterClasses();
        }
    };

    // Script fields of an enum type bind as enums wherever they sit, a field of a struct field
    // too; plain integers stay integers.
    TEST_F(AnimationBindingCacheScripts, EnumFieldsBindAsEnumsAtTopLevelAndInsideStructFields)
    {
        ScriptingClassPtr klass = TestClass("AnimationEnumHolder");
        ASSERT_NE(klass, nullptr);
        GameObject* go = MakeGameObject("holder");
        // The transform is added explicitly because binding starts from one; it is fetched and
        // checked further down.
        GameObjectUtility::AddComponent(*go, TypeOf<Transform>());
        MonoBehaviour* behaviour = AddScriptComponent(*go, klass);
        ASSERT_NE(behaviour, nullptr);
        // The script asset is built by hand in the order of creation, reset, class assignment and
        // awakening. It supplies the instance ID that the bindings below refer to.
        MonoScript* script = Object::Produce<MonoScript>();
        script->Reset();
        script->Init(klass);
        script->AwakeFromLoad(kDefaultAwakeFromLoad);
        // Declared before the cache, so it is destroyed after it: the script stays alive for as
        // long as the cache that looked it up.
        const ScopedObject ownedScript(script);
        Transform* transform = go->QueryComponent<Transform>();
        ASSERT_NE(transform, nullptr);
        GenericAnimationBindingCache cache;
        const struct
        {
            const char* attribute;
            uint32_t kind;
        } cases[] = {
            {"mode", kBindEnum},
            {"count", kBindInt},
            {"setting.mode", kBindEnum},
            {"setting.count", kBindInt},
        };
        for (const auto& c : cases)
        {
            GenericBinding binding;
            // The type MonoBehaviour is shared by all scripts, so the script's instance ID is what
            // singles out the class whose fields are searched.
            cache.CreateGenericBinding("", TypeOf<MonoBehaviour>(), script->GetInstanceID(), c.attribute, false,
                                       binding);
            BoundCurve bound;
            EXPECT_NE(cache.BindFloatCurve(binding, *transform, bound), nullptr) << c.attribute;
            EXPECT_EQ(bound.targetType, c.kind) << c.attribute;
            // 2.4 is stored as floor(2.9) = 2, which is why 2.0 is read back for both enums and
            // integers. The reported change also guards the path lookup: if "setting.mode"
            // resolved to the outer "mode", it would already hold 2 from the first case and the
            // write would return false.
            EXPECT_TRUE(cache.SetFloatValue(bound, 2.4f)) << c.attribute;
            EXPECT_EQ(cache.GetFloatValue(bound), 2.0f) << c.attribute;
        }
    }
} // namespace animation_binding_cache_tests
