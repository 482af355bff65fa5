/*
 * Builds, frees, flattens and copies the per-instance data of an animation controller, sized from
 * its constant data. A controller memory holds the state that can be transferred to a blob or
 * copied to another instance, while the workspace and input are separate allocations that neither
 * path touches. Each Create function takes a RuntimeBaseAllocator and returns null when an
 * allocation fails, after handing back what it had made; the matching Destroy function must get
 * the same allocator. Array counts are kept in step with the arrays that exist, because the
 * Destroy functions loop by those counts.
 */
#include "Modules/Animation/ravelon/ControllerMemory.h"

#include "Modules/Animation/ravelon/BlobTransfer.h"

#include <algorithm>

namespace ravelon
{
    // Hands each listed member to the transfer object, which either measures or writes it. A
    // member added to the struct reaches the blob only if it is listed here too, whereas
    // CopyControllerMemoryState picks it up through plain struct assignment.
    template <class TransferFunction> void StateMachineMemory::Transfer(TransferFunction& transfer)
    {
        // The count and the array go together, since the array alone doesn't carry its length. The
        // name string differs from the member name, so a search for one won't find the other.
        RAVELON_TRANSFER_BLOB_ARRAY(m_MotionSetCount, m_MotionSetAutoWeightArray, "m_SynchronizedLayerAutoWeightArray");
        TRANSFER(m_CurrentStateIndex);
        TRANSFER(m_NextStateIndex);
        TRANSFER(m_ExitedStateIndex);
        TRANSFER(m_PreviousNextStateIndex);
        TRANSFER(m_TransitionIndex);
        TRANSFER(m_TransitionList);
        TRANSFER(m_NotificationFlags);
        TRANSFER(m_CurrentStateTime);
        TRANSFER(m_NextStateTime);
        TRANSFER(m_PreviousNextStateTime);
        TRANSFER(m_ExitedStateTime);
        TRANSFER(m_CurrentStateLength);
        TRANSFER(m_NextStateLength);
        TRANSFER(m_NextBlendLength);
        TRANSFER(m_ExitedStateLength);
        TRANSFER(m_PreviousNextStateLength);
        TRANSFER(m_CurrentSpeedParameter);
        TRANSFER(m_NextSpeedParameter);
        TRANSFER(m_ExitedSpeedParameter);
        TRANSFER(m_PreviousNextSpeedParameter);
        TRANSFER(m_TransitionStartTime);
        TRANSFER(m_TransitionTime);
        TRANSFER(m_TransitionDuration);
        TRANSFER(m_TransitionOffset);
        TRANSFER(m_SourceFrozen);
        TRANSFER(m_InTransition);
        TRANSFER(m_RequestedTransition);
        TRANSFER(m_StateRequestPending);
        TRANSFER(m_FixedDuration);
        TRANSFER(m_SwapPending);
        TRANSFER(m_RestoredFromRecording);
    }

    // Covers the two counted arrays first, each paired with its own count, then the values and the
    // two flags. The layer count and the state machine count are independent of each other.
    template <class TransferFunction> void ControllerMemory::Transfer(TransferFunction& transfer)
    {
        RAVELON_TRANSFER_BLOB_ARRAY(m_StateMachineCount, m_StateMachineMemory, "m_StateMachineMemory");
        RAVELON_TRANSFER_BLOB_ARRAY(m_LayerCount, m_LayerWeights, "m_LayerWeights");
        TRANSFER(m_Values);
        TRANSFER(m_UpdateState);
        TRANSFER(m_StateFromRecording);
    }

    // Blob-only: measured and flattened, never stored.
    template void StateMachineMemory::Transfer(BlobSize&);
    // The template bodies live in this source file, so a new kind of transfer object needs its own
    // pair of instantiations here, or callers elsewhere will not link.
    template void StateMachineMemory::Transfer(BlobWriter&);
    template void ControllerMemory::Transfer(BlobSize&);
    template void ControllerMemory::Transfer(BlobWriter&);

