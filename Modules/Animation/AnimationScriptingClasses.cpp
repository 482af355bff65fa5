/*
 * Describes the managed animation classes as a constant table and hands out the native pointers
 * resolved from it. AnimationSpec supplies the assembly name, the rows and the result struct to
 * the shared ModuleScriptingClassTable template, which does the lookups.
 * GetAnimationScriptingClasses first probes for one class and falls back to an empty struct when
 * it is not found, so callers get a valid reference either way but must expect null members.
 */
#include "Modules/Animation/AnimationScriptingClasses.h"

#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/ScriptingClassTable.h"

namespace AnimationTables
{
    typedef ScriptingClassTableEntry E;

    // Compile-time input for ModuleScriptingClassTable. A row holds a kind, a namespace, a class
    // name and, for methods, a method name, but nothing that names a field of Table. The rows
    // therefore stand in the same order as the fields of AnimationScriptingClasses: the
    // OnInvalidateOverrideController row is the 24th, as is its field. Add, remove or move a row
    // and its field together.
    struct AnimationSpec
    {
        using Table = AnimationScriptingClasses;
        static constexpr const char* kAssembly = "KolviEngine.AnimationModule.dll";
        static constexpr const char* kAnimations = "KolviEngine.Animations";
        static constexpr const char* kExperimental = "KolviEngine.Experimental.Animations";
        // clang-format off
        static constexpr ScriptingClassTableEntry kEntries[] = {
            {E::kClassLogged, "KolviEngine", "AnimationEvent", nullptr},
            {E::kClassQuiet, kAnimations, "AimConstraint", nullptr},
            {E::kClassLogged, kAnimations, "AnimationClipPlayable", nullptr},
            {E::kClassLogged, kAnimations, "AnimationLayerMixerPlayable", nullptr},
            {E::kClassLogged, kAnimations, "AnimationMixerPlayable", nullptr},
            {E::kClassLogged, kAnimations, "AnimationMotionXToDeltaPlayable", nullptr},
            {E::kClassLogged, kAnimations, "AnimationOffsetPlayable", nullptr},
            {E::kClassLogged, kAnimations, "AnimationPlayableOutput", nullptr},
            {E::kClassLogged, kAnimations, "AnimationPosePlayable", nullptr},
            {E::kClassLogged, kAnimations, "AnimationRemoveScalePlayable", nullptr},
            {E::kClassLogged, kAnimations, "AnimatorControllerPlayable", nullptr},
            {E::kClassQuiet, kAnimations, "ConstraintSource", nullptr},
            {E::kClassQuiet, kAnimations, "LookAtConstraint", nullptr},
            {E::kClassLogged, kAnimations, "NotKeyableAttribute", nullptr},
            {E::kClassQuiet, kAnimations, "ParentConstraint", nullptr},
            {E::kClassQuiet, kAnimations, "PositionConstraint", nullptr},
            {E::kClassQuiet, kAnimations, "RotationConstraint", nullptr},
            {E::kClassQuiet, kAnimations, "ScaleConstraint", nullptr},
            {E::kClassQuiet, "KolviEngine", "AnimationState", nullptr},
            {E::kClassQuiet, "KolviEngine", "Animator", nullptr},
            {E::kClassQuiet, "KolviEngine", "AnimatorClipInfo", nullptr},
            {E::kClassQuiet, "KolviEngine", "AnimatorControllerParameter", nullptr},
            {E::kClassQuiet, "KolviEngine", "AnimatorOverrideController", nullptr},
            {E::kMethodLogged, "KolviEngine", "AnimatorOverrideController", "OnInvalidateOverrideController"},
            {E::kClassLogged, "KolviEngine", "AnimatorStateInfo", nullptr},
            {E::kClassLogged, "KolviEngine", "AnimatorTransitionInfo", nullptr},
            {E::kClassQuiet, "KolviEngine", "Avatar", nullptr},
            {E::kClassQuiet, "KolviEngine", "AvatarMask", nullptr},
            {E::kClassLogged, kExperimental, "AnimationHumanStream", nullptr},
            {E::kClassLogged, kExperimental, "AnimationScriptPlayable", nullptr},
            {E::kClassLogged, kExperimental, "AnimationStream", nullptr},
            {E::kClassLogged, "KolviEngine", "HumanBone", nullptr},
            {E::kClassQuiet, "KolviEngine", "RuntimeAnimatorController", nullptr},
            {E::kClassLogged, "KolviEngine", "SharedBetweenAnimatorsAttribute", nullptr},
            {E::kClassLogged, "KolviEngine", "SkeletonBone", nullptr},
            {E::kClassLogged, "KolviEngine", "StateMachineBehaviour", nullptr},
        };
        // clang-format on
    };

    using AnimationTable = ModuleScriptingClassTable<AnimationSpec>;
} // namespace AnimationTables

// The probe runs on every call and its outcome is not stored, so a call made before the image is
// loaded does not fix the empty answer for later ones. A caller that holds on to the reference
// from such an early call would go on seeing nulls, so fetch it again instead.
const AnimationScriptingClasses& GetAnimationScriptingClasses()
{
    // A bundle whose scripts do not load the module's image has none of its classes: it gets
    // an empty table, without a message for every class it lacks.
    static const AnimationScriptingClasses s_Empty{};
    if (LookupScriptingClass(AnimationTables::AnimationSpec::kAssembly, "KolviEngine", "StateMachineBehaviour") ==
        nullptr)
        return s_Empty;
    return AnimationTables::AnimationTable::Get();
}

// Gives the raw rows without looking anything up, so it works whether or not the managed image is
// loaded. The count pointer is written without a test and must not be null; the rows are static
// and are not to be freed.
const ScriptingClassTableEntry* GetAnimationScriptingClassEntries(size_t* count)
{
    *count = AnimationTables::AnimationTable::kCount;
    return AnimationTables::AnimationSpec::kEntries;
}
