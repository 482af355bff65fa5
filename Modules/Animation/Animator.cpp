/*
 * Drives one animated object from playable graphs. A controller gives the animator a graph of its
 * own with an output and a controller playable; outputs of other graphs may target it too.
 * BindAnimationData gathers the clips behind the bound outputs into bindings, default values,
 * masks and an evaluation context, and BindPlayables hands that context to the playables.
 * m_Initialized says whether this state stands: changes drop it through Unbind or ClearBindings,
 * and Prepare binds again before evaluation. Culling, IK goals, recording, skinning, parameters
 * and root motion then work on the bound state, and most changes bump a shared version counter.
 */
#include "Modules/Animation/Animator.h"

#include "Modules/Animation/AnimatorHuman.h"
#include "Modules/Animation/Avatar.h"
#include "Modules/Animation/AvatarBuilder.h"
#include "Modules/Animation/HumanTrait.h"

#include "Modules/Animation/AnimationClip.h"
#include "Modules/Animation/AnimationSetBinding.h"
#include "Modules/Animation/AnimatorBindings.h"
#include "Modules/Animation/AnimatorEvaluation.h"
#include "Modules/Animation/Director/AnimatorControllerPlayable.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/Animation/Motion.h"
#include "Modules/Animation/ravelon/BuiltinBindings.h"
#include "Modules/Animation/ravelon/Evaluation.h"
#include "Modules/Animation/ravelon/Skeleton.h"
#include "Modules/Animation/ravelon/ValueArray.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Graphics/Renderer.h"
#include "Modules/Animation/Bindings/RendererAnimationBindings.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Modules/Animation/ravelon/memory/Allocator.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Animator, "Animator", "Animation", 95, &Animator::InitializeClass, nullptr,
                                        &Animator::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(Animator)

namespace
{
    // Parents before inputs: every node of a source subtree.
    template <class F> void ForEachNode(AnimationPlayable& playable, F f)
    {
        // The node itself comes first, then its inputs by ascending port. Ports without an
        // animation playable are passed over, and a node reachable through two parents is visited
        // once for each path, so `f` must bear being run twice on a node.
        f(playable);
        for (int32_t i = 0; i < playable.GetInputCount(); ++i)
            if (AnimationPlayable* input = playable.GetAnimationInput(i))
                ForEachNode(*input, f);
    }

    // The animation playable that binding and evaluation start from, or null when the source has
    // gone or is marked destroyed. With an output the answer is the output's evaluated playable,
    // which need not be the source itself. Callers test GraphGoing first, since bound.output is a
    // raw pointer that the handle vouches for.
    AnimationPlayable* SourceOf(const Animator::BoundOutput& bound)
    {
        Playable* source = bound.source.Resolve();
        if (source == nullptr || source->IsDestroyed())
            return nullptr;
        return bound.output != nullptr ? bound.output->GetEvaluatedPlayable() : AsAnimationPlayable(source);
    }

    // True when the bound output can no longer be used: its handle is stale, it has no output, or
    // the output has lost its graph. The handle is tested first, so the raw pointer is not
    // followed once the output is gone.
    bool GraphGoing(const Animator::BoundOutput& bound)
    {
        return !bound.handle.IsValid() || bound.output == nullptr || bound.output->GetGraph() == nullptr;
    }
} // namespace

Animator::Animator(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

Animator::~Animator()
{
    // The renderer events carry this animator as their user data, so a renderer that outlived it
    // with the callback still attached would call into freed memory.
    RemoveCullingCallbacks();
}

// The asset messages reach an animator through the user lists it joins while binding (controller,
// avatar and clips); kDidAddComponent is the one about its own object. A deleted motion shares the
// handler of a modified one, which tells them apart by message ID.
void Animator::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    const Kolvi::Type* type = TypeOf<Animator>();
    handler.RegisterMessageCallback(type, kDidModifyAnimatorController, &Animator::OnDidModifyController);
    handler.RegisterMessageCallback(type, kDidModifyOverrideClip, &Animator::OnDidModifyOverrideClip);
    handler.RegisterMessageCallback(type, kDidModifyAvatar, &Animator::OnDidModifyAvatar);
    handler.RegisterMessageCallback(type, kDidModifyMotion, &Animator::OnDidModifyMotion);
    handler.RegisterMessageCallback(type, kDidDeleteMotion, &Animator::OnDidModifyMotion);
    handler.RegisterMessageCallback(type, kDidAddComponent, &Animator::OnDidAddComponent);
    handler.RegisterMessageCallback(type, kDidChangeMotionEvents, &Animator::OnDidChangeMotionEvents);
    ravelon::animation::InitGenericBindingNames();
    HumanTrait::InitHumanBoneTraits();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // Registering is guarded so that a second initialization does not make one domain reload
    // rebind the animators twice.
    if (!callbacks.domainReloaded.IsRegistered(&Animator::RebindAllAnimators))
        callbacks.domainReloaded.Register(&Animator::RebindAllAnimators);
}

// Takes back what InitializeClass set up outside the message table: the reload callback, the
// generic binding names and the human bone traits.
void Animator::CleanupClass()
{
    GlobalCallbacks::Get().domainReloaded.Unregister(&Animator::RebindAllAnimators);
    ravelon::animation::ClearGenericBindingNames();
    HumanTrait::CleanupHumanBoneTraits();
}

// Scripts came back with new classes: every animator binds its behaviours and script fields
// again. Each is looked up by ID in turn (a rebind may run code that destroys others).
namespace
{
    std::atomic<uint64_t> s_CollectionVersion{0};
}

uint64_t Animator::GetCollectionVersion()
{
    // Relaxed order is enough for a counter: no increment is lost, but seeing a new version does
    // not make other writes of the changing thread visible. A reader should treat it as a sign
    // that something changed and nothing more.
    return s_CollectionVersion.load(std::memory_order_relaxed);
}

// Methods that change what an animator plays, how it updates or whether it is bound call this on
// entry, often before their early returns. The version can therefore move without a real change; a
// spurious bump costs a reader a refresh, while a missing one would leave it with stale data.
void Animator::NoteCollectionChange()
{
    s_CollectionVersion.fetch_add(1, std::memory_order_relaxed);
}

void Animator::RebindAllAnimators()
{
    std::vector<int32_t> ids;
    Object::FindAllDerivedObjectIDs(TypeOf<Animator>(), ids, true);
    // An ID whose object was destroyed by an earlier turn of the loop resolves to null here and is
    // skipped, which a list of pointers could not offer.
    for (int32_t id : ids)
        if (Animator* animator = dynamic_kolvi_object_cast<Animator>(FindObjectByInstanceID(id)))
        {
            animator->m_GlobalRebind = true;
            animator->Rebind();
            animator->m_GlobalRebind = false;
        }
}

// The order of the fields and the places of the two Align calls are the stored layout: a field
// added, moved or dropped here shifts what follows it for readers that go by position, and needs a
// new version number.
template <class TransferFunction> void Animator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Avatar, "m_Avatar");
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_CullingMode, "m_CullingMode");
    transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion");
    transfer.Transfer(m_LinearVelocityBlending, "m_LinearVelocityBlending");
    transfer.Align();
    transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy");
    transfer.Transfer(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization");
    transfer.Transfer(m_KeepAnimatorControllerStateOnDisable, "m_KeepAnimatorControllerStateOnDisable");
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Version 2 and older stored "update with physics" as a flag.
        if (transfer.StoredVersionAtMost(2))
        {
            // Runs after m_UpdateMode was transferred and replaces that value. The flag starts
            // false, so old data without the field ends up as kUpdateNormal.
            bool animatePhysics = false;
            transfer.Transfer(animatePhysics, "m_AnimatePhysics");
            m_UpdateMode = animatePhysics ? kUpdateWithPhysics : kUpdateNormal;
        }
    }
}

void Animator::Reset()
{
    Super::Reset();
    m_ApplyRootMotion = false;
    m_UpdateMode = kUpdateNormal;
    m_CullingMode = kCullNone;
    m_HasTransformHierarchy = true;
    m_KeepAnimatorControllerStateOnDisable = false;
}

void Animator::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    Rebind();
}

// The material overrides are released first, from the renderer IDs that CollectAnimatedRenderers
// gathered. IDs are looked up again here because a renderer may have been destroyed since. Then
// the bindings go, and last the renderer callbacks, so that a disabled animator no longer hears of
// visibility.
void Animator::Deactivate(DeactivateOperation operation)
{
    NoteCollectionChange();
    Super::Deactivate(operation);
    // What the curves wrote over the renderers' materials goes with the animator.
    for (int32_t id : m_AnimatedRenderers)
        if (Renderer* renderer = dynamic_kolvi_object_cast<Renderer>(FindObjectByInstanceID(id)))
            renderer->ReleaseCustomProperties();
    m_AnimatedRenderers.clear();
    ClearBindings();
    RemoveCullingCallbacks();
}

// The order matters: the bindings go while the playables they refer to still exist, then the
// stream handles, the controller playable and the graph that held it. The saved controller values
// are freed here because ClearBindings leaves them alone on purpose, for an animator that keeps
// its state while disabled.
void Animator::MainThreadCleanup()
{
    NoteCollectionChange();
    ClearBindings();
    m_StreamHandles.Release();
    DestroyControllerPlayable();
    DestroyAnimatorGraph();
    ravelon::DestroyValueArray(m_SavedControllerValues, m_Allocator);
    m_SavedControllerValues = nullptr;
    m_UserList.Clear();
    // Outputs of other graphs that still target this animator drop it.
    const std::vector<BoundOutput> outputs = m_BoundOutputs;
    // The loop runs over a copy: an output that lets go of its target can come back through
    // RemoveBoundOutput, which erases from m_BoundOutputs.
    for (const BoundOutput& bound : outputs)
        if (bound.handle.IsValid() && bound.output != nullptr)
            bound.output->OnTargetDestroyed(this);
    m_BoundOutputs.clear();
    m_ControllerPlayables.clear();
    RemoveCullingCallbacks();
    Super::MainThreadCleanup();
}

// Without a controller there is nothing to start: such an animator is played by outputs of other
// graphs. SetRuntimeAnimatorController also calls this for an animator already in the manager,
// which works because both create calls leave an existing graph or playable in place.
void Animator::AddToManager()
{
    NoteCollectionChange();
    if (m_Controller.Dereference() == nullptr)
        return;
    CreateAnimatorGraph();
    CreateControllerPlayable();
    // Outside play (a scene being edited) the animator's graph stays still.
    if (!IsPlaying())
        return;
    if (PlayableGraph* graph = GetGraph())
        if (DirectorManager* director = GetDirectorManagerPtr())
            director->Play(*graph);
}

// Stops the graph but keeps it. Whether the controller playable and its state survive is decided
// later, in ClearBindings, by m_KeepAnimatorControllerStateOnDisable.
void Animator::RemoveFromManager()
{
    NoteCollectionChange();
    if (PlayableGraph* graph = GetGraph())
        if (DirectorManager* director = GetDirectorManagerPtr())
            director->Stop(*graph);
}

// --- Settings ---

RuntimeAnimatorController* Animator::GetRuntimeAnimatorController() const
{
    return m_Controller.Dereference();
}

void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller)
{
    // Compares instance IDs, with 0 for none, so setting the controller it already has costs
    // nothing and does not restart the state machines.
    if (m_Controller.GetInstanceID() == (controller != nullptr ? controller->GetInstanceID() : 0))
        return;
    NoteCollectionChange();
    ClearBindings();
    DestroyControllerPlayable();
    // Another controller animates other values: nothing saved for the old one applies.
    ravelon::DestroyValueArray(m_SavedControllerValues, m_Allocator);
    m_SavedControllerValues = nullptr;
    // Nor can frames recorded of its states be played back.
    m_Recorder.Clear();
    m_RecorderMode = kRecorderOffline;
    m_Controller = controller;
    // The graph and playable are made before the rebind, because the clips to bind are found
    // through the playable. Rebind would make them too for an active object, but AddToManager also
    // starts the graph.
    if (IsAddedToManager())
        AddToManager();
    Rebind();
}

