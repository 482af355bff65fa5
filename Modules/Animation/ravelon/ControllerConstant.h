#pragma once
// The compiled, read-only form of an animator controller: its layers, the state machines
// they play (states, transitions, entry and exit selectors), the blend trees the states play
// with their blend data, the transition conditions, and the parameters with their default
// values. One tree of records linked by offset pointers, allocated through a ravelon
// allocator (normally the owning controller's chained allocator, so it sits in one block
// and needs no per-record cleanup); the evaluation reads it in place and never changes it.
//
// Stored form: each record's fields in member order under the record's type name; record
// arrays are "vector"s of "OffsetPtr" elements holding the record as "data", single records
// an "OffsetPtr" holding "data", inline arrays "vector"s of the elements. StateConstant is
// version 3, BlendTreeNodeConstant version 2, everything else version 1; the type-tree
// reader upgrades older stored versions (see the .cpp). Stored counts are checked before
// anything is allocated (BlobTransfer.h).
//
// Codes the evaluation reads: a destination below 30000 is a state index, 30000 + k the
// selector state k; condition modes 1 if, 2 if not, 3 greater, 4 less, 6 equals, 7 not
// equal; value types 1 float, 3 int, 4 bool, 9 trigger, 10 unset; blend types 0 1D, 1-3 the
// 2D variants, 4 direct.
//
// Threading: built and read on the main thread, read in place by evaluation jobs.

#include "Modules/Animation/ravelon/OffsetPtr.h"
#include "Modules/Animation/ravelon/Skeleton.h"
#include "Modules/Animation/ravelon/ValueArray.h"

#include <cstdint>

namespace ravelon
{
    // The destination code of a selector state (destination - this = selector index).
    inline constexpr uint32_t kSelectorStateEncoding = 30000;
    inline constexpr uint32_t kNoneID = 0xFFFFFFFFu;

    struct float2
    {
        float x = 0.0f, y = 0.0f;

