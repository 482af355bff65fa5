#pragma once
// The animation module's table of managed classes ("KolviEngine.AnimationModule.dll"): what
// the native side needs of the managed one to answer a playable's managed type, to build
// event objects, to check state-machine behaviours' classes and messages and to skip fields
// that must not be animated. Built on first use, then kept by the class-table passes; all
// null while the module's image is not loaded. Main thread.
#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstddef>

struct ScriptingClassTableEntry;

struct AnimationScriptingClasses
{
    ScriptingClassPtr animationEvent;
    ScriptingClassPtr aimConstraint;
    ScriptingClassPtr animationClipPlayable;
    ScriptingClassPtr animationLayerMixerPlayable;
    ScriptingClassPtr animationMixerPlayable;
    ScriptingClassPtr animationMotionXToDeltaPlayable;
    ScriptingClassPtr animationOffsetPlayable;
    ScriptingClassPtr animationPlayableOutput;
    ScriptingClassPtr animationPosePlayable;
    ScriptingClassPtr animationRemoveScalePlayable;
    ScriptingClassPtr animatorControllerPlayable;
    ScriptingClassPtr constraintSource;
    ScriptingClassPtr lookAtConstraint;
    ScriptingClassPtr notKeyableAttribute;
    ScriptingClassPtr parentConstraint;
    ScriptingClassPtr positionConstraint;
    ScriptingClassPtr rotationConstraint;
    ScriptingClassPtr scaleConstraint;
    ScriptingClassPtr animationState;
    ScriptingClassPtr animator;
    ScriptingClassPtr animatorClipInfo;
    ScriptingClassPtr animatorControllerParameter;
    ScriptingClassPtr animatorOverrideController;
    ScriptingMethodPtr animatorOverrideController_OnInvalidateOverrideController;
    ScriptingClassPtr animatorStateInfo;
    ScriptingClassPtr animatorTransitionInfo;
    ScriptingClassPtr avatar;
    ScriptingClassPtr avatarMask;
    ScriptingClassPtr animationHumanStream;
    ScriptingClassPtr animationScriptPlayable;
    ScriptingClassPtr animationStream;
    ScriptingClassPtr humanBone;
    ScriptingClassPtr runtimeAnimatorController;
    ScriptingClassPtr sharedBetweenAnimatorsAttribute;
    ScriptingClassPtr skeletonBone;
    ScriptingClassPtr stateMachineBehaviour;
};

const AnimationScriptingClasses& GetAnimationScriptingClasses();
const ScriptingClassTableEntry* GetAnimationScriptingClassEntries(size_t* count);