// Spreads the mode over two director settings, clock and stage. Normal gives scaled time in the
// animation stage, unscaled time changes the clock alone, and physics keeps scaled time but moves
// to the fixed update. Without a graph the mode is just stored; CreateAnimatorGraph calls this
// again with it once there is one.
void Animator::SetUpdateMode(int32_t mode)
{
    NoteCollectionChange();
    m_UpdateMode = mode;
    PlayableGraph* graph = GetGraph();
    DirectorManager* director = GetDirectorManagerPtr();
    if (graph == nullptr || director == nullptr)
        return;
    director->SetUpdateMode(*graph, mode == kUpdateUnscaledTime ? kDirectorUpdateRealFrameTime
                                                                : kDirectorUpdateScaledFrameTime);
    director->SetStage(*graph, mode == kUpdateWithPhysics ? kDirectorStageFixedUpdate : kDirectorStageAnimationBegin);
}

void Animator::SetCullingMode(int32_t mode)
{
    NoteCollectionChange();
    m_CullingMode = mode;
    SetupCulling();
}

PlayableGraph* Animator::GetGraph() const
{
    return m_Graph.Resolve();
}

// --- Graph and controller playable ---

void Animator::CreateAnimatorGraph()
{
    RuntimeAnimatorController* controller = m_Controller.Dereference();
    DirectorManager* director = GetDirectorManagerPtr();
    // Makes a graph only when there is none, so it can be called freely from AddToManager,
    // CreateControllerPlayable and Rebind. Without a controller the animator gets no graph of its
    // own.
    if (!m_Graph.IsValid() && controller != nullptr && director != nullptr)
    {
        GameObject* go = GetGameObjectPtr();
        PlayableGraph* graph = director->CreateGraph(Format("%s.Animator", go != nullptr ? go->GetName() : "").c_str());
        m_Graph = graph->GetHandle();
        // The output's name is the system's own, spelling and all.
        AnimationPlayableOutput* output = CreateAnimationPlayableOutput(*graph, "AnimatorOuput");
        m_OwnOutput = output->GetHandle();
        output->SetTarget(this);
        if (m_ControllerPlayable != nullptr)
            output->SetSourcePlayable(m_ControllerPlayable);
        SetUpdateMode(m_UpdateMode);
    }
    // Controller playables of other graphs whose controller lost its data build it again.
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        if (playable != m_ControllerPlayable && !playable->IsValid() && playable->GetController() != controller)
            playable->Rebuild();
}

void Animator::CreateControllerPlayable()
{
    RuntimeAnimatorController* controller = m_Controller.Dereference();
    if (controller == nullptr)
        return;
    if (!m_Graph.IsValid())
        CreateAnimatorGraph();
    // The graph can still be missing here, for instance when there is no director to create one.
    PlayableGraph* graph = GetGraph();
    if (graph == nullptr)
        return;
    // The animator's own output re-sourced to a playable above its controller playable (a
    // script playable, a mixer) still plays it: the animator keeps it rather than making a
    // second one that would take the output back.
    if (m_ControllerPlayable == nullptr)
        for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
            if (playable->GetGraph() == graph && playable->GetController() == controller && !playable->IsDestroyed())
            {
                m_ControllerPlayable = playable;
                m_ControllerUser.SetTarget(&controller->GetUserList());
                break;
            }
    // Reached with null when neither an earlier call nor the search above found a playable. The
    // new one becomes the source of the animator's own output; a playable that was adopted leaves
    // the output's source as it is.
    if (m_ControllerPlayable == nullptr)
    {
        m_ControllerPlayable = CreatePlayable<AnimatorControllerPlayable>(*graph, kAnimationOutputKind, 0);
        m_ControllerPlayable->GetBehaviourPlayer().animator = this;
        m_ControllerPlayable->SetController(controller);
        m_ControllerUser.SetTarget(&controller->GetUserList());
        if (AnimationPlayableOutput* output = static_cast<AnimationPlayableOutput*>(m_OwnOutput.Resolve()))
            output->SetSourcePlayable(m_ControllerPlayable);
    }
    if (IsAddedToManager() && IsPlaying())
        if (DirectorManager* director = GetDirectorManagerPtr())
            director->Play(*graph);
}

// Ends the controller's playing here: leaves its user list, detaches the playable, clears the
// output's source and has the graph destroy the playable. Does little more than clear the link
// when there is no playable.
void Animator::DestroyControllerPlayable()
{
    m_ControllerUser.Clear();
    if (m_ControllerPlayable != nullptr)
    {
        // The member is cleared before the calls below, so code they reach, such as
        // RemoveBoundOutput, does not find a playable that is on its way out.
        AnimatorControllerPlayable* playable = m_ControllerPlayable;
        m_ControllerPlayable = nullptr;
        // The playable is freed later; it lets go of the controller (and its behaviours) now,
        // while the controller is surely still there.
        playable->SetController(nullptr);
        if (PlayableGraph* graph = GetGraph())
        {
            if (AnimationPlayableOutput* output = static_cast<AnimationPlayableOutput*>(m_OwnOutput.Resolve()))
                output->SetSourcePlayable(nullptr);
            graph->DestroyPlayable(playable->GetHandle());
        }
        // The graph frees the playable at a later time, so its pointer must leave the list now:
        // parameter calls and Play walk that list without asking whether an entry is still alive.
        m_ControllerPlayables.erase(std::remove(m_ControllerPlayables.begin(), m_ControllerPlayables.end(), playable),
                                    m_ControllerPlayables.end());
    }
    // With the controller reference cleared there is nothing left for the animator's own graph to
    // play. Otherwise the graph stays and CreateControllerPlayable puts a new playable into it.
    if (m_Controller.IsNull())
        DestroyAnimatorGraph();
}

void Animator::DestroyAnimatorGraph()
{
    if (!m_Graph.IsValid())
    {
        m_Graph = HPlayableGraph();
        return;
    }
    // The output drops its target before the graph is destroyed, so tearing down the graph does
    // not call back into this animator through it.
    if (AnimationPlayableOutput* output = static_cast<AnimationPlayableOutput*>(m_OwnOutput.Resolve()))
        output->SetTarget(nullptr);
    if (DirectorManager* director = GetDirectorManagerPtr())
        director->DestroyGraph(m_Graph);
    m_Graph = HPlayableGraph();
    m_OwnOutput = HPlayableOutput();
}

// --- Bound outputs ---

void Animator::AddBoundOutput(AnimationPlayableOutput& output)
{
    NoteCollectionChange();
    // An output is listed at most once, which is why RemoveBoundOutput may stop at its first
    // match.
    for (const BoundOutput& b : m_BoundOutputs)
        if (b.output == &output)
            return;
    BoundOutput entry;
    entry.output = &output;
    entry.handle = output.GetHandle();
    entry.source = output.GetSourceHandle();
    entry.sourcePort = std::max(0, output.GetSourceOutputPort());
    Playable* source = output.GetSourcePlayable();
    // The output that plays the animator's own controller goes to the front, others to the back in
    // the order they came. Clips are collected and playables are bound in this order, so the
    // controller's come first.
    if (source != nullptr && source == m_ControllerPlayable)
        m_BoundOutputs.insert(m_BoundOutputs.begin(), entry);
    else
        m_BoundOutputs.push_back(entry);
    // The bindings were built from the clips of the earlier outputs and no longer fit. They are
    // dropped here rather than rebuilt: Unbind clears m_Initialized, and the next Prepare binds
    // once for however many outputs were added. An output without a source changes no clips and
    // leaves them alone.
    if (source != nullptr)
    {
        Unbind();
        UpdatePauseState();
        RefreshControllerPlayables();
    }
}

// Forgets an output without touching the bindings. The list of controller playables is rebuilt
// even when the output was not found.
void Animator::RemoveBoundOutput(AnimationPlayableOutput& output)
{
    NoteCollectionChange();
    for (size_t i = 0; i < m_BoundOutputs.size(); ++i)
        if (m_BoundOutputs[i].output == &output)
        {
            // The lookup that ignores destruction is needed because the output may be leaving just
            // as its playable is destroyed; the ordinary getter could give null, and
            // m_ControllerPlayable would keep pointing at it.
            if (m_ControllerPlayable != nullptr && output.GetSourcePlayableIgnoringDestroyed() == m_ControllerPlayable)
            {
                // The controller no longer plays here: its changes are no longer this animator's
                // to hear (a rebind takes the playable and the link back together).
                m_ControllerPlayable = nullptr;
                m_ControllerUser.Clear();
                m_RecorderMode = kRecorderOffline;
            }
            m_BoundOutputs.erase(m_BoundOutputs.begin() + ptrdiff_t(i));
            break;
        }
    RefreshControllerPlayables();
}

// Rebinds when a node under the output reports changed inputs. An inactive object, or an output
// without a source, is left for a later binding.
void Animator::OnOutputSourceChanged(AnimationPlayableOutput& output, int32_t)
{
    NoteCollectionChange();
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive() || output.GetSourcePlayable() == nullptr)
        return;
    bool changed = false;
    if (AnimationPlayable* source = output.GetEvaluatedPlayable())
        ForEachNode(*source, [&](AnimationPlayable& p) { changed = changed || p.HaveInputsChanged(); });
    if (changed)
    {
        // The order is fixed: the targets first get their bound defaults back, while the old
        // bindings still exist, and then the old bindings go and new ones read their defaults from
        // those targets. The other way round, the last animated pose would become the new default.
        // An animator that is not bound has nothing to write back and waits for Prepare.
        if (m_Initialized)
        {
            WriteBackDefaults();
            Unbind();
            if (BindAnimationData())
                BindPlayables();
        }
    }
    RefreshControllerPlayables();
}

void Animator::EvaluateStateMachinePass(AnimationPlayableOutput& output)
{
    // AnimatorEvaluation works on lists of outputs; this is a list of one, and holds the output
    // just for the length of the call.
    dynamic_array<PlayableOutput*> list(kMemTempAlloc);
    list.push_back(&output);
    AnimatorEvaluation::EvaluateStateMachinePass(list);
}

void Animator::EvaluatePosePass(AnimationPlayableOutput& output)
{
    dynamic_array<PlayableOutput*> list(kMemTempAlloc);
    list.push_back(&output);
    AnimatorEvaluation::EvaluatePosePass(list);
}

// Rebuilds the flat list that parameter calls, Play and the override-clip message go through. It
// holds raw pointers, so it is rebuilt whenever outputs are added, removed or re-sourced and after
// each binding.
void Animator::RefreshControllerPlayables()
{
    NoteCollectionChange();
    m_ControllerPlayables.clear();
    // The largest layer count seen only grows.
    for (const BoundOutput& bound : m_BoundOutputs)
    {
        if (GraphGoing(bound))
            continue;
        // Each playable says whether it is a controller: the animation kind word is no type
        // tag (clip playables carry the controller's kind too).
        if (AnimationPlayable* source = SourceOf(bound))
        {
            dynamic_array<AnimatorControllerPlayable*> found(kMemTempAlloc);
            source->CollectControllerPlayables(found);
            for (AnimatorControllerPlayable* controller : found)
            {
                m_ControllerPlayables.push_back(controller);
                m_LargestLayerCount = std::max(m_LargestLayerCount, controller->GetLayerCount());
            }
        }
    }
}

// --- Binding ---