    // Makes the memory of one state machine, positioned on its default state. Null means an
    // allocation failed; a machine without synchronized layers still gets a valid memory, just
    // without a weight array.
    StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, RuntimeBaseAllocator& allocator)
    {
        StateMachineMemory* memory = New<StateMachineMemory>(allocator, 8);
        if (memory == nullptr)
            return nullptr;
        if (constant.m_SynchronizedLayerCount != 0)
        {
            float* weights = NewArray<float>(allocator, constant.m_SynchronizedLayerCount, 4);
            if (weights == nullptr)
            {
                // The weights are a separate allocation, so the half-built memory has to be
                // returned here or it would leak.
                allocator.Deallocate(memory);
                return nullptr;
            }
            memory->m_MotionSetAutoWeightArray.Set(weights);
        }
        // This count is the length of the weight array. The blob transfer and
        // CopyControllerMemoryState both use it as the number of floats to read, so it must never
        // exceed what was allocated above.
        memory->m_MotionSetCount = constant.m_SynchronizedLayerCount;
        memory->m_CurrentStateIndex = constant.m_DefaultState;
        return memory;
    }

    // Accepts null, which lets DestroyControllerMemory pass slots that were never filled. The
    // weights go first because their pointer is read from the memory being freed.
    void DestroyStateMachineMemory(StateMachineMemory* memory, RuntimeBaseAllocator& allocator)
    {
        if (memory == nullptr)
            return;
        memory::DeallocateIfNotNull(memory->m_MotionSetAutoWeightArray.Get(), allocator);
        allocator.Deallocate(memory);
    }

    StateMachineOutput* CreateStateMachineOutput(RuntimeBaseAllocator& allocator)
    {
        return New<StateMachineOutput>(allocator, 8);
    }

    void DestroyStateMachineOutput(StateMachineOutput* output, RuntimeBaseAllocator& allocator)
    {
        memory::DeallocateIfNotNull(output, allocator);
    }

    namespace
    {
        // Finds the node count of the largest blend tree in any state, so that one workspace can
        // serve whichever tree is playing. Trees of 3, 7 and 5 nodes give 7; null states and null
        // trees are skipped, and a machine with no trees gives 0.
        uint32_t MaxBlendTreeNodeCount(const StateMachineConstant& constant)
        {
            uint32_t most = 0;
            for (uint32_t s = 0; s < constant.m_StateConstantCount; ++s)
                if (const StateConstant* state = constant.m_StateConstantArray[s].Get())
                    for (uint32_t b = 0; b < state->m_BlendTreeCount; ++b)
                        if (const BlendTreeConstant* tree = state->m_BlendTreeConstantArray[b].Get())
                            most = std::max(most, tree->m_NodeCount);
            return most;
        }

        // Frees a set whether it is complete or only partly built. The objects are released before
        // the pointer arrays, because the arrays are the only place those pointers are kept.
        void DestroyWorkSet(BlendTreeWorkSet* set, RuntimeBaseAllocator& allocator)
        {
            if (set == nullptr)
                return;
            for (uint32_t i = 0; i < set->m_Count; ++i)
            {
                if (set->m_Inputs != nullptr)
                    DestroyBlendTreeInput(set->m_Inputs[i], allocator);
                if (set->m_Outputs != nullptr)
                    DestroyBlendTreeOutput(set->m_Outputs[i], allocator);
                if (set->m_Workspaces != nullptr)
                    DestroyBlendTreeWorkspace(set->m_Workspaces[i], allocator);
            }
            memory::DeallocateIfNotNull(set->m_Inputs, allocator);
            memory::DeallocateIfNotNull(set->m_Outputs, allocator);
            memory::DeallocateIfNotNull(set->m_Workspaces, allocator);
            allocator.Deallocate(set);
        }

        // Builds one input, output and workspace for each of count entries, all with the same
        // capacities. A count of 0 yields an empty set, not null, so callers can treat null purely
        // as an allocation failure.
        BlendTreeWorkSet* CreateWorkSet(uint32_t count, uint32_t nodeCapacity, uint32_t leafCapacity,
                                        RuntimeBaseAllocator& allocator)
        {
            BlendTreeWorkSet* set = New<BlendTreeWorkSet>(allocator, 8);
            if (set == nullptr || count == 0)
                return set;
            set->m_Inputs = NewArray<BlendTreeInput*>(allocator, count, 8);
            set->m_Outputs = NewArray<BlendTreeOutput*>(allocator, count, 8);
            set->m_Workspaces = NewArray<BlendTreeWorkspace*>(allocator, count, 8);
            if (set->m_Inputs == nullptr || set->m_Outputs == nullptr || set->m_Workspaces == nullptr)
            {
                DestroyWorkSet(set, allocator);
                return nullptr;
            }
            // Set only once all three arrays exist, so a cleanup before this point has no entries
            // to visit. From here on a cleanup visits all count slots, including those the loop
            // hasn't reached, which relies on NewArray leaving them null.
            set->m_Count = count;
            for (uint32_t i = 0; i < count; ++i)
            {
                set->m_Inputs[i] = CreateBlendTreeInput(allocator);
                set->m_Outputs[i] = CreateBlendTreeOutput(leafCapacity, allocator);
                set->m_Workspaces[i] = CreateBlendTreeWorkspace(nodeCapacity, allocator);
                if (set->m_Inputs[i] == nullptr || set->m_Outputs[i] == nullptr || set->m_Workspaces[i] == nullptr)
                {
                    DestroyWorkSet(set, allocator);
                    return nullptr;
                }
            }
            return set;
        }
    } // namespace

    // Makes the working storage of one state machine, with one blend tree entry per synchronized
    // layer. The leaf capacity comes from the caller, normally MaxStateMachineLeafCount for the
    // same constant, while the node capacity is worked out here.
    StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, uint32_t leafCapacity,
                                                       RuntimeBaseAllocator& allocator)
    {
        StateMachineWorkspace* workspace = New<StateMachineWorkspace>(allocator, 8);
        if (workspace == nullptr)
            return nullptr;
        workspace->m_BlendTrees =
            CreateWorkSet(constant.m_SynchronizedLayerCount, MaxBlendTreeNodeCount(constant), leafCapacity, allocator);
        // An empty set is not null, so a machine with no synchronized layers passes this test.
        if (workspace->m_BlendTrees == nullptr)
        {
            allocator.Deallocate(workspace);
            return nullptr;
        }
        workspace->m_LeafCapacity = leafCapacity;
        return workspace;
    }

    // Frees the blend tree set and the workspace itself. The value constant and the trigger array
    // it may point to are left alone: the first belongs to the controller constant, the second to
    // the controller workspace.
    void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, RuntimeBaseAllocator& allocator)
    {
        if (workspace == nullptr)
            return;
        DestroyWorkSet(workspace->m_BlendTrees, allocator);
        allocator.Deallocate(workspace);
    }

    // Finds the most leaves any state's blend tree has on any synchronized layer. Outputs made
    // with this capacity fit every state the machine can enter. If the trees looked up have 2, 6
    // and 4 leaves the result is 6; with no states or no layers it is 0.
    uint32_t MaxStateMachineLeafCount(const StateMachineConstant& constant)
    {
        uint32_t most = 0;
        for (uint32_t s = 0; s < constant.m_StateConstantCount; ++s)
        {
            const StateConstant* state = constant.m_StateConstantArray[s].Get();
            if (state == nullptr)
                continue;
            for (uint32_t m = 0; m < constant.m_SynchronizedLayerCount; ++m)
                if (const BlendTreeConstant* tree = animation::GetStateBlendTree(*state, m))
                    most = std::max(most, CountBlendTreeLeaves(*tree));
        }
        return most;
    }

    // Returns the index of the first state for which id equals the full path, path or name ID, or
    // -1 if there is none. State order decides, not the kind of ID: if state 0 matches by name and
    // state 3 by full path, the result is 0. Null states are passed over but still count towards
    // the index.
    int32_t FindStateByID(const StateMachineConstant& constant, uint32_t id)
    {
        for (uint32_t s = 0; s < constant.m_StateConstantCount; ++s)
        {
            const StateConstant* state = constant.m_StateConstantArray[s].Get();
            if (state != nullptr && (state->m_FullPathID == id || state->m_PathID == id || state->m_NameID == id))
                return int32_t(s);
        }
        return -1;
    }

    namespace animation
    {
        // Works in two stages: first the memory with its slot, weight and value arrays, then the
        // layer weights and one memory per state machine. The complete flag stops further
        // allocations after the first failure, so one cleanup branch covers all of the first
        // stage.
        ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, RuntimeBaseAllocator& allocator)
        {
            ControllerMemory* memory = New<ControllerMemory>(allocator, 8);
            if (memory == nullptr)
                return nullptr;
            memory->m_LayerCount = constant.m_LayerCount;
            memory->m_StateMachineCount = constant.m_StateMachineCount;
            bool complete = true;
            if (constant.m_StateMachineCount != 0)
            {
                OffsetPtr<StateMachineMemory>* slots =
                    ConstructOffsetPtrArray<StateMachineMemory>(allocator, constant.m_StateMachineCount, nullptr);
                memory->m_StateMachineMemory.Set(slots);
                // The slots are still empty here and are filled at the end. A failure in between
                // is harmless because DestroyStateMachineMemory ignores null.
                complete = slots != nullptr;
            }
            if (complete && constant.m_LayerCount != 0)
            {
                float* weights = NewArray<float>(allocator, constant.m_LayerCount, 4);
                memory->m_LayerWeights.Set(weights);
                complete = weights != nullptr;
            }
            if (complete)
            {
                ValueArray* values = ValueArray::CreateFromConstant(constant.m_Values.Get(), allocator);
                memory->m_Values.Set(values);
                complete = values != nullptr;
                // Default values are optional. Without them the array stays as CreateFromConstant
                // made it.
                if (values != nullptr && constant.m_DefaultValues.Get() != nullptr)
                    ValueArrayCopy(*constant.m_DefaultValues.Get(), *values);
            }
            if (!complete)
            {
                // What was made so far goes back; counts say how far the arrays got.
                if (memory->m_StateMachineMemory.IsNull())
                    memory->m_StateMachineCount = 0;
                // DestroyControllerMemory loops over the slots by count, so the counts are made to
                // agree with the arrays before it runs.
                if (memory->m_LayerWeights.IsNull())
                    memory->m_LayerCount = 0;
                DestroyControllerMemory(memory, allocator);
                return nullptr;
            }
            for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
            {
                const LayerConstant* layer = constant.m_LayerArray[i].Get();
                // A null layer gets weight 0, so each entry of the array is written.
                memory->m_LayerWeights[i] = layer != nullptr ? layer->m_DefaultWeight : 0.0f;
            }
            for (uint32_t j = 0; j < constant.m_StateMachineCount; ++j)
            {
                const StateMachineConstant* machine = constant.m_StateMachineArray[j].Get();
                StateMachineMemory* machineMemory =
                    machine != nullptr ? CreateStateMachineMemory(*machine, allocator) : nullptr;
                // A null machine in the constant is allowed and leaves its slot null; only a
                // machine that exists but couldn't be allocated counts as a failure. On failure
                // the machines already stored are freed through their slots.
                if (machine != nullptr && machineMemory == nullptr)
                {
                    DestroyControllerMemory(memory, allocator);
                    return nullptr;
                }
                memory->m_StateMachineMemory[j].Set(machineMemory);
            }
            return memory;
        }

        // Takes a memory built by CreateControllerMemory, complete or partial, and frees each of
        // its separately allocated parts. The machine memories go before the slot array, since
        // their pointers are read from it, and the memory itself goes last.
        void DestroyControllerMemory(ControllerMemory* memory, RuntimeBaseAllocator& allocator)
        {
            if (memory == nullptr)
                return;
            if (OffsetPtr<StateMachineMemory>* slots = memory->m_StateMachineMemory.Get())
            {
                for (uint32_t j = 0; j < memory->m_StateMachineCount; ++j)
                    DestroyStateMachineMemory(slots[j].Get(), allocator);
                allocator.Deallocate(slots);
            }
            DestroyValueArray(memory->m_Values.Get(), allocator);
            memory::DeallocateIfNotNull(memory->m_LayerWeights.Get(), allocator);
            allocator.Deallocate(memory);
        }

        // Allocates the scratch data a controller needs beside its memory. State machines get
        // their own workspace and output, while the layer weight buffer and the trigger array are
        // allocated once per controller. As in CreateControllerMemory, the complete flag carries a
        // failure down to a single cleanup branch.
        ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant,
                                                       RuntimeBaseAllocator& allocator)
        {
            ControllerWorkspace* workspace = New<ControllerWorkspace>(allocator, 8);
            if (workspace == nullptr)
                return nullptr;
            const uint32_t machines = constant.m_StateMachineCount;
            bool complete = true;
            if (machines != 0)
            {
                workspace->m_StateMachineWorkspace = NewArray<StateMachineWorkspace*>(allocator, machines, 8);
                workspace->m_StateMachineOutput = NewArray<StateMachineOutput*>(allocator, machines, 8);
                complete = workspace->m_StateMachineWorkspace != nullptr && workspace->m_StateMachineOutput != nullptr;
                // The count is stored only when both arrays exist, because
                // DestroyControllerWorkspace indexes both of them in the same loop.
                if (complete)
                    workspace->m_StateMachineCount = machines;
            }
            // One weight buffer is sized for the machine with the most synchronized layers.
            // Machines with 2, 5 and 3 layers lead to 5 floats, not 10, so its contents can't be
            // kept for several machines at once.
            uint32_t synchronized = 0;
            for (uint32_t j = 0; j < machines; ++j)
                if (const StateMachineConstant* machine = constant.m_StateMachineArray[j].Get())
                    synchronized = std::max(synchronized, machine->m_SynchronizedLayerCount);
            if (complete && synchronized != 0)
            {
                workspace->m_SynchronizedLayerWeights = NewArray<float>(allocator, synchronized, 4);
                complete = workspace->m_SynchronizedLayerWeights != nullptr;
            }
            for (uint32_t j = 0; complete && j < workspace->m_StateMachineCount; ++j)
            {
                const StateMachineConstant* machine = constant.m_StateMachineArray[j].Get();
                if (machine == nullptr)
                    continue;
                workspace->m_StateMachineWorkspace[j] =
                    CreateStateMachineWorkspace(*machine, MaxStateMachineLeafCount(*machine), allocator);
                workspace->m_StateMachineOutput[j] = CreateStateMachineOutput(allocator);
                // Both pointers are already stored in their slots when this is tested, so if only
                // one of the two was created the cleanup still finds and frees it.
                complete = workspace->m_StateMachineWorkspace[j] != nullptr && workspace->m_StateMachineOutput[j];
                // This pointer is borrowed from the controller constant, which therefore has to
                // outlive the workspace's use of it.
                if (complete)
                    workspace->m_StateMachineWorkspace[j]->m_ValuesConstant = constant.m_Values.Get();
            }
            // Counts the bool and trigger values together, which gives one byte for each of them.
            // Values of type float, bool, trigger and int give 2 bytes. Index this array by
            // position among those values, not by position in the whole value list.
            uint32_t booleans = 0;
            if (const ValueArrayConstant* values = constant.m_Values.Get())
                for (uint32_t i = 0; i < values->m_Count; ++i)
                    if (values->m_ValueArray[i].m_Type == kBoolType || values->m_ValueArray[i].m_Type == kTriggerType)
                        ++booleans;
            if (complete && booleans != 0)
            {
                workspace->m_TriggerConsumed = NewArray<uint8_t>(allocator, booleans, 1);
                complete = workspace->m_TriggerConsumed != nullptr;
                // All machine workspaces point at the same array, so a mark made through one is
                // seen by the others. The controller workspace owns it and frees it once.
                for (uint32_t j = 0; complete && j < workspace->m_StateMachineCount; ++j)
                    if (workspace->m_StateMachineWorkspace[j] != nullptr)
                        workspace->m_StateMachineWorkspace[j]->m_TriggerConsumed = workspace->m_TriggerConsumed;
            }
            if (!complete)
            {
                DestroyControllerWorkspace(workspace, allocator);
                return nullptr;
            }
            return workspace;
        }

        // Also serves as the cleanup for a partly built workspace, where slots may be null. The
        // per-machine objects must go before the two arrays that hold their pointers.
        void DestroyControllerWorkspace(ControllerWorkspace* workspace, RuntimeBaseAllocator& allocator)
        {
            if (workspace == nullptr)
                return;
            for (uint32_t j = 0; j < workspace->m_StateMachineCount; ++j)
            {
                DestroyStateMachineOutput(workspace->m_StateMachineOutput[j], allocator);
                DestroyStateMachineWorkspace(workspace->m_StateMachineWorkspace[j], allocator);
            }
            memory::DeallocateIfNotNull(workspace->m_SynchronizedLayerWeights, allocator);
            memory::DeallocateIfNotNull(workspace->m_TriggerConsumed, allocator);
            memory::DeallocateIfNotNull(workspace->m_StateMachineWorkspace, allocator);
            memory::DeallocateIfNotNull(workspace->m_StateMachineOutput, allocator);
            allocator.Deallocate(workspace);
        }

        // Makes the input with one GotoStateInfo per layer. A controller with no layers gets an
        // input without an array, so null still means only that an allocation failed.
        ControllerInput* CreateControllerInput(const ControllerConstant& constant, RuntimeBaseAllocator& allocator)
        {
            ControllerInput* input = New<ControllerInput>(allocator, 8);
            if (input == nullptr || constant.m_LayerCount == 0)
                return input;
            input->m_GotoStateInfos = NewArray<GotoStateInfo>(allocator, constant.m_LayerCount, 4);
            if (input->m_GotoStateInfos == nullptr)
            {
                allocator.Deallocate(input);
                return nullptr;
            }
            // Recorded after the array exists, so a nonzero layer count implies there is an array
            // of that length.
            input->m_LayerCount = constant.m_LayerCount;
            return input;
        }

        void DestroyControllerInput(ControllerInput* input, RuntimeBaseAllocator& allocator)
        {
            if (input == nullptr)
                return;
            memory::DeallocateIfNotNull(input->m_GotoStateInfos, allocator);
            allocator.Deallocate(input);
        }

        // Flattens the memory through the Transfer functions above and reports the blob's size
        // through outSize. The members that end up in the blob are thus the ones those functions
        // list.
        ControllerMemory* CopyControllerMemoryToBlob(ControllerMemory& memory, RuntimeBaseAllocator& allocator,
                                                     size_t& outSize)
        {
            return CloneBlob(memory, allocator, &outSize);
        }

        namespace
        {
            // Tells whether two value arrays hold the same number of values of each type. Two null
            // arrays match, a null and a non-null one don't. Only the counts are compared, so
            // equal shapes don't prove that both come from the same controller.
            bool SameValueShape(const ValueArray* a, const ValueArray* b)
            {
                if (a == nullptr || b == nullptr)
                    return a == b;
                return a->m_PositionCount == b->m_PositionCount && a->m_QuaternionCount == b->m_QuaternionCount &&
                       a->m_ScaleCount == b->m_ScaleCount && a->m_FloatCount == b->m_FloatCount &&
                       a->m_IntCount == b->m_IntCount && a->m_BoolCount == b->m_BoolCount;
            }
        } // namespace

        // Copies state between two existing memories without allocating. All checks come before
        // the first write, so a false result leaves the target untouched.
        bool CopyControllerMemoryState(const ControllerMemory& from, ControllerMemory& to)
        {
            if (from.m_StateMachineCount != to.m_StateMachineCount || from.m_LayerCount != to.m_LayerCount ||
                !SameValueShape(from.m_Values.Get(), to.m_Values.Get()))
                return false;
            for (uint32_t j = 0; j < from.m_StateMachineCount; ++j)
            {
                const StateMachineMemory* a = from.m_StateMachineMemory[j].Get();
                const StateMachineMemory* b = to.m_StateMachineMemory[j].Get();
                // An empty slot on either side, even at the same index in both, makes the copy
                // refuse. Equal motion set counts are what allow the weights to be copied below
                // using a's count: 3 floats go into a block made for 3.
                if (a == nullptr || b == nullptr || a->m_MotionSetCount != b->m_MotionSetCount)
                    return false;
            }
            for (uint32_t j = 0; j < from.m_StateMachineCount; ++j)
            {
                const StateMachineMemory& a = *from.m_StateMachineMemory[j];
                StateMachineMemory& b = *to.m_StateMachineMemory[j];
                // The weights live in a block of their own: the copy keeps b's pointer to it.
                float* weights = b.m_MotionSetAutoWeightArray.Get();
                // The assignment that follows overwrites every member, this pointer included, so
                // it must be saved before and put back after. Otherwise b would lose track of its
                // own block, which DestroyStateMachineMemory later has to free.
                const OffsetPtr<float> own = b.m_MotionSetAutoWeightArray;
                b = a;
                b.m_MotionSetAutoWeightArray = own;
                if (weights != nullptr && a.m_MotionSetAutoWeightArray.Get() != nullptr)
                    std::copy_n(a.m_MotionSetAutoWeightArray.Get(), a.m_MotionSetCount, weights);
            }
            if (from.m_LayerWeights.Get() != nullptr && to.m_LayerWeights.Get() != nullptr)
                std::copy_n(from.m_LayerWeights.Get(), from.m_LayerCount, to.m_LayerWeights.Get());
            // Testing one side is enough: SameValueShape has already refused the case where just
            // one of the arrays is null.
            if (from.m_Values.Get() != nullptr)
                ValueArrayCopy(*from.m_Values, *to.m_Values);
            // Unlike the machine memories, the controller memory is copied member by member,
            // because it holds pointers to its own arrays. A new plain member has to be added here
            // as well as in Transfer.
            to.m_UpdateState = from.m_UpdateState;
            to.m_StateFromRecording = from.m_StateFromRecording;
            return true;
        }
    } // namespace animation
} // namespace ravelon
