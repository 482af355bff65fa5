/*
 * Streams the controller constant and the records nested in it, frees its top-level arrays, finds
 * a state's blend tree and checks a loaded constant. ControllerConstant::Transfer leads to layers
 * and state machines, and from there to states, selectors, transitions, conditions and blend
 * trees. Records also refer to one another by index or ID, and the transfers do not verify these
 * references; IsControllerConstantWellFormed walks the same tree afterwards and compares them with
 * the counts they belong to. Upgrades of old versions happen during reading and have to come
 * first, because the check expects a leaf to hold a clip index.
 */
#include "Modules/Animation/ravelon/ControllerConstant.h"

#include "Modules/Animation/ravelon/BlobTransfer.h"

namespace ravelon
{
    template <class TransferFunction> void float2::Transfer(TransferFunction& transfer)
    {
        TRANSFER(x);
        TRANSFER(y);
    }

    template <class TransferFunction> void HumanPoseMask::Transfer(TransferFunction& transfer)
    {
        TRANSFER(word0);
        TRANSFER(word1);
        TRANSFER(word2);
    }

    // m_EventID is an ID and not a position: ConstantCheck looks it up in the controller's value
    // table, so a condition only has meaning together with the controller that holds it.
    template <class TransferFunction> void ConditionConstant::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_ConditionMode);
        TRANSFER(m_EventID);
        TRANSFER(m_EventThreshold);
        TRANSFER(m_ExitTime);
    }

    template <class TransferFunction> void TransitionConstant::Transfer(TransferFunction& transfer)
    {
        RAVELON_TRANSFER_BLOB_ARRAY(m_ConditionConstantCount, m_ConditionConstantArray, "m_ConditionConstantArray");
        TRANSFER(m_DestinationState);
        TRANSFER(m_FullPathID);
        TRANSFER(m_ID);
        TRANSFER(m_UserID);
        TRANSFER(m_TransitionDuration);
        TRANSFER(m_TransitionOffset);
        TRANSFER(m_ExitTime);
        TRANSFER(m_HasExitTime);
        TRANSFER(m_HasFixedDuration);
        // The align calls are part of the stored layout. Dropping or moving one could make a
        // stream that is read by position take m_InterruptionSource, and everything after it, from
        // the wrong place.
        transfer.Align();
        TRANSFER(m_InterruptionSource);
        TRANSFER(m_OrderedInterruption);
        TRANSFER(m_CanTransitionToSelf);
        transfer.Align();
    }

    // Carries a destination and conditions but none of the timing fields of TransitionConstant.
    // ConstantCheck therefore visits it in a loop of its own, with the same Destination and
    // Conditions tests.
    template <class TransferFunction> void SelectorTransitionConstant::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Destination);
        RAVELON_TRANSFER_BLOB_ARRAY(m_ConditionConstantCount, m_ConditionConstantArray, "m_ConditionConstantArray");
    }

    template <class TransferFunction> void SelectorStateConstant::Transfer(TransferFunction& transfer)
    {
        RAVELON_TRANSFER_BLOB_ARRAY(m_TransitionConstantCount, m_TransitionConstantArray, "m_TransitionConstantArray");
        TRANSFER(m_FullPathID);
        TRANSFER(m_IsEntry);
        transfer.Align();
    }

    template <class TransferFunction> void Blend1dDataConstant::Transfer(TransferFunction& transfer)
    {
        RAVELON_TRANSFER_BLOB_ARRAY(m_ChildThresholdCount, m_ChildThresholdArray, "m_ChildThresholdArray");
    }

    template <class TransferFunction> void MotionNeighborList::Transfer(TransferFunction& transfer)
    {
        RAVELON_TRANSFER_BLOB_ARRAY(m_NeighborCount, m_NeighborArray, "m_NeighborArray");
    }

    // Each of the five arrays has a count of its own. m_ChildCount belongs to the positions here,
    // and ConstantCheck compares it with the node's count of children, which is a separate field
    // of the same name.
    template <class TransferFunction> void Blend2dDataConstant::Transfer(TransferFunction& transfer)
    {
        RAVELON_TRANSFER_BLOB_ARRAY(m_ChildCount, m_ChildPositionArray, "m_ChildPositionArray");
        RAVELON_TRANSFER_BLOB_ARRAY(m_ChildMagnitudeCount, m_ChildMagnitudeArray, "m_ChildMagnitudeArray");
        RAVELON_TRANSFER_BLOB_ARRAY(m_ChildPairVectorCount, m_ChildPairVectorArray, "m_ChildPairVectorArray");
        RAVELON_TRANSFER_BLOB_ARRAY(m_ChildPairAvgMagInvCount, m_ChildPairAvgMagInvArray, "m_ChildPairAvgMagInvArray");
        RAVELON_TRANSFER_BLOB_ARRAY(m_ChildNeighborListCount, m_ChildNeighborListArray, "m_ChildNeighborListArray");
    }

    template <class TransferFunction> void BlendDirectDataConstant::Transfer(TransferFunction& transfer)
    {
        RAVELON_TRANSFER_BLOB_ARRAY(m_ChildCount, m_ChildBlendEventIDArray, "m_ChildBlendEventIDArray");
        TRANSFER(m_NormalizedBlendValues);
        transfer.Align();
    }

    // All three blend data pointers are transferred whatever m_BlendType says; the type only
    // decides later which of them ConstantCheck requires.
    template <class TransferFunction> void BlendTreeNodeConstant::Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        TRANSFER(m_BlendType);
        TRANSFER(m_BlendEventID);
        TRANSFER(m_BlendEventYID);
        RAVELON_TRANSFER_BLOB_ARRAY(m_ChildCount, m_ChildIndices, "m_ChildIndices");
        TRANSFER(m_Blend1dData);
        TRANSFER(m_Blend2dData);
        TRANSFER(m_BlendDirectData);
        TRANSFER(m_ClipID);
        TRANSFER(m_Duration);
        TRANSFER(m_CycleOffset);
        TRANSFER(m_Mirror);
        transfer.Align();
        // The two version tests together single out version 1: version 0 passes the first and
        // fails the second, and version 2 already fails the first.
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        {
            // Version 1 kept the 1D thresholds on the node itself.
            if (transfer.StoredVersionAtMost(1) && !transfer.StoredVersionAtMost(0))
            {
                // A record that the pointer already holds is filled as it is. Otherwise one is
                // made from the transfer's allocator; a missing allocator or a refused allocation
                // leaves the pointer null.
                if (m_Blend1dData.IsNull())
                {
                    RuntimeBaseAllocator* allocator = GetTransferAllocator(transfer);
                    m_Blend1dData.Set(allocator != nullptr ? New<Blend1dDataConstant>(*allocator) : nullptr);
                }
                // The thresholds are read from the node's own field into the separate record, so
                // later code finds them in one place for old and new data. With no record to
                // receive them, the read is marked corrupted instead of going on with the
                // thresholds lost.
                if (Blend1dDataConstant* data = m_Blend1dData.Get())
                    RAVELON_TRANSFER_BLOB_ARRAY(data->m_ChildThresholdCount, data->m_ChildThresholdArray,
                                                "m_ChildThresholdArray");
                else
                    transfer.GetCachedReader().MarkCorrupted();
            }
        }
    }

    template <class TransferFunction> void BlendTreeConstant::Transfer(TransferFunction& transfer)
    {
        RAVELON_TRANSFER_BLOB_ARRAY(m_NodeCount, m_NodeArray, "m_NodeArray");
    }

    // The ID at place l of m_IDArray stands for clip l plus m_IndexOffset. StateConstant reads
    // these tables for versions up to 2.
    template <class TransferFunction> void LeafInfoConstant::Transfer(TransferFunction& transfer)
    {
        RAVELON_TRANSFER_BLOB_ARRAY(m_IDCount, m_IDArray, "m_IDArray");
        TRANSFER(m_IndexOffset);
    }

    namespace
    {
        // States stored before version 3 named their leaves' clips by ID; the leaf-info
        // table maps an ID to its position (the last match wins, as the IDs were read).
        void RemapLeafClipIDs(StateConstant& state, const LeafInfoConstant* infos, uint32_t infoCount)
        {
            for (uint32_t b = 0; b < state.m_BlendTreeCount; ++b)
            {
                // Missing trees and nodes are passed over here without an error; ConstantCheck is
                // what refuses them afterwards.
                BlendTreeConstant* tree = state.m_BlendTreeConstantArray[b].Get();
                if (tree == nullptr)
                    continue;
                for (uint32_t n = 0; n < tree->m_NodeCount; ++n)
                {
                    BlendTreeNodeConstant* node = tree->m_NodeArray[n].Get();
                    if (node == nullptr)
                        continue;
                    // The ID is copied out first because m_ClipID is overwritten while the search
                    // is still running. Comparing with the field itself could match a new position
                    // against a later ID.
                    const uint32_t stored = node->m_ClipID;
                    // The search does not stop at a match, so later hits replace earlier ones.
                    // With tables {70, 90} at offset 0 and {90} at offset 2, a stored 90 becomes 1
                    // and then 2. An ID that no table lists stays as it was stored.
                    for (uint32_t k = 0; k < infoCount; ++k)
                        for (uint32_t l = 0; l < infos[k].m_IDCount; ++l)
                            if (infos[k].m_IDArray[l] == stored)
                                node->m_ClipID = l + infos[k].m_IndexOffset;
                }
            }
        }
    } // namespace

    template <class TransferFunction> void StateConstant::Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        RAVELON_TRANSFER_BLOB_ARRAY(m_TransitionConstantCount, m_TransitionConstantArray, "m_TransitionConstantArray");
        // Holds one entry per motion set, each a position in the blend-tree array that follows, or
        // -1 for no tree. GetStateBlendTree resolves the two steps.
        RAVELON_TRANSFER_BLOB_ARRAY(m_BlendTreeConstantIndexCount, m_BlendTreeConstantIndexArray,
                                    "m_BlendTreeConstantIndexArray");
        RAVELON_TRANSFER_BLOB_ARRAY(m_BlendTreeCount, m_BlendTreeConstantArray, "m_BlendTreeConstantArray");
        TRANSFER(m_NameID);
        TRANSFER(m_PathID);
        TRANSFER(m_FullPathID);
        TRANSFER(m_TagID);
        TRANSFER(m_SpeedParamID);
        TRANSFER(m_MirrorParamID);
        TRANSFER(m_CycleOffsetParamID);
        TRANSFER(m_TimeParamID);
        TRANSFER(m_Speed);
        TRANSFER(m_CycleOffset);
        TRANSFER(m_IKOnFeet);
        TRANSFER(m_WriteDefaultValues);
        TRANSFER(m_Loop);
        TRANSFER(m_Mirror);
        transfer.Align();
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        {
            // The value from version 1 or lower is dropped in favour of 0, so this has to follow
            // the transfer of m_CycleOffset.
            if (transfer.StoredVersionAtMost(1))
                m_CycleOffset = 0.0f;
            // Covers version 1 as well, so such a state gets both steps. The leaf tables are held
            // in locals and the state keeps no pointer to them. The remap edits the nodes in
            // place, so the blend trees must have been transferred before it runs.
            if (transfer.StoredVersionAtMost(2))
            {
                uint32_t infoCount = 0;
                OffsetPtr<LeafInfoConstant> infos;
                RAVELON_TRANSFER_BLOB_ARRAY(infoCount, infos, "m_LeafInfoArray");
                RemapLeafClipIDs(*this, infos.Get(), infoCount);
            }
        }
    }

    // m_DefaultState and the plain transition destinations are positions in the state array, so
    // reordering the states means renumbering both.
    template <class TransferFunction> void StateMachineConstant::Transfer(TransferFunction& transfer)
    {
        RAVELON_TRANSFER_BLOB_ARRAY(m_StateConstantCount, m_StateConstantArray, "m_StateConstantArray");
        RAVELON_TRANSFER_BLOB_ARRAY(m_AnyStateTransitionConstantCount, m_AnyStateTransitionConstantArray,
                                    "m_AnyStateTransitionConstantArray");
        RAVELON_TRANSFER_BLOB_ARRAY(m_SelectorStateConstantCount, m_SelectorStateConstantArray,
                                    "m_SelectorStateConstantArray");
        TRANSFER(m_DefaultState);
        TRANSFER(m_SynchronizedLayerCount);
    }

    // A layer names its state machine by index, not by pointer, and
    // m_StateMachineSynchronizedLayerIndex has to lie below that machine's
    // m_SynchronizedLayerCount. Neither is tested while loading; ConstantCheck::Run does it once
    // layers and machines are all there.
    template <class TransferFunction> void LayerConstant::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_StateMachineIndex);
        TRANSFER(m_StateMachineSynchronizedLayerIndex);
        TRANSFER(m_BodyMask);
        TRANSFER(m_SkeletonMask);
        TRANSFER(m_Binding);
        // The stored name carries the cast it was once written with.
        transfer.Transfer(m_LayerBlendingMode, "(int&)m_LayerBlendingMode");
        TRANSFER(m_DefaultWeight);
        TRANSFER(m_IKPass);
        TRANSFER(m_SyncedLayerAffectsTiming);
        transfer.Align();
    }

    template <class TransferFunction> void ControllerConstant::Transfer(TransferFunction& transfer)
    {
        RAVELON_TRANSFER_BLOB_ARRAY(m_LayerCount, m_LayerArray, "m_LayerArray");
        RAVELON_TRANSFER_BLOB_ARRAY(m_StateMachineCount, m_StateMachineArray, "m_StateMachineArray");
        // m_Values describes the parameters, with a type and an index for each, and
        // m_DefaultValues holds the values in one array per type. The two have to agree, which
        // ConstantCheck::Values verifies.
        TRANSFER(m_Values);
        TRANSFER(m_DefaultValues);
    }

    RAVELON_INSTANTIATE_TRANSFER(float2)
    RAVELON_INSTANTIATE_TRANSFER(HumanPoseMask)
    RAVELON_INSTANTIATE_TRANSFER(ConditionConstant)
    RAVELON_INSTANTIATE_TRANSFER(TransitionConstant)
    RAVELON_INSTANTIATE_TRANSFER(SelectorTransitionConstant)
    RAVELON_INSTANTIATE_TRANSFER(SelectorStateConstant)
    RAVELON_INSTANTIATE_TRANSFER(Blend1dDataConstant)
    RAVELON_INSTANTIATE_TRANSFER(MotionNeighborList)
    RAVELON_INSTANTIATE_TRANSFER(Blend2dDataConstant)
    RAVELON_INSTANTIATE_TRANSFER(BlendDirectDataConstant)
    RAVELON_INSTANTIATE_TRANSFER(BlendTreeNodeConstant)
    RAVELON_INSTANTIATE_TRANSFER(BlendTreeConstant)
    RAVELON_INSTANTIATE_TRANSFER(LeafInfoConstant)
    RAVELON_INSTANTIATE_TRANSFER(StateConstant)
    RAVELON_INSTANTIATE_TRANSFER(StateMachineConstant)
    RAVELON_INSTANTIATE_TRANSFER(LayerConstant)
    RAVELON_INSTANTIATE_TRANSFER(ControllerConstant)

    namespace animation
    {
        // Frees three blocks: the two pointer arrays and the constant itself. The layers and state
        // machines that the arrays point to are not released here. The constant goes last because
        // the array addresses are read out of it. A null constant does nothing.
        void DestroyControllerConstantArrays(ControllerConstant* constant, RuntimeBaseAllocator& allocator)
        {
            if (constant == nullptr)
                return;
            memory::DeallocateIfNotNull(constant->m_LayerArray.Get(), allocator);
            memory::DeallocateIfNotNull(constant->m_StateMachineArray.Get(), allocator);
            allocator.Deallocate(constant);
        }

        // Goes from motion set to tree index and from there to the tree. With index entries {0,
        // -1}, set 0 gives the first tree, while sets 1 and 2 both give null, so callers have to
        // expect null for a set without a tree as well as for one out of range.
        const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t motionSet)
        {
            if (motionSet >= state.m_BlendTreeConstantIndexCount)
                return nullptr;
            const int32_t index = state.m_BlendTreeConstantIndexArray[motionSet];
            if (index < 0 || uint32_t(index) >= state.m_BlendTreeCount)
                return nullptr;
            return state.m_BlendTreeConstantArray[uint32_t(index)].Get();
        }
    } // namespace animation
} // namespace ravelon

