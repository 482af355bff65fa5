#pragma once
// The playables under one layer of an animator controller:
//
// - AnimationBlendTreePlayable: a mixer whose inputs 0 .. n-1 are clip playables (one per
//   leaf the layer's state machine can play at once) and whose input n is a pose playable;
//   the state machine assigns the leaves' clips, weights, cycle offsets and times.
// - AnimationPosePlayable: captures the pose its parent evaluated once asked and plays it back
//   (it stands in for the source of an interrupted transition).
// - AnimationStateMachineMixerPlayable: the layer's two sides (input 0 the current state's
//   blend tree, input 1 the next state's) and the pose (input 2); while an interrupted source
//   is frozen the pose is input 0 and the old current blend tree input 2. It is the motion
//   set the state machine drives (ravelon::StateMachineMotionSet).
//
// Threading: built and driven on the thread that prepares the controller playable; evaluated
// in the animator's evaluation jobs (as AnimationPlayable).

#include "Modules/Animation/AnimationScriptingClasses.h"
#include "Modules/Animation/Director/AnimationClipPlayable.h"
#include "Modules/Animation/ravelon/StateMachine.h"

#include <vector>

class PlayableGraph;

// The clips a controller's leaves index, by clip index.
struct ControllerClipTable
{
    std::vector<AnimationClip*> clips;
    std::vector<const ravelon::animation::ClipMuscleConstant*> constants;

    ravelon::BlendTreeClipTable AsBlendTreeClips() const
    {
        return ravelon::BlendTreeClipTable{constants.data(), uint32_t(constants.size())};
    }
};

class AnimationPosePlayable : public AnimationPlayable
{
  public:
    explicit AnimationPosePlayable(int32_t kind);
    ~AnimationPosePlayable() override;
    ScriptingClassPtr GetManagedAnimationType() const override
    {
        return GetAnimationScriptingClasses().animationPosePlayable;
    }

    void EvaluateMotion(const AnimationEvaluationContext& context, const AnimationEvaluationRecord& record,
                        AnimationPassOutput& output) override;
    void EvaluateValues(const AnimationEvaluationContext& context, const AnimationEvaluationRecord& record,
                        AnimationPassOutput& output) override;
    // Takes the output its parent just evaluated when a capture is pending.
    void PrepareBindings(const AnimationEvaluationContext& context, AnimationPassOutput& output) override;
    void AllocateEvaluationMemory(const AnimationEvaluationContext& context) override;
    void ReleaseEvaluationMemory() override;

    void SetCapturePending(bool pending) { m_CapturePending = pending; }
    bool IsCapturePending() const { return m_CapturePending; }
    void SetIKOnFeet(bool ik) { m_IKOnFeet = ik; }
    bool HasCaptured() const { return m_Captured; }

  private:
    ravelon::animation::EvaluationOutput* m_Stored = nullptr;
    bool m_CapturePending = false;
    bool m_Captured = false;
    bool m_IKOnFeet = false;
};

class AnimationBlendTreePlayable : public AnimationMixerPlayable
{
  public:
    explicit AnimationBlendTreePlayable(int32_t kind);
    ~AnimationBlendTreePlayable() override;

    // `leafCount` clip playables at inputs 0 .. leafCount-1 and a pose playable after them.
    void CreateLeafInputs(PlayableGraph& graph, int32_t leafCount);
    // The tree's leaves play their clips (null tree: no clip anywhere).
    void AssignLeafClips(const ravelon::BlendTreeConstant* tree, const ravelon::StateConstant& state,
                         const ControllerClipTable& clips);
    void ClearLeafWeights();
    // Each leaf plays mirrored when its own mirror differs from the state's; a mirrored state
    // also moves its leaves half a cycle on (the mirrored stride starts on the other foot).
    void SetLeafWeights(const ravelon::BlendTreeOutput& leaves, bool mirror, float cycleOffset);
    // Every clip input with weight plays at `time` normalized; true when one had weight.
    bool SetLeafTimes(const ravelon::StateSideTime& time);
    // What ClearLeafWeights, SetLeafWeights and SetLeafTimes do to a tree whose one active leaf
    // (input 0) is the tree's only node, at full weight: `leafMirror` and `leafCycleOffset` are
    // the node's own, `mirror` and `cycleOffset` the state's; the leaf steps from the state's
    // `previous` normalized time to `time`. True when the leaf has a clip.
    bool PlaySoleLeaf(bool leafMirror, float leafCycleOffset, bool mirror, float cycleOffset, float time,
                      float previous);