void Animator::Rebind(bool withCulling)
{
    NoteCollectionChange();
    // WriteBackDefaults passes m_Bindings by reference into code that sets scene properties, and
    // setting one can lead back here. Rebinding at that point would free the bindings in the
    // middle of the write. ClearBindings has the same guard.
    if (m_WritingBack)
        return;
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr && go->IsActive())
    {
        // Clear, graph, playable, bind: the clips are found through the playables, so these must
        // exist before BindAnimationData, and BindPlayables needs the context that a successful
        // BindAnimationData leaves. An inactive object is not bound at all, though its culling can
        // still be asked for.
        ClearBindings();
        CreateAnimatorGraph();
        CreateControllerPlayable();
        if (BindAnimationData())
            BindPlayables();
        CollectAnimatedRenderers();
    }
    if (withCulling)
        SetupCulling();
}

// Puts the bound targets back to their default values before a rebind. Parameters driven by curves
// are patched in first, so the values written match those that blending used.
void Animator::WriteBackDefaults()
{
    if (m_Bindings == nullptr || m_Bindings->defaults == nullptr)
        return;
    ApplyControllerDefaults();
    // The targets go back to what they held when they were bound, so that the new bindings
    // take those values as their defaults rather than whatever the old graph left.
    Transform* root = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->QueryComponent<Transform>() : nullptr;
    // An animator stepped with physics tells the physics bodies of what it puts back, as it
    // does of what it animates.
    uint64_t physics = 0;
    if (m_UpdateMode == kUpdateWithPhysics)
        if (TransformChangeDispatch* dispatch = TransformChangeDispatch::Get())
            physics = dispatch->GetInterestedSystems(TransformChangeKindBit(kChangePhysicsAnimation));
    // Raised for exactly the two writes below. It must come down again on the way out, since
    // Rebind and ClearBindings do nothing while it is set.
    m_WritingBack = true;
    WriteAnimatorPropertyValues(*m_Bindings, *m_Bindings->defaults);
    // Without a hierarchy the exposed transforms go back to the avatar's default pose.
    const bool changed = m_HasTransformHierarchy
                             ? WriteAnimatorTransformValues(*m_Bindings, *m_Bindings->defaults, physics,
                                                            m_ApplyRootMotion ? root : nullptr)
                             : WriteExposedTransforms(*m_Bindings->defaults, physics);
    // The transform write reports whether something moved, and only then is the hierarchy queued
    // for dispatch.
    if (changed && root != nullptr)
        root->QueueHierarchyForDispatch();
    m_WritingBack = false;
}

// Notes the renderers whose material properties are driven by curves, so that Deactivate can
// release the overrides. The list grows over successive rebinds, because a renderer the new clips
// no longer touch may still carry what the old ones wrote.
void Animator::CollectAnimatedRenderers()
{
    if (m_Bindings == nullptr)
        return;
    const Object* previous = nullptr;
    for (uint32_t i = 0; i < m_Bindings->floatCount; ++i)
    {
        const BoundCurve& bound = m_Bindings->floats[i];
        if (bound.targetType != uint32_t(kRendererMaterialPropertyBindingNumber) || bound.targetObject == nullptr ||
            bound.targetObject == previous)
            continue;
        // Curves of one renderer often follow each other (the red, green and blue of one color),
        // so remembering the last object saves most of the searches below. The search still
        // catches a renderer that comes up again later in the list.
        previous = bound.targetObject;
        const int32_t id = bound.targetObject->GetInstanceID();
        if (std::find(m_AnimatedRenderers.begin(), m_AnimatedRenderers.end(), id) == m_AnimatedRenderers.end())
            m_AnimatedRenderers.push_back(id);
    }
}

// The full reset: besides what Unbind frees it forgets the avatar root, the last root move and any
// recording mode, and for an animator out of the manager it stops the graph. It does not bind
// again; Prepare or Rebind does.
void Animator::ClearBindings()
{
    NoteCollectionChange();
    if (m_WritingBack)
        return;
    InvokeEvent(kObjectEventAnimatorClearBindings);
    // Jobs may still be reading the bindings, so they are waited for before Unbind frees the
    // memory.
    m_PendingJobFence.Complete();
    m_AvatarRootID = 0;
    Unbind();
    // The graph has to stop with the animator. The playable holds the state machines' states and
    // parameters, so destroying it is what makes a re-enabled animator start over; the keep
    // setting leaves it in place.
    if (m_Graph.IsValid() && !IsAddedToManager())
    {
        if (PlayableGraph* graph = GetGraph())
            if (DirectorManager* director = GetDirectorManagerPtr())
                director->Stop(*graph);
        if (!m_KeepAnimatorControllerStateOnDisable)
            DestroyControllerPlayable();
    }
    // Recording or playing back does not outlive the bindings it stepped through, nor does the
    // last frame's root move.
    m_DeltaPosition = Vector3f(0, 0, 0);
    m_DeltaRotation = Quaternionf(0, 0, 0, 1);
    m_Velocity = m_AngularVelocity = Vector3f(0, 0, 0);
    m_RecorderMode = kRecorderOffline;
    m_Initialized = false;
}

// Frees what BindAnimationData built and nulls the pointers, and clears m_Initialized so that
// Prepare binds again. Recorder, root move, saved controller values and the cached avatar root
// stay, which is why OnDidModifyOverrideClip uses this and not ClearBindings.
void Animator::Unbind()
{
    NoteCollectionChange();
    m_Initialized = false;
    // The human state was created from the avatar constant and the avatar bindings, so it goes
    // before both.
    DestroyAnimatorHumanState(m_HumanState, m_Allocator);
    m_HumanState = nullptr;
    m_Clips.clear();
    m_ClipUsers.Clear();
    // The playables' evaluation memory was laid out for the bindings about to be freed, so it is
    // released while the outputs can still be walked.
    for (const BoundOutput& bound : m_BoundOutputs)
        if (!GraphGoing(bound))
            if (AnimationPlayable* source = SourceOf(bound))
                ForEachNode(*source, [](AnimationPlayable& p) { p.ReleaseEvaluationMemory(); });
    ravelon::animation::DestroyAnimationSetBindings(m_Bindings, m_Allocator);
    m_Bindings = nullptr;
    ravelon::animation::DestroyAvatarBindings(m_AvatarBindings, m_Allocator);
    m_AvatarBindings = nullptr;
    ravelon::skeleton::DestroySkeletonPose(m_ExposedLocal, m_Allocator);
    m_ExposedLocal = nullptr;
    ravelon::skeleton::DestroySkeletonPose(m_ExposedGlobal, m_Allocator);
    m_ExposedGlobal = nullptr;
    m_ExposedPoseReady = false;
    m_BoundAvatarConstant = nullptr;
    m_BoundAssetConstant = nullptr;
    // Freed after the bindings that were made from it. m_BoundAvatarConstant, which may point at
    // this very constant, has been nulled above.
    ravelon::animation::DestroyAvatarConstant(m_GeneratedAvatar, m_Allocator);
    m_GeneratedAvatar = nullptr;
    m_AvatarUser.Clear();
    m_BoundRoot = nullptr;
    ravelon::animation::DestroyEvaluationOutput(m_Output, m_Allocator);
    m_Output = nullptr;
    ravelon::DestroyValueArrayMask(m_RecordMask, m_Allocator);
    m_RecordMask = nullptr;
    ravelon::DestroyValueArrayMask(m_RootRecordMask, m_Allocator);
    m_RootRecordMask = nullptr;
    // m_OwnSet is the owner. m_Set may alias it, or point at the set that belongs to the
    // controller, so m_Set is just dropped and must not be freed.
    ravelon::animation::FreeAnimationSetBindings(m_OwnSet, m_Allocator);
    m_OwnSet = nullptr;
    m_Set = nullptr;
    // The context is full of borrowed pointers into the bindings and the set, all stale by now.
    m_Context = AnimationEvaluationContext();
}

// The transform that the avatar's skeleton paths start from: the animator's own one, or a
// transform below it when the skeleton matches there. Null when the object has no transform.
Transform* Animator::GetAvatarRoot()
{
    Transform* own = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->QueryComponent<Transform>() : nullptr;
    if (own == nullptr)
        return nullptr;
    // The search result is cached by instance ID, so a destroyed root resolves to null and is
    // searched for again. ClearBindings and OnDidModifyAvatar zero the ID, because another avatar
    // may match elsewhere.
    if (m_AvatarRootID != 0)
        if (Transform* cached = dynamic_kolvi_object_cast<Transform>(Object::IDToPointer(m_AvatarRootID)))
            return cached;
    Transform* root = own;
    // An avatar made from a model placed below the animator matches its skeleton from the
    // model's root, not from the animator's object.
    const Avatar* avatar = GetAvatar();
    const ravelon::animation::AvatarConstant* constant = avatar != nullptr ? avatar->GetAvatarConstant() : nullptr;
    const ravelon::skeleton::Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    if (skeleton != nullptr && skeleton->m_Count != 0)
        if (Transform* found = FindAvatarRoot(*skeleton, constant->m_SkeletonNameIDArray.Get(),
                                              constant->m_SkeletonNameIDCount, *own, m_HasTransformHierarchy))
            root = found;
    m_AvatarRootID = root->GetInstanceID();
    return root;
}