namespace ravelon
{
    namespace animation
    {
        namespace
        {
            // Walks a constant from its parameters through the machines to the layers and stops at
            // the first problem. Fail records the message where the problem is found, so the outer
            // methods pass false on without a message of their own. The constant is held by
            // reference and only read.
            struct ConstantCheck
            {
                const ControllerConstant& constant;
                uint32_t clipCount;
                const char* reason = nullptr;

                // Returns false so that it can stand in a return statement or behind ||. A message
                // that is already set is kept.
                bool Fail(const char* why)
                {
                    if (reason == nullptr)
                        reason = why;
                    return false;
                }

                bool Destination(uint32_t destination, const StateMachineConstant& machine)
                {
                    // kNoneID is let through before the ranges are tried. The rest is split at
                    // kSelectorStateEncoding: that base plus 2 means selector 2 and needs at least
                    // 3 selectors, while a plain 2 means state 2 and needs at least 3 states. The
                    // subtraction cannot wrap, as it runs only for values at or above the base.
                    if (destination == kNoneID)
                        return true;
                    if (destination >= kSelectorStateEncoding)
                        return destination - kSelectorStateEncoding < machine.m_SelectorStateConstantCount ||
                               Fail("a transition leads to a selector that does not exist");
                    return destination < machine.m_StateConstantCount ||
                           Fail("a transition leads to a state that does not exist");
                }

