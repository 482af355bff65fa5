#pragma once
// The mutable state kept beside a controller constant by each player of it: the memory
// (state-machine memories, layer weights, parameter values) that persists across updates,
// the workspace overwritten by every update, and the input (speed and per-layer state
// requests). Per state machine: its memory (current and next state, times, the running
// transition, flags), its output (message masks, flags) and its workspace (the blend-tree
// work records of each motion set).
//
// Ownership: everything comes from the caller's ravelon allocator and goes back through
// the matching Destroy call (null is ignored); the constant must outlive it. A memory can be
// flattened into one block (CopyControllerMemoryToBlob), freed then with one deallocation.
// The memories are blob-only records: flattened and measured, never stored in files.
//
// Threading: created and destroyed on the main thread; one update at a time uses them.

#include "Modules/Animation/ravelon/BlendTree.h"
#include "Modules/Animation/ravelon/ControllerConstant.h"

#include <cstdint>

namespace ravelon
{
    class StateMachineMotionSet;

    struct StateMachineMemory
    {
        uint32_t m_MotionSetCount = 0;
        OffsetPtr<float> m_MotionSetAutoWeightArray;
        uint32_t m_CurrentStateIndex = 0;
        uint32_t m_NextStateIndex = 0;
        uint32_t m_ExitedStateIndex = 0;
        uint32_t m_PreviousNextStateIndex = 0;
        int32_t m_TransitionIndex = -1;
        int32_t m_TransitionList = -1;
        uint32_t m_NotificationFlags = 1;
        float m_CurrentStateTime = 0.0f;
        float m_NextStateTime = 0.0f;
        float m_PreviousNextStateTime = 0.0f;
        float m_ExitedStateTime = 0.0f;
        float m_CurrentStateLength = 0.0f;
        float m_NextStateLength = 0.0f;
        float m_NextBlendLength = 0.0f;
        float m_ExitedStateLength = 0.0f;
        float m_PreviousNextStateLength = 0.0f;
        float m_CurrentSpeedParameter = 0.0f;
        float m_NextSpeedParameter = 0.0f;
        float m_ExitedSpeedParameter = 0.0f;
        float m_PreviousNextSpeedParameter = 0.0f;
        float m_TransitionStartTime = 0.0f;
        float m_TransitionTime = 0.0f;
        float m_TransitionDuration = 0.0f;
        float m_TransitionOffset = 0.0f;
        bool m_SourceFrozen = false;
        bool m_InTransition = false;
        bool m_RequestedTransition = false;
        bool m_StateRequestPending = false;
        bool m_FixedDuration = false;
        bool m_SwapPending = false;
        bool m_RestoredFromRecording = false;

        static const char* GetTypeString() { return "StateMachineMemory"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };
    static_assert(sizeof(StateMachineMemory) == 120, "a state-machine memory is 120 bytes");

    enum StateMachineMessageMask : uint32_t
    {
        kMessageEnter = 1,
        kMessageExit = 2,
        kMessageUpdate = 4,
        kMessageMove = 8,
        kMessageIK = 16,
        kMessageNone = 128
    };

    struct StateMachineOutput
    {
        uint32_t m_CurrentMessages = kMessageNone;
        uint32_t m_NextMessages = kMessageNone;
        uint32_t m_InterruptedMessages = kMessageNone;
        // One state-machine mixer per motion set (the controller's sub-graph).
        StateMachineMotionSet** m_MotionSetPlayables = nullptr;
        bool m_IKOnFeet = false;
        bool m_KeepValues = false;
        bool m_Interrupted = false;
        bool m_TransitionFinished = false;
    };
    static_assert(sizeof(StateMachineOutput) == 32, "a state-machine output is 32 bytes");

    // Per motion set one blend-tree input, output and workspace.
    struct BlendTreeWorkSet
    {
        uint32_t m_Count = 0;
        BlendTreeInput** m_Inputs = nullptr;
        BlendTreeOutput** m_Outputs = nullptr;
        BlendTreeWorkspace** m_Workspaces = nullptr;
    };