// Builds everything evaluation needs from the clips behind the bound outputs. It assigns owning
// pointers without freeing old ones, so callers run Unbind or ClearBindings first. On false
// m_Initialized stays clear; the human state, outputs and masks must all exist before the context
// is filled near the end, since it reads them.
bool Animator::BindAnimationData()
{
    NoteCollectionChange();
    Transform* own = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->QueryComponent<Transform>() : nullptr;
    Transform* root = GetAvatarRoot();
    if (own == nullptr || root == nullptr)
        return false;
    m_Clips.clear();
    dynamic_array<AnimationClip*> clips(kMemTempAlloc);
    for (const BoundOutput& bound : m_BoundOutputs)
        if (!GraphGoing(bound))
            if (AnimationPlayable* source = SourceOf(bound))
                source->CollectClips(clips);
    m_ClipUsers.Clear();
    // A null clip is still listed, so m_Clips keeps the order and positions that the sources gave;
    // code that walks it has to test for null. Registering with each clip is what brings its
    // change, delete and event messages here.
    for (AnimationClip* clip : clips)
    {
        m_Clips.push_back(clip);
        if (clip == nullptr)
            continue;
        if (!clip->GetEvents().empty())
            m_HasEvents = true;
        clip->RegisterUser(m_ClipUsers);
    }

    // The handles clip only puts the stream handles' values into the layout; nothing plays it.
    if (AnimationClip* handles = m_StreamHandles.GetHandlesClip(); handles != nullptr && !m_StreamHandles.Empty())
        m_Clips.push_back(handles);

    RuntimeAnimatorController* controller = m_Controller.Dereference();
    // The controller keeps a ready set for its own clips, which can be shared when nothing else
    // plays here. With a second output or a stream handle the layout must also cover other curves:
    // a controller with 10 clips plus a graph with 2 needs a set over all 12, built and owned by
    // this animator.
    if (controller != nullptr && m_BoundOutputs.size() == 1 && m_StreamHandles.Empty())
        m_Set = static_cast<const ravelon::animation::AnimationSetBindings*>(controller->GetAnimationSetBindings());
    else
    {
        m_OwnSet = ravelon::animation::CreateAnimationSetBindings(
            const_cast<const AnimationClip* const*>(m_Clips.data()), m_Clips.size(), m_Allocator);
        m_Set = m_OwnSet;
        // The bindings are built from every output's clips: a change to any of their
        // controllers (a script graph's too) must reach this animator.
        for (const BoundOutput& bound : m_BoundOutputs)
            if (!GraphGoing(bound))
                if (AnimationPlayable* source = SourceOf(bound))
                    source->AttachAnimatorRecord(m_ClipUsers);
    }
    // Without a value layout there is nothing to size the outputs and masks by. A set built just
    // now stays in m_OwnSet and is freed by the next Unbind.
    if (m_Set == nullptr || m_Set->animationSet == nullptr || m_Set->animationSet->valueConstant == nullptr)
        return false;

    Avatar* avatar = GetAvatar();
    const ravelon::animation::AvatarConstant* avatarConstant =
        avatar != nullptr ? avatar->GetAvatarConstant() : nullptr;
    // Remembers the asset's own constant, apart from the one bound in the end. Prepare compares
    // the avatar against this one; a generated avatar would differ from the asset every time and
    // force a rebind on every call.
    m_BoundAssetConstant = avatarConstant;
    // Handles that bind transforms the avatar lacks get an avatar of this hierarchy (a human
    // one checked against the asset's description); when that fails the animator binds as if
    // it had built none.
    if (m_StreamHandles.HasUnresolvableTransform(avatarConstant))
    {
        m_GeneratedAvatar = BuildAvatarFromHierarchy(avatar, *root->GetGameObjectPtr(), m_Allocator);
        if (m_GeneratedAvatar != nullptr)
            avatarConstant = m_GeneratedAvatar;
    }
    const ravelon::skeleton::Skeleton* avatarSkeleton =
        avatarConstant != nullptr ? avatarConstant->m_AvatarSkeleton.Get() : nullptr;
    if (m_HasTransformHierarchy)
    {
        // With a hierarchy, transforms are bound by finding them below the root. The branch below
        // instead goes through the avatar's skeleton nodes and keeps local and global poses to
        // compute the exposed transforms from.
        m_AvatarBindings = ravelon::animation::CreateTransformBindings(*root, avatarConstant, m_Allocator);
        m_Bindings = ravelon::animation::CreateAnimationSetBindings(
            *m_Set, *root, avatarConstant, m_AllowConstantClipSamplingOptimization, m_Allocator);
    }
    else
    {
        // Without transforms below it the animator has nothing to bind but through its avatar.
        if (avatarSkeleton == nullptr || avatarSkeleton->m_Count == 0 || avatarConstant->m_DefaultPose.Get() == nullptr)
            return false;
        m_AvatarBindings = ravelon::animation::CreateAvatarBindings(*root, avatarConstant, m_Allocator);
        if (m_AvatarBindings != nullptr)
            m_Bindings = ravelon::animation::CreateAnimationSetBindingsWithoutHierarchy(
                *m_Set, *root, avatarConstant, *m_AvatarBindings, m_AllowConstantClipSamplingOptimization, m_Allocator);
        m_ExposedLocal = ravelon::skeleton::CreateSkeletonPose(*avatarSkeleton, m_Allocator);
        m_ExposedGlobal = ravelon::skeleton::CreateSkeletonPose(*avatarSkeleton, m_Allocator);
        if (m_ExposedLocal == nullptr || m_ExposedGlobal == nullptr)
        {
            Unbind();
            return false;
        }
    }
    if (m_AvatarBindings == nullptr || m_Bindings == nullptr)
    {
        Unbind();
        return false;
    }
    // The constant that is really bound, generated or the asset's. Skinning, root motion and
    // exposed transforms read this one.
    m_BoundAvatarConstant = avatarConstant;
    m_AvatarUser.SetTarget(avatar != nullptr ? &avatar->GetUserList() : nullptr);
    const ravelon::ValueArrayConstant* layout = m_Bindings->valueSet->valueLayout;
    // A humanoid avatar's bones are driven from the human pose the playables blend.
    if (avatar != nullptr && avatar->IsHuman())
        m_HumanState = CreateAnimatorHumanState(*avatarConstant, *m_AvatarBindings, m_Allocator);
    // Keeping the controller's state over a deactivation keeps what the targets held when the
    // animator first bound them: a rebind would otherwise take the animated values it left
    // behind as the defaults to write back.
    if (m_Bindings != nullptr && m_Bindings->defaults != nullptr && m_KeepAnimatorControllerStateOnDisable &&
        controller != nullptr && m_ControllerPlayable != nullptr)
    {
        // The first binding saves the defaults; later ones overwrite their fresh defaults with the
        // saved values. Say a door stands at 0 degrees when first bound and is disabled at 90: the
        // rebind reads 90 as its default, and the copy turns that back into 0. The saved array has
        // the layout of the clips of that time, so whatever changes the clips must discard it.
        if (m_SavedControllerValues != nullptr)
            ravelon::ValueArrayCopy(*m_SavedControllerValues, *m_Bindings->defaults);
        else if ((m_SavedControllerValues = ravelon::ValueArray::CreateFromConstant(layout, m_Allocator)) != nullptr)
            ravelon::ValueArrayCopy(*m_Bindings->defaults, *m_SavedControllerValues);
    }
    m_Output = ravelon::animation::CreateEvaluationOutput(layout, m_HumanState != nullptr, 1, m_Allocator);
    m_RecordMask = ravelon::CreateValueArrayMask(layout, m_Allocator);
    m_RootRecordMask = ravelon::CreateValueArrayMask(layout, m_Allocator);
    if (m_Bindings == nullptr || m_Output == nullptr || m_RecordMask == nullptr || m_RootRecordMask == nullptr ||
        m_Bindings->defaults == nullptr)
    {
        Unbind();
        return false;
    }
    // The output starts from the defaults, so a value that no clip has written yet reads as what
    // its target held.
    ravelon::ValueArrayCopy(*m_Bindings->defaults, *m_Output->m_Values);
    // A version left at -1, 0 or 1 jumps to 2, and later bindings count on from there: 0 gives 2,
    // then 3, then 4. Each binding thus hands the context a number different from the one before.
    m_BindingVersion = (m_BindingVersion >= -1 && m_BindingVersion <= 1) ? 2 : m_BindingVersion + 1;
    // Comes after the human state and both masks are made, because it picks the root's indices by
    // the first and fills the second. The stream handles are resolved last, against the finished
    // value layout.
    RefreshEvaluationContext();
    ResolveStreamHandles(avatarConstant);
    // Tells the next evaluation that it is the first on these bindings. SetVisible raises the same
    // flag when the animator comes back into view.
    m_WaitingForFirstEvaluation = true;
    m_BoundRoot = own;
    m_Initialized = true;
    return true;
}

// Lets the stream handles look up their places in the freshly bound layout: transforms through the
// avatar's nodes and their value indices, properties through the three binding lists. It must run
// after each binding, since a new set may order its values differently.
void Animator::ResolveStreamHandles(const ravelon::animation::AvatarConstant* avatar)
{
    if (m_StreamHandles.Empty() || m_Bindings == nullptr || m_Set == nullptr)
        return;
    AnimatorEvaluationConstant constant;
    constant.avatar = avatar;
    const ravelon::animation::BindingValueSet* valueSet = m_Bindings->valueSet;
    if (valueSet != nullptr)
    {
        constant.nodeValueIndex = valueSet->nodeValueIndex;
        constant.nodeCount = valueSet->nodeCount;
    }
    constant.floatBindings = m_Set->floatBindings;
    constant.floatCount = uint32_t(m_Set->floatBindingCount);
    constant.intBindings = m_Set->intBindings;
    constant.intCount = uint32_t(m_Set->intBindingCount);
    constant.pptrBindings = m_Set->pptrBindings;
    constant.pptrCount = uint32_t(m_Set->pptrBindingCount);
    m_StreamHandles.Resolve(constant);
}

namespace
{
    // The "/"-joined names from below `root` down to `transform` ("" for the root); false when
    // the transform is not in the root's hierarchy.
    bool StreamHandlePath(const Transform& root, const Transform& transform, std::string& path)
    {
        // Walks up from the transform, so the chain is collected leaf first and the path is then
        // built from its far end. Reaching the top of the scene without meeting the root means the
        // transform lies outside.
        std::vector<const Transform*> chain;
        const Transform* t = &transform;
        for (; t != nullptr && t != &root; t = t->GetParent())
            chain.push_back(t);
        if (t == nullptr)
            return false;
        path.clear();
        for (size_t i = chain.size(); i-- > 0;)
        {
            const GameObject* go = chain[i]->GetGameObjectPtr();
            // For root/Hips/Spine the chain is Spine, Hips: index 1 adds "Hips" without a slash
            // and index 0 adds "/Spine". The index test still puts a slash after a first object
            // whose name is empty, where testing the path alone would leave it out.
            if (!path.empty() || i + 1 != chain.size())
                path += '/';
            path += go != nullptr ? go->GetName() : "";
        }
        return true;
    }
} // namespace

TransformStreamHandle Animator::BindStreamTransform(Transform& transform)
{
    // The handle is tied to the animator's binder from the start, but its parts are filled in only
    // when the path resolves. On failure it is returned with them at their initial values, after a
    // warning.
    TransformStreamHandle handle;
    handle.m_Binder = &m_StreamHandles;
    Transform* root = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->QueryComponent<Transform>() : nullptr;
    std::string path;
    if (root == nullptr || !StreamHandlePath(*root, transform, path))
    {
        WarningStringFormat("Could not resolve '%s' because it is not a child Transform in the Animator hierarchy.",
                            transform.GetGameObjectPtr() != nullptr ? transform.GetGameObjectPtr()->GetName() : "");
        return handle;
    }
    handle.m_PositionHandle = m_StreamHandles.AddTransformHandle(path, kBindTransformPosition);
    handle.m_RotationHandle = m_StreamHandles.AddTransformHandle(path, kBindTransformRotation);
    handle.m_ScaleHandle = m_StreamHandles.AddTransformHandle(path, kBindTransformScale);
    // The new handles need slots in the value layout. Dropping the flag makes the next Prepare
    // rebind with the handles clip included, so a caller can bind many handles for the price of
    // one rebind.
    m_Initialized = false;
    return handle;
}

PropertyStreamHandle Animator::BindStreamProperty(Transform& transform, const Kolvi::Type* type,
                                                  const core::string& property, bool isObjectReference)
{
    PropertyStreamHandle handle;
    handle.m_Binder = &m_StreamHandles;
    Transform* root = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->QueryComponent<Transform>() : nullptr;
    GenericAnimationBindingCache* cache = GenericAnimationBindingCache::Get();
    std::string path;
    if (root == nullptr || cache == nullptr || !StreamHandlePath(*root, transform, path))
    {
        WarningStringFormat("Could not resolve '%s' because it is not a child Transform in the Animator hierarchy.",
                            transform.GetGameObjectPtr() != nullptr ? transform.GetGameObjectPtr()->GetName() : "");
        return handle;
    }
    GenericBinding binding;
    // The binding is made from the path, type and property name; binding it once to the actual
    // transform below serves just to learn its target type.
    cache->CreateGenericBinding(core::string(path.c_str()), type, 0, property, isObjectReference, binding);
    // What the property binds as decides which list of values holds it.
    BoundCurve bound;
    if (isObjectReference)
        cache->BindPPtrCurve(binding, transform, bound);
    else
        cache->BindFloatCurve(binding, transform, bound);
    handle.m_Handle =
        m_StreamHandles.AddPropertyHandle(path, std::string(property.c_str()), binding, int32_t(bound.targetType));
    m_Initialized = false;
    return handle;
}