                // With a count of 0 the array pointer is never touched, so a transition without
                // conditions may hold a null array.
                bool Conditions(const OffsetPtr<ConditionConstant>* conditions, uint32_t count)
                {
                    for (uint32_t c = 0; c < count; ++c)
                    {
                        const ConditionConstant* condition = conditions[c].Get();
                        if (condition == nullptr)
                            return Fail("a condition is missing");
                        if (FindValueIndex(constant.m_Values.Get(), condition->m_EventID) < 0)
                            return Fail("a condition reads a parameter that does not exist");
                    }
                    return true;
                }

                // Serves both the transitions of a state and the any-state transitions of a
                // machine. The machine is passed along because destinations are numbered within
                // one machine, not across the controller.
                bool Transitions(const OffsetPtr<TransitionConstant>* transitions, uint32_t count,
                                 const StateMachineConstant& machine)
                {
                    for (uint32_t t = 0; t < count; ++t)
                    {
                        const TransitionConstant* transition = transitions[t].Get();
                        if (transition == nullptr)
                            return Fail("a transition is missing");
                        if (!Destination(transition->m_DestinationState, machine) ||
                            !Conditions(transition->m_ConditionConstantArray.Get(),
                                        transition->m_ConditionConstantCount))
                            return false;
                    }
                    return true;
                }

