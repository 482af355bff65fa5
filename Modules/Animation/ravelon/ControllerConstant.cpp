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
        transfer.Align();
        TRANSFER(m_InterruptionSource);
        TRANSFER(m_OrderedInterruption);
        TRANSFER(m_CanTransitionToSelf);
        transfer.Align();
    }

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
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        {
            // Version 1 kept the 1D thresholds on the node itself.
            if (transfer.StoredVersionAtMost(1) && !transfer.StoredVersionAtMost(0))
            {
                if (m_Blend1dData.IsNull())
                {
                    RuntimeBaseAllocator* allocator = GetTransferAllocator(transfer);
                    m_Blend1dData.Set(allocator != nullptr ? New<Blend1dDataConstant>(*allocator) : nullptr);
                }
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
                BlendTreeConstant* tree = state.m_BlendTreeConstantArray[b].Get();
                if (tree == nullptr)
                    continue;
                for (uint32_t n = 0; n < tree->m_NodeCount; ++n)
                {
                    BlendTreeNodeConstant* node = tree->m_NodeArray[n].Get();
                    if (node == nullptr)
                        continue;
                    const uint32_t stored = node->m_ClipID;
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
            if (transfer.StoredVersionAtMost(1))
                m_CycleOffset = 0.0f;
            if (transfer.StoredVersionAtMost(2))
            {
                uint32_t infoCount = 0;
                OffsetPtr<LeafInfoConstant> infos;
                RAVELON_TRANSFER_BLOB_ARRAY(infoCount, infos, "m_LeafInfoArray");
                RemapLeafClipIDs(*this, infos.Get(), infoCount);
            }
        }
    }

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
        void DestroyControllerConstantArrays(ControllerConstant* constant, RuntimeBaseAllocator& allocator)
        {
            if (constant == nullptr)
                return;
            memory::DeallocateIfNotNull(constant->m_LayerArray.Get(), allocator);
            memory::DeallocateIfNotNull(constant->m_StateMachineArray.Get(), allocator);
            allocator.Deallocate(constant);
        }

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
