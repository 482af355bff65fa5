// What the animator binds and writes: transform paths and their hashes, the write-back of changed
// objects, targets followed through hierarchy edits, rebinding after a source subtree, a clip or a
// domain reload changes, published bindings, material values, and constant curves cut or kept.

#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Modules/Animation/AnimatorBindings.h"
#include "Modules/Animation/AnimatorTestFixture.h"
#include "Modules/Animation/Bindings/CameraAnimationBinding.h"
#include "Modules/Animation/Bindings/LightAnimationBinding.h"
#include "Modules/Animation/Bindings/MonoBehaviourAnimationBinding.h"
#include "Modules/Animation/Bindings/RectTransformAnimationBinding.h"
#include "Modules/Animation/Bindings/RendererAnimationBindings.h"
#include "Modules/Animation/Director/AnimationClipPlayable.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/UserList.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShadersModule.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace animator_tests
{
    // Uses an animator: hears what the animator passes on of the clips it plays.
    class AnimatorUser : public Kolvi::Component
    {
        DECLARE_OBJECT_CLASS(AnimatorUser, Kolvi::Component)
      public:
        AnimatorUser(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
        // This component's end of the link. The test joins it to the animator's own list with
        // AddUser, and whatever the animator sends to its users then arrives at this component as
        // a message.
        UserList users{this};
        // Names of the messages received, in order of arrival. The test clears it between its two
        // steps so that each expectation sees the news of one event alone.
        std::vector<std::string> heard;
    };
    // The test that uses this class calls RegisterClass_AnimatorUser itself, before it asks for
    // the type or adds the component.
    IMPLEMENT_REGISTER_CLASS(AnimatorUser, "AnimationTestAnimatorUser", 92301)

    // Write-back compares before it writes, and coalesces AwakeFromLoad over runs of changes to
    // one target: A, A, B, A that all change notify A, B, A; unchanged values nobody, and an
    // unchanged value of another target between two changes of A does not end A's run.
    TEST_F(AnimatorFixture, WriteBackReportsEachChangedObjectOncePerRun)
    {
        // The storage starts at 0 and is kept from case to case, so the first case, whose values
        // are all non-zero, changes every slot.
        float storage[4] = {0, 0, 0, 0};
        Object* a = root->GetGameObjectPtr();
        Object* bObject = panel->GetGameObjectPtr();
        // A appears twice in a row and once more after B, which gives both a run to be merged and
        // a return to an object already notified.
        Object* targets[4] = {a, a, bObject, a};
        BoundCurve curves[4];
        for (int i = 0; i < 4; ++i)
        {
            curves[i].targetType = kBindFloat;
            // Each curve writes its own float. The target object is only who gets notified, so
            // several curves can name one object without sharing storage.
            curves[i].targetPtr = &storage[i];
            curves[i].targetObject = targets[i];
        }
        AnimatorBindings bindings;
        bindings.floatCount = 4;
        bindings.floats = curves;
        ValueArrayConstant layout;
        memory::HeapAllocator heap(kMemAnimation);
        ASSERT_TRUE(ValueArrayConstantFill(layout, kFloatType, 4, heap));
        ValueArray* values = ValueArray::CreateFromConstant(&layout, heap);
        ASSERT_NE(values, nullptr);

        struct Case
        {
            float v[4];
            std::vector<Object*> notified;
        };
        // The cases run in order, each compared with what the one before left. In the fifth,
        // {1,5,6,4} becomes {7,5,6,8}: slots 0 and 3 change, both of A, and B's slot 2 between
        // them does not, so A is listed once. In the sixth, slots 0 and 2 change, so A and then B
        // are listed.
        const Case cases[] = {
            {{1, 2, 3, 4}, {a, bObject, a}}, {{1, 2, 3, 4}, {}},  {{1, 5, 3, 4}, {a}},
            {{1, 5, 6, 4}, {bObject}},       {{7, 5, 6, 8}, {a}}, {{9, 5, 0, 8}, {a, bObject}},
        };
        for (const Case& c : cases)
        {
            for (int i = 0; i < 4; ++i)
                values->m_FloatValues[i] = c.v[i];
            // A new list for each case, so that what it holds at the end comes from this one
            // write.
            dynamic_array<Object*> notified(kMemTempAlloc);
            WriteAnimatorPropertyValues(bindings, *values, &notified);
            EXPECT_EQ(std::vector<Object*>(notified.begin(), notified.end()), c.notified);
            // All four slots are compared, the unchanged ones too: the notification list alone
            // would not show a value written to the wrong slot.
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(storage[i], c.v[i]);
        }
        // The curves are an array on this function's stack, so the bindings give up the pointer
        // and the count before they are destroyed.
        bindings.floats = nullptr;
        bindings.floatCount = 0;
        DestroyValueArray(values, heap);
        // The fill took the layout's entries from the heap and the layout does not free them here
        // by itself, so they are returned by hand, after the value array made from the layout.
        memory::DeallocateIfNotNull(layout.m_ValueArray.Get(), heap);
    }

    // The float and the discrete values are two groups: each wakes the objects it changed by its
    // own end, so an object changed in both is woken once for each, floats first.
    TEST_F(AnimatorFixture, WriteBackWakesPerGroup)
    {
        Object* a = root->GetGameObjectPtr();
        Object* bObject = panel->GetGameObjectPtr();
        float floats[2] = {0, 0};
        int32_t ints[2] = {0, 0};
        BoundCurve floatCurves[2];
        BoundCurve intCurves[2];
        // The floats end on B and the integers begin on B. If a run carried over from one group to
        // the next, B would be listed once where the second case expects it twice in a row.
        Object* floatTargets[2] = {a, bObject};
        Object* intTargets[2] = {bObject, a};
        for (int i = 0; i < 2; ++i)
        {
            floatCurves[i].targetType = kBindFloat;
            floatCurves[i].targetPtr = &floats[i];
            floatCurves[i].targetObject = floatTargets[i];
            intCurves[i].targetType = kBindInt;
            intCurves[i].targetPtr = &ints[i];
            intCurves[i].targetObject = intTargets[i];
        }
        AnimatorBindings bindings;
        bindings.floatCount = 2;
        bindings.floats = floatCurves;
        bindings.discreteCount = 2;
        bindings.discretes = intCurves;
        ValueConstant entries[4];
        for (uint32_t i = 0; i < 4; ++i)
        {
            // Entries 0 and 1 describe floats, entries 2 and 3 integers, and the index starts
            // again at 0 for each type: entry 2 is integer 0, entry 3 is integer 1.
            entries[i].m_Type = i < 2 ? kFloatType : kInt32Type;
            entries[i].m_Index = i % 2;
        }
        ValueArrayConstant layout;
        // These entries live on the stack, so unlike the layout of the previous test there is
        // nothing to hand back to the heap at the end.
        layout.m_ValueArray.Set(entries);
        layout.m_Count = 4;
        memory::HeapAllocator heap(kMemAnimation);
        ValueArray* values = ValueArray::CreateFromConstant(&layout, heap);
        ASSERT_NE(values, nullptr);
        // The loop below writes two values into each of the arrays by index, so their sizes are
        // settled first.
        ASSERT_EQ(values->m_FloatCount, 2u);
        ASSERT_EQ(values->m_IntCount, 2u);

        struct Case
        {
            const char* name;
            float f[2];
            int32_t n[2];
            std::vector<Object*> notified;
        };
        // Storage carries over between cases. In the first, float 0 goes from 0 to 1 and integer 1
        // from 0 to 2; both belong to A, which is therefore woken twice. In the third, only
        // integer 0 moves, from 5 to 7, so B alone is woken.
        const Case cases[] = {
            {"a float of A, an integer of A", {1, 0}, {0, 2}, {a, a}},
            {"floats of A and B, integers of B and A", {3, 4}, {5, 6}, {a, bObject, bObject, a}},
            {"an integer of B alone", {3, 4}, {7, 6}, {bObject}},
            {"nothing changes", {3, 4}, {7, 6}, {}},
        };
        for (const Case& c : cases)
        {
            for (int i = 0; i < 2; ++i)
            {
                values->m_FloatValues[i] = c.f[i];
                values->m_IntValues[i] = c.n[i];
            }
            dynamic_array<Object*> notified(kMemTempAlloc);
            WriteAnimatorPropertyValues(bindings, *values, &notified);
            EXPECT_EQ(std::vector<Object*>(notified.begin(), notified.end()), c.notified) << c.name;
            for (int i = 0; i < 2; ++i)
            {
                EXPECT_EQ(floats[i], c.f[i]) << c.name;
                EXPECT_EQ(ints[i], c.n[i]) << c.name;
            }
        }
        // Both arrays of curves are on the stack, so both are detached before the bindings go out
        // of scope.
        bindings.floats = nullptr;
        bindings.floatCount = 0;
        bindings.discretes = nullptr;
        bindings.discreteCount = 0;
        DestroyValueArray(values, heap);
    }

    // Transforms are written only where a value changed; a zero rotation becomes the identity.
    TEST_F(AnimatorFixture, TransformWriteBackWritesOnlyWhatChanged)
    {
        const AnimationClip* clips[] = {slide};
        memory::HeapAllocator heap(kMemAnimation);
        animation::AnimationSetBindings* set = animation::CreateAnimationSetBindings(clips, 1, heap);
        ASSERT_NE(set, nullptr);
        // Set before the binding is made, because binding reads the transform's current value as
        // the default checked below.
        panel->SetLocalPosition(Vector3f(1, 2, 3));
        // Two steps share one name: the call above gathers what the clips animate into a set, and
        // this overload finds those targets under the given root.
        AnimatorBindings* bindings = animation::CreateAnimationSetBindings(*set, *root, nullptr, false, heap);
        ASSERT_NE(bindings, nullptr);
        ASSERT_EQ(bindings->transformCount, 1u);
        EXPECT_EQ(bindings->transforms[0].targetObject, panel);
        EXPECT_EQ(bindings->rootPosition, -1);
        // The default is what the transform held when it was bound.
        EXPECT_EQ(bindings->defaults->m_PositionValues[0].y, 2.0f);
        ValueArray* values = ValueArray::CreateFromConstant(set->animationSet->valueConstant, heap);
        // The values start as a copy of the defaults, which equal what the panel holds. The first
        // write therefore finds no difference and returns false.
        ValueArrayCopy(*bindings->defaults, *values);
        EXPECT_FALSE(WriteAnimatorTransformValues(*bindings, *values, 0, nullptr));
        values->m_PositionValues[0] = float3(4, 5, 6);
        EXPECT_TRUE(WriteAnimatorTransformValues(*bindings, *values, 0, nullptr));
        EXPECT_EQ(panel->GetLocalPosition(), Vector3f(4, 5, 6));
        // The same values a second time: the panel already holds (4, 5, 6), so the result goes
        // back to false.
        EXPECT_FALSE(WriteAnimatorTransformValues(*bindings, *values, 0, nullptr));
        DestroyValueArray(values, heap);
        // The bindings were made from the set, so they are destroyed before it.
        animation::DestroyAnimationSetBindings(bindings, heap);
        animation::FreeAnimationSetBindings(set, heap);
    }

    // A rotation is stored of unit length whatever length its value has, and one of length 0 as
    // the identity; a value that normalises to the stored rotation changes nothing.
    TEST_F(AnimatorFixture, TransformWriteBackStoresUnitRotations)
    {
        AnimationClip* turn = Produce<AnimationClip>("Turn");
        // Both keys are the identity. The curve exists only to get the panel's rotation bound; the
        // rotations under test are put into the value array directly.
        AnimationCurveQuaternion held;
        held.AddKey(KeyframeTpl<Quaternionf>(0, Quaternionf(0, 0, 0, 1)));
        held.AddKey(KeyframeTpl<Quaternionf>(1, Quaternionf(0, 0, 0, 1)));
        turn->AppendRotationCurve(held, "Panel");
        turn->BuildMuscleClip();
        const AnimationClip* clips[] = {turn};
        memory::HeapAllocator heap(kMemAnimation);
        animation::AnimationSetBindings* set = animation::CreateAnimationSetBindings(clips, 1, heap);
        ASSERT_NE(set, nullptr);
        // The false leaves constant curves in place. This clip has a single curve, constant and
        // equal to the panel's rotation, so with true it would be cut and nothing would be bound.
        AnimatorBindings* bindings = animation::CreateAnimationSetBindings(*set, *root, nullptr, false, heap);
        ASSERT_NE(bindings, nullptr);
        ASSERT_EQ(bindings->transformCount, 1u);
        // Curve number and value slot are different things: this table gives the slot in the array
        // of rotations that the first bound curve reads.
        const uint32_t k = uint32_t(bindings->transformValueIndex[0]);
        ValueArray* values = ValueArray::CreateFromConstant(set->animationSet->valueConstant, heap);
        ValueArrayCopy(*bindings->defaults, *values);
        struct Case
        {
            const char* name;
            float4 value;
            bool changes;
            Quaternionf stored;
        };
        // Each case starts from the rotation the one before it stored. (0, 2, 0, 0) is divided by
        // its length 2 and stored as (0, 1, 0, 0); (0, 0.5, 0, 0) then normalises to the same
        // rotation, so that write reports no change. Length 0 cannot be divided by, and the
        // identity it gives differs from the turn stored before, so it counts as a change.
        const Case cases[] = {
            {"twice the identity", float4(0, 0, 0, 2), false, Quaternionf(0, 0, 0, 1)},
            {"a half turn about y at length 2", float4(0, 2, 0, 0), true, Quaternionf(0, 1, 0, 0)},
            {"the same turn at length 0.5", float4(0, 0.5f, 0, 0), false, Quaternionf(0, 1, 0, 0)},
            {"a quarter turn about x at length 0.5", float4(0.25f, 0, 0, 0.25f), true,
             Quaternionf(0.70710677f, 0, 0, 0.70710677f)},
            {"length 0", float4(0, 0, 0, 0), true, Quaternionf(0, 0, 0, 1)},
        };
        for (const Case& c : cases)
        {
            values->m_QuaternionValues[k] = c.value;
            EXPECT_EQ(WriteAnimatorTransformValues(*bindings, *values, 0, nullptr), c.changes) << c.name;
            const Quaternionf q = panel->GetLocalRotation();
            // Compared with a tolerance, since normalising rounds: a component such as 0.70710677
            // need not come out exact to the last bit.
            EXPECT_NEAR(q.x, c.stored.x, 1e-6f) << c.name;
            EXPECT_NEAR(q.y, c.stored.y, 1e-6f) << c.name;
            EXPECT_NEAR(q.z, c.stored.z, 1e-6f) << c.name;
            EXPECT_NEAR(q.w, c.stored.w, 1e-6f) << c.name;
        }
        DestroyValueArray(values, heap);
        animation::DestroyAnimationSetBindings(bindings, heap);
        animation::FreeAnimationSetBindings(set, heap);
    }

    // The transform write keeps where each target's data lives until a transform's storage
    // changes anywhere: through the edits below, run in order, every write still lands in its own
    // transform and nowhere else.
    TEST_F(AnimatorFixture, TransformWritesFollowTheirTargetsThroughHierarchyEdits)
    {
        // The targets are placed at different depths, Panel and Side below the root and Inner
        // below Panel, so that moving one of them affects the others' storage in different ways.
        Transform* inner = Make("Inner", panel);
        Transform* side = Make("Side", root);
        Transform* bystander = Make("Bystander", root);
        // A root of its own, so a move under it takes a transform out of the animator's tree
        // altogether.
        Transform* elsewhere = Make("Elsewhere");
        AnimationClip* three = Produce<AnimationClip>("Three");
        for (const char* path : {"Panel", "Panel/Inner", "Side"})
        {
            // The keys are all zero and are never sampled here; the curves only make the three
            // paths part of the set.
            AnimationCurveVec3 held;
            held.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(0, 0, 0)));
            held.AddKey(KeyframeTpl<Vector3f>(1, Vector3f(0, 0, 0)));
            three->AppendPositionCurve(held, path);
        }
        three->BuildMuscleClip();
        const AnimationClip* clips[] = {three};
        memory::HeapAllocator heap(kMemAnimation);
        animation::AnimationSetBindings* set = animation::CreateAnimationSetBindings(clips, 1, heap);
        ASSERT_NE(set, nullptr);
        AnimatorBindings* bindings = animation::CreateAnimationSetBindings(*set, *root, nullptr, false, heap);
        ASSERT_NE(bindings, nullptr);
        ASSERT_EQ(bindings->transformCount, 3u);
        ValueArray* values = ValueArray::CreateFromConstant(set->animationSet->valueConstant, heap);
        ValueArrayCopy(*bindings->defaults, *values);

        std::vector<Transform*> extras;
        struct Edit
        {
            const char* name;
            std::function<void()> apply;
        };
        // The edits build on each other: the extras added in the fourth are destroyed near the
        // end, and Side has to come back before its siblings are reordered. The lambdas capture by
        // reference, so changes they make to the local pointers are seen by the loop below.
        const Edit script[] = {
            {"nothing", [] {}},
            {"a target moves to another tree", [&] { side->SetParent(elsewhere); }},
            {"and back", [&] { side->SetParent(root); }},
            {"the tree outgrows its storage",
             [&]
             {
                 for (int i = 0; i < 40; ++i)
                     extras.push_back(Make("Extra", root));
             }},
            {"a bystander before a target goes",
             [&]
             {
                 Destroy(bystander);
                 // The loop below reads the position of every bystander that is not null, so the
                 // pointer is cleared along with the object.
                 bystander = nullptr;
             }},
            {"siblings reorder", [&] { side->SetAsFirstSibling(); }},
            {"the whole tree moves under another", [&] { root->SetParent(elsewhere); }},
            {"and out again", [&] { root->SetParent(nullptr); }},
            {"a target moves inside the tree", [&] { inner->SetParent(side); }},
            {"the extras go",
             [&]
             {
                 for (Transform* t : extras)
                     Destroy(t);
                 // Emptied for the same reason: the destroyed transforms must not be read when the
                 // other positions are recorded.
                 extras.clear();
             }},
            {"nothing again", [] {}},
        };
        // Goes up by one for each edit, so each write differs from what the targets hold and the
        // write has to report a change even after an edit that did nothing.
        float step = 1.0f;
        for (const Edit& edit : script)
        {
            edit.apply();
            // Recorded after the edit and before the write. An edit may change a local position by
            // itself, as a move to another parent can, and that must not be blamed on the write.
            std::vector<std::pair<Transform*, Vector3f>> others;
            for (Transform* t : {root, elsewhere, bystander})
                if (t != nullptr)
                    others.emplace_back(t, t->GetLocalPosition());
            for (Transform* t : extras)
                others.emplace_back(t, t->GetLocalPosition());
            // Each target gets its own value: in the second round curves 0, 1 and 2 write (2, 0,
            // 0), (2, 1, 0) and (2, 2, 0). The y tells curves that were swapped, the x a value
            // left over from an earlier round.
            for (uint32_t i = 0; i < bindings->transformCount; ++i)
                values->m_PositionValues[uint32_t(bindings->transformValueIndex[i])] = float3(step, float(i), 0, 0);
            EXPECT_TRUE(WriteAnimatorTransformValues(*bindings, *values, 0, nullptr)) << edit.name;
            for (uint32_t i = 0; i < bindings->transformCount; ++i)
                EXPECT_EQ(static_cast<Transform*>(bindings->transforms[i].targetObject)->GetLocalPosition(),
                          Vector3f(step, float(i), 0))
                    << edit.name << ", curve " << i;
            // A write through an outdated location could land in a transform that is not animated,
            // which the check of the targets above would not show.
            for (const auto& [t, before] : others)
                EXPECT_EQ(t->GetLocalPosition(), before) << edit.name;
            EXPECT_TRUE(TransformTest::HierarchyIsValid(*root)) << edit.name;
            step += 1.0f;
        }
        // The order in which the set lists its targets is not assumed; the test only asks that
        // each of the three is among them.
        std::vector<Object*> targets;
        for (uint32_t i = 0; i < bindings->transformCount; ++i)
            targets.push_back(bindings->transforms[i].targetObject);
        for (Transform* t : {panel, inner, side})
            EXPECT_NE(std::find(targets.begin(), targets.end(), t), targets.end());
        DestroyValueArray(values, heap);
        animation::DestroyAnimationSetBindings(bindings, heap);
        animation::FreeAnimationSetBindings(set, heap);
        // Inner was moved below Side by the script, so it goes before its parent.
        Destroy(inner);
        Destroy(side);
        Destroy(elsewhere);
    }

    // Publishing the interface registers every owner's binding with the cache under its
    // number and installs the skin-matrix calculation; a second publish makes nothing new,
    // and withdrawing takes the calculation away.
    TEST_F(AnimatorFixture, PublishingRegistersTheOwnersBindings)
    {
        // The owners make their bindings known first, so that the publish further down finds all
        // of them to put into the cache.
        UI::RegisterRectTransformAnimationBinding();
        RegisterMonoBehaviourAnimationBinding();
        RegisterRendererAnimationBinding();
        RegisterSpriteRendererAnimationBinding();
        RegisterLineRendererAnimationBinding();
        RegisterTrailRendererAnimationBinding();
        RegisterLightAnimationBinding();
        RegisterCameraAnimationBinding();
        // Starts from a known state, with no interface, no cache and no skin-matrix hook, so that
        // what is found afterwards was put there by the publish.
        RavelonAnimation::Withdraw();
        EXPECT_TRUE(IAnimation::IsNull());
        EXPECT_EQ(GenericAnimationBindingCache::Get(), nullptr);
        EXPECT_EQ(GetSkinMatricesHook(), nullptr);
        RavelonAnimation::Publish();
        ASSERT_FALSE(IAnimation::IsNull());
        EXPECT_EQ(GetSkinMatricesHook(), &CalculateAnimatorSkinMatrices);
        IAnimation* published = &IAnimation::Get();
        RavelonAnimation::Publish();
        // The address is compared: a second publish that built a new interface would leave callers
        // holding the old one.
        EXPECT_EQ(&IAnimation::Get(), published);
        GenericAnimationBindingCache* cache = GenericAnimationBindingCache::Get();
        ASSERT_NE(cache, nullptr);
        struct Case
        {
            int32_t number;
            const IAnimationBinding* binding;
        };
        // Each number must lead to the very object its owner hands out, so the pointers are
        // compared rather than any property of the bindings.
        const Case cases[] = {
            {UI::kRectTransformBindingNumber, &UI::GetRectTransformAnimationBinding()},
            {kMonoBehaviourBindingKind, GetMonoBehaviourAnimationBinding()},
            {kSpriteRendererBindingNumber, &GetSpriteRendererAnimationBinding()},
            {kRendererPropertyBindingNumber, &GetRendererPropertyAnimationBinding()},
            {kLineParametersBindingNumber, &GetLineParametersAnimationBinding()},
            {kTrailParametersBindingNumber, &GetTrailRendererParametersAnimationBinding()},
            {kRendererMaterialSlotBindingNumber, &GetRendererMaterialSlotAnimationBinding()},
            {kRendererMaterialPropertyBindingNumber, &GetRendererMaterialPropertyAnimationBinding()},
            {kLightBindingNumber, &GetLightAnimationBinding()},
            {kCameraBindingNumber, &GetCameraAnimationBinding()},
        };
        for (const Case& c : cases)
            EXPECT_EQ(cache->GetCustomBinding(c.number), c.binding) << c.number;
    }

    // Curves that write a renderer's shader properties go into its renderer-wide sheet while
    // the animator runs; deactivating the animator's object gives the renderer its materials'
    // look back.
    TEST_F(AnimatorFixture, AnimatedMaterialValuesGoWithTheAnimator)
    {
        // The class, the renderer bindings and the shader registries are set up before the
        // component is added and before the clip's property path has to be bound.
        RegisterMeshRendererClass();
        RegisterRendererAnimationBinding();
        InitializeShaderRegistries();
        MeshRenderer* renderer = static_cast<MeshRenderer*>(
            GameObjectUtility::AddComponent(*panel->GetGameObjectPtr(), TypeOf<MeshRenderer>()));
        ASSERT_NE(renderer, nullptr);
        AnimationClip* glow = Produce<AnimationClip>("Glow");
        AnimationCurve alpha;
        // Both keys hold 0.25, so the expected alpha does not depend on how far the frame below
        // has played.
        alpha.AddKey(KeyframeTpl<float>(0, 0.25f));
        alpha.AddKey(KeyframeTpl<float>(1, 0.25f));
        // The path names one channel of a colour, but the sheet stores the colour as a whole
        // vector. The test therefore looks up _Color below and reads the alpha as its w.
        glow->AppendFloatCurve(alpha, "Panel", TypeOf<MeshRenderer>(), "material._Color.a", nullptr);
        glow->BuildMuscleClip();

        // The controller's constant is put together by hand from the inside out: no parameters,
        // one state machine with a single state, and one layer of weight 1.
        ControllerConstant* c = b.Make<ControllerConstant>();
        ValueArrayConstant* parameters = b.Make<ValueArrayConstant>();
        c->m_Values.Set(parameters);
        // The parameter list is empty, so the default values made from it are empty too. They are
        // allocated from the builder's chain and are not freed in this test.
        c->m_DefaultValues.Set(ValueArray::CreateFromConstant(parameters, b.chain));
        StateMachineConstant* machine = b.Make<StateMachineConstant>();
        b.Records(machine->m_StateConstantCount, machine->m_StateConstantArray, {State("Glow", 0)});
        machine->m_SynchronizedLayerCount = 1;
        LayerConstant* base = b.Make<LayerConstant>();
        base->m_DefaultWeight = 1.0f;
        b.Records(c->m_StateMachineCount, c->m_StateMachineArray, {machine});
        b.Records(c->m_LayerCount, c->m_LayerArray, {base});
        AnimatorController* glowing = Produce<AnimatorController>("Glowing");
        glowing->GetClipList() = {PPtr<AnimationClip>(glow)};
        // The clip list is filled and the constant set before the controller wakes, and the check
        // that follows makes sure it still has a constant afterwards.
        glowing->SetControllerConstant(c, 0);
        glowing->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(glowing->GetConstant(), nullptr);

        Animator* animator = AddAnimator(*root, glowing);
        ASSERT_NE(animator, nullptr);
        // Adding the animator binds the curves; it takes an evaluated frame for the value to reach
        // the renderer's sheet.
        Frame(0.1f);
        // The animator remembers the renderers it writes to by instance ID. This list empties
        // again when the object is deactivated.
        ASSERT_EQ(animator->GetAnimatedRenderers(), std::vector<int32_t>{renderer->GetInstanceID()});
        const ShaderPropertySheet* sheet = renderer->GetCustomPropertiesRaw();
        ASSERT_NE(sheet, nullptr);
        const int color = sheet->FindPropertyIndex(FastPropertyName("_Color"), kShaderPropVector);
        ASSERT_GE(color, 0);
        EXPECT_NEAR(sheet->GetVector(color).w, 0.25f, 1e-6f);

        root->GetGameObjectPtr()->SetActive(false);
        // The whole sheet is gone, not just the colour set back, so the renderer shows its
        // materials' own values again.
        EXPECT_EQ(renderer->GetCustomPropertiesRaw(), nullptr);
        EXPECT_TRUE(animator->GetAnimatedRenderers().empty());
        // The root belongs to the fixture and is left active, as it was found.
        root->GetGameObjectPtr()->SetActive(true);
    }

    // A source subtree that changes is bound again from what the targets held when the
    // animator first bound them: the old graph's last values are written back first.
    TEST_F(AnimatorFixture, AChangedSourceSubtreeRebindsFromTheBoundDefaults)
    {
        // Set before the animator is added, so (9, 9, 9) becomes the default taken at the first
        // binding. The clip moves the panel well away from it, which makes the two easy to tell
        // apart.
        panel->SetLocalPosition(Vector3f(9, 9, 9));
        Animator* animator = AddAnimator(*root, controller);
        ASSERT_NE(animator, nullptr);
        ASSERT_EQ(animator->GetBoundOutputs().size(), 1u);
        AnimationPlayableOutput* output = animator->GetBoundOutputs()[0].output;
        ASSERT_NE(output, nullptr);
        PlayableGraph& graph = *animator->GetGraph();
        AnimationMixerPlayable* mixer = CreatePlayable<AnimationMixerPlayable>(graph, kAnimationOutputKind, 0);
        // The mixer is created without inputs and the -1 adds one for this connection, which is
        // why input 0 can be given a weight on the next line.
        ASSERT_TRUE(Connect(animator->GetControllerPlayable(), 0, mixer, -1));
        mixer->SetInputWeight(0, 1.0f);
        // The mixer now stands between the controller and the output: the output plays the mixer
        // and the mixer plays the controller.
        ASSERT_TRUE(output->SetSourcePlayable(mixer));
        Frame(0.1f);
        Frame(0.1f);
        EXPECT_GT(panel->GetLocalPosition().x, 0.1f) << "the controller animates the panel through the mixer";
        // A second input joins the mixer: the output's subtree changed.
        AnimationClipPlayable* extra = CreatePlayable<AnimationClipPlayable>(graph, kAnimationOutputKind, 0);
        // No weight is set for this input. What matters is that it joins, since that alone changes
        // the subtree and calls for a new binding.
        extra->SetClip(up);
        ASSERT_TRUE(Connect(extra, 0, mixer, -1));
        Frame(0.1f);
        ASSERT_NE(animator->GetBindings(), nullptr);
        ASSERT_NE(animator->GetBindings()->defaults, nullptr);
        ASSERT_GE(animator->GetBindings()->defaults->m_PositionCount, 1u);
        // By now the panel has been moved by two frames of animation. Had the new binding read it
        // as it stood, the default would be an animated position; it is (9, 9, 9) because the old
        // defaults were written back before the targets were read.
        const float3 d = animator->GetBindings()->defaults->m_PositionValues[0];
        EXPECT_EQ(Vector3f(d.x, d.y, d.z), Vector3f(9, 9, 9));
    }

    // The clips an animator plays tell it when they get events (so it starts firing them) and
    // when they change or go (it unbinds, and binds again before its next evaluation).

    // The write-back of defaults reaches the systems watching physics-driven animation only for
    // an animator stepped with physics, as its evaluated writes do.
    TEST_F(AnimatorFixture, WriteBackTellsPhysicsOnlyForAPhysicsAnimator)
    {
        TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
        ASSERT_NE(dispatch, nullptr);
        // Registers a listener for physics animation alone, so changes of any other kind are not
        // in the lists it collects.
        int32_t physics =
            dispatch->RegisterSystem("test.physicsanimation", TransformChangeKindBit(kChangePhysicsAnimation));
        ASSERT_GE(physics, 0);
        for (int32_t mode : {int32_t(Animator::kUpdateNormal), int32_t(Animator::kUpdateWithPhysics)})
        {
            SCOPED_TRACE(mode == Animator::kUpdateWithPhysics ? "with physics" : "normal");
            // Becomes the default when the animator binds on the next lines, and so the position
            // the write-back must restore, in both rounds.
            panel->SetLocalPosition(Vector3f(9, 9, 9));
            Animator* animator = AddAnimator(*root, controller);
            ASSERT_NE(animator, nullptr);
            animator->SetUpdateMode(mode);
            ASSERT_NE(animator->GetBindings(), nullptr);
            // The dispatch knows a transform by its hierarchy and its index there. Both are read
            // after the animator is bound and used for the registration and for the search below.
            const TransformAccess p = panel->GetTransformAccess();
            ASSERT_NE(p.hierarchy, nullptr);
            dispatch->SetSystemInterested(*p.hierarchy, p.index, physics, true);
            // Serves two ends: it shows that an ordinary move is not reported to this listener,
            // and it takes the panel away from its default so that the write-back has something to
            // change.
            panel->SetLocalPosition(Vector3f(1, 1, 1));
            dynamic_array<TransformAccess> changed(kMemTempAlloc);
            dispatch->GetChangedTransforms(physics, changed);
            EXPECT_TRUE(changed.empty()) << "a plain move is no physics animation";
            animator->WriteBackDefaults();
            EXPECT_EQ(panel->GetLocalPosition(), Vector3f(9, 9, 9));
            changed.clear();
            dispatch->GetChangedTransforms(physics, changed);
            // Searches for the panel itself rather than checking that the list is not empty, as
            // other transforms could be in it.
            const bool told =
                std::any_of(changed.begin(), changed.end(),
                            [&](const TransformAccess& a) { return a.hierarchy == p.hierarchy && a.index == p.index; });
            EXPECT_EQ(told, mode == Animator::kUpdateWithPhysics);
            // The animator is destroyed and the director's queued commands are carried out before
            // the next round, which adds a new animator to the same object.
            GameObjectUtility::DestroyObjectHighLevel(animator);
            director->FlushCommands();
        }
        // The dispatch is shared by everything in the process, so the listener is removed again at
        // the end.
        dispatch->UnregisterSystem(physics);
    }
    TEST_F(AnimatorFixture, ClipsTellTheirAnimatorOfTheirChanges)
    {
        Animator* animator = AddAnimator(*root, controller);
        ASSERT_TRUE(animator->IsInitialized());
        // The counterpart of the check below: without it, an animator that always claimed to have
        // events would pass.
        EXPECT_FALSE(animator->HasEvents());
        AnimationEvent half;
        half.time = 0.5f;
        half.functionName = "Half";
        slide->SetEvents({half});
        EXPECT_TRUE(animator->HasEvents());
        // Getting events is news of another kind than a change: the animator starts to fire them
        // and stays bound.
        ASSERT_TRUE(animator->IsInitialized());
        // A new name is enough to count as a change of the clip, though no curve was touched.
        slide->SetName("Slid");
        EXPECT_FALSE(animator->IsInitialized()) << "a changed clip unbinds";
        // The controller changed with its clip: its state machines start again.
        Frame(0.1f);
        Frame(0.1f);
        EXPECT_TRUE(animator->IsInitialized());
        // The clip moves the panel 2 units a second, so two frames after the restart it has
        // clearly left 0. A panel still at 0 would mean the animator was not bound again.
        EXPECT_GT(panel->GetLocalPosition().x, 0.1f);
    }

    // What a clip tells the animator playing it the animator passes on to its own users, the
    // change as a change and the clip's going as its going.
    TEST_F(AnimatorFixture, AnAnimatorPassesItsClipsNewsOnToItsUsers)
    {
        RegisterClass_AnimatorUser();
        // The message handler outlives the test, so the callbacks are registered once per process
        // even when the test is run repeatedly.
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            for (const MessageIdentifier* message : {&kDidModifyMotion, &kDidDeleteMotion})
                GetMessageHandler().RegisterMessageCallback(
                    TypeOf<AnimatorUser>(), *message,
                    [](void* receiver, int32_t messageID, MessageData&)
                    {
                        // The receiver arrives as a pointer to Object behind a void pointer, so it
                        // is cast back to Object first and only then down to the component. The
                        // number is turned into the message's name so that the expectations can be
                        // written as text.
                        static_cast<AnimatorUser*>(static_cast<Object*>(receiver))
                            ->heard.push_back(MessageIdentifier::GetMessageIdentifierByID(messageID)->GetName());
                    });
        }
        AnimationClip* going = MovingClip("Going", {"Panel"});
        // The test destroys this clip itself further down, so the fixture must no longer count it
        // among its own.
        Forget(going);
        Animator* animator = AddAnimator(*root, MakeController(going, up));
        ASSERT_TRUE(animator->IsInitialized());
        // The user sits on the panel and not on the animator's object, so what it hears comes
        // through the user list joined below and not from being a neighbour of the animator.
        auto* user = static_cast<AnimatorUser*>(
            GameObjectUtility::AddComponent(*panel->GetGameObjectPtr(), TypeOf<AnimatorUser>()));
        ASSERT_NE(user, nullptr);
        animator->GetUserList().AddUser(user->users);
        going->SetName("Gone");
        // Compared as a whole list: the news must arrive exactly once and nothing else with it.
        EXPECT_EQ(user->heard, std::vector<std::string>{"OnDidModifyMotion"});
        // It binds again, playing the clip once more, before the clip goes.
        Frame(0.1f);
        ASSERT_TRUE(animator->IsInitialized());
        // Drops what was heard up to here, so that the last expectation is about the clip's going
        // alone.
        user->heard.clear();
        Object::DestroyAndFree(going);
        EXPECT_EQ(user->heard, std::vector<std::string>{"OnDidDeleteMotion"});
        Object::DestroyAndFree(user);
        Object::DestroyAndFree(animator);
    }

    // An object the animator animates may go while the animator stays bound: its entries are
    // cleared at once, the animator writes the rest and never the freed object.
    TEST_F(AnimatorFixture, AnAnimatedObjectThatGoesIsNoLongerWritten)
    {
        Transform* badge = Make("Badge", root);
        AnimationClip* both = Produce<AnimationClip>("Both");
        // Both targets get the curve of the slide clip, 2 units a second along x, so they should
        // move alike until one of them goes.
        both->AppendPositionCurve(slide->GetPositionCurves()[0].curve, "Panel");
        both->AppendPositionCurve(slide->GetPositionCurves()[0].curve, "Badge");
        both->GetSettings().m_LoopTime = true;
        both->BuildMuscleClip();
        Animator* animator = AddAnimator(*root, MakeController(both, up));
        ASSERT_TRUE(animator->IsInitialized());
        Frame(0.1f);
        // After one frame of 0.1 s at 2 units a second x is 0.2. This shows that the badge really
        // was animated before it is destroyed.
        EXPECT_NEAR(badge->GetLocalPosition().x, 0.2f, 1e-4f);
        // Keeps the address for comparison only; it is not followed after the object is destroyed.
        Object* const gone = badge;
        Destroy(badge);
        const AnimatorBindings* bindings = animator->GetBindings();
        ASSERT_NE(bindings, nullptr);
        // Checked before another frame runs, so the entries must have been cleared by the
        // destruction itself and not by the next evaluation.
        for (uint32_t i = 0; i < bindings->transformCount; ++i)
            EXPECT_NE(bindings->transforms[i].targetObject, gone) << i;
        // Frame 1 was played before the badge went, so the count goes on at 2 and x at 0.4, 0.6
        // and 0.8. An animator that had bound again and started its state over would fall behind
        // these values.
        for (int k = 2; k <= 4; ++k)
        {
            Frame(0.1f);
            EXPECT_NEAR(panel->GetLocalPosition().x, 0.2f * float(k), 1e-4f) << "frame " << k;
        }
    }

    // The playables tell a stale binding by its version: an unbound animator's constant carries
    // 1, every binding takes a version no unbound or earlier bound constant had.
    TEST_F(AnimatorFixture, BindingVersionsNeverMatchAnUnboundOrEarlierBinding)
    {
        Animator* animator = AddAnimator(*root, controller);
        ASSERT_TRUE(animator->IsInitialized());
        // The version travels in the evaluation context, where the playables compare it with the
        // one they last saw.
        const uint32_t first = animator->GetEvaluationContext().m_BindingsVersion;
        EXPECT_GT(first, 2u) << "a new animator starts at 2 and every binding steps it";
        animator->ClearBindings();
        EXPECT_EQ(animator->GetEvaluationContext().m_BindingsVersion, 1u);
        animator->Rebind();
        ASSERT_TRUE(animator->IsInitialized());
        // Clearing the bindings showed 1 without resetting the counter. If the first binding had
        // version 3, the unbound state shows 1 and the next binding takes 4, so a playable that
        // remembers 3 sees that its data is out of date.
        EXPECT_EQ(animator->GetEvaluationContext().m_BindingsVersion, first + 1);
    }

    // The scripting domain coming back rebinds every animator: each binds its targets again.
    TEST_F(AnimatorFixture, ADomainReloadRebindsEveryAnimator)
    {
        Transform* other = Make("Other");
        // Has the same name as the fixture's panel, so the same controller finds its target in
        // both trees.
        Transform* otherPanel = Make("Panel", other);
        Animator* first = AddAnimator(*root, controller);
        Animator* second = AddAnimator(*other, controller);
        ASSERT_TRUE(first->IsInitialized() && second->IsInitialized());
        Frame(0.1f);
        // Both panels are moved by hand after they have been animated, to a different place each.
        // Only defaults read during the reload can equal these positions, and the two values show
        // that each animator reads its own tree.
        panel->SetLocalPosition(Vector3f(7, 7, 7));
        otherPanel->SetLocalPosition(Vector3f(5, 5, 5));
        GlobalCallbacks::Get().domainReloaded.Invoke();
        for (auto [animator, expected] : {std::pair{first, Vector3f(7, 7, 7)}, std::pair{second, Vector3f(5, 5, 5)}})
        {
            ASSERT_TRUE(animator->IsInitialized());
            // The flag marks an animator as part of a rebind of all animators. It must be off
            // again once the callback returns.
            EXPECT_FALSE(animator->IsInGlobalRebind());
            const float3 d = animator->GetBindings()->defaults->m_PositionValues[0];
            EXPECT_EQ(Vector3f(d.x, d.y, d.z), expected) << "bound again from what the panel holds now";
        }
        // The second animator sits on an object made by this test, so it goes before that object,
        // and the inner panel before its parent.
        Object::DestroyAndFree(second);
        Destroy(otherPanel);
        Destroy(other);
    }

    // --- Bindings ---

    AnimationCurveVec3 HeldCurve(const Vector3f& v)
    {
        // Two equal keys at 0 and 1 give a clip one second long whose curve counts as constant
        // once the clip is built. The tests below depend on both.
        AnimationCurveVec3 curve;
        curve.AddKey(KeyframeTpl<Vector3f>(0, v));
        curve.AddKey(KeyframeTpl<Vector3f>(1, v));
        return curve;
    }

    // An integer curve bound to a fractional value starts from that value truncated toward
    // zero, the same integer either sign gives.
    TEST(AnimatorDefaults, IntegerCurvesReadTheirTargetTruncatedTowardZero)
    {
        struct Case
        {
            float target;
            int32_t expected;
        };
        // The negative values tell truncation from the alternatives: rounding down would turn
        // -2.75 into -3 and -0.5 into -1, and rounding to the nearest would turn 2.75 into 3.
        for (const Case& c : {Case{2.75f, 2}, Case{-2.75f, -2}, Case{3.0f, 3}, Case{0.5f, 0}, Case{-0.5f, 0}})
        {
            float target = c.target;
            BoundCurve bound;
            // The curve is in the discrete list but its target is a float, so reading it has to
            // convert the value.
            bound.targetType = kBindFloat;
            bound.targetPtr = &target;
            AnimatorBindings bindings;
            bindings.discreteCount = 1;
            bindings.discretes = &bound;
            // No case expects 99, so a slot that was never written fails the comparison.
            int32_t slot = 99;
            ravelon::ValueArray values;
            // Only the integer part of the array is set up, with one element pointing at the local
            // slot. The bindings have no float or transform curves that would need the others.
            values.m_IntCount = 1;
            values.m_IntValues.Set(&slot);
            ReadAnimatorValues(bindings, values);
            EXPECT_EQ(slot, c.expected) << c.target;
        }
    }

    // Paths hash their "/"-joined names below the root, pre-order from the root (hash 0); two
    // siblings of one name share a hash and curves bind the first of them.
    TEST_F(AnimatorFixture, TransformPathsHashTheirNamesBelowTheRoot)
    {
        Transform* hips = Make("Hips", root);
        Transform* spine = Make("Spine", hips);
        Transform* first = Make("Twin", root);
        Transform* second = Make("Twin", root);
        dynamic_array<animation::TransformPath> paths(kMemTempAlloc);
        // The seed is the checksum's initial state, so the root, which adds no name, comes out as
        // hash 0.
        animation::CollectTransformPaths(*root, CRC32::kInitial, paths, nullptr, animation::kLookupBySkeletonID);
        // Listed in the order expected: a transform comes before its children and these before its
        // next sibling, so Spine follows Hips directly and the twins come last, in sibling order.
        const struct
        {
            Transform* transform;
            uint32_t hash;
        } expected[] = {{root, 0u},
                        {panel, Hash("Panel")},
                        {hips, Hash("Hips")},
                        {spine, Hash("Hips/Spine")},
                        {first, Hash("Twin")},
                        {second, Hash("Twin")}};
        // Stops here if the counts differ, since the loop below indexes both lists with the same
        // number.
        ASSERT_EQ(paths.size(), std::size(expected));
        for (size_t i = 0; i < paths.size(); ++i)
        {
            EXPECT_EQ(paths[i].transform, expected[i].transform) << i;
            EXPECT_EQ(paths[i].pathHash, expected[i].hash) << i;
            EXPECT_EQ(paths[i].skeletonNode, -1) << i;
        }
        AnimationClip* clip = Produce<AnimationClip>("Twins");
        clip->AppendPositionCurve(HeldCurve(Vector3f(1, 2, 3)), "Twin");
        clip->BuildMuscleClip();
        const AnimationClip* clips[] = {clip};
        memory::HeapAllocator heap(kMemAnimation);
        animation::AnimationSetBindings* set = animation::CreateAnimationSetBindings(clips, 1, heap);
        AnimatorBindings* bindings = animation::CreateAnimationSetBindings(*set, *root, nullptr, false, heap);
        ASSERT_NE(bindings, nullptr);
        // One curve gives one binding even though two transforms carry its hash; the second twin
        // is not animated.
        ASSERT_EQ(bindings->transformCount, 1u);
        EXPECT_EQ(bindings->transforms[0].targetObject, first);
        animation::DestroyAnimationSetBindings(bindings, heap);
        animation::FreeAnimationSetBindings(set, heap);
        // Spine is a child of Hips and goes before it.
        for (Transform* t : {spine, hips, first, second})
            Destroy(t);
    }

    // With the constant-clip optimisation, constant transform curves after the last one that
    // differs from its object's value are cut; when all are, the value layout loses them too.
    TEST_F(AnimatorFixture, ConstantCurvesEqualToTheirTargetsAreCut)
    {
        Transform* side = Make("Side", root);
        // The clip holds three transform curves: the panel's position moves, while the panel's
        // scale and the side's position are constant.
        AnimationClip* mixed = Produce<AnimationClip>("Mixed");
        AnimationCurveVec3 moving;
        moving.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(0, 0, 0)));
        moving.AddKey(KeyframeTpl<Vector3f>(1, Vector3f(2, 0, 0)));
        mixed->AppendPositionCurve(moving, "Panel");
        mixed->AppendScaleCurve(HeldCurve(Vector3f(1, 1, 1)), "Panel");
        mixed->AppendPositionCurve(HeldCurve(Vector3f(0, 3, 0)), "Side");
        mixed->BuildMuscleClip();
        const AnimationClip* clips[] = {mixed};
        memory::HeapAllocator heap(kMemAnimation);
        animation::AnimationSetBindings* set = animation::CreateAnimationSetBindings(clips, 1, heap);
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(set->transformBindingCount, 3u);
        // The set puts the animated curve first and the constant ones after it, the side's
        // position before the panel's scale. The cases below call these two the first and the
        // last.
        ASSERT_EQ(set->animatedTransformCount, 1u);
        // The size of the uncut value layout, which the cases compare with. With both constant
        // curves dropped it has two entries less.
        const uint32_t entries = set->animationSet->valueConstant->m_Count;
        // Curves can only be cut from the end. When the side differs, (0, 0, 0) against (0, 3, 0),
        // only the scale behind it goes and 2 are kept. When the scale differs, the side in front
        // of it has to stay although it is equal, and 3 are kept. The layout shrinks, and the flag
        // is set, only if every constant curve went.
        struct Case
        {
            const char* name;
            bool constantClip;
            Vector3f side, panelScale;
            uint32_t kept;
            bool dropped;
            uint32_t layout;
        } cases[] = {
            {"without the optimisation", false, Vector3f(0, 3, 0), Vector3f(1, 1, 1), 3, false, entries},
            {"all equal", true, Vector3f(0, 3, 0), Vector3f(1, 1, 1), 1, true, entries - 2},
            {"the first differs", true, Vector3f(0, 0, 0), Vector3f(1, 1, 1), 2, false, entries},
            {"the last differs", true, Vector3f(0, 3, 0), Vector3f(2, 2, 2), 3, false, entries},
            {"within 1e-5", true, Vector3f(0, 3.000005f, 0), Vector3f(1, 1, 1), 1, true, entries - 2},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Set before the binding is made, because that is when the clip's constants are
            // compared with what the targets hold.
            side->SetLocalPosition(c.side);
            panel->SetLocalScale(c.panelScale);
            AnimatorBindings* bindings =
                animation::CreateAnimationSetBindings(*set, *root, nullptr, c.constantClip, heap);
            ASSERT_NE(bindings, nullptr);
            EXPECT_EQ(bindings->transformCount, c.kept);
            EXPECT_EQ(bindings->constantCurvesDropped, c.dropped);
            EXPECT_EQ(bindings->valueSet->valueLayout->m_Count, c.layout);
            // Made from the layout the bindings use and not from the set's own, as the two differ
            // in size once curves were dropped.
            ValueArray* values = ValueArray::CreateFromConstant(bindings->valueSet->valueLayout, heap);
            ValueArrayCopy(*bindings->defaults, *values);
            // What is still written holds the clip's constants.
            WriteAnimatorTransformValues(*bindings, *values, 0, nullptr);
            // With at least two curves kept the side's position is among them and takes the clip's
            // constant. Otherwise it is left alone: in the last case it stays at 3.000005 and is
            // not pulled to 3.
            if (c.kept >= 2)
                EXPECT_EQ(side->GetLocalPosition(), Vector3f(0, 3, 0));
            else
                EXPECT_EQ(side->GetLocalPosition(), c.side);
            DestroyValueArray(values, heap);
            // Each case binds the same set again, so the bindings are released here and the set
            // only after the loop.
            animation::DestroyAnimationSetBindings(bindings, heap);
        }
        animation::FreeAnimationSetBindings(set, heap);
        // The panel belongs to the fixture, so its scale is put back to 1.
        panel->SetLocalScale(Vector3f(1, 1, 1));
        Destroy(side);
    }

    // The animator passes its flag on: with it, a constant curve equal to the target's value
    // is never written, so what a script sets stays; without it, every frame writes it back.
    TEST_F(AnimatorFixture, TheConstantClipFlagLeavesConstantTargetsAlone)
    {
        AnimationClip* held = Produce<AnimationClip>("Held");
        held->AppendPositionCurve(HeldCurve(Vector3f(0, 4, 0)), "Panel");
        held->GetSettings().m_LoopTime = true;
        held->BuildMuscleClip();
        AnimatorController* still = MakeController(held, held);
        for (bool allow : {true, false})
        {
            SCOPED_TRACE(allow ? "allowed" : "not allowed");
            // Equal to the clip's constant at the moment of binding, which is the condition for
            // the curve to be cut.
            panel->SetLocalPosition(Vector3f(0, 4, 0));
            // Added without a controller, so that the flag is in place before the controller is
            // set and the first binding is made.
            Animator* animator = AddAnimator(*root, nullptr);
            ASSERT_NE(animator, nullptr);
            animator->SetAllowConstantClipSamplingOptimization(allow);
            animator->SetRuntimeAnimatorController(still);
            Frame(1.0f / 30);
            ASSERT_NE(animator->GetBindings(), nullptr);
            // The clip's only curve is constant and equal to its target. With the flag nothing is
            // left to write, without it the curve stays bound.
            EXPECT_EQ(animator->GetBindings()->transformCount, allow ? 0u : 1u);
            EXPECT_EQ(animator->GetBindings()->constantCurvesDropped, allow);
            // Stands for a script moving the object while the animator runs. The next frame shows
            // whether the animator still writes to it.
            panel->SetLocalPosition(Vector3f(5, 0, 0));
            Frame(1.0f / 30);
            // Written back, it holds the clip's constant.
            EXPECT_EQ(panel->GetLocalPosition(), allow ? Vector3f(5, 0, 0) : Vector3f(0, 4, 0));
            Object::DestroyAndFree(animator);
        }
        panel->SetLocalPosition(Vector3f(0, 0, 0));
    }

    // A value every clip holds constant is not sampled (the clip's curves are sampled only up to
    // its last animated one), so no clip maps a curve to it: it comes from the defaults, which
    // hold the constant. A curve index would read a sample never taken and write 0.
    TEST_F(AnimatorFixture, AValueEveryClipHoldsConstantTakesItsConstant)
    {
        Transform* side = Make("Side", root);
        // Differs both from the clip's constant and from 0, so the result tells three things
        // apart: not written at all, written with a sample never taken, and written with the
        // constant.
        side->SetLocalPosition(Vector3f(5, 5, 5));
        AnimationClip* posted = Produce<AnimationClip>("Posted");
        AnimationCurveVec3 moving;
        KeyframeTpl<Vector3f> start(0, Vector3f(0, 0, 0)), end(1, Vector3f(2, 0, 0));
        // Both slopes equal the 2 units a second between the keys, which makes the curve a
        // straight line. It is the animated curve after which sampling stops.
        start.outSlope = end.inSlope = Vector3f(2, 0, 0);
        moving.AddKey(start);
        moving.AddKey(end);
        posted->AppendPositionCurve(moving, "Panel");
        posted->AppendPositionCurve(HeldCurve(Vector3f(0, 3, 0)), "Side");
        posted->BuildMuscleClip();
        Animator* animator = AddAnimator(*root, nullptr);
        ASSERT_NE(animator, nullptr);
        // Without this the flag could cut constant curves, and the test needs the side's curve
        // bound and written.
        animator->SetAllowConstantClipSamplingOptimization(false);
        animator->SetRuntimeAnimatorController(MakeController(posted, posted));
        Frame(0.25f);
        ASSERT_NE(animator->GetBindings(), nullptr);
        // Both curves are bound, the moving one and the constant one, so the position checked next
        // was really written by the animator.
        EXPECT_EQ(animator->GetBindings()->transformCount, 2u);
        EXPECT_EQ(side->GetLocalPosition(), Vector3f(0, 3, 0));
        Object::DestroyAndFree(animator);
        Destroy(side);
    }

    // A stored clip may list more bindings than its curves hold (damaged data). A transform
    // binding whose constant floats would lie past the constant clip's end is taken as
    // animated, not as constant values read from beyond the clip.
    TEST_F(AnimatorFixture, ABindingPastTheConstantCurvesIsNotReadAsConstant)
    {
        AnimationClip* held = Produce<AnimationClip>("Held");
        held->AppendPositionCurve(HeldCurve(Vector3f(0, 3, 0)), "Side");
        held->BuildMuscleClip();
        ASSERT_NE(held->GetBuiltMuscleClip(), nullptr);
        // What a damaged file would load: one binding more than the clip has curves for.
        auto& listed = const_cast<AnimationClipBindingConstant&>(held->GetBindingConstant()).genericBindings;
        ASSERT_EQ(listed.size(), 1u);
        // A copy of the side's binding with another path. The clip now lists two positions but has
        // the floats of one.
        GenericBinding extra = listed[0];
        extra.path = Hash("Panel");
        listed.push_back(extra);
        const AnimationClip* clips[] = {held};
        memory::HeapAllocator heap(kMemAnimation);
        animation::AnimationSetBindings* set = animation::CreateAnimationSetBindings(clips, 1, heap);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->transformBindingCount, 2u);
        // The side's position takes constants 0 to 2, and the added binding would need 3 to 5,
        // past the end. It is therefore the one counted as animated.
        EXPECT_EQ(set->animatedTransformCount, 1u);
        ASSERT_EQ(set->constantValueCount, 3u);
        // The y of the held (0, 3, 0): the valid binding's constants are still read from their own
        // place.
        EXPECT_EQ(set->constantValues[1], 3.0f);
        animation::FreeAnimationSetBindings(set, heap);
    }
} // namespace animator_tests