                bool BlendTree(const BlendTreeConstant& tree)
                {
                    for (uint32_t n = 0; n < tree.m_NodeCount; ++n)
                    {
                        const BlendTreeNodeConstant* node = tree.m_NodeArray[n].Get();
                        if (node == nullptr)
                            return Fail("a blend-tree node is missing");
                        if (node->IsLeaf())
                        {
                            // A leaf's m_ClipID is taken as a position, so with 4 clips the values
                            // 0 to 3 pass. States that stored clip IDs must have been through
                            // RemapLeafClipIDs by now.
                            if (node->m_ClipID >= clipCount)
                                return Fail("a blend-tree leaf names a clip that does not exist");
                            continue;
                        }
                        // A child has to come after its parent in the node array: in a tree of 5
                        // nodes, node 2 may name 3 or 4, but not itself or node 1. As every link
                        // leads forward, a descent through the children cannot loop.
                        for (uint32_t k = 0; k < node->m_ChildCount; ++k)
                            if (node->m_ChildIndices[k] >= tree.m_NodeCount || node->m_ChildIndices[k] <= n)
                                return Fail("a blend-tree child lies outside its tree");
                        // A blend node without children needs no blend data and is accepted before
                        // its m_BlendType is looked at.
                        if (node->m_ChildCount == 0)
                            continue;
                        const uint32_t children = node->m_ChildCount;
                        // Only the data record that fits the blend type is required. Its array may
                        // be longer than the list of children but not shorter: 3 children need at
                        // least 3 thresholds, positions or blend event IDs.
                        switch (node->m_BlendType)
                        {
                        case kBlendSimple1D:
                        {
                            const Blend1dDataConstant* data = node->m_Blend1dData.Get();
                            if (data == nullptr || data->m_ChildThresholdCount < children)
                                return Fail("a 1D blend node has fewer thresholds than children");
                            break;
                        }
                        // The three 2D kinds share one data record, and the count tested is that
                        // of the child positions.
                        case kBlendSimpleDirectional2D:
                        case kBlendFreeformDirectional2D:
                        case kBlendFreeformCartesian2D:
                        {
                            const Blend2dDataConstant* data = node->m_Blend2dData.Get();
                            if (data == nullptr || data->m_ChildCount < children)
                                return Fail("a 2D blend node has fewer positions than children");
                            break;
                        }
                        case kBlendDirect:
                        {
                            const BlendDirectDataConstant* data = node->m_BlendDirectData.Get();
                            if (data == nullptr || data->m_ChildCount < children)
                                return Fail("a direct blend node has fewer parameters than children");
                            break;
                        }
                        default:
                            return Fail("a blend node has an unknown kind");
                        }
                    }
                    return true;
                }

