/*
 * Turns raw bytes into live animation objects, then runs whatever the load kept through the
 * evaluators. Each reader strips the leading mode byte, fills a fresh object through one of two
 * transfer paths, exercises the result and releases it. The seed makers go the other way: they
 * assemble an object, write it once as a plain stream, and return that stream twice under mode
 * bytes 0 and 1. The parameter, state and clip numbers used by the controller seeds have to agree
 * across the makers, because the asset seed embeds the constant from the plain seed. Setup must
 * have run before an object is produced.
 */
#pragma once
// What the animation fuzz targets and their corpus test share: stored animation clips and
// controller constants read from any bytes, and the seeds (a clip built from curves with its
// muscle clip and events, and a small controller constant, as the bake and the writer store
// them).
//
// Input layout of both targets: one byte choosing the reader (even: the plain stream reader,
// odd: the type-tree reader with the current tree), then the stored bytes. Test and fuzz
// builds only.

#include "Modules/Animation/AnimationClip.h"
#include "Modules/Animation/AnimationModule.h"
#include "Modules/Animation/AnimatorController.h"
#include "Modules/Animation/Avatar.h"
#include "Modules/Animation/AvatarTestSupport.h"
#include "Modules/Animation/ravelon/Evaluation.h"
#include "Modules/Animation/ravelon/Human.h"
#include "Modules/Animation/ravelon/BlobTransfer.h"
#include "Modules/Animation/ravelon/ClipEvaluation.h"
#include "Modules/Animation/ravelon/Clip.h"
#include "Modules/Animation/ravelon/ClipMuscleConstant.h"
#include "Modules/Animation/ravelon/ControllerConstant.h"
#include "Modules/Animation/ravelon/StateMachine.h"
#include "Modules/Animation/ravelon/TransferTestSupport.h"
#include "Modules/Animation/ravelon/memory/Allocator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializationCaching/CachedReader.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace AnimationFuzz
{
    // Runs the class registration on the first call only, so that each entry point can call it
    // without knowing which one comes first. The flag is a plain static, so calls are expected
    // from one thread.
    inline void Setup()
    {
        static bool ready = false;
        if (ready)
            return;
        // Set before the registrations, so a nested call during them returns at once instead of
        // registering twice.
        ready = true;
        RegisterObjectModelClasses();
        AnimationModule::RegisterClasses();
    }

    // Reads the bytes into a fresh clip; a clip that keeps its muscle clip is sampled across
    // its range (a kept constant must be safe to sample).
    inline void ReadClip(const uint8_t* data, size_t size)
    {
        Setup();
        // An empty input has no mode byte: without this return, data[0] would be read out of range
        // and data + 1 would lie past data + size.
        if (size < 1)
            return;
        // Only the lowest bit counts, so 0 and 2 both choose the plain stream and 1 and 255 both
        // choose the type tree.
        const bool safe = (data[0] & 1) != 0;
        // Holds exactly the stored bytes without the mode byte, so stream offset 0 is input byte
        // 1. An input of one byte gives an empty vector and still goes through the reader.
        const std::vector<uint8_t> bytes(data + 1, data + size);
        AnimationClip* clip = Object::Produce<AnimationClip>();
        MemoryCacheReader source(bytes);
        if (safe)
        {
            // The tree comes from running this clip's own transfer through the builder, not from
            // the input. Fuzzed bytes therefore change the values read, never the layout they are
            // read against.
            TypeTree tree;
            TypeTreeBuilder builder(tree, 0);
            builder.BeginTransfer(CommonString(Base), clip->GetType()->GetName(), nullptr, kNoTransferFlags);
            clip->VirtualRedirectTransfer(builder);
            // Closes the root node before tree.Root() is handed to the reader below.
            builder.EndTransfer();
            SafeBinaryRead reader;
            reader.Init(tree.Root(), 0, bytes.size(), 0).InitRead(source, 0, bytes.size());
            // Opens the same root name and type name that the builder recorded, so the reader
            // starts at the matching tree node.
            reader.BeginTransfer(CommonString(Base), clip->GetType()->GetName(), nullptr, false);
            clip->VirtualRedirectTransfer(reader);
            reader.EndTransfer();
        }
        else
        {
            BinaryStreamRead reader;
            reader.Init(0).InitRead(source, 0, bytes.size());
            clip->VirtualRedirectTransfer(reader);
        }
        // Null when the load kept no muscle clip; sampling is then skipped, but the range query
        // and the release below still run.
        if (const ravelon::animation::ClipMuscleConstant* constant = clip->GetBuiltMuscleClip())
        {
            if (const ravelon::animation::Clip* compiled = constant->m_Clip.Get())
            {
                // Backs both the sampling memory and the output, which is why neither has a
                // destroy call. It is declared outside the time loop because both are reused for
                // every sample.
                ravelon::memory::ChainedAllocator chain{4096, kMemAnimation};
                ravelon::animation::ClipMemory* memory = ravelon::animation::CreateClipMemory(*compiled, chain);
                ravelon::animation::ClipOutput* output = ravelon::animation::CreateClipOutput(*compiled, chain);
                // Either creation may give null, and sampling dereferences both. The times cover
                // before the start, the start itself, a point off a 30 Hz frame, two later points
                // and one far out, all with the same memory carried over.
                if (memory != nullptr && output != nullptr)
                    for (float t : {-1.0f, 0.0f, 0.013f, 0.5f, 1.0f, 100.0f})
                    {
                        ravelon::animation::SampleClip(*compiled, t, *memory, *output);
                        // The human pose the stored values drive, corrected and mirrored as
                        // the stored settings say, and the poses of its start and reference.
                        ravelon::animation::ClipInput input;
                        input.m_Time = t;
                        // True only for the samples at 1.0 and 100.0, since 0.5 is not greater
                        // than itself; one pass thus covers both mirrored and unmirrored
                        // evaluation.
                        input.m_Mirror = t > 0.5f;
                        ravelon::human::HumanPose pose;
                        // Has to follow SampleClip, because it takes its values from the output
                        // that call has just filled.
                        ravelon::animation::EvaluateClipHumanPose(*constant, input, output->m_Values.Get(), nullptr,
                                                                  pose, true);
                        // Writes into the same pose as the call above. The results are not
                        // compared with anything; the calls are made for the code they run.
                        ravelon::animation::DeltaStartToHumanPose(*constant, pose);
                        // The reference pose values are optional, so a count of zero means there
                        // is no array to convert.
                        if (constant->m_ValueArrayReferencePoseCount != 0)
                            ravelon::animation::ValuesToHumanPose(*constant, constant->m_ValueArrayReferencePose.Get(),
                                                                  pose);
                    }
            }
        }
        // Called for a clip without a muscle clip too, with the result dropped, so the range
        // computation also meets clips the load left bare.
        clip->TimeRange();
        Object::DestroyAndFree(clip);
    }

    // Reads the bytes into a controller constant in a chained allocator, freed at once.
    inline void ReadControllerConstant(const uint8_t* data, size_t size)
    {
        Setup();
        if (size < 1)
            return;
        const bool safe = (data[0] & 1) != 0;
        const std::vector<uint8_t> bytes(data + 1, data + size);
        // Declared before the constant, so it is destroyed after it: the arrays the read creates
        // live in this chain.
        ravelon::memory::ChainedAllocator chain{16384, kMemAnimation};
        ravelon::ControllerConstant constant;
        if (safe)
        {
            // A default instance that serves only to describe the layout; the stored bytes go into
            // the other constant.
            ravelon::ControllerConstant shape;
            TypeTree tree;
            ravelon_test::BuildTypeTree(shape, tree);
            ravelon_test::SafeReadStream(constant, tree, bytes, chain);
        }
        else
            ravelon_test::ReadStream(constant, bytes, chain);
    }

    // Plays every state machine of a kept constant for a few frames with every boolean set:
    // a constant the load checks let through must be safe to evaluate.
    inline void PlayControllerConstant(const ravelon::ControllerConstant& constant)
    {
        using namespace ravelon;
        memory::HeapAllocator heap{kMemAnimation};
        // Gives the live parameter values, laid out as the constant describes. Without them there
        // is nothing to feed the machines, so a null result ends the play.
        ValueArray* values = ValueArray::CreateFromConstant(constant.m_Values.Get(), heap);
        if (values == nullptr)
            return;
        // Stored defaults are optional. They are copied before the booleans are forced on, as the
        // opposite order would let the copy overwrite the forced values.
        if (const ValueArray* defaults = constant.m_DefaultValues.Get())
            ValueArrayCopy(*defaults, *values);
        for (uint32_t i = 0; i < values->m_BoolCount; ++i)
            values->m_BoolValues[i] = true;
        // One flag per boolean plus one spare, so that data() points at real storage even with no
        // booleans: a count of 0 gives size 1. The flags are shared by all machines and are not
        // cleared between them.
        std::vector<uint8_t> consumed(values->m_BoolCount + 1, 0);
        for (uint32_t j = 0; j < constant.m_StateMachineCount; ++j)
        {
            const StateMachineConstant& machine = *constant.m_StateMachineArray[j];
            StateMachineMemory* memory = CreateStateMachineMemory(machine, heap);
            // The workspace is sized from the machine's largest leaf count, so it belongs to this
            // machine and cannot be reused for the next one.
            StateMachineWorkspace* workspace =
                CreateStateMachineWorkspace(machine, MaxStateMachineLeafCount(machine), heap);
            if (memory != nullptr && workspace != nullptr)
            {
                // The workspace borrows the value descriptions and the consumed flags; both
                // outlive it, as it is destroyed at the end of each pass.
                workspace->m_ValuesConstant = constant.m_Values.Get();
                workspace->m_TriggerConsumed = consumed.data();
                StateMachineOutput output;
                GotoStateInfo request;
                // A local check that never asks for a stop, so that each evaluation runs to its
                // own end.
                struct : StateMachineAbortCheck
                {
                    bool ShouldContinue() const override { return true; }
                } keepGoing;
                StateMachineInput input;
                input.m_Values = values;
                // Points at a default request that is never filled in, so no state change is asked
                // for from outside; moves come from the machine's own transitions.
                input.m_GotoStateInfo = &request;
                input.m_AbortCheck = &keepGoing;
                // Must come before the first evaluation, which continues from the memory prepared
                // here.
                StartStateMachine(machine, input, output, *memory, *workspace);
                for (int frame = 0; frame < 4; ++frame)
                {
                    // Four steps of 0.4 add up to 1.6, long compared with the seed's transition
                    // duration of 0.25.
                    input.m_DeltaTime = 0.4f;
                    EvaluateStateMachine(machine, input, output, *memory, *workspace);
                }
            }
            // Outside the null check, so that when only one of the two was created it is still
            // released.
            DestroyStateMachineWorkspace(workspace, heap);
            DestroyStateMachineMemory(memory, heap);
        }
        // Comes after the last machine, since every input pointed at this array.
        DestroyValueArray(values, heap);
    }

    // Reads the bytes into a fresh animator controller and awakes it; a constant it keeps is
    // played.
    inline void ReadAnimatorController(const uint8_t* data, size_t size)
    {
        Setup();
        if (size < 1)
            return;
        const bool safe = (data[0] & 1) != 0;
        const std::vector<uint8_t> bytes(data + 1, data + size);
        AnimatorController* controller = Object::Produce<AnimatorController>();
        MemoryCacheReader source(bytes);
        if (safe)
        {
            // Built from the fresh controller's own transfer, as in ReadClip, so the layout is the
            // current one whatever the input holds.
            TypeTree tree;
            TypeTreeBuilder builder(tree, 0);
            builder.BeginTransfer(CommonString(Base), controller->GetType()->GetName(), nullptr, kNoTransferFlags);
            controller->VirtualRedirectTransfer(builder);
            builder.EndTransfer();
            SafeBinaryRead reader;
            reader.Init(tree.Root(), 0, bytes.size(), 0).InitRead(source, 0, bytes.size());
            reader.BeginTransfer(CommonString(Base), controller->GetType()->GetName(), nullptr, false);
            controller->VirtualRedirectTransfer(reader);
            reader.EndTransfer();
        }
        else
        {
            BinaryStreamRead reader;
            reader.Init(0).InitRead(source, 0, bytes.size());
            controller->VirtualRedirectTransfer(reader);
        }
        // Runs after either transfer and before the constant is fetched, so the play sees the
        // controller in its awakened state.
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        if (const ravelon::ControllerConstant* constant = controller->GetConstant())
            PlayControllerConstant(*constant);
        // The constant played above is only borrowed from the controller, so the controller has to
        // live until the play has returned.
        Object::DestroyAndFree(controller);
    }

    // Reads the bytes into a fresh avatar and builds its constant; a human one retargets a
    // bent pose and reaches a hand and a foot goal (a kept constant must be safe to pose).
    inline void ReadAvatar(const uint8_t* data, size_t size)
    {
        Setup();
        if (size < 1)
            return;
        const bool safe = (data[0] & 1) != 0;
        const std::vector<uint8_t> bytes(data + 1, data + size);
        Avatar* avatar = Object::Produce<Avatar>();
        MemoryCacheReader source(bytes);
        if (safe)
        {
            TypeTree tree;
            TypeTreeBuilder builder(tree, 0);
            builder.BeginTransfer(CommonString(Base), avatar->GetType()->GetName(), nullptr, kNoTransferFlags);
            avatar->VirtualRedirectTransfer(builder);
            builder.EndTransfer();
            SafeBinaryRead reader;
            reader.Init(tree.Root(), 0, bytes.size(), 0).InitRead(source, 0, bytes.size());
            reader.BeginTransfer(CommonString(Base), avatar->GetType()->GetName(), nullptr, false);
            avatar->VirtualRedirectTransfer(reader);
            reader.EndTransfer();
        }
        else
        {
            BinaryStreamRead reader;
            reader.Init(0).InitRead(source, 0, bytes.size());
            avatar->VirtualRedirectTransfer(reader);
        }
        // Needed before IsHuman is asked, because the avatar constant is built during awake and
        // not by the transfer.
        avatar->AwakeFromLoad(kDefaultAwakeFromLoad);
        // Guards the two dereferences below: only a human avatar is expected to hold both a
        // constant and a human part.
        if (avatar->IsHuman())
        {
            const ravelon::human::Human& human = *avatar->GetAvatarConstant()->m_Human.Get();
            ravelon::memory::HeapAllocator heap(kMemAnimation);
            // Both poses are created for the human's own skeleton and are shared by the retarget,
            // the goal solving and the read-back.
            ravelon::skeleton::SkeletonPose* local =
                ravelon::skeleton::CreateSkeletonPose(*human.m_Skeleton.Get(), heap);
            ravelon::skeleton::SkeletonPose* global =
                ravelon::skeleton::CreateSkeletonPose(*human.m_Skeleton.Get(), heap);
            if (local != nullptr && global != nullptr)
            {
                ravelon::human::HumanPose pose, work;
                // Cycles through -0.8, -0.4, 0, 0.4 and 0.8, so neighbouring muscles bend
                // differently. Muscle 7, for example, gives 7 % 5 = 2 and so 0.
                for (int32_t i = 0; i < ravelon::human::kMuscleCount; ++i)
                    pose.m_DoFArray[i] = float(i % 5) * 0.4f - 0.8f;
                pose.m_LeftHandPose.m_DoFArray[1] = 0.5f;
                pose.m_RootX.t = ravelon::float3(0, 1, 0, 0);
                // Fills the skeleton poses that the goal solving then adjusts, so it has to run
                // first. The same pose is passed both as the source and through the pointer
                // argument.
                ravelon::human::HumanRetarget(human, pose, &pose, ravelon::xform(), work, *local, *global);
                ravelon::human::HumanPose goals;
                // The goals differ on purpose in what they weigh: the left hand has a full
                // position weight, the right foot only half a rotation weight, and the look-at has
                // a target of its own.
                goals.m_GoalArray[ravelon::human::kLeftHandGoal].m_X.t = ravelon::float3(-0.4f, 1.2f, 0.2f, 0);
                goals.m_GoalArray[ravelon::human::kLeftHandGoal].m_WeightT = 1.0f;
                goals.m_GoalArray[ravelon::human::kRightFootGoal].m_WeightR = 0.5f;
                goals.m_LookAtWeight = ravelon::float4(0.5f, 0.5f, 1.0f, 1.0f);
                goals.m_LookAtPosition = ravelon::float3(0, 1.5f, 2.0f, 0);
                ravelon::human::HumanSolveIK(human, goals, *local, *global);
                // Converts the solved local pose back and overwrites the muscle values set above,
                // which closes the round trip from muscles to skeleton to muscles.
                ravelon::human::HumanPoseFromSkeleton(human, *local, pose);
            }
            ravelon::skeleton::DestroySkeletonPose(local, heap);
            ravelon::skeleton::DestroySkeletonPose(global, heap);
        }
        Object::DestroyAndFree(avatar);
    }

    // --- Seeds ---

    inline std::vector<uint8_t> WithMode(uint8_t mode, std::vector<uint8_t> bytes)
    {
        // The bytes are taken by value, so a caller can prefix the same vector twice. Mode 1
        // before {5, 6} gives {1, 5, 6}, the form the readers take apart again.
        bytes.insert(bytes.begin(), mode);
        return bytes;
    }

    // A clip of every encoding: a position curve with keys off the frame grid (streamed), a
    // float curve on it (dense), a constant one, and two events.
    inline AnimationClip* MakeSeedClip()
    {
        Setup();
        // One frame at the sample rate of 30 set below; key times are written as multiples of it
        // to place them on or off the grid.
        const float frame = 1.0f / 30.0f;
        AnimationClip* clip = Object::Produce<AnimationClip>();
        clip->SetName("Seed");
        clip->SetSampleRate(30.0f);
        AnimationCurveVec3 position;
        position.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(0, 0, 0)));
        // At 0.37 of a frame, about 0.012 s, this key falls between two samples, which is what
        // keeps the curve off the grid.
        position.AddKey(KeyframeTpl<Vector3f>(0.37f * frame, Vector3f(1, 0.5f, 0)));
        position.AddKey(KeyframeTpl<Vector3f>(6 * frame, Vector3f(2, 0, 1)));
        clip->AppendPositionCurve(position, "Ball");
        AnimationCurve dense;
        // Alternates 0, 1, 0, 1 on frames 0 to 3, so the curve lies on the grid but cannot pass
        // for a constant.
        for (int k = 0; k < 4; ++k)
            dense.AddKey(AnimationCurve::Keyframe(k * frame, float(k % 2)));
        clip->AppendFloatCurve(dense, "Ball", TypeOf<GameObject>(), "m_IsActive", nullptr);
        AnimationCurve constant;
        // Two keys with the same value: the curve has a length, yet nothing changes along it.
        constant.AddKey(AnimationCurve::Keyframe(0, 3));
        constant.AddKey(AnimationCurve::Keyframe(frame, 3));
        clip->AppendFloatCurve(constant, "", TypeOf<GameObject>(), "m_Layer", nullptr);
        // A muscle and a foot goal: a human clip with its start-to-stop difference, played
        // with the loop-pose correction and mirrored, adding from its own start as reference.
        if (const Kolvi::Type* animator = Kolvi::Type::FindTypeByName("Animator"))
        {
            // One ramp from 0 to 1 over six frames (0.2 s) drives both the muscle and the foot
            // goal. If the Animator type is not registered, the clip is still built, without these
            // two curves.
            AnimationCurve muscle;
            muscle.AddKey(AnimationCurve::Keyframe(0, 0));
            muscle.AddKey(AnimationCurve::Keyframe(6 * frame, 1));
            clip->AppendFloatCurve(muscle, "", animator, "Left Forearm Stretch", nullptr);
            clip->AppendFloatCurve(muscle, "", animator, "LeftFootT.x", nullptr);
        }
        AnimationClipSettings& settings = clip->GetSettings();
        settings.m_LoopBlend = true;
        settings.m_Mirror = true;
        settings.m_HasAdditiveReferencePose = true;
        // The clip refers to itself as reference, so no second object has to be kept alive. The
        // reference time of two frames, about 0.067 s, lies inside the 0.2 s of keys.
        settings.m_AdditiveReferencePoseClip = clip;
        settings.m_AdditiveReferencePoseTime = 2 * frame;
        AnimationEvent a, b;
        // Both events fall inside the clip's 0.2 s, in ascending order; one carries a string and
        // the other an integer, so both kinds of payload are stored.
        a.time = 0.05f;
        a.functionName = "Step";
        a.data = "left";
        b.time = 0.15f;
        b.functionName = "Step";
        b.intParameter = 2;
        clip->SetEvents({a, b});
        clip->GetSettings().m_LoopTime = true;
        // Comes last, because the build takes in the curves and settings made above; later changes
        // would not be in the built clip.
        clip->BuildMuscleClip();
        // The caller owns the clip and has to destroy it.
        return clip;
    }

    inline std::vector<std::pair<std::string, std::vector<uint8_t>>> ClipSeeds()
    {
        AnimationClip* clip = MakeSeedClip();
        std::vector<uint8_t> bytes;
        {
            // The inner scope ends the writer and the sink before the bytes are used, and
            // CompleteWriting pushes out what the writer still buffers.
            MemoryCacheWriter sink(bytes);
            BinaryStreamWrite writer;
            writer.Init(0).InitWrite(sink);
            clip->VirtualRedirectTransfer(writer);
            writer.GetCachedWriter().CompleteWriting();
        }
        Object::DestroyAndFree(clip);
        // Both seeds hold the same stored bytes and differ only in the mode byte, so each reader
        // starts from input in the current layout.
        return {{"built-clip-stream", WithMode(0, bytes)}, {"built-clip-typetree", WithMode(1, bytes)}};
    }

    // One layer playing a state machine of two states, the first with a 1D blend tree of two
    // leaves and a transition on a float parameter.
    inline std::vector<std::pair<std::string, std::vector<uint8_t>>> ControllerSeeds()
    {
        using namespace ravelon;
        // Holds every record made below, so it has to live until WriteStream has followed the
        // pointers from the root constant.
        memory::ChainedAllocator chain{16384, kMemAnimation};
        // Stores pointers to records of one type in a new slot array and sets the matching count,
        // so the two cannot drift apart. Items keep their argument order, and other records refer
        // to them by that position.
        auto records = [&](auto& count, auto& data, auto... items)
        {
            using Record = std::remove_pointer_t<std::common_type_t<decltype(items)...>>;
            OffsetPtr<Record>* slots = NewArray<OffsetPtr<Record>>(chain, sizeof...(items), 8);
            size_t i = 0;
            ((slots[i++].Set(items)), ...);
            data.Set(slots);
            count = uint32_t(sizeof...(items));
        };
        ControllerConstant* c = New<ControllerConstant>(chain);
        ValueArrayConstant* values = New<ValueArrayConstant>(chain);
        ValueConstant* entries = NewArray<ValueConstant>(chain, 1, 4);
        // The only parameter: a float with ID 11 at index 0. The blend tree and the transition
        // condition below name it by the same 11.
        entries[0] = ValueConstant{11, kFloatType, 0};
        values->m_ValueArray.Set(entries);
        values->m_Count = 1;
        c->m_Values.Set(values);
        // Reads the value list, so the entries and their count have to be set first.
        c->m_DefaultValues.Set(ValueArray::CreateFromConstant(values, chain));

        BlendTreeNodeConstant* root = New<BlendTreeNodeConstant>(chain);
        root->m_BlendType = kBlendSimple1D;
        root->m_BlendEventID = 11;
        uint32_t* children = NewArray<uint32_t>(chain, 2, 4);
        // Positions in the node array, which is filled as root, left, right: left is 1 and right
        // is 2.
        children[0] = 1;
        children[1] = 2;
        root->m_ChildIndices.Set(children);
        root->m_ChildCount = 2;
        Blend1dDataConstant* thresholds = New<Blend1dDataConstant>(chain);
        float* t = NewArray<float>(chain, 2, 4);
        // One threshold per child, in child order: 0 belongs to node 1 and 1 to node 2.
        t[0] = 0.0f;
        t[1] = 1.0f;
        thresholds->m_ChildThresholdArray.Set(t);
        thresholds->m_ChildThresholdCount = 2;
        root->m_Blend1dData.Set(thresholds);
        BlendTreeNodeConstant* left = New<BlendTreeNodeConstant>(chain);
        // The leaf clip IDs 0 and 1 match the two clip slots that AnimatorControllerSeeds makes.
        left->m_ClipID = 0;
        left->m_Duration = 1.0f;
        BlendTreeNodeConstant* right = New<BlendTreeNodeConstant>(chain);
        right->m_ClipID = 1;
        right->m_Duration = 2.0f;
        BlendTreeConstant* tree = New<BlendTreeConstant>(chain);
        records(tree->m_NodeCount, tree->m_NodeArray, root, left, right);

        ConditionConstant* faster = New<ConditionConstant>(chain);
        faster->m_ConditionMode = 3;
        faster->m_EventID = 11;
        faster->m_EventThreshold = 0.5f;
        TransitionConstant* toRun = New<TransitionConstant>(chain);
        records(toRun->m_ConditionConstantCount, toRun->m_ConditionConstantArray, faster);
        // Position in the machine's state array, which is filled as walk, run, so 1 is run.
        toRun->m_DestinationState = 1;
        toRun->m_TransitionDuration = 0.25f;
        StateConstant* walk = New<StateConstant>(chain);
        // The IDs 101 and 102 return as keys of the string table in AnimatorControllerSeeds, so a
        // change here has to be made there too.
        walk->m_NameID = 101;
        records(walk->m_TransitionConstantCount, walk->m_TransitionConstantArray, toRun);
        int32_t* index = NewArray<int32_t>(chain, 1, 4);
        // Entry 0 gives the first layer the state's first blend tree. The array has one entry
        // because the machine below has one synchronized layer.
        index[0] = 0;
        walk->m_BlendTreeConstantIndexArray.Set(index);
        walk->m_BlendTreeConstantIndexCount = 1;
        records(walk->m_BlendTreeCount, walk->m_BlendTreeConstantArray, tree);
        // Has neither a blend tree nor transitions, so a machine that gets here stays, and a state
        // with empty arrays is stored as well.
        StateConstant* run = New<StateConstant>(chain);
        run->m_NameID = 102;
        run->m_Loop = true;
        StateMachineConstant* machine = New<StateMachineConstant>(chain);
        records(machine->m_StateConstantCount, machine->m_StateConstantArray, walk, run);
        machine->m_SynchronizedLayerCount = 1;
        records(c->m_StateMachineCount, c->m_StateMachineArray, machine);
        LayerConstant* layer = New<LayerConstant>(chain);
        layer->m_DefaultWeight = 1.0f;
        records(c->m_LayerCount, c->m_LayerArray, layer);

        const std::vector<uint8_t> bytes = ravelon_test::WriteStream(*c, &chain);
        return {{"controller-stream", WithMode(0, bytes)}, {"controller-typetree", WithMode(1, bytes)}};
    }

    // An animator controller holding the seed constant, its names and two clip slots.
    inline std::vector<std::pair<std::string, std::vector<uint8_t>>> AnimatorControllerSeeds()
    {
        Setup();
        // Takes the plain-stream seed and drops its mode byte, leaving only the stored constant.
        // The index depends on the order in which ControllerSeeds returns its pair.
        const std::vector<uint8_t> seed = ControllerSeeds()[0].second;
        const std::vector<uint8_t> constantBytes(seed.begin() + 1, seed.end());
        AnimatorController* controller = Object::Produce<AnimatorController>();
        controller->SetName("Seed");
        // Allocated from the controller's own allocator, as are the arrays the read adds, because
        // the controller keeps the constant after this function's locals are gone.
        ravelon::ControllerConstant* constant =
            ravelon::New<ravelon::ControllerConstant>(controller->GetAllocator(), 16);
        ravelon_test::ReadStream(*constant, constantBytes, controller->GetAllocator());
        controller->SetControllerConstant(constant, uint32_t(constantBytes.size() * 2));
        controller->GetStringTable()[101] = "Walk";
        controller->GetStringTable()[102] = "Run";
        controller->GetClipList().resize(2);
        StateMachineBehaviourVectorDescription& description = controller->GetStateMachineBehaviourVectorDescription();
        // The behaviour tables have to agree: state 101 on layer 0 owns the single range, the
        // index list holds one entry, and that entry, 0, points at the only behaviour slot.
        description.m_StateMachineBehaviourRanges = {{StateKey{101, 0}, StateRange{0, 1}}};
        description.m_StateMachineBehaviourIndices = {0};
        controller->GetStateMachineBehaviours().resize(1);
        std::vector<uint8_t> bytes;
        {
            MemoryCacheWriter sink(bytes);
            BinaryStreamWrite writer;
            writer.Init(0).InitWrite(sink);
            controller->VirtualRedirectTransfer(writer);
            writer.GetCachedWriter().CompleteWriting();
        }
        Object::DestroyAndFree(controller);
        return {{"controller-asset-stream", WithMode(0, bytes)}, {"controller-asset-typetree", WithMode(1, bytes)}};
    }

    // The stick figure of the avatar tests, with a hand (two fingers) and a modified limit.
    inline std::vector<std::pair<std::string, std::vector<uint8_t>>> AvatarSeeds()
    {
        Setup();
        Avatar* avatar = Object::Produce<Avatar>();
        avatar->SetName("Seed");
        HumanDescription description = avatar_test::StickFigureDescription();
        // The first finger bone hangs from the hand and the second from the first, so each parent
        // is named before its child.
        description.m_Skeleton.push_back(avatar_test::HumanoidBone("IndexL1", "HandL", -0.05f, 0, 0.02f));
        description.m_Skeleton.push_back(avatar_test::HumanoidBone("IndexL2", "IndexL1", -0.03f, 0, 0));
        const char* const fingers[][2] = {{"IndexL1", "Left Index Proximal"}, {"IndexL2", "Left Index Intermediate"}};
        for (const auto& finger : fingers)
        {
            HumanBone bone;
            bone.m_TransformName = finger[0];
            bone.m_HumanBoneName = finger[1];
            description.m_Human.push_back(bone);
        }
        // Changes an entry the stick figure already had; the finger bones were appended behind it,
        // so index 1 did not move.
        description.m_Human[1].m_Limit.m_Modified = true;
        description.m_Human[1].m_Limit.m_Min = Vector3f(-30, -30, -30);
        description.m_Human[1].m_Limit.m_Max = Vector3f(30, 30, 30);
        description.m_HasTranslationDoF = true;
        // The edits above were made on a local copy and reach the avatar only here, so this has to
        // stay after the last of them.
        avatar->GetHumanDescription() = description;
        std::vector<uint8_t> bytes;
        {
            MemoryCacheWriter sink(bytes);
            BinaryStreamWrite writer;
            writer.Init(0).InitWrite(sink);
            // The avatar is written without having been awakened; the constant is built later,
            // when ReadAvatar awakens what it has read.
            avatar->VirtualRedirectTransfer(writer);
            writer.GetCachedWriter().CompleteWriting();
        }
        Object::DestroyAndFree(avatar);
        return {{"avatar-stream", WithMode(0, bytes)}, {"avatar-typetree", WithMode(1, bytes)}};
    }
} // namespace AnimationFuzz