// Gathers borrowed pointers and indices for the playables. It is run from BindAnimationData and
// again by BindPlayables, and starts from an empty context each time, so nothing from earlier
// bindings lingers. The pointers are good until the next Unbind.
void Animator::RefreshEvaluationContext()
{
    m_Context = AnimationEvaluationContext();
    if (m_Bindings == nullptr || m_Set == nullptr || m_Set->animationSet == nullptr)
        return;
    m_Context.m_DefaultValues = m_Bindings->defaults;
    m_Context.m_Values = m_Bindings->valueSet->valueLayout;
    m_Context.m_ClipBindings = m_Set->animationSet->clips;
    m_Context.m_ClipBindingCount = m_Set->animationSet->clipCount;
    m_Context.m_GravityWeightIndex = m_Set->animationSet->gravityWeightIndex;
    m_Context.m_RootPositionIndex = m_Bindings->rootPosition;
    m_Context.m_RootRotationIndex = m_Bindings->rootRotation;
    m_Context.m_RootScaleIndex = m_Bindings->rootScale;
    m_Context.m_HasRootTransform =
        m_Bindings->rootPosition != -1 || m_Bindings->rootRotation != -1 || m_Bindings->rootScale != -1;
    m_Context.m_FloatBindings = m_Set->floatBindings;
    m_Context.m_FloatBindingCount = uint32_t(m_Set->floatBindingCount);
    m_Context.m_StreamHandles = &m_StreamHandles;
    m_Context.m_BindingsVersion = uint32_t(m_BindingVersion);
    if (m_HumanState != nullptr)
    {
        // A human avatar takes its motion from the human pose, so the root's own curve indices set
        // above are kept as they are.
        m_Context.m_Avatar = m_HumanState->constant;
        m_Context.m_Human = true;
    }
    else if (const ravelon::animation::AvatarConstant* avatar = m_BoundAvatarConstant;
             avatar != nullptr && avatar->m_RootMotionBoneIndex > 0 && !avatar->HasHuman() &&
             m_Bindings->valueSet != nullptr && m_Bindings->valueSet->nodeValueIndex != nullptr &&
             uint32_t(avatar->m_RootMotionBoneIndex) < m_Bindings->valueSet->nodeCount)
    {
        // The clips take root motion from the avatar's root-motion bone instead of the root.
        const ravelon::animation::SkeletonValueIndex& bone =
            m_Bindings->valueSet->nodeValueIndex[avatar->m_RootMotionBoneIndex];
        // Index 0 is the skeleton's root and negative means no such bone, which is why the test
        // asks for more than 0. The bone's indices replace the root's; a part without a curve is
        // -1, and the bone counts as a root transform if one of its three parts has a curve.
        m_Context.m_Avatar = avatar;
        m_Context.m_NodeValueIndex = m_Bindings->valueSet->nodeValueIndex;
        m_Context.m_NodeCount = m_Bindings->valueSet->nodeCount;
        m_Context.m_RootPositionIndex = bone.positionIndex;
        m_Context.m_RootRotationIndex = bone.rotationIndex;
        m_Context.m_RootScaleIndex = bone.scaleIndex;
        m_Context.m_HasRootTransform = bone.positionIndex != -1 || bone.rotationIndex != -1 || bone.scaleIndex != -1;
    }
    // The passes' masks follow the root's indices.
    if (m_RecordMask != nullptr)
        ravelon::ValueArrayMaskFill(*m_RecordMask, true);
    if (m_RootRecordMask != nullptr)
    {
        // The root mask lets just the root's position, rotation and scale through, so the state
        // pass samples a handful of values where the pose pass, with the full mask, samples all of
        // them.
        ravelon::ValueArrayMaskFill(*m_RootRecordMask, false);
        ravelon::ValueArrayMaskSetTransform(m_Context.m_RootPositionIndex, m_Context.m_RootRotationIndex,
                                            m_Context.m_RootScaleIndex, *m_RootRecordMask, true);
        // The state pass reads the gravity curve with the move.
        const int32_t gravity = m_Context.m_GravityWeightIndex;
        // The index is -1 when no clip has a gravity curve, and is checked against the mask's size
        // before use.
        if (gravity >= 0 && uint32_t(gravity) < m_RootRecordMask->m_FloatCount)
            m_RootRecordMask->m_FloatValues[uint32_t(gravity)] = true;
    }
}

// Writes the pose to the transforms that are exposed when the object has no hierarchy below it. It
// returns false without writing when there is a hierarchy or the animator is not bound in this
// way.
bool Animator::WriteExposedTransforms(const ravelon::ValueArray& values, uint64_t extraSystems) const
{
    if (m_HasTransformHierarchy || m_AvatarBindings == nullptr || m_Bindings == nullptr || m_ExposedLocal == nullptr ||
        m_ExposedGlobal == nullptr)
        return false;
    const ravelon::animation::AvatarConstant* constant = m_BoundAvatarConstant;
    if (constant == nullptr)
        return false;
    // The human pose is used only once it has been solved; until then null is passed and the
    // values alone make up the pose.
    const ravelon::skeleton::SkeletonPose* human =
        m_HumanState != nullptr && m_HumanState->posed ? m_HumanState->avatarLocal : nullptr;
    // From here on GetSkinningPose hands out m_ExposedGlobal, which the call below fills, in place
    // of the default pose. Unbind takes the mark back.
    m_ExposedPoseReady = true;
    return ravelon::animation::WriteExposedTransforms(*m_AvatarBindings, *m_Bindings, *constant, values, human,
                                                      *m_ExposedLocal, *m_ExposedGlobal, extraSystems);
}

// --- Skinning from the skeleton ---

bool Animator::CanSkinFromSkeleton() const
{
    const ravelon::animation::AvatarConstant* constant = m_BoundAvatarConstant;
    return !m_HasTransformHierarchy && constant != nullptr && constant->m_AvatarSkeleton.Get() != nullptr &&
           m_ExposedGlobal != nullptr;
}

// Translates bone hashes into node indices of the bound skeleton, all or nothing. On false the
// entries before the missing bone have been written, so the caller must discard `out` as a whole.
bool Animator::MapSkeletonHashes(const uint32_t* hashes, size_t count, uint16_t* out) const
{
    if (!CanSkinFromSkeleton())
        return false;
    const ravelon::skeleton::Skeleton* skeleton = m_BoundAvatarConstant->m_AvatarSkeleton.Get();
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t node = 0;
        while (node < skeleton->m_Count && skeleton->m_ID[node] != hashes[i])
            ++node;
        // The search ran off the end, or the node's index does not fit the 16-bit output.
        if (node == skeleton->m_Count || node > 0xFFFFu)
            return false;
        out[i] = uint16_t(node);
    }
    return true;
}

// The pose of the last evaluation, or before the first the skeleton's default pose in
// `standing` (the caller frees it).
const ravelon::skeleton::SkeletonPose* Animator::GetSkinningPose(RuntimeBaseAllocator& allocator,
                                                                 ravelon::skeleton::SkeletonPose*& standing) const
{
    // Set first, so that the caller can hand it back for freeing on every path. The method expects
    // a bound avatar constant with a skeleton and a default pose; CalculateSkinMatrices checks
    // these before calling.
    standing = nullptr;
    if (m_ExposedPoseReady)
        return m_ExposedGlobal;
    const ravelon::animation::AvatarConstant& constant = *m_BoundAvatarConstant;
    const ravelon::skeleton::Skeleton& skeleton = *constant.m_AvatarSkeleton.Get();
    ravelon::skeleton::SkeletonPose* local = ravelon::skeleton::CreateSkeletonPose(skeleton, allocator);
    standing = ravelon::skeleton::CreateSkeletonPose(skeleton, allocator);
    const ravelon::skeleton::SkeletonPose* pose = m_ExposedGlobal;
    if (local != nullptr && standing != nullptr)
    {
        ravelon::skeleton::SkeletonPoseCopy(*constant.m_DefaultPose.Get(), *local);
        // The skeleton's root is put at the animator itself: its default offset must not be added
        // to the animator's own place in the world. It has to happen before the global pose is
        // computed, since every node below inherits it.
        local->m_X[0] = ravelon::xform();
        ravelon::skeleton::SkeletonPoseComputeGlobal(skeleton, *local, *standing);
        pose = standing;
    }
    // `local` was needed just to compute the global pose. If one of the two allocations failed,
    // the pose returned is m_ExposedGlobal.
    ravelon::skeleton::DestroySkeletonPose(local, allocator);
    return pose;
}

namespace
{
    const char kSkinMatricesSource[] = "Modules/Animation/CalculateAnimatorSkinMatrices";

    // Turns a skeleton-space node into a world matrix: scale, then rotation, then translation from
    // the node, then the animator's own matrix.
    Matrix4x4f NodeMatrix(const ravelon::xform& x, const Matrix4x4f& animatorToWorld)
    {
        Matrix4x4f pose;
        pose.SetTRS(Vector3f(x.t.x, x.t.y, x.t.z), Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w),
                    Vector3f(x.s.x, x.s.y, x.s.z));
        Matrix4x4f world;
        MultiplyMatrices4x4(animatorToWorld, pose, world);
        return world;
    }

    // Undoes the root's rotation and position; its scale is kept.
    Matrix4x4f RootInverse(const Quaternionf& rootRotation, const Vector3f& rootPosition)
    {
        // For a unit quaternion the conjugate is the inverse rotation. The translation must be
        // turned by it as well, since a point goes through R⁻¹(x − p): with no rotation and a root
        // at (1, 2, 3) it is simply (−1, −2, −3).
        Matrix4x4f inverse;
        QuaternionToMatrix(Conjugate(rootRotation), inverse);
        inverse.SetPosition(-inverse.MultiplyVector3(rootPosition));
        return inverse;
    }

    // Sets the projective row to exactly 0, 0, 0, 1, so rounding from the chained products does
    // not leak into it.
    void MakeAffine(Matrix4x4f& m)
    {
        m.m_Data[3] = m.m_Data[7] = m.m_Data[11] = 0.0f;
        m.m_Data[15] = 1.0f;
    }
} // namespace

// Short form without bind poses or a root to undo of its own choosing; those fields keep the
// request's initial values.
bool Animator::CalculateSkinMatrices(const uint16_t* nodes, int32_t count, const Matrix4x4f& animatorToWorld,
                                     Matrix4x4f* out) const
{
    SkinMatrixRequest request;
    request.nodes = nodes;
    request.count = count;
    request.animatorToWorld = &animatorToWorld;
    request.out = out;
    return CalculateSkinMatrices(request);
}