                bool State(const StateConstant& state, const StateMachineConstant& machine)
                {
                    // -1 is legal and means that the state has no tree for that motion set; any
                    // other negative value is refused.
                    for (uint32_t i = 0; i < state.m_BlendTreeConstantIndexCount; ++i)
                    {
                        const int32_t index = state.m_BlendTreeConstantIndexArray[i];
                        if (index != -1 && (index < 0 || uint32_t(index) >= state.m_BlendTreeCount))
                            return Fail("a state names a blend tree it does not have");
                    }
                    // Each tree is checked, even one that no index entry names.
                    for (uint32_t b = 0; b < state.m_BlendTreeCount; ++b)
                    {
                        const BlendTreeConstant* tree = state.m_BlendTreeConstantArray[b].Get();
                        if (tree == nullptr)
                            return Fail("a blend tree is missing");
                        if (!BlendTree(*tree))
                            return false;
                    }
                    return Transitions(state.m_TransitionConstantArray.Get(), state.m_TransitionConstantCount, machine);
                }

                bool Machine(const StateMachineConstant& machine)
                {
                    // A machine without states passes with any m_DefaultState, since there is no
                    // state for it to name.
                    if (machine.m_StateConstantCount != 0 && machine.m_DefaultState >= machine.m_StateConstantCount)
                        return Fail("the default state does not exist");
                    // One motion set per layer that plays the machine: more would size memories for
                    // layers that do not exist.
                    if (machine.m_SynchronizedLayerCount > constant.m_LayerCount)
                        return Fail("a state machine has more synchronized layers than the controller has layers");
                    for (uint32_t s = 0; s < machine.m_StateConstantCount; ++s)
                    {
                        const StateConstant* state = machine.m_StateConstantArray[s].Get();
                        if (state == nullptr)
                            return Fail("a state is missing");
                        if (!State(*state, machine))
                            return false;
                    }
                    if (!Transitions(machine.m_AnyStateTransitionConstantArray.Get(),
                                     machine.m_AnyStateTransitionConstantCount, machine))
                        return false;
                    for (uint32_t k = 0; k < machine.m_SelectorStateConstantCount; ++k)
                    {
                        const SelectorStateConstant* selector = machine.m_SelectorStateConstantArray[k].Get();
                        if (selector == nullptr)
                            return Fail("a selector is missing");
                        for (uint32_t t = 0; t < selector->m_TransitionConstantCount; ++t)
                        {
                            const SelectorTransitionConstant* transition = selector->m_TransitionConstantArray[t].Get();
                            if (transition == nullptr)
                                return Fail("a selector transition is missing");
                            if (!Destination(transition->m_Destination, machine) ||
                                !Conditions(transition->m_ConditionConstantArray.Get(),
                                            transition->m_ConditionConstantCount))
                                return false;
                        }
                    }
                    return true;
                }