    int32_t GetLeafCount() const { return GetInputCount() > 0 ? GetInputCount() - 1 : 0; }
    int32_t GetActiveLeafCount() const { return m_ActiveLeafCount; }
    AnimationClipPlayable* GetLeaf(int32_t index) const
    {
        return index >= 0 && index < GetLeafCount() ? static_cast<AnimationClipPlayable*>(GetAnimationInput(index))
                                                    : nullptr;
    }
    void SetKeepValues(bool keep) { m_KeepValues = keep; }
    bool GetKeepValues() const { return m_KeepValues; }

  private:
    int32_t m_ActiveLeafCount = 0;
    float m_StateSpeed = 1.0f;
    bool m_KeepValues = false;
    std::vector<float> m_LeafLengths;
};

class AnimationStateMachineMixerPlayable final : public AnimationMixerPlayable, public ravelon::StateMachineMotionSet
{
  public:
    explicit AnimationStateMachineMixerPlayable(int32_t kind);
    ~AnimationStateMachineMixerPlayable() override;

    // Inputs 0 and 1: blend trees of `leafCount` leaves; input 2: the pose.
    void CreateSides(PlayableGraph& graph, int32_t leafCount, const ControllerClipTable* clips);

    AnimationPlayable* GetSideInput(ravelon::StateMachineSide side) const;
    AnimationBlendTreePlayable* GetSideBlendTree(ravelon::StateMachineSide side) const;
    AnimationPosePlayable* GetPoseInput() const;
    int32_t GetPoseInputIndex() const { return m_PoseInputIndex; }
    void SetPoseInputIndex(int32_t index)
    {
        m_PoseInputIndex = ((index % 3) + 3) % 3;
        NoteGraphChange();
    }

    // Brings the sides in line with a memory restored from a recording: a pose standing in
    // for a source the memory holds unfrozen gives way (the sides swap), and a source the
    // memory holds frozen is frozen (the pose stands in, with the output's IK-on-feet flag).
    void SyncWithMemory(bool sourceFrozen, bool ikOnFeet);

    // ravelon::StateMachineMotionSet
    bool SideHasInput(ravelon::StateMachineSide side) const override;
    bool SourceSideEmpty() const override { return m_SourceSideEmpty; }
    void SwapSides() override;
    void FreezeSource(bool ikOnFeet, bool sourceSideEmpty) override;
    void SetSideWeights(float current, float next) override;
    void RequestPoseCapture() override;
    void SetSideBlendTree(ravelon::StateMachineSide side, const ravelon::BlendTreeConstant* tree,
                          const ravelon::StateConstant& state, const ravelon::BlendTreeClipTable& clips) override;
    void ClearSideWeights(ravelon::StateMachineSide side) override;
    void SetSideLeaves(ravelon::StateMachineSide side, const ravelon::BlendTreeOutput& leaves,
                       const ravelon::StateConstant& state, bool mirror, float cycleOffset) override;
    bool SetSideTime(ravelon::StateMachineSide side, const ravelon::StateSideTime& time) override;
    void SetSideKeepValues(ravelon::StateMachineSide side, bool keep) override;

  private:
    void Reconnect(std::initializer_list<std::pair<Playable*, int32_t>> inputs);

    int32_t m_PoseInputIndex = 2;
    bool m_SourceSideEmpty = false;
    const ControllerClipTable* m_Clips = nullptr;
};