// Computes one matrix for each requested bone from the global pose. In pose space that is the node
// in the world; otherwise the bind pose is applied first and the root's rotation and position are
// taken out last. It does not change the animator, and its temporary pose comes from a job
// allocator.
bool Animator::CalculateSkinMatrices(const SkinMatrixRequest& request) const
{
    const ravelon::animation::AvatarConstant* constant = m_BoundAvatarConstant;
    const ravelon::skeleton::Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    const ravelon::skeleton::SkeletonPose* defaults = constant != nullptr ? constant->m_DefaultPose.Get() : nullptr;
    // The whole output is identity before anything can fail, so a caller that draws despite a
    // false result, or with a bad bone, uses defined matrices.
    for (int32_t i = 0; i < request.count; ++i)
        request.out[i] = Matrix4x4f::identity;
    if (m_HasTransformHierarchy || skeleton == nullptr || defaults == nullptr || m_ExposedGlobal == nullptr ||
        m_ExposedGlobal->m_Count != skeleton->m_Count)
    {
        DebugStringToFile("no animated pose. thread failure.", kSkinMatricesSource, __LINE__, kLogMessageFlagError,
                          GetInstanceID());
        return false;
    }
    ravelon::memory::HeapAllocator heap(kMemTempJobAlloc);
    ravelon::skeleton::SkeletonPose* standing = nullptr;
    const ravelon::skeleton::SkeletonPose* global = GetSkinningPose(heap, standing);
    const Matrix4x4f& toWorld = request.animatorToWorld != nullptr ? *request.animatorToWorld : Matrix4x4f::identity;
    Matrix4x4f undoRoot = Matrix4x4f::identity;
    // With a root node outside the skeleton undoRoot stays identity, and the matrices come out in
    // world space.
    if (!request.poseSpace && request.rootNode < global->m_Count)
    {
        const ravelon::xform& root = global->m_X[request.rootNode];
        // The rotation is composed from the request's quaternion rather than pulled out of
        // animatorToWorld, whose scale would distort it. The position does come from the full
        // matrix, so the animator's scale counts there.
        const Quaternionf rootRotation = request.animatorRotation * Quaternionf(root.q.x, root.q.y, root.q.z, root.q.w);
        undoRoot = RootInverse(rootRotation, NodeMatrix(root, toWorld).GetPosition());
    }
    bool outOfRange = false;
    for (int32_t i = 0; i < request.count; ++i)
    {
        // A bad index skips that one bone, whose matrix stays identity, while the others are still
        // computed. It is noted and reported once after the loop, which keeps a broken mesh from
        // logging a line per bone.
        if (request.nodes[i] >= global->m_Count)
        {
            outOfRange = true;
            continue;
        }
        Matrix4x4f& m = request.out[i];
        m = NodeMatrix(global->m_X[request.nodes[i]], toWorld);
        if (!request.poseSpace)
        {
            // Read from right to left: bind pose (mesh to bone), then node to world, then the root
            // undone. The copy is needed because `m` is both an input and the final destination.
            Matrix4x4f posed = m;
            if (request.bindPoses != nullptr)
                MultiplyMatrices4x4(m, request.bindPoses[i], posed);
            MultiplyMatrices4x4(undoRoot, posed, m);
        }
        MakeAffine(m);
    }
    // Null when the pose of an evaluation was used. The pointer is compared once more in the
    // message below but not followed.
    ravelon::skeleton::DestroySkeletonPose(standing, heap);
    if (outOfRange)
        ErrorStringObject(Format("Animator '%s': a skinned bone names no node of the avatar's %u-node skeleton",
                                 GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetName() : "",
                                 unsigned(global == standing ? skeleton->m_Count : m_ExposedGlobal->m_Count))
                              .c_str(),
                          GetInstanceID());
    return true;
}

// --- Avatar ---

Avatar* Animator::GetAvatar() const
{
    return dynamic_kolvi_object_cast<Avatar>(FindObjectByInstanceID(m_Avatar.m_InstanceID));
}

// Rebinds at once only if bindings exist; an unbound animator picks the new avatar up at its next
// Prepare. Setting the avatar it already has does nothing.
void Animator::SetAvatar(Avatar* avatar)
{
    NoteCollectionChange();
    const int32_t id = avatar != nullptr ? avatar->GetInstanceID() : 0;
    if (id == m_Avatar.m_InstanceID)
        return;
    m_Avatar.m_InstanceID = id;
    if (m_Initialized)
        Rebind();
}

// Without a human state the scale is 1, so code that multiplies by it needs no special case for
// generic animators.
float Animator::GetHumanScale() const
{
    return m_HumanState != nullptr ? m_HumanState->Human().m_Scale : 1.0f;
}

Vector3f Animator::GetPivotPosition() const
{
    return m_HumanState != nullptr ? m_HumanState->pivotPosition : Vector3f(0, 0, 0);
}

Vector3f Animator::GetBodyPosition() const
{
    return m_HumanState != nullptr ? m_HumanState->bodyPosition : Vector3f(0, 0, 0);
}

Quaternionf Animator::GetBodyRotation() const
{
    return m_HumanState != nullptr ? m_HumanState->bodyRotation : Quaternionf(0, 0, 0, 1);
}

// Null for a generic animator, a bone outside the body range, or a bone the avatar does not map.
Transform* Animator::GetBoneTransform(int32_t bone) const
{
    if (m_HumanState == nullptr || bone < 0 || bone >= ravelon::human::kBodyBoneCount)
        return nullptr;
    // Two tables are chained: body bone to human skeleton node, then human node to avatar skeleton
    // node. If bone 3 maps to human node 5 and entry 5 of the second table holds 12, the transform
    // is that of avatar node 12. An unmapped bone has a negative node and must stop here.
    const int32_t node = m_HumanState->Human().m_HumanBoneIndex[bone];
    if (node < 0 || uint32_t(node) >= m_HumanState->constant->m_HumanSkeletonIndexCount)
        return nullptr;
    const int32_t avatarNode = m_HumanState->constant->m_HumanSkeletonIndexArray[node];
    return m_HumanState->NodeTransform(avatarNode);
}

namespace
{
    // World space to the animator root's (the human skeleton's space).
    ravelon::float3 AnimatorRootPoint(const Animator& animator, const Vector3f& world)
    {
        Transform* root =
            animator.GetGameObjectPtr() != nullptr ? animator.GetGameObjectPtr()->QueryComponent<Transform>() : nullptr;
        const Vector3f local = root != nullptr ? root->InverseTransformPoint(world) : world;
        return ravelon::float3(local.x, local.y, local.z, 0.0f);
    }
    Vector3f AnimatorWorldPoint(const Animator& animator, const ravelon::float3& local)
    {
        Transform* root =
            animator.GetGameObjectPtr() != nullptr ? animator.GetGameObjectPtr()->QueryComponent<Transform>() : nullptr;
        const Vector3f v(local.x, local.y, local.z);
        return root != nullptr ? root->TransformPoint(v) : v;
    }
    ravelon::float4 AnimatorRootRotation(const Animator& animator, const Quaternionf& world)
    {
        Transform* root =
            animator.GetGameObjectPtr() != nullptr ? animator.GetGameObjectPtr()->QueryComponent<Transform>() : nullptr;
        const Quaternionf r = root != nullptr ? root->GetRotation() : Quaternionf(0, 0, 0, 1);
        // The conjugate of the root's rotation, which is its inverse for a unit quaternion.
        // Multiplying it in front turns a world rotation into one relative to the root;
        // normalizing takes out rounding and replaces a degenerate input with identity.
        const ravelon::float4 inverse(-r.x, -r.y, -r.z, r.w);
        return ravelon::NormalizeOrIdentity(
            ravelon::QuatMul(inverse, ravelon::float4(world.x, world.y, world.z, world.w)));
    }
    float AnimatorClampWeight(float w)
    {
        // The order of the tests also settles a weight that is not a number: both comparisons fail
        // and it becomes 0.
        return w > 1.0f ? 1.0f : w > 0.0f ? w : 0.0f;
    }
} // namespace

// A non-finite goal would reach every bone the solver moves: the request is refused whole.
bool Animator::AcceptIKPoint(const char* what, const Vector3f& position) const
{
    if (IsFinite(position))
        return true;
    ErrorStringObject(Format("Animator '%s': %s refused: the position is not finite",
                             GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetName() : "", what)
                          .c_str(),
                      GetInstanceID());
    return false;
}

// Goals are stored in the animator root's space, so a goal set before the root moves will move
// along with it. The index is checked because goals and hints come in from scripts; without a
// human state the call is ignored.
void Animator::SetIKPosition(AvatarIKGoal goal, const Vector3f& position)
{
    if (m_HumanState != nullptr && goal >= 0 && goal < 4 && AcceptIKPoint("SetIKPosition", position))
        m_HumanState->goals->m_GoalArray[goal].m_X.t = AnimatorRootPoint(*this, position);
}

void Animator::SetIKRotation(AvatarIKGoal goal, const Quaternionf& rotation)
{
    if (m_HumanState != nullptr && goal >= 0 && goal < 4)
        m_HumanState->goals->m_GoalArray[goal].m_X.q = AnimatorRootRotation(*this, rotation);
}

void Animator::SetIKPositionWeight(AvatarIKGoal goal, float weight)
{
    if (m_HumanState != nullptr && goal >= 0 && goal < 4)
        m_HumanState->goals->m_GoalArray[goal].m_WeightT = AnimatorClampWeight(weight);
}

void Animator::SetIKRotationWeight(AvatarIKGoal goal, float weight)
{
    if (m_HumanState != nullptr && goal >= 0 && goal < 4)
        m_HumanState->goals->m_GoalArray[goal].m_WeightR = AnimatorClampWeight(weight);
}

// With a position weight above 0 this gives back the goal that was set; otherwise it gives where
// the foot or hand is now, so a script can start from there. The table follows the goal order:
// left foot, right foot, left hand, right hand.
Vector3f Animator::GetIKPosition(AvatarIKGoal goal) const
{
    if (m_HumanState == nullptr || goal < 0 || goal >= 4)
        return Vector3f(0, 0, 0);
    const ravelon::human::HumanGoal& g = m_HumanState->goals->m_GoalArray[goal];
    if (g.m_WeightT > 0.0f)
        return AnimatorWorldPoint(*this, g.m_X.t);
    static const int32_t kGoalBones[4] = {ravelon::human::kLeftFoot, ravelon::human::kRightFoot,
                                          ravelon::human::kLeftHand, ravelon::human::kRightHand};
    return AnimatorWorldPoint(*this, GetAnimatorHumanBoneX(*m_HumanState, kGoalBones[goal]).t);
}

// A hint has no array of its own: it lives in the goal entry of the same index, so hint 1 steers
// the limb of goal 1.
void Animator::SetIKHintPosition(AvatarIKHint hint, const Vector3f& position)
{
    if (m_HumanState != nullptr && hint >= 0 && hint < 4 && AcceptIKPoint("SetIKHintPosition", position))
        m_HumanState->goals->m_GoalArray[hint].m_HintT = AnimatorRootPoint(*this, position);
}

void Animator::SetIKHintPositionWeight(AvatarIKHint hint, float weight)
{
    if (m_HumanState != nullptr && hint >= 0 && hint < 4)
        m_HumanState->goals->m_GoalArray[hint].m_HintWeightT = AnimatorClampWeight(weight);
}

Vector3f Animator::GetIKHintPosition(AvatarIKHint hint) const
{
    if (m_HumanState == nullptr || hint < 0 || hint >= 4)
        return Vector3f(0, 0, 0);
    return AnimatorWorldPoint(*this, m_HumanState->goals->m_GoalArray[hint].m_HintT);
}

void Animator::SetLookAtPosition(const Vector3f& position)
{
    if (m_HumanState != nullptr && AcceptIKPoint("SetLookAtPosition", position))
        m_HumanState->goals->m_LookAtPosition = AnimatorRootPoint(*this, position);
}

// The overall weight scales the body, head and eyes but not the clamp. With weight 0.5, body 0.4,
// head 1 and eyes 0 the stored parts are 0.2, 0.5 and 0. Each factor is limited to 0..1 first, so
// the products are in that range too.
void Animator::SetLookAtWeight(float weight, float bodyWeight, float headWeight, float eyesWeight, float clampWeight)
{
    if (m_HumanState == nullptr)
        return;
    const float w = AnimatorClampWeight(weight);
    m_HumanState->goals->m_LookAtWeight =
        ravelon::float4(AnimatorClampWeight(clampWeight), w * AnimatorClampWeight(bodyWeight),
                        w * AnimatorClampWeight(headWeight), w * AnimatorClampWeight(eyesWeight));
}

// Starts recording, or refuses a frame count the recorder will not take; a refusal leaves the mode
// as it was.
bool Animator::StartRecording(int32_t frameCount)
{
    NoteCollectionChange();
    if (!m_Recorder.SetFrameCapacity(frameCount))
    {
        ErrorStringObject(Format("Animator '%s': StartRecording refused: %d frames (a ring holds 1..%d frames, 0 "
                                 "records without a limit)",
                                 GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetName() : "", frameCount,
                                 AvatarPlayback::kMaxFrames)
                              .c_str(),
                          GetInstanceID());
        return false;
    }
    // A controller still showing a recorded frame is set going again, so that new frames are
    // recorded from live memory.
    ResumeControllerFromRecording();
    m_RecorderMode = kRecorderRecord;
    return true;
}