                bool Values()
                {
                    const ValueArrayConstant* values = constant.m_Values.Get();
                    const ValueArray* defaults = constant.m_DefaultValues.Get();
                    // Without parameters the default values are not needed, so they may be
                    // missing.
                    if (values == nullptr || values->m_Count == 0)
                        return true;
                    if (defaults == nullptr)
                        return Fail("the parameters have no default values");
                    for (uint32_t i = 0; i < values->m_Count; ++i)
                    {
                        const ValueConstant& entry = values->m_ValueArray[i];
                        uint32_t limit = 0;
                        // m_Index counts within the array of its own type, so a float and an int
                        // parameter may both have index 0. Bools and triggers share the bool array
                        // and its limit. With 2 default floats, a float parameter may use index 0
                        // or 1.
                        switch (entry.m_Type)
                        {
                        case kFloatType:
                            limit = defaults->m_FloatCount;
                            break;
                        case kInt32Type:
                            limit = defaults->m_IntCount;
                            break;
                        case kBoolType:
                        case kTriggerType:
                            limit = defaults->m_BoolCount;
                            break;
                        case kPositionType:
                            limit = defaults->m_PositionCount;
                            break;
                        case kQuaternionType:
                            limit = defaults->m_QuaternionCount;
                            break;
                        case kScaleType:
                            limit = defaults->m_ScaleCount;
                            break;
                        default:
                            return Fail("a parameter has an unknown kind");
                        }
                        if (entry.m_Index >= limit)
                            return Fail("a parameter's value lies outside the default values");
                    }
                    return true;
                }

