#pragma once
// The animator controller asset: a layered state machine in compiled form (the controller
// constant, in the controller's own chained allocator), the names behind the constant's
// 32-bit IDs, the clips its leaves index, and the state-machine behaviours attached to its
// states. Only ever loaded; nothing edits the constant at run time.
//
// A loaded constant is checked at AwakeFromLoad: an index that does not fit its table (a
// state, selector, condition parameter, blend-tree child or leaf clip, a parameter's value
// index) logs "The Animator Controller (name) you have used is not valid. Animations will not
// play" and the controller keeps no constant, so nothing plays it and nothing reads past a
// table.
//
// Main thread only; animators read the constant and tables in place.

#include "Modules/Animation/Motion.h"
#include "Modules/Animation/ravelon/memory/Allocator.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class MonoBehaviour;
namespace ravelon
{
    struct ControllerConstant;
    namespace animation
    {
        struct AnimationSetBindings;
    }
} // namespace ravelon

struct StateKey
{
    uint32_t m_StateID = 0;
    int32_t m_LayerIndex = -1;

    bool operator<(const StateKey& o) const
    {
        return m_StateID != o.m_StateID ? m_StateID < o.m_StateID : m_LayerIndex < o.m_LayerIndex;
    }
    bool operator==(const StateKey& o) const { return m_StateID == o.m_StateID && m_LayerIndex == o.m_LayerIndex; }

    static const char* GetTypeString() { return "StateKey"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct StateRange
{
    uint32_t m_StartIndex = 0;
    uint32_t m_Count = 0;

    static const char* GetTypeString() { return "StateRange"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct StateMachineBehaviourVectorDescription
{
    // Ascending by state ID, then layer; stored in that order, never sorted on load.
    std::vector<std::pair<StateKey, StateRange>> m_StateMachineBehaviourRanges;
    std::vector<uint32_t> m_StateMachineBehaviourIndices;

    // The run of index entries of a state of a layer; empty for a key that is absent or whose
    // run does not lie inside the index list.
    std::pair<const uint32_t*, uint32_t> Find(uint32_t stateID, int32_t layer) const;
    void Clear();

    static const char* GetTypeString() { return "StateMachineBehaviourVectorDescription"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

class AnimatorController : public RuntimeAnimatorController
{
    DECLARE_OBJECT_CLASS(AnimatorController, RuntimeAnimatorController)
    DECLARE_OBJECT_SERIALIZE()

  public:
    AnimatorController(MemLabelId label, ObjectCreationMode mode);

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override {}

    // The constant (ravelon::ControllerConstant), or null when absent or refused at load.
    const void* GetControllerConstant(bool build) override;
    // The animation set of the clip list (ravelon::animation::AnimationSetBindings).
    const void* GetAnimationSetBindings() override;
    std::vector<int32_t> GetAnimationClips() override;
    const char* GetStringFromID(uint32_t id) const override;
    bool CanRunMultiThreaded() const override { return m_MultiThreadedStateMachine; }
    void SetMultiThreadedStateMachine(bool multiThreaded) { m_MultiThreadedStateMachine = multiThreaded; }
    std::vector<int32_t> GetDependencyClips() override { return GetAnimationClips(); }
    std::vector<int32_t> GetBehaviourList() const override;
    const StateMachineBehaviourVectorDescription* GetBehaviourTable() const override { return &m_BehaviourDescription; }

    const ravelon::ControllerConstant* GetConstant() const { return m_Controller; }
    std::vector<PPtr<AnimationClip>>& GetClipList() { return m_AnimationClips; }
    std::vector<PPtr<MonoBehaviour>>& GetStateMachineBehaviours() { return m_StateMachineBehaviours; }
    const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() const
    {
        return m_BehaviourDescription;
    }
    StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription()
    {
        return m_BehaviourDescription;
    }
    std::map<uint32_t, core::string>& GetStringTable() { return m_TOS; }
    uint32_t GetControllerSize() const { return m_ControllerSize; }

    // Takes a constant built in this controller's allocator (the bake and tests build one).
    ravelon::memory::ChainedAllocator& GetAllocator() { return m_Allocator; }
    void SetControllerConstant(ravelon::ControllerConstant* constant, uint32_t size);

  protected:
    ~AnimatorController() override;

  private:
    static void OnDidModifyMotion(void* receiver, int32_t messageID, MessageData& data);
    static void OnDidDeleteMotion(void* receiver, int32_t messageID, MessageData& data);
    friend void RegisterAnimatorControllerMessages();

    void ClearRuntimeData();
    bool CheckLoadedConstant(bool readerCorrupted);

    std::vector<PPtr<AnimationClip>> m_AnimationClips;
    ravelon::memory::ChainedAllocator m_Allocator;
    ravelon::ControllerConstant* m_Controller = nullptr;
    uint32_t m_ControllerSize = 0;
    ravelon::animation::AnimationSetBindings* m_AnimationSet = nullptr;
    std::map<uint32_t, core::string> m_TOS;
    bool m_MultiThreadedStateMachine = true;
    StateMachineBehaviourVectorDescription m_BehaviourDescription;
    std::vector<PPtr<MonoBehaviour>> m_StateMachineBehaviours;
};

void RegisterClass_AnimatorController();
void RegisterAnimatorControllerMessages();