void Animator::StopRecording()
{
    NoteCollectionChange();
    if (m_RecorderMode == kRecorderRecord)
    {
        ResumeControllerFromRecording();
        m_RecorderMode = kRecorderOffline;
    }
}

// Enters playback at the first recorded frame. The mode stays playback even when nothing was
// recorded; PositionRecorder then leaves the time at 0.
void Animator::StartPlayback()
{
    NoteCollectionChange();
    m_RecorderMode = kRecorderPlayback;
    PositionRecorder(m_Recorder.GetStartTime());
}

void Animator::StopPlayback()
{
    NoteCollectionChange();
    if (m_RecorderMode != kRecorderPlayback)
        return;
    ResumeControllerFromRecording();
    m_RecorderMode = kRecorderOffline;
}

// Outside playback this warns and does nothing. A time that is not finite is dropped silently, and
// the frame shown stays.
void Animator::SetPlaybackTime(float time)
{
    if (m_RecorderMode != kRecorderPlayback)
    {
        WarningStringObject("Can't set the playback time when not in playback mode", GetInstanceID());
        return;
    }
    if (std::isfinite(time))
        PositionRecorder(time);
}

float Animator::GetPlaybackTime() const
{
    return m_RecorderMode == kRecorderPlayback ? m_RecorderTime : -1.0f;
}

// Shows the recorded frame for `time` by restoring the controller's memory and, for a human, the
// avatar's. A frame needs both snapshots, which is why RecordFrame stores an avatar one for
// generic animators too.
bool Animator::PositionRecorder(float time)
{
    const AvatarPlayback::Found found = m_Recorder.SeekFrame(time);
    if (found.avatar == nullptr || found.controller == nullptr || m_ControllerPlayable == nullptr ||
        !m_ControllerPlayable->RestoreMemory(*found.controller))
    {
        m_PlaybackStep = 0.0f;
        m_RecorderTime = 0.0f;
        return false;
    }
    if (m_HumanState != nullptr)
        RestoreAnimatorAvatarMemory(*m_HumanState, *found.avatar);
    m_RecorderTime = time;
    // What is left between the frame and the wanted time: asking for 1.25 when the frame found is
    // at 1.20 leaves a step of 0.05 to play on from the restored state.
    m_PlaybackStep = time - found.time;
    return true;
}

void Animator::ResumeControllerFromRecording()
{
    if (m_ControllerPlayable != nullptr)
        m_ControllerPlayable->ResumeFromRecording();
}

// Called with the step before the frame is evaluated, as the counterpart of RecordFrame. Nothing
// happens when the recorder is offline.
void Animator::StepRecorder(float step)
{
    // The graph moves the sub-graph's clips on by itself: the frame shown is put back each step.
    if (m_RecorderMode == kRecorderPlayback)
        PositionRecorder(m_RecorderTime);
    if (m_RecorderMode != kRecorderRecord)
        return;
    // Recording at a negative speed runs back through the recorded frames: at time 2.0 with a step
    // of 0.1 and speed −1 the frame for 1.9 is shown, and RecordFrame adds none. When the speed is
    // no longer negative, the controller resumes from the frame it was left on.
    if (m_Speed < 0.0f)
        PositionRecorder(m_Recorder.GetCurrentTime() + step * m_Speed);
    else if (m_ControllerPlayable != nullptr && m_ControllerPlayable->IsPlayingRecording())
        m_ControllerPlayable->ResumeFromRecording();
}

void Animator::RecordFrame(float step)
{
    if (m_RecorderMode != kRecorderRecord || m_Speed < 0.0f || m_ControllerPlayable == nullptr ||
        !m_ControllerPlayable->IsValid())
        return;
    // A generic animator's avatar memory holds nothing of its own: its frames carry the
    // defaults, so that every frame has the avatar snapshot playback asks for.
    ravelon::animation::AvatarMemory avatar;
    if (m_HumanState != nullptr)
        SaveAnimatorAvatarMemory(*m_HumanState, avatar);
    // The step is scaled by the animator's speed, so recorded time is the time the controller went
    // through: a 0.1 step at speed 2 adds 0.2.
    m_Recorder.Record(avatar, m_ControllerPlayable->GetMemory(), step * m_Speed);
}

// Gives the playables memory and bindings for the current context. It relies on a
// BindAnimationData that returned true, since m_Output and the context are passed on without a
// check.
void Animator::BindPlayables()
{
    NoteCollectionChange();
    RefreshEvaluationContext();
    AnimationPassOutput pass;
    pass.m_Output = m_Output;
    for (const BoundOutput& bound : m_BoundOutputs)
    {
        if (GraphGoing(bound))
            continue;
        AnimationPlayable* source = SourceOf(bound);
        if (source == nullptr)
            continue;
        ForEachNode(*source,
                    [&](AnimationPlayable& p)
                    {
                        // Old memory may have another layout, so it is released before new memory
                        // is allocated, and the rebinding mark is cleared once the node fits the
                        // new context. The whole subtree is done before the source's
                        // PrepareBindings, which passes down through nodes that must have their
                        // memory by then.
                        p.ReleaseEvaluationMemory();
                        p.AllocateEvaluationMemory(m_Context);
                        p.ClearNeedsRebinding();
                    });
        source->PrepareBindings(m_Context, pass);
    }
    RefreshControllerPlayables();
    m_HasStateMachineBehaviours = false;
    // The list has just been refreshed, so controllers in graphs the animator does not own are
    // linked to it as well. One playable with behaviour instances is enough to raise the flag.
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
    {
        playable->GetBehaviourPlayer().animator = this;
        m_HasStateMachineBehaviours = m_HasStateMachineBehaviours || playable->HasBehaviourInstances();
    }
    ApplyControllerDefaults();
}

// A float that a curve on the animator drives is a controller parameter: where no clip has
// that curve, blending and the write-back of defaults go to the parameter's default value (the
// animator has no property of that name to take a default from).
void Animator::ApplyControllerDefaults()
{
    if (m_Bindings == nullptr || m_Bindings->defaults == nullptr || m_ControllerPlayable == nullptr)
        return;
    const std::vector<int32_t>& map = m_ControllerPlayable->GetParameterCurveMap();
    ravelon::ValueArray& defaults = *m_Bindings->defaults;
    // The map holds, for each parameter, its slot in the float values, or a negative number when
    // no curve drives it. With a map of {−1, 2}, parameter 0 is skipped and the default of
    // parameter 1 goes into float slot 2.
    for (size_t i = 0; i < map.size(); ++i)
        if (map[i] >= 0 && uint32_t(map[i]) < defaults.m_FloatCount)
            defaults.m_FloatValues[map[i]] = m_ControllerPlayable->GetParameterDefaultFloat(int32_t(i));
}

// The gate before evaluation: binds if something dropped the bindings and reports whether the
// animator can be evaluated. False means there is nothing to play, for instance an inactive object
// or no clips to lay out.
bool Animator::Prepare(bool passSpeedOn)
{
    // An avatar that went (or rebuilt its constant) takes its human with it.
    if (m_HumanState != nullptr)
    {
        const Avatar* avatar = GetAvatar();
        // Culling is left alone on this path, since new bindings do not change which renderers
        // hang below the object, and setting it up walks the whole hierarchy.
        if (avatar == nullptr || avatar->GetAvatarConstant() != m_BoundAssetConstant)
            Rebind(false);
    }
    if (!m_Initialized)
        Rebind(false);
    if (passSpeedOn)
        PassSpeedOn();
    return m_Initialized;
}

void Animator::PassSpeedOn()
{
    if (m_ControllerPlayable != nullptr)
        m_ControllerPlayable->SetSpeed(m_Speed);
}

// --- Culling ---

void Animator::RemoveCullingCallbacks()
{
    // Renderers are kept by ID, so those already destroyed are skipped. The function and user data
    // must be the same pair that SetupCulling added for the removal to match.
    for (int32_t id : m_Renderers)
        if (Object* renderer = Object::IDToPointer(id))
            renderer->RemoveEvent(&Animator::OnRendererEvent, this);
    m_Renderers.clear();
}

void Animator::SetupCulling()
{
    NoteCollectionChange();
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    // The old callbacks go first; adding again on top would deliver each event twice. This is also
    // what makes it fine to call on every added renderer.
    RemoveCullingCallbacks();
    if (m_CullingMode == kCullNone)
    {
        m_Visible = true;
        return;
    }
    std::vector<Transform*> stack;
    if (Transform* root = go->QueryComponent<Transform>())
        stack.push_back(root);
    // Walks the hierarchy with a stack of its own instead of recursion. Children are pushed last
    // to first, so they are popped in their natural order, and inactive objects are walked too.
    while (!stack.empty())
    {
        Transform* t = stack.back();
        stack.pop_back();
        if (GameObject* owner = t->GetGameObjectPtr())
            if (Renderer* renderer = owner->QueryComponent<Renderer>())
            {
                m_Renderers.push_back(renderer->GetInstanceID());
                renderer->AddEvent(&Animator::OnRendererEvent, this);
            }
        const dynamic_array<Transform*>& children = t->GetChildren();
        for (size_t i = children.size(); i-- > 0;)
            if (children[i] != nullptr)
                stack.push_back(children[i]);
    }
    bool visible = false;
    for (int32_t id : m_Renderers)
        if (Renderer* renderer = dynamic_kolvi_object_cast<Renderer>(Object::IDToPointer(id)))
            visible = visible || renderer->IsVisibleInScene();
    m_Visible = visible;
}

// Works out visibility from all renderers. It is needed when one goes invisible or is destroyed,
// as another may still be in view; one becoming visible settles the matter without a scan.
void Animator::RecomputeVisibility()
{
    bool visible = m_CullingMode == kCullNone;
    for (int32_t id : m_Renderers)
        if (Renderer* renderer = dynamic_kolvi_object_cast<Renderer>(Object::IDToPointer(id)))
            visible = visible || renderer->IsVisibleInScene();
    SetVisible(visible);
}

void Animator::OnRendererEvent(void* userData, Object* sender, int kind)
{
    Animator* animator = static_cast<Animator*>(userData);
    switch (kind)
    {
    case kObjectEventBecameVisible:
        animator->SetVisible(true);
        break;
    case kObjectEventBecameInvisible:
        animator->RecomputeVisibility();
        break;
    case kObjectEventDestroy:
    {
        std::vector<int32_t>& list = animator->m_Renderers;
        const int32_t id = sender != nullptr ? sender->GetInstanceID() : 0;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == id)
            {
                // The order of the list does not matter, so the last entry fills the gap. The
                // destroyed renderer must be out of the list before the recount below, or it could
                // still be counted as visible.
                list[i] = list.back();
                list.pop_back();
                break;
            }
        animator->RecomputeVisibility();
        break;
    }
    default:
        break;
    }
}

// Stores the new state, and for an animator in the manager also catches up its pose and pauses or
// resumes its sources.
void Animator::SetVisible(bool visible)
{
    NoteCollectionChange();
    const bool was = m_Visible;
    m_Visible = visible;
    if (!IsAddedToManager())
        return;
    TimeManager* time = GetTimeManagerPtr();
    // An animator that comes into view is evaluated at once, so it does not show the pose it had
    // when it went out of view. With a delta time of 0 time stands still and this is left out.
    if (!was && visible && time != nullptr && time->GetDeltaTime() != 0.0f && Prepare())
    {
        m_WaitingForFirstEvaluation = true;
        AnimatorEvaluation::EvaluateAnimatorNow(*this);
    }
    UpdatePauseState();
}

void Animator::UpdatePauseState()
{
    // Culling pauses and resumes what plays: outside play nothing plays, and a source's own
    // play state is left as it was set.
    if (!IsPlaying())
        return;
    // Just one culling mode pauses the sources. Under the others the graph keeps running while
    // invisible, so the state machines' time goes on.
    const bool pause = !m_Visible && m_CullingMode == kCullAllWhenInvisible;
    for (const BoundOutput& bound : m_BoundOutputs)
        if (Playable* source = bound.source.Resolve())
        {
            if (pause)
                source->Pause();
            else
                source->Play();
        }
}