                bool Run()
                {
                    if (!Values())
                        return false;
                    // Machines are checked before layers because the layer loop uses its machine
                    // without a null test; this loop has already refused a missing one.
                    for (uint32_t j = 0; j < constant.m_StateMachineCount; ++j)
                    {
                        const StateMachineConstant* machine = constant.m_StateMachineArray[j].Get();
                        if (machine == nullptr)
                            return Fail("a state machine is missing");
                        if (!Machine(*machine))
                            return false;
                    }
                    for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
                    {
                        const LayerConstant* layer = constant.m_LayerArray[i].Get();
                        if (layer == nullptr)
                            return Fail("a layer is missing");
                        // A layer may play no state machine at all. Its synchronized index then
                        // has nothing to be measured against and is not tested.
                        if (layer->m_StateMachineIndex == kNoneID)
                            continue;
                        if (layer->m_StateMachineIndex >= constant.m_StateMachineCount)
                            return Fail("a layer plays a state machine that does not exist");
                        const StateMachineConstant* machine =
                            constant.m_StateMachineArray[layer->m_StateMachineIndex].Get();
                        // The index counts from 0, so a machine with an m_SynchronizedLayerCount
                        // of 2 accepts layers with index 0 or 1, and one with a count of 0 accepts
                        // no layer.
                        if (layer->m_StateMachineSynchronizedLayerIndex >= machine->m_SynchronizedLayerCount)
                            return Fail("a layer's synchronized index lies outside its state machine");
                    }
                    return true;
                }
            };
        } // namespace

        bool IsControllerConstantWellFormed(const ControllerConstant& constant, uint32_t clipCount, const char** reason)
        {
            ConstantCheck check{constant, clipCount};
            const bool ok = check.Run();
            // Written on success too, as null, which clears an old message in the caller's
            // variable. The text is a string literal, so the caller must not free it.
            if (reason != nullptr)
                *reason = check.reason;
            return ok;
        }
    } // namespace animation
} // namespace ravelon