    struct StateMachineWorkspace
    {
        BlendTreeWorkSet* m_BlendTrees = nullptr;
        const ValueArrayConstant* m_ValuesConstant = nullptr;
        uint8_t* m_TriggerConsumed = nullptr;
        uint32_t m_LeafCapacity = 0;
    };
    static_assert(sizeof(StateMachineWorkspace) == 32, "a state-machine workspace is 32 bytes");

    struct GotoStateInfo
    {
        uint32_t m_StateID = 0;
        float m_NormalizedTime = 0.0f;
        float m_TimeOffset = 0.0f;
        float m_TransitionDuration = 0.0f;
        float m_TransitionTime = 0.0f;
        bool m_FixedDuration = false;
    };
    static_assert(sizeof(GotoStateInfo) == 24, "a state request is 24 bytes");

    enum ControllerUpdateState : uint32_t
    {
        kControllerNotUpdated = 0,
        kControllerUpdated = 1,
        kControllerUpdateFinished = 2
    };

    struct ControllerMemory
    {
        uint32_t m_StateMachineCount = 0;
        OffsetPtr<OffsetPtr<StateMachineMemory>> m_StateMachineMemory;
        uint32_t m_LayerCount = 0;
        OffsetPtr<float> m_LayerWeights;
        OffsetPtr<ValueArray> m_Values;
        uint32_t m_UpdateState = kControllerNotUpdated;
        bool m_StateFromRecording = false;

        static const char* GetTypeString() { return "ControllerMemory"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };
    static_assert(sizeof(ControllerMemory) == 48, "a controller memory is 48 bytes");

    struct ControllerWorkspace
    {
        StateMachineWorkspace** m_StateMachineWorkspace = nullptr;
        StateMachineOutput** m_StateMachineOutput = nullptr;
        uint8_t* m_TriggerConsumed = nullptr;
        uint32_t m_StateMachineCount = 0;
        float* m_SynchronizedLayerWeights = nullptr;
    };
    static_assert(sizeof(ControllerWorkspace) == 40, "a controller workspace is 40 bytes");

    struct ControllerInput
    {
        float m_Speed = 1.0f;
        uint32_t m_LayerCount = 0;
        GotoStateInfo* m_GotoStateInfos = nullptr;
    };

    StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, RuntimeBaseAllocator& allocator);
    void DestroyStateMachineMemory(StateMachineMemory* memory, RuntimeBaseAllocator& allocator);
    StateMachineOutput* CreateStateMachineOutput(RuntimeBaseAllocator& allocator);
    void DestroyStateMachineOutput(StateMachineOutput* output, RuntimeBaseAllocator& allocator);
    StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, uint32_t leafCapacity,
                                                       RuntimeBaseAllocator& allocator);
    void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, RuntimeBaseAllocator& allocator);
    // The most leaves any state plays in any of the machine's motion sets.
    uint32_t MaxStateMachineLeafCount(const StateMachineConstant& constant);
    // First state whose full path, path or name ID is `id`; -1 for none.
    int32_t FindStateByID(const StateMachineConstant& constant, uint32_t id);

    namespace animation
    {
        ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, RuntimeBaseAllocator& allocator);
        void DestroyControllerMemory(ControllerMemory* memory, RuntimeBaseAllocator& allocator);
        ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant,
                                                       RuntimeBaseAllocator& allocator);
        void DestroyControllerWorkspace(ControllerWorkspace* workspace, RuntimeBaseAllocator& allocator);
        ControllerInput* CreateControllerInput(const ControllerConstant& constant, RuntimeBaseAllocator& allocator);
        void DestroyControllerInput(ControllerInput* input, RuntimeBaseAllocator& allocator);

        // The memory and everything it reaches flattened into one block (alignment 16) from
        // the allocator; null when it refuses (the size is reported anyway).
        ControllerMemory* CopyControllerMemoryToBlob(ControllerMemory& memory, RuntimeBaseAllocator& allocator,
                                                     size_t& outSize);
        // Copies what `from` holds (state machines, layer weights, parameter values, flags)
        // into `to` in place, keeping `to`'s blocks: a recorded memory goes back into the live
        // one that the controller's playables point into. False, and `to` untouched, when
        // the two were not made from the same constant (their counts differ).
        bool CopyControllerMemoryState(const ControllerMemory& from, ControllerMemory& to);
    } // namespace animation
} // namespace ravelon
