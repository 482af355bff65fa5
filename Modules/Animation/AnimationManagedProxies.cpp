/*
 * Keeps the table of managed class proxies for the animation module and links it into the shared
 * proxy registry at start-up. A static registrar hooks a node into the runtime's initialize list
 * while the program loads; when that list runs, the node's callback performs the registration
 * once. Lookups go straight to the table and work before that, though the handles in the entries
 * are filled only through the registry. The table, the node and the flag live for the whole
 * program.
 */
#include "Modules/Animation/AnimationManagedProxies.h"

#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/ModuleClassProxyTable.h"
#include "Runtime/Scripting/ScriptingManagedProxySupport.h"

#include <cstring>

namespace Scripting
{
    // Named: unity batches share one translation unit with the other modules' proxies.
    namespace AnimationProxies
    {
        // Shared by every row, so the table names the same image throughout.
        const char kAnimation[] = "KolviEngine.AnimationModule.dll";
        // The element size for arrays of reference classes, which hold one pointer each: 8 bytes
        // in a 64-bit build, 4 in a 32-bit one. A row has to use kRef or kValue according to the
        // kind of its managed class.
        constexpr int kRef = int(sizeof(void*));
        // Value types' empty arrays are made with element size 1.
        constexpr int kValue = 1;

        // clang-format off
        ModuleClassProxy g_Proxies[] = {
            {kAnimation, {"::Scripting::KolviEngine::AnimationEventProxy", "KolviEngine", "AnimationEvent", kRef, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::AnimationStateProxy", "KolviEngine", "AnimationState", kRef, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::AnimatorProxy", "KolviEngine", "Animator", kRef, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::AnimatorClipInfoProxy", "KolviEngine", "AnimatorClipInfo", kValue, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::AnimatorControllerParameterProxy", "KolviEngine", "AnimatorControllerParameter", kRef, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::RuntimeAnimatorControllerProxy", "KolviEngine", "RuntimeAnimatorController", kRef, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::AnimatorOverrideControllerProxy", "KolviEngine", "AnimatorOverrideController", kRef, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::AnimatorStateInfoProxy", "KolviEngine", "AnimatorStateInfo", kValue, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::AnimatorTransitionInfoProxy", "KolviEngine", "AnimatorTransitionInfo", kValue, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::AvatarProxy", "KolviEngine", "Avatar", kRef, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::AvatarMaskProxy", "KolviEngine", "AvatarMask", kRef, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::HumanBoneProxy", "KolviEngine", "HumanBone", kValue, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::SharedBetweenAnimatorsAttributeProxy", "KolviEngine", "SharedBetweenAnimatorsAttribute", kRef, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::SkeletonBoneProxy", "KolviEngine", "SkeletonBone", kValue, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::StateMachineBehaviourProxy", "KolviEngine", "StateMachineBehaviour", kRef, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::Animations::AimConstraintProxy", "KolviEngine.Animations", "AimConstraint", kRef, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::Animations::AnimationClipPlayableProxy", "KolviEngine.Animations", "AnimationClipPlayable", kValue, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::Animations::AnimationLayerMixerPlayableProxy", "KolviEngine.Animations", "AnimationLayerMixerPlayable", kValue, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::Animations::AnimationMixerPlayableProxy", "KolviEngine.Animations", "AnimationMixerPlayable", kValue, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::Animations::AnimationMotionXToDeltaPlayableProxy", "KolviEngine.Animations", "AnimationMotionXToDeltaPlayable", kValue, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::Animations::AnimationOffsetPlayableProxy", "KolviEngine.Animations", "AnimationOffsetPlayable", kValue, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::Animations::AnimationPlayableOutputProxy", "KolviEngine.Animations", "AnimationPlayableOutput", kValue, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::Animations::AnimationPosePlayableProxy", "KolviEngine.Animations", "AnimationPosePlayable", kValue, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::Animations::AnimationRemoveScalePlayableProxy", "KolviEngine.Animations", "AnimationRemoveScalePlayable", kValue, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::Animations::AnimatorControllerPlayableProxy", "KolviEngine.Animations", "AnimatorControllerPlayable", kValue, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::Animations::ConstraintSourceProxy", "KolviEngine.Animations", "ConstraintSource", kValue, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::Animations::LookAtConstraintProxy", "KolviEngine.Animations", "LookAtConstraint", kRef, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::Animations::NotKeyableAttributeProxy", "KolviEngine.Animations", "NotKeyableAttribute", kRef, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::Animations::ParentConstraintProxy", "KolviEngine.Animations", "ParentConstraint", kRef, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::Animations::PositionConstraintProxy", "KolviEngine.Animations", "PositionConstraint", kRef, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::Animations::RotationConstraintProxy", "KolviEngine.Animations", "RotationConstraint", kRef, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::Animations::ScaleConstraintProxy", "KolviEngine.Animations", "ScaleConstraint", kRef, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::Experimental::Animations::AnimationHumanStreamProxy", "KolviEngine.Experimental.Animations", "AnimationHumanStream", kValue, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::Experimental::Animations::AnimationScriptPlayableProxy", "KolviEngine.Experimental.Animations", "AnimationScriptPlayable", kValue, nullptr, {}}},
            {kAnimation, {"::Scripting::KolviEngine::Experimental::Animations::AnimationStreamProxy", "KolviEngine.Experimental.Animations", "AnimationStream", kValue, nullptr, {}}},
        };
        // clang-format on
        constexpr size_t kProxyCount = sizeof(g_Proxies) / sizeof(g_Proxies[0]);

        // Initialized as a constant, so it is already false before any static constructor runs.
        // Nothing sets it back, so the proxies stay registered for the life of the program.
        bool g_Registered = false;
        // Adapts the registration to the callback signature; the user data pointer is not used.
        void RegisterNode(void*)
        {
            RegisterAnimationManagedProxies();
        }
        // Passed by reference to the initialize list, so it needs static lifetime. It stands
        // before the registrar because statics in one translation unit are constructed in order of
        // declaration.
        RuntimeInitializeAndCleanupNode g_Node;
        struct NodeRegistrar
        {
            // Runs during static construction and only queues the callback, so the registry is not
            // touched until the list is run. The null argument means there is no cleanup callback.
            NodeRegistrar() { RegisterRuntimeInitializeAndCleanup(g_Node, &RegisterNode, nullptr, 0); }
        } g_NodeRegistrar;
    } // namespace AnimationProxies

    // Writes the count without a check, so the pointer must not be null. The count is derived from
    // the table's size and follows when rows are added or removed.
    ModuleClassProxy* GetAnimationManagedProxies(size_t* count)
    {
        *count = AnimationProxies::kProxyCount;
        // The caller gets the table itself, not a copy, and must not free it; changes made through
        // the pointer are seen by the registry as well.
        return AnimationProxies::g_Proxies;
    }

    // Compares the full registration name, case included: "::Scripting::KolviEngine::AvatarProxy"
    // is found, "Avatar" is not. The name must not be null, as it goes straight to strcmp.
    const ManagedClassProxy* FindAnimationManagedProxy(const char* registrationName)
    {
        // A linear scan in table order, so the first match would win if a name appeared twice. The
        // pointer returned stays valid, because the entries are static.
        for (const ModuleClassProxy& entry : AnimationProxies::g_Proxies)
            if (std::strcmp(entry.proxy.registrationName, registrationName) == 0)
                return &entry.proxy;
        // An unknown name is an ordinary outcome here, so callers have to test the result for
        // null.
        return nullptr;
    }

    void RegisterAnimationManagedProxies()
    {
        // Lets the start-up callback and direct callers meet in any order; without it a second
        // call would link the same entries again.
        if (AnimationProxies::g_Registered)
            return;
        // The registry has to exist before entries are linked into it, so this comes ahead of the
        // registration.
        CreateManagedProxyRegistry();
        // Set before the linking, so that a call arriving while it is under way returns at once.
        AnimationProxies::g_Registered = true;
        // The table is a template argument, so the call is bound to this array at compile time and
        // covers each of its rows.
        RegisterModuleClassProxies<AnimationProxies::g_Proxies>();
    }
} // namespace Scripting