        static constexpr size_t kStoredSize = 8;
        static const char* GetTypeString() { return "Vector2f"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    struct HumanPoseMask
    {
        uint32_t word0 = 0, word1 = 0, word2 = 0;

        static const char* GetTypeString() { return "HumanPoseMask"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    struct ConditionConstant
    {
        uint32_t m_ConditionMode = 1;
        uint32_t m_EventID = 0;
        float m_EventThreshold = 0.0f;
        float m_ExitTime = 0.0f;

        static const char* GetTypeString() { return "ConditionConstant"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    struct TransitionConstant
    {
        uint32_t m_ConditionConstantCount = 0;
        OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
        uint32_t m_DestinationState = 0;
        uint32_t m_FullPathID = 0;
        uint32_t m_ID = 0;
        uint32_t m_UserID = 0;
        float m_TransitionDuration = 0.0f;
        float m_TransitionOffset = 0.0f;
        float m_ExitTime = 0.9f;
        bool m_HasExitTime = false;
        bool m_HasFixedDuration = false;
        int32_t m_InterruptionSource = 0;
        bool m_OrderedInterruption = true;
        bool m_CanTransitionToSelf = false;

        static const char* GetTypeString() { return "TransitionConstant"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    // The destination comes before the conditions, in memory as in the stream.
    struct SelectorTransitionConstant
    {
        uint32_t m_Destination = 0;
        uint32_t m_ConditionConstantCount = 0;
        OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;

        static const char* GetTypeString() { return "SelectorTransitionConstant"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    struct SelectorStateConstant
    {
        uint32_t m_TransitionConstantCount = 0;
        OffsetPtr<OffsetPtr<SelectorTransitionConstant>> m_TransitionConstantArray;
        uint32_t m_FullPathID = 0;
        bool m_IsEntry = false;

        static const char* GetTypeString() { return "SelectorStateConstant"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    struct Blend1dDataConstant
    {
        uint32_t m_ChildThresholdCount = 0;
        OffsetPtr<float> m_ChildThresholdArray;

        static const char* GetTypeString() { return "Blend1dDataConstant"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    struct MotionNeighborList
    {
        uint32_t m_NeighborCount = 0;
        OffsetPtr<uint32_t> m_NeighborArray;

        static constexpr size_t kStoredSize = 4;
        static const char* GetTypeString() { return "MotionNeighborList"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    struct Blend2dDataConstant
    {
        uint32_t m_ChildCount = 0;
        OffsetPtr<float2> m_ChildPositionArray;
        uint32_t m_ChildMagnitudeCount = 0;
        OffsetPtr<float> m_ChildMagnitudeArray;
        uint32_t m_ChildPairVectorCount = 0;
        OffsetPtr<float2> m_ChildPairVectorArray;
        uint32_t m_ChildPairAvgMagInvCount = 0;
        OffsetPtr<float> m_ChildPairAvgMagInvArray;
        uint32_t m_ChildNeighborListCount = 0;
        OffsetPtr<MotionNeighborList> m_ChildNeighborListArray;

        static const char* GetTypeString() { return "Blend2dDataConstant"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    struct BlendDirectDataConstant
    {
        uint32_t m_ChildCount = 0;
        OffsetPtr<uint32_t> m_ChildBlendEventIDArray;
        bool m_NormalizedBlendValues = false;

        static const char* GetTypeString() { return "BlendDirectDataConstant"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    enum BlendTreeType : uint32_t
    {
        kBlendSimple1D = 0,
        kBlendSimpleDirectional2D = 1,
        kBlendFreeformDirectional2D = 2,
        kBlendFreeformCartesian2D = 3,
        kBlendDirect = 4
    };

    struct BlendTreeNodeConstant
    {
        uint32_t m_BlendType = kBlendSimple1D;
        uint32_t m_BlendEventID = kNoneID;
        uint32_t m_BlendEventYID = kNoneID;
        uint32_t m_ChildCount = 0;
        OffsetPtr<uint32_t> m_ChildIndices;
        OffsetPtr<Blend1dDataConstant> m_Blend1dData;
        OffsetPtr<Blend2dDataConstant> m_Blend2dData;
        OffsetPtr<BlendDirectDataConstant> m_BlendDirectData;
        uint32_t m_ClipID = kNoneID;
        float m_Duration = 0.0f;
        float m_CycleOffset = 0.0f;
        bool m_Mirror = false;

        bool IsLeaf() const { return m_ClipID != kNoneID; }

        static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    struct BlendTreeConstant
    {
        uint32_t m_NodeCount = 0;
        OffsetPtr<OffsetPtr<BlendTreeNodeConstant>> m_NodeArray;

        static const char* GetTypeString() { return "BlendTreeConstant"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    // Read only when upgrading a state stored before version 3.
    struct LeafInfoConstant
    {
        uint32_t m_IDCount = 0;
        OffsetPtr<uint32_t> m_IDArray;
        uint32_t m_IndexOffset = 0;

        static constexpr size_t kStoredSize = 8;
        static const char* GetTypeString() { return "LeafInfoConstant"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    struct StateConstant
    {
        uint32_t m_TransitionConstantCount = 0;
        OffsetPtr<OffsetPtr<TransitionConstant>> m_TransitionConstantArray;
        uint32_t m_BlendTreeConstantIndexCount = 0;
        OffsetPtr<int32_t> m_BlendTreeConstantIndexArray;
        uint32_t m_BlendTreeCount = 0;
        OffsetPtr<OffsetPtr<BlendTreeConstant>> m_BlendTreeConstantArray;
        uint32_t m_NameID = 0;
        uint32_t m_PathID = 0;
        uint32_t m_FullPathID = 0;
        uint32_t m_TagID = 0;
        uint32_t m_SpeedParamID = 0;
        uint32_t m_MirrorParamID = 0;
        uint32_t m_CycleOffsetParamID = 0;
        uint32_t m_TimeParamID = 0;
        float m_Speed = 1.0f;
        float m_CycleOffset = 0.0f;
        bool m_IKOnFeet = true;
        bool m_WriteDefaultValues = true;
        bool m_Loop = false;
        bool m_Mirror = false;

        static const char* GetTypeString() { return "StateConstant"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    struct StateMachineConstant
    {
        uint32_t m_StateConstantCount = 0;
        OffsetPtr<OffsetPtr<StateConstant>> m_StateConstantArray;
        uint32_t m_AnyStateTransitionConstantCount = 0;
        OffsetPtr<OffsetPtr<TransitionConstant>> m_AnyStateTransitionConstantArray;
        uint32_t m_SelectorStateConstantCount = 0;
        OffsetPtr<OffsetPtr<SelectorStateConstant>> m_SelectorStateConstantArray;
        uint32_t m_DefaultState = 0;
        uint32_t m_SynchronizedLayerCount = 0;

        static const char* GetTypeString() { return "StateMachineConstant"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    enum LayerBlendingMode : int32_t
    {
        kLayerBlendingOverride = 0,
        kLayerBlendingAdditive = 1
    };

    struct LayerConstant
    {
        uint32_t m_StateMachineIndex = 0;
        uint32_t m_StateMachineSynchronizedLayerIndex = 0;
        HumanPoseMask m_BodyMask;
        OffsetPtr<skeleton::SkeletonMask> m_SkeletonMask;
        uint32_t m_Binding = 0;
        int32_t m_LayerBlendingMode = kLayerBlendingOverride;
        float m_DefaultWeight = 0.0f;
        bool m_IKPass = true;
        bool m_SyncedLayerAffectsTiming = false;

        static const char* GetTypeString() { return "LayerConstant"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    struct ControllerConstant
    {
        uint32_t m_LayerCount = 0;
        OffsetPtr<OffsetPtr<LayerConstant>> m_LayerArray;
        uint32_t m_StateMachineCount = 0;
        OffsetPtr<OffsetPtr<StateMachineConstant>> m_StateMachineArray;
        OffsetPtr<ValueArrayConstant> m_Values;
        OffsetPtr<ValueArray> m_DefaultValues;

        static const char* GetTypeString() { return "ControllerConstant"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };
    static_assert(sizeof(ControllerConstant) == 48, "a controller constant is 48 bytes");
    static_assert(sizeof(LayerConstant) == 48, "a layer constant is 48 bytes");

    namespace animation
    {
        // Frees the layer and state-machine pointer arrays, then the record (the caller
        // freed what they point to); null is ignored.
        void DestroyControllerConstantArrays(ControllerConstant* constant, RuntimeBaseAllocator& allocator);

        // The state's blend tree for a motion set, or null when it has none there.
        const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t motionSet);

        // Every stored index of a loaded constant against its table: layers' state machines
        // and synchronized layers, default states, transition and selector destinations
        // (states, or 30000 + a selector), condition parameters, blend-tree children and blend
        // data, leaf clips below `clipCount`, parameter value indices inside the defaults, and
        // no null record. False with a short reason for the first index that does not fit.
        bool IsControllerConstantWellFormed(const ControllerConstant& constant, uint32_t clipCount,
                                            const char** reason);
    } // namespace animation
} // namespace ravelon