void Animator::OnDidModifyController(void* receiver, int32_t, MessageData&)
{
    // What was kept of the targets for a kept controller state is laid out for the controller's
    // old clips: the next binding would hand those values to other properties.
    Animator* animator = static_cast<Animator*>(receiver);
    ravelon::DestroyValueArray(animator->m_SavedControllerValues, animator->m_Allocator);
    animator->m_SavedControllerValues = nullptr;
    // The bindings go before the playable, since Unbind walks the playables to release their
    // memory. Nothing is built here: the next Prepare makes a new playable and binds it, so
    // several changes in a row cost one rebind.
    animator->ClearBindings();
    animator->DestroyControllerPlayable();
}

void Animator::OnDidModifyOverrideClip(void* receiver, int32_t, MessageData&)
{
    // Only the clips changed: the state machines keep their states and times and play the new
    // clips, bound afresh.
    Animator* animator = static_cast<Animator*>(receiver);
    for (AnimatorControllerPlayable* playable : animator->m_ControllerPlayables)
        if (playable != nullptr)
            playable->OnOverrideClipsChanged();
    ravelon::DestroyValueArray(animator->m_SavedControllerValues, animator->m_Allocator);
    animator->m_SavedControllerValues = nullptr;
    // Unbind and not ClearBindings: the latter would end a recording and could destroy the
    // playable, and with it the states that are to be kept. The playables have to know of the new
    // clips before BindAnimationData collects them.
    animator->Unbind();
    if (animator->BindAnimationData())
        animator->BindPlayables();
}

void Animator::OnDidModifyAvatar(void* receiver, int32_t, MessageData&)
{
    Animator* animator = static_cast<Animator*>(receiver);
    // The new avatar may match its skeleton from another transform, so the cached root is dropped
    // even if ClearBindings returns early during a write-back.
    animator->m_AvatarRootID = 0;
    animator->ClearBindings();
}

void Animator::OnDidModifyMotion(void* receiver, int32_t messageID, MessageData& data)
{
    // A clip it plays changed or goes: what was kept of the controller's values was laid out
    // for the old clips.
    Animator* animator = static_cast<Animator*>(receiver);
    ravelon::DestroyValueArray(animator->m_SavedControllerValues, animator->m_Allocator);
    animator->m_SavedControllerValues = nullptr;
    animator->ClearBindings();
    // The animator's own users hear of the clip as it did.
    const MessageIdentifier& message = messageID == kDidDeleteMotion.messageID ? kDidDeleteMotion : kDidModifyMotion;
    // Passed on after the animator has let go of its own bindings, so a user that asks the
    // animator something in reply does not meet the old ones.
    animator->m_UserList.SendMessageAny(message, data);
}

// The flag can only be raised here. It stays up when a clip loses its last event, which costs a
// needless check and misses no event.
void Animator::OnDidChangeMotionEvents(void* receiver, int32_t, MessageData& data)
{
    Animator* animator = static_cast<Animator*>(receiver);
    NoteCollectionChange();
    // Without the clip in the message, any clip it plays may be the one.
    const AnimationClip* clip = dynamic_kolvi_object_cast<AnimationClip>(data.GetData<Object*>());
    if (clip != nullptr)
        animator->m_HasEvents = animator->m_HasEvents || !clip->GetEvents().empty();
    else
        for (const AnimationClip* played : animator->m_Clips)
            animator->m_HasEvents = animator->m_HasEvents || (played != nullptr && !played->GetEvents().empty());
}

// A new renderer must be listened to and counted for visibility; other components do not affect
// culling. The whole hierarchy is gone through again.
void Animator::OnDidAddComponent(void* receiver, int32_t, MessageData& data)
{
    Animator* animator = static_cast<Animator*>(receiver);
    Object* added = data.GetData<Object*>();
    if (added != nullptr && added->IsDerivedFrom(TypeOf<Renderer>()))
        animator->SetupCulling();
}

// --- Managed operations ---

int32_t Animator::StringToHash(const char* name)
{
    if (name == nullptr)
        return 0;
    const size_t length = std::strlen(name);
    // The hash's 32 bits are reinterpreted as signed, so a hash with its top bit set shows up as a
    // negative number. The parameter and state calls take the same bits back as unsigned.
    return length == 0 ? 0 : int32_t(CRC32::Compute(name, length));
}

// Runs `op` on each controller playing here, whichever graph it is in, and ORs the results: 0
// comes out only if each of them returned 0. Without a bound output the answer is
// kParameterNotBound, while outputs that hold no controller give 0.
template <class Op> int32_t Animator::ForEachControllerPlayable(Op op) const
{
    if (m_BoundOutputs.empty())
        return kParameterNotBound;
    int32_t result = 0;
    // A copy, because an operation that leads to a refresh would clear or reallocate the member
    // while it is being walked.
    const std::vector<AnimatorControllerPlayable*> playables = m_ControllerPlayables;
    for (AnimatorControllerPlayable* playable : playables)
        result |= op(*playable);
    return result;
}

int32_t Animator::SetFloat(uint32_t id, float value)
{
    return ForEachControllerPlayable([&](AnimatorControllerPlayable& p) { return p.SetFloat(id, value); });
}

int32_t Animator::SetInteger(uint32_t id, int32_t value)
{
    return ForEachControllerPlayable([&](AnimatorControllerPlayable& p) { return p.SetInteger(id, value); });
}

int32_t Animator::SetBool(uint32_t id, bool value)
{
    return ForEachControllerPlayable([&](AnimatorControllerPlayable& p) { return p.SetBool(id, value); });
}

int32_t Animator::SetTrigger(uint32_t id)
{
    return ForEachControllerPlayable([&](AnimatorControllerPlayable& p) { return p.SetTrigger(id); });
}

int32_t Animator::ResetTrigger(uint32_t id)
{
    return ForEachControllerPlayable([&](AnimatorControllerPlayable& p) { return p.ResetTrigger(id); });
}

int32_t Animator::GetFloat(uint32_t id, float& value) const
{
    return ForEachControllerPlayable([&](AnimatorControllerPlayable& p) { return p.GetFloat(id, value); });
}

int32_t Animator::GetInteger(uint32_t id, int32_t& value) const
{
    return ForEachControllerPlayable([&](AnimatorControllerPlayable& p) { return p.GetInteger(id, value); });
}

int32_t Animator::GetBool(uint32_t id, bool& value) const
{
    return ForEachControllerPlayable([&](AnimatorControllerPlayable& p) { return p.GetBool(id, value); });
}

// Sends the state to every controller playable, as the parameter calls do, while the state queries
// below read only the animator's own one. The call is dropped without a message when the object is
// inactive or has no controller.
void Animator::Play(uint32_t stateHash, int32_t layer, float normalizedTime)
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive() || m_Controller.IsNull() || m_ControllerPlayable == nullptr)
        return;
    const std::vector<AnimatorControllerPlayable*> playables = m_ControllerPlayables;
    for (AnimatorControllerPlayable* playable : playables)
        playable->PlayState(layer, stateHash, normalizedTime);
}

// Returns false and leaves `info` untouched when the animator has no controller playable.
bool Animator::GetCurrentStateInfo(int32_t layer, AnimatorStateInfo& info) const
{
    return m_ControllerPlayable != nullptr && m_ControllerPlayable->GetStateInfo(layer, kStateInfoCurrent, info);
}

bool Animator::GetNextStateInfo(int32_t layer, AnimatorStateInfo& info) const
{
    return m_ControllerPlayable != nullptr && m_ControllerPlayable->GetStateInfo(layer, kStateInfoNext, info);
}

bool Animator::IsInTransition(int32_t layer) const
{
    return m_ControllerPlayable != nullptr && m_ControllerPlayable->IsInTransition(layer);
}

int32_t Animator::GetLayerCount() const
{
    return m_ControllerPlayable != nullptr ? m_ControllerPlayable->GetLayerCount() : 0;
}

// Gives the message for one of three codes and an empty string for others, success and
// kParameterNotBound among them, so the caller can test for emptiness.
core::string Animator::ReportParameterError(int32_t result, const char* name) const
{
    const char* format = result == kParameterTypeMismatch        ? "Parameter type '%s' does not match."
                         : result == kParameterNotFound          ? "Parameter '%s' does not exist."
                         : result == kParameterControlledByCurve ? "Parameter '%s' is controlled by a curve."
                                                                 : nullptr;
    return format != nullptr ? Format(format, name != nullptr ? name : "") : core::string();
}

void Animator::SetRootMotion(Transform& root, const Vector3f& localPosition, const Quaternionf& localRotation,
                             const Vector3f& localVelocity, const Vector3f& localAngularVelocity)
{
    // No move (nearly every animator's frame: no root curves) is no move in any frame, and the
    // identity exactly: turned through the root's rotation it would come back with rounding
    // in it, and reading the root's world rotation and scale is most of this call's cost.
    if (localPosition == Vector3f(0, 0, 0) && localRotation == Quaternionf(0, 0, 0, 1))
    {
        m_DeltaPosition = Vector3f(0, 0, 0);
        m_DeltaRotation = Quaternionf(0, 0, 0, 1);
        m_Velocity = m_AngularVelocity = Vector3f(0, 0, 0);
        return;
    }
    // The clip moves the root in its own frame: rotate and scale the move into the world. The
    // turn stays in the root's frame, where a script composes it (rotation * delta).
    const Quaternionf rotation = root.GetRotation();
    const Vector3f scale = root.GetWorldScaleLossy();
    // Scale comes before rotation, since it applies along the root's own axes. An unrotated root
    // with scale 2 turns a local move of (0, 0, 1) into (0, 0, 2) in the world. Angular velocity
    // is rotated but not scaled, because size does not change how fast something turns.
    m_DeltaPosition = RotateVectorByQuat(rotation, Scale(localPosition, scale));
    m_DeltaRotation = NormalizeSafe(localRotation);
    m_Velocity = RotateVectorByQuat(rotation, Scale(localVelocity, scale));
    m_AngularVelocity = RotateVectorByQuat(rotation, localAngularVelocity);
}

// The stored turn is in the root's frame; this gives the same turn about world axes. With root
// rotation r and delta d it is r·d·r⁻¹, and applying that in front of r gives r·d, the rotation
// that ApplyRootMotion sets.
Quaternionf Animator::GetWorldDeltaRotation(Transform& root) const
{
    if (m_DeltaRotation == Quaternionf(0, 0, 0, 1))
        return m_DeltaRotation;
    const Quaternionf rotation = root.GetRotation();
    return NormalizeSafe(rotation * m_DeltaRotation * Inverse(rotation));
}

// Moves the root by the last frame's motion and returns whether it did. A still frame writes
// nothing, which spares the transform a change and its listeners a notification.
bool Animator::ApplyRootMotion(Transform& root) const
{
    const bool moves = m_DeltaPosition != Vector3f(0, 0, 0);
    // The w component is not looked at: a unit quaternion with x, y and z at 0 is no turn whether
    // w is 1 or −1.
    const bool turns = m_DeltaRotation.x != 0.0f || m_DeltaRotation.y != 0.0f || m_DeltaRotation.z != 0.0f;
    if (!moves && !turns)
        return false;
    // The move is already in world space and is added, while the turn is in the root's frame and
    // so is multiplied on the right. Normalizing keeps rounding from building up over many frames.
    root.SetPositionAndRotation(root.GetPosition() + m_DeltaPosition,
                                NormalizeSafe(root.GetRotation() * m_DeltaRotation));
    return true;
}
