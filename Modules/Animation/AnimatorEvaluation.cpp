#include "Modules/Animation/AnimatorEvaluation.h"

#include "Modules/Animation/AnimatorHuman.h"

#include "Modules/Animation/AnimationClip.h"
#include "Modules/Animation/Animator.h"
#include "Modules/Animation/AnimatorBindings.h"
#include "Modules/Animation/Director/AnimationClipPlayable.h"
#include "Modules/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Modules/Animation/Director/AnimatorControllerPlayable.h"
#include "Modules/Animation/ravelon/ClipEvaluation.h"
#include "Modules/Animation/ravelon/Evaluation.h"
#include "Modules/Animation/ravelon/Human.h"
#include "Modules/Animation/ravelon/ValueArray.h"
#include "Modules/Animation/ravelon/ValueBlend.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/HierarchyStructureVersion.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/BlockRange.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// A script that receives it takes the root's move over: the animator then leaves its transform
// alone, and the script reads the delta from the animator.
static MessageIdentifier kAnimatorMove("OnAnimatorMove",
                                       MessageIdentifier::Options(MessageIdentifier::kSendToScripts |
                                                                  MessageIdentifier::kUseNotificationManager));
// Native handlers only; its argument is a RootMotionData*.
static MessageIdentifier kAnimatorMoveBuiltin("OnAnimatorMoveBuiltin");
// A humanoid's scripts set their IK goals here, once per layer (the layer index).
static MessageIdentifier kAnimatorIK("OnAnimatorIK",
                                     MessageIdentifier::Options(MessageIdentifier::kSendToScripts |
                                                                MessageIdentifier::kUseNotificationManager),
                                     nullptr, "int");

namespace AnimatorEvaluation
{
    namespace
    {
        JobUse g_JobUse = JobUse::kLargePasses;
        bool g_UseFlatPose = true;
        size_t g_LastFlatPoseCount = 0;

        // Whether a pass over `count` records goes to jobs at all.
        bool PassOnJobs(size_t count)
        {
            return g_JobUse == JobUse::kEveryPass || (g_JobUse == JobUse::kLargePasses && count >= kRecordsForJobs);
        }

        struct SourceEntry
        {
            float weight = 1.0f;
            HPlayable source;
            int32_t mode = 0;
            // What `source` resolved to when collected (null: resolve it again). The steps before
            // any outside code ran in the pass read it instead of the handle: no playable can have
            // gone, nor an output's source changed, meanwhile.
            Playable* collected = nullptr;
        };

        // Nearly every animator has one source: it stays in the record, more go to the heap
        // (all of them then, in order).
        class SourceEntries
        {
          public:
            const SourceEntry* begin() const { return m_Heap.empty() ? &m_First : m_Heap.data(); }
            const SourceEntry* end() const { return begin() + m_Count; }
            size_t size() const { return m_Count; }
            const SourceEntry& operator[](size_t i) const { return begin()[i]; }
            void PushBack(const SourceEntry& entry) { Insert(m_Count, entry); }
            void PushFront(const SourceEntry& entry) { Insert(0, entry); }
            // Every entry resolves its handle again.
            void ForgetCollected()
            {
                m_First.collected = nullptr;
                for (SourceEntry& entry : m_Heap)
                    entry.collected = nullptr;
            }

          private:
            void Insert(size_t at, const SourceEntry& entry)
            {
                if (m_Count == 0)
                {
                    m_First = entry;
                    m_Count = 1;
                    return;
                }
                if (m_Heap.empty())
                    m_Heap.push_back(m_First);
                m_Heap.insert(m_Heap.begin() + std::ptrdiff_t(at), entry);
                m_Count = m_Heap.size();
            }

            SourceEntry m_First;
            std::vector<SourceEntry> m_Heap;
            size_t m_Count = 0;
        };

        struct AnimatorClipInfoRecord
        {
            int32_t clipID;
            float weight;
        };

        struct AnimatorJobRecord
        {
            int32_t animatorID = 0;
            Animator* animator = nullptr;
            Transform* root = nullptr;
            TransformHierarchy* hierarchy = nullptr;
            uint64_t physicsMask = 0;
            // The record's first output; its graph's step is the record's, taken in the job.
            PlayableOutput* output = nullptr;
            float deltaTime = 0.0f;
            SourceEntries entries;
            // Filled on a job worker and read on the main thread: not a thread's temporary
            // memory.
            dynamic_array<AnimationEventRecord> events{kMemAnimation};
            bool transformsChanged = false;
            bool writeOnMainThread = false;
            // Pose pass of a culled animator (culling mode 1): only its root's own curves (when
            // root motion does not own the root) are evaluated and written: the object still
            // goes where its clips put it. The curves that drive controller parameters are taken
            // in the state pass, which a culled animator still runs.
            bool rootOnly = false;
            bool writeRoot = false;
            // A script of the object takes the root's move (OnAnimatorMove).
            bool scriptMovesRoot = false;
            // The state pass's steps after the job may run outside code for this record (events,
            // behaviour messages, a root move handed to the object's components) or need the
            // main thread (a root without hierarchy storage yet).
            bool stateNeedsMainThread = false;
            // Events or state-machine behaviours, when collected.
            bool firesOrMessages = false;
            // The pose pass writes property values (their targets' own code runs).
            bool writesProperties = false;
            // Set by a pose job that also wrote the transforms: the object was active after.
            bool activeAfterWrite = false;
            // The pose pass's playables asked for a humanoid's feet to be held (foot IK).
            bool ikOnFeet = false;
            // ... and for an IK pass of the base layer (their second IK request).
            bool baseLayerIK = false;
            // The pose came by the one-clip path (FlatPoseStep).
            bool flatPose = false;
            // The animator was recording when collected.
            bool recording = false;
        };

        // The animator of a record while it still lives and is bound.
        Animator* Live(AnimatorJobRecord& record)
        {
            Animator* animator = dynamic_kolvi_object_cast<Animator>(FindObjectByInstanceID(record.animatorID));
            record.animator = animator;
            return animator != nullptr && animator->IsInitialized() && animator->GetBindings() != nullptr ? animator
                                                                                                          : nullptr;
        }

        // The animator of a record as collected, while it is still bound. Only for steps that no
        // outside code (a script, message, event or property write) ran before since the records
        // were collected: nothing could have destroyed or replaced it, so the instance-ID lookup
        // of Live would find the same object.
        Animator* Collected(AnimatorJobRecord& record)
        {
            Animator* animator = record.animator;
            return animator != nullptr && animator->IsInitialized() && animator->GetBindings() != nullptr ? animator
                                                                                                          : nullptr;
        }

        Animator* TargetAnimator(PlayableOutput* output)
        {
            AnimationPlayableOutput* animation = static_cast<AnimationPlayableOutput*>(output);
            AnimationOutputTarget* target = animation != nullptr ? animation->GetTarget() : nullptr;
            return target != nullptr && target->EvaluatesAsAnimator() ? static_cast<Animator*>(target) : nullptr;
        }

        float StepOf(const Animator& animator, const PlayableOutput& output)
        {
            if (animator.GetUpdateMode() == Animator::kUpdateUnscaledTime)
                if (TimeManager* time = GetTimeManagerPtr())
                    return time->GetUnscaledDeltaTime();
            const PlayableGraph* graph = output.GetGraph();
            return graph != nullptr ? float(graph->GetLastDeltaTime()) : 0.0f;
        }

        bool HasCurveDrivenParameters(const Animator& animator)
        {
            for (const AnimatorControllerPlayable* playable : animator.GetControllerPlayables())
                if (!playable->GetParameterCurveMap().empty())
                    return true;
            return false;
        }

        // What a pass's first steps after the collection would find, taken while each record is
        // filled (its animator's memory is then at hand): the records whose animator is still
        // bound, in order; for the state pass whether no record needs the main thread after its
        // job, for the pose pass whether its jobs may write the transforms and whether no outside
        // code follows them. Only when no animator was bound anew during the collection (a rebind
        // could touch what an earlier record saw), none is a humanoid and, for the state pass, no
        // recorder has a frame to put back first: else `exact` is false and the pass takes these
        // steps after the collection, as without it.
        struct CollectedJobs
        {
            std::vector<AnimatorJobRecord*> jobs;
            bool exact = true;
            bool writeInPoseJob = true;
            bool quiet = true;
            // The state pass took every animator it prepared, each visible, bound and updating by
            // frame: its records are then what the pose pass would collect (CarriedRecords).
            bool carriable = true;
        };

        void Collect(const dynamic_array<PlayableOutput*>& outputs, bool statePass, bool includeDisabled,
                     std::vector<AnimatorJobRecord>& records, CollectedJobs* collected = nullptr)
        {
            // No record moves while the list grows: each output makes one at most.
            records.reserve(outputs.size());
            if (collected != nullptr)
                collected->jobs.reserve(outputs.size());
            const size_t count = outputs.size();
            for (size_t i = 0; i < count; ++i)
            {
                // The outputs and their animators lie all over the heap: ask for the next ones'
                // memory while this one is collected.
                if (i + 8 < count)
                    __builtin_prefetch(outputs[i + 8]);
                if (i + 4 < count && outputs[i + 4] != nullptr)
                    __builtin_prefetch(static_cast<AnimationPlayableOutput*>(outputs[i + 4])->GetTarget());
                PlayableOutput* output = outputs[i];
                Animator* animator = TargetAnimator(output);
                if (animator == nullptr || output->GetSourcePlayable() == nullptr)
                    continue;
                if (!animator->IsActiveAndEnabled() && !includeDisabled)
                    continue;
                if (collected != nullptr && (!animator->IsInitialized() || animator->GetHumanState() != nullptr))
                    collected->exact = false;
                // The record's job passes the speed on, before it evaluates.
                if (!animator->Prepare(false))
                {
                    animator->PassSpeedOn();
                    continue;
                }
                if (collected != nullptr && statePass &&
                    (!animator->IsVisible() || animator->GetUpdateMode() == Animator::kUpdateWithPhysics))
                    collected->carriable = false;
                const bool culledPose = !statePass && !animator->IsVisible() &&
                                        animator->GetCullingMode() == Animator::kCullPoseWhenInvisible;
                const bool writeRoot = culledPose && animator->GetEvaluationContext().m_HasRootTransform &&
                                       !animator->GetApplyRootMotion();
                const bool rootOnly = culledPose && writeRoot;
                const bool take = statePass ? animator->IsWaitingForFirstEvaluation() || animator->IsVisible() ||
                                                  animator->GetCullingMode() != Animator::kCullAllWhenInvisible
                                            : animator->IsVisible() || rootOnly;
                if (!take)
                {
                    animator->PassSpeedOn();
                    continue;
                }
                AnimationPlayableOutput* animation = static_cast<AnimationPlayableOutput*>(output);
                const bool own = output->GetSourcePlayable() == animator->GetControllerPlayable();
                SourceEntry entry{output->GetWeight(), output->GetSourceHandle(), own ? 0 : animation->GetEntryValue(),
                                  output->GetSourcePlayable()};
                // Only an animator with several bound outputs can have a record already.
                AnimatorJobRecord* existing = nullptr;
                if (animator->GetBoundOutputs().size() > 1)
                    for (AnimatorJobRecord& r : records)
                        if (r.animatorID == animator->GetInstanceID())
                            existing = &r;
                if (existing != nullptr)
                {
                    animator->PassSpeedOn();
                    if (own)
                        existing->entries.PushFront(entry);
                    else
                        existing->entries.PushBack(entry);
                    continue;
                }
                // Filled where it stays: a record is too large to build aside and move in.
                AnimatorJobRecord& record = records.emplace_back();
                record.animatorID = animator->GetInstanceID();
                record.animator = animator;
                // Prepared, so bound below its object's transform.
                record.root = animator->GetBoundRoot();
                if (record.root != nullptr)
                {
                    // Taking the access completes a job still writing the hierarchy.
                    record.hierarchy = record.root->GetTransformAccess().hierarchy;
                    record.writeOnMainThread = record.hierarchy == nullptr;
                }
                if (animator->GetUpdateMode() == Animator::kUpdateWithPhysics)
                    if (TransformChangeDispatch* dispatch = TransformChangeDispatch::Get())
                        record.physicsMask = dispatch->GetInterestedSystems(1u << 6);
                record.output = output;
                record.recording = animator->GetRecorderMode() == Animator::kRecorderRecord;
                record.rootOnly = rootOnly;
                record.writeRoot = writeRoot;
                // The pose pass's job looks at the object's scripts itself.
                const GameObject* go = statePass ? animator->GetGameObjectPtr() : nullptr;
                record.scriptMovesRoot = go != nullptr && go->WillHandleMessage(kAnimatorMove);
                record.firesOrMessages = animator->HasEvents() || animator->HasStateMachineBehaviours();
                record.stateNeedsMainThread = (animator->HasEvents() && animator->GetFireEvents()) ||
                                              animator->HasStateMachineBehaviours() || animator->GetApplyRootMotion() ||
                                              record.scriptMovesRoot ||
                                              (record.root != nullptr && record.hierarchy == nullptr);
                if (!statePass && !rootOnly)
                    if (const AnimatorBindings* bindings = animator->GetBindings())
                        record.writesProperties =
                            bindings->floatCount != 0 || bindings->discreteCount != 0 || bindings->pptrCount != 0;
                record.entries.PushBack(entry);
                if (collected == nullptr)
                    continue;
                if (Collected(record) == nullptr)
                {
                    collected->carriable = false;
                    continue;
                }
                collected->jobs.push_back(&record);
                if (statePass)
                {
                    collected->exact = collected->exact && animator->GetRecorderMode() == Animator::kRecorderOffline;
                    animator->GetPendingJobFence().Complete();
                    collected->quiet = collected->quiet && !record.stateNeedsMainThread;
                    continue;
                }
                collected->writeInPoseJob =
                    collected->writeInPoseJob && !record.writeOnMainThread && record.hierarchy != nullptr;
                collected->quiet = collected->quiet && !record.writesProperties;
            }
        }

        // The passes run frame after frame over about the same animators: their record lists keep
        // their storage. A pass may run inside another (a script evaluating an animator now), so
        // each takes a list of its own.
        class RecordList
        {
          public:
            RecordList()
            {
                std::vector<std::vector<AnimatorJobRecord>>& pool = Pool();
                if (!pool.empty())
                {
                    m_Records = std::move(pool.back());
                    pool.pop_back();
                }
            }
            ~RecordList()
            {
                m_Records.clear();
                std::vector<std::vector<AnimatorJobRecord>>& pool = Pool();
                if (pool.size() < 4)
                    pool.push_back(std::move(m_Records));
            }
            RecordList(const RecordList&) = delete;
            RecordList& operator=(const RecordList&) = delete;
            std::vector<AnimatorJobRecord>& Get() { return m_Records; }

          private:
            static std::vector<std::vector<AnimatorJobRecord>>& Pool()
            {
                thread_local std::vector<std::vector<AnimatorJobRecord>> pool;
                return pool;
            }
            std::vector<AnimatorJobRecord> m_Records;
        };

        // Runs `body` over records [first, end) in order, with `ahead(record, step)` called for
        // each of the next records one step further each time, steps 0 to kRecordsAhead - 1
        // (each step may read what the one before asked the cache for).
        constexpr unsigned kRecordsAhead = 4;
        template <class Body, class Ahead>
        void RunRecords(AnimatorJobRecord* const* records, unsigned first, unsigned end, const Body& body,
                        const Ahead& ahead)
        {
            for (unsigned step = 0; step < kRecordsAhead; ++step)
                for (unsigned j = first; j < first + kRecordsAhead - step && j < end; ++j)
                    ahead(*records[j], int(step));
            for (unsigned i = first; i < end; ++i)
            {
                for (unsigned k = 1; k <= kRecordsAhead && i + k < end; ++k)
                    ahead(*records[i + k], int(kRecordsAhead - k));
                body(*records[i]);
            }
        }

        // Runs `body(record)` for every record: a parallel for-each of batches of at least
        // ceil(sqrt(n)) records, or in order on this thread. A single batch runs here too: the
        // caller would only wait for it, and a worker woken for it adds its wake to the wait.
        // `ahead`: as RunRecords.
        struct NothingAhead
        {
            void operator()(const AnimatorJobRecord&, int) const {}
        };
        template <class Body, class Ahead = NothingAhead>
        void ForEachRecord(std::vector<AnimatorJobRecord*>& records, Body body, Ahead ahead = Ahead())
        {
            if (records.empty())
                return;
            struct Batch
            {
                std::vector<AnimatorJobRecord*>* records;
                const Body* body;
                const Ahead* ahead;
                BlockRange ranges[kMaxBlockRangeJobs];
            } batch{&records, &body, &ahead, {}};
            const int minimum = int(std::ceil(std::sqrt(double(records.size()))));
            const int jobs = PassOnJobs(records.size())
                                 ? ConfigureBlockRangesWithMinIndicesPerJob(batch.ranges, int(records.size()), minimum)
                                 : 1;
            if (jobs <= 1)
            {
                RunRecords(records.data(), 0, unsigned(records.size()), body, ahead);
                return;
            }
            JobFence fence;
            ScheduleJobForEach(
                fence,
                [](void* data, unsigned index)
                {
                    Batch& b = *static_cast<Batch*>(data);
                    const BlockRange& range = b.ranges[index];
                    RunRecords(b.records->data(), range.startIndex, range.startIndex + range.rangeSize, *b.body,
                               *b.ahead);
                },
                &batch, unsigned(jobs));
            fence.Complete();
        }

        // --- The shared loop over source entries ---

        struct PassCallbacks
        {
            bool statePass;
        };

        // One kind of CompleteOutput: a value asked for and not written takes its default and
        // counts as written from then on; the counts of the four arrays may differ.
        template <class T>
        void CompleteOutputKind(const bool* asked, uint32_t askedCount, bool* written, uint32_t writtenCount,
                                const T* defaults, uint32_t defaultCount, T* values, uint32_t valueCount)
        {
            const uint32_t copyable = std::min(defaultCount, valueCount);
            for (uint32_t i = 0; i < writtenCount; ++i)
            {
                const bool fill = !written[i] && i < askedCount && asked[i];
                if (fill && i < copyable)
                    values[i] = defaults[i];
                written[i] = !fill;
            }
        }

        // Fills what the pass asked for and no playable wrote from the defaults. Afterwards the
        // written mask also holds everything not asked for.
        void CompleteOutput(const AnimationEvaluationContext& context, const ravelon::ValueArrayMask& asked,
                            ravelon::animation::EvaluationOutput& output)
        {
            if (context.m_DefaultValues == nullptr || output.m_ValueMask == nullptr || output.m_Values == nullptr)
                return;
            ravelon::ValueArrayMask& mask = *output.m_ValueMask;
            const ravelon::ValueArray& defaults = *context.m_DefaultValues;
            ravelon::ValueArray& values = *output.m_Values;
            CompleteOutputKind(asked.m_PositionValues.Get(), asked.m_PositionCount, mask.m_PositionValues.Get(),
                               mask.m_PositionCount, defaults.m_PositionValues.Get(), defaults.m_PositionCount,
                               values.m_PositionValues.Get(), values.m_PositionCount);
            CompleteOutputKind(asked.m_QuaternionValues.Get(), asked.m_QuaternionCount, mask.m_QuaternionValues.Get(),
                               mask.m_QuaternionCount, defaults.m_QuaternionValues.Get(), defaults.m_QuaternionCount,
                               values.m_QuaternionValues.Get(), values.m_QuaternionCount);
            CompleteOutputKind(asked.m_ScaleValues.Get(), asked.m_ScaleCount, mask.m_ScaleValues.Get(),
                               mask.m_ScaleCount, defaults.m_ScaleValues.Get(), defaults.m_ScaleCount,
                               values.m_ScaleValues.Get(), values.m_ScaleCount);
            CompleteOutputKind(asked.m_FloatValues.Get(), asked.m_FloatCount, mask.m_FloatValues.Get(),
                               mask.m_FloatCount, defaults.m_FloatValues.Get(), defaults.m_FloatCount,
                               values.m_FloatValues.Get(), values.m_FloatCount);
            CompleteOutputKind(asked.m_IntValues.Get(), asked.m_IntCount, mask.m_IntValues.Get(), mask.m_IntCount,
                               defaults.m_IntValues.Get(), defaults.m_IntCount, values.m_IntValues.Get(),
                               values.m_IntCount);
        }

        void BindPlayableTree(AnimationPlayable& playable, const AnimationEvaluationContext& context)
        {
            if (playable.AreBindingsDirty() || !playable.IsMemoryAllocated())
            {
                playable.ReleaseEvaluationMemory();
                playable.AllocateEvaluationMemory(context);
            }
            for (int32_t i = 0; i < playable.GetInputCount(); ++i)
                if (AnimationPlayable* input = playable.GetAnimationInput(i))
                    BindPlayableTree(*input, context);
            playable.ClearNeedsRebinding();
        }

        AnimationPlayable* EvaluatedPlayable(const SourceEntry& entry)
        {
            Playable* source = entry.collected != nullptr ? entry.collected : entry.source.Resolve();
            if (source == nullptr || source->IsDestroyed())
                return nullptr;
            // Follow non-animation playables at their ports down to an animation playable.
            for (int guard = 0; guard < 4096 && source != nullptr && AsAnimationPlayable(source) == nullptr; ++guard)
                source = source->GetInputCount() > 0 ? source->GetInput(0).child : nullptr;
            return AsAnimationPlayable(source);
        }

        // Whether the state pass may leave a lone source's graph unvisited. With no root motion
        // asked for, no root curves and no human pose, its walk only hands each clip its time to
        // sample later and mirrors the output into the layers' kept outputs; a clip that the walk
        // did not reach samples its own time in the pose pass, and a visible animator's pose pass
        // rewrites every kept output the walk would have. So an animator whose pose follows in
        // this frame gets the same pose, and the same kept outputs for a later capture, without
        // the walk: the state pass then touches none of its playables' memory. A walk whose pose
        // never came (the animator was culled) left its requests in the clips: the next state
        // pass walks to replace them. Curves that drive controller parameters are taken in the
        // walk, so their animator walks.
        bool StatePassSkipsWalk(const Animator& animator, const AnimationEvaluationRecord& evaluation)
        {
            const AnimationEvaluationContext& context = animator.GetEvaluationContext();
            return !evaluation.m_ApplyRootMotion && !context.m_HasRootTransform && !context.m_Human &&
                   animator.IsVisible() && !animator.IsStateWalkAwaitingPose() && !HasCurveDrivenParameters(animator);
        }

        void EvaluateSourceEntries(AnimatorJobRecord& record, Animator& animator, AnimationEvaluationRecord& evaluation,
                                   ravelon::animation::EvaluationOutput& result, bool statePass)
        {
            const AnimationEvaluationContext& context = animator.GetEvaluationContext();
            const ravelon::ValueArrayMask& asked = *evaluation.m_ValueMask;
            // Whether the pass asks for values at all: the pose pass always, the state pass for
            // the root's transform and the gravity curve.
            const bool values = context.m_HasRootTransform || evaluation.m_ValuesFlag;
            auto prepare = [&](ravelon::animation::EvaluationOutput& out, int32_t mode)
            {
                if (mode != 0)
                    return;
                // The state step reset the animator's own output right before (nothing here
                // writes a motion before the walk).
                if (statePass && &out != &result)
                    ravelon::animation::ResetEvaluationMotion(out);
                if (out.m_ValueMask != nullptr && values)
                    ravelon::ValueArrayMaskClear(*out.m_ValueMask);
            };
            auto run = [&](AnimationPlayable& playable, ravelon::animation::EvaluationOutput& out, int32_t mode,
                           bool walk = true)
            {
                evaluation.m_BodyMaskFlag = false;
                if (playable.AreBindingsDirty() || !playable.IsMemoryAllocated() || playable.NeedsRebinding())
                    BindPlayableTree(playable, context);
                AnimationPassOutput pass;
                pass.m_Output = &out;
                // An interrupted layer captures the last pose before anything evaluates; nothing
                // else needs the walk unless the playables were connected anew.
                if (statePass && (playable.HaveInputsChanged() || playable.IsPrepareBindingsRequested()))
                    playable.PrepareBindings(context, pass);
                prepare(out, mode);
                // Unwalked, the output keeps the reset motion the state step began with.
                if (statePass)
                {
                    if (walk)
                        playable.EvaluateMotion(context, evaluation, pass);
                }
                else
                {
                    playable.EvaluateValues(context, evaluation, pass);
                    record.ikOnFeet = record.ikOnFeet || pass.m_IKOnFeet != 0;
                    record.baseLayerIK = record.baseLayerIK || pass.m_SecondIK != 0;
                }
                if (values)
                    CompleteOutput(context, asked, out);
            };

            if (record.entries.size() == 1 && record.entries[0].weight == 1.0f)
            {
                if (AnimationPlayable* playable = EvaluatedPlayable(record.entries[0]))
                {
                    const bool walk = !statePass || !StatePassSkipsWalk(animator, evaluation);
                    run(*playable, result, record.entries[0].mode, walk);
                    animator.SetStateWalkAwaitingPose(statePass && walk);
                }
                return;
            }

            // Several sources or partial weights: blend into an accumulator, then fill what the
            // weights leave uncovered from the defaults. A humanoid's sources write human poses
            // (and ask for foot IK only with one): the temporaries carry a pose, or its bones
            // would stay where they were whenever a second source or a weight joins.
            ravelon::memory::HeapAllocator temp(kMemTempJobAlloc);
            const ravelon::ValueArrayConstant* layout = context.m_Values;
            ravelon::animation::EvaluationOutput* accumulator =
                ravelon::animation::CreateEvaluationOutput(layout, context.m_Human, 1, temp);
            ravelon::animation::EvaluationOutput* entryOutput =
                ravelon::animation::CreateEvaluationOutput(layout, context.m_Human, 1, temp);
            ravelon::ValueArrayWeight* weights = ravelon::CreateValueArrayWeight(layout, temp);
            if (accumulator != nullptr && entryOutput != nullptr && weights != nullptr)
            {
                ravelon::ValueArrayMaskClear(*accumulator->m_ValueMask);
                ravelon::ValueArrayWeightFill(*weights, 0.0f);
                const bool humanPoses = !statePass && context.m_Human && accumulator->m_HumanPose != nullptr &&
                                        entryOutput->m_HumanPose != nullptr && result.m_HumanPose != nullptr;
                if (humanPoses)
                    ravelon::human::HumanPoseClear(*accumulator->m_HumanPose);
                float humanWeight = 0.0f;
                bool first = true;
                float motionWeight = 0.0f;
                animator.SetStateWalkAwaitingPose(statePass);
                for (const SourceEntry& entry : record.entries)
                {
                    AnimationPlayable* playable = EvaluatedPlayable(entry);
                    if (playable == nullptr)
                        continue;
                    evaluation.m_DefaultsOverride = first ? nullptr : accumulator->m_Values;
                    if (!first && entry.mode == 1)
                    {
                        ravelon::ValueArrayCopy(*accumulator->m_Values, *entryOutput->m_Values);
                        ravelon::ValueArrayMaskCopy(*accumulator->m_ValueMask, *entryOutput->m_ValueMask);
                        if (humanPoses && humanWeight > 0.0f)
                        {
                            *entryOutput->m_HumanPose = *accumulator->m_HumanPose;
                            ravelon::human::HumanPoseFinishAccumulation(*entryOutput->m_HumanPose, humanWeight);
                        }
                    }
                    if (humanPoses && (first || entry.mode != 1))
                        ravelon::animation::ResetEvaluationHumanPoses(*entryOutput);
                    entryOutput->m_HumanPosesWritten = 0;
                    run(*playable, *entryOutput, entry.mode);
                    if (humanPoses && entryOutput->m_HumanPosesWritten)
                    {
                        ravelon::human::HumanPoseAddMul(*accumulator->m_HumanPose, *entryOutput->m_HumanPose,
                                                        entry.weight);
                        humanWeight += entry.weight;
                    }
                    // The root moves by the weighted moves of the sources that produced one.
                    if (statePass && entryOutput->m_MotionWritten && entryOutput->m_Motion != nullptr &&
                        accumulator->m_Motion != nullptr)
                    {
                        if (!accumulator->m_MotionWritten)
                            ravelon::animation::MotionOutputClear(*accumulator->m_Motion, context.m_Human);
                        ravelon::animation::MotionOutputAddMul(*accumulator->m_Motion, *entryOutput->m_Motion,
                                                               context.m_Human, ravelon::animation::MotionMask(),
                                                               entry.weight);
                        motionWeight += entry.weight;
                        accumulator->m_MotionWritten = 1;
                    }
                    if (values)
                        ravelon::ValueArrayWeightedAdd(*entryOutput->m_Values, *entryOutput->m_ValueMask,
                                                       *accumulator->m_Values, *accumulator->m_ValueMask, *weights,
                                                       entry.weight);
                    first = false;
                }
                evaluation.m_DefaultsOverride = nullptr;
                if (statePass && result.m_Motion != nullptr)
                {
                    ravelon::animation::ResetEvaluationMotion(result);
                    if (motionWeight > 0.0f)
                    {
                        ravelon::animation::MotionOutputFinish(*accumulator->m_Motion, context.m_Human,
                                                               ravelon::animation::MotionMask(), motionWeight);
                        *result.m_Motion = *accumulator->m_Motion;
                        result.m_MotionWritten = 1;
                    }
                }
                if (humanPoses)
                {
                    result.m_HumanPosesWritten = humanWeight > 0.0f ? 1 : 0;
                    if (humanWeight > 0.0f)
                    {
                        ravelon::human::HumanPoseFinishAccumulation(*accumulator->m_HumanPose, humanWeight);
                        *result.m_HumanPose = *accumulator->m_HumanPose;
                    }
                }
                if (values)
                {
                    ravelon::ValueArrayBlendDefaults(context.m_DefaultValues, *accumulator->m_ValueMask, *weights,
                                                     *accumulator->m_Values);
                    ravelon::ValueArrayCopy(*accumulator->m_Values, *result.m_Values);
                    ravelon::ValueArrayMaskCopy(*accumulator->m_ValueMask, *result.m_ValueMask);
                    CompleteOutput(context, asked, result);
                }
            }
            ravelon::DestroyValueArrayWeight(weights, temp);
            ravelon::animation::DestroyEvaluationOutput(entryOutput, temp);
            ravelon::animation::DestroyEvaluationOutput(accumulator, temp);
        }

        // `rootOnly`: the pass asks only for the root transform (the state-machine pass, a culled
        // animator's pose), else for all.
        AnimationEvaluationRecord MakeEvaluationRecord(const AnimatorJobRecord& collected, Animator& animator,
                                                       bool rootOnly, bool statePass)
        {
            AnimationEvaluationRecord record;
            // The state pass asks for floats only for a clip's gravity curve (the move's share of
            // the fall).
            record.m_ValuesFlag = statePass ? animator.GetEvaluationContext().m_GravityWeightIndex != -1 : !rootOnly;
            record.m_ValueMask = animator.GetEvaluationMask(rootOnly);
            // A script's OnAnimatorMove wants the delta even when the animator does not apply it.
            const GameObject* go = statePass ? nullptr : animator.GetGameObjectPtr();
            record.m_ApplyRootMotion = animator.GetApplyRootMotion() || collected.scriptMovesRoot ||
                                       (go != nullptr && go->WillHandleMessage(kAnimatorMove));
            return record;
        }

        // What a record's job does first: the speed and the step, which no main-thread step of
        // the pass needs before the job.
        void StartRecordJob(AnimatorJobRecord& record)
        {
            record.animator->PassSpeedOn();
            record.deltaTime = StepOf(*record.animator, *record.output);
        }

        // The animator root's world position and rotation (no job of the state or pose pass writes
        // a humanoid's hierarchy: its bones are written after the IK step).
        ravelon::xform AnimatorRootWorldX(const AnimatorJobRecord& record)
        {
            ravelon::xform x;
            const TransformAccess access =
                record.root != nullptr ? record.root->GetTransformAccessUnsynced() : TransformAccess();
            if (access.hierarchy == nullptr)
                return x;
            Vector3f p;
            Quaternionf q;
            access.hierarchy->GetWorldPositionAndRotation(int32_t(access.index), p, q);
            x.t = ravelon::float3(p.x, p.y, p.z, 0.0f);
            x.q = ravelon::float4(q.x, q.y, q.z, q.w);
            return x;
        }

        void EvaluateStateMachineStep(AnimatorJobRecord& record)
        {
            StartRecordJob(record);
            Animator* animator = record.animator;
            ravelon::animation::EvaluationOutput* result = animator->GetAvatarOutput();
            if (result == nullptr)
                return;
            AnimationEvaluationRecord evaluation = MakeEvaluationRecord(record, *animator, true, true);
            // EvaluateSourceEntries counts on this reset. A motion record is read only once
            // marked written, and only a walk writes one: a step that will not walk marks it
            // unwritten, without clearing the whole record.
            if (record.entries.size() == 1 && record.entries[0].weight == 1.0f &&
                StatePassSkipsWalk(*animator, evaluation))
                result->m_MotionWritten = 0;
            else
                ravelon::animation::ResetEvaluationMotion(*result);
            EvaluateSourceEntries(record, *animator, evaluation, *result, true);
            // The move's speeds are over the animator's step, not the clips' own.
            if (evaluation.m_ApplyRootMotion && result->m_Motion != nullptr && result->m_MotionWritten)
                result->m_Motion->m_DeltaTime = record.deltaTime;
            if (AnimatorHumanState* human = animator->GetHumanState())
            {
                if (evaluation.m_ApplyRootMotion && result->m_Motion != nullptr && result->m_MotionWritten)
                    CarryAnimatorHumanFeetPivot(*human, *result->m_Motion, AnimatorRootWorldX(record),
                                                record.deltaTime);
                else
                    human->motion = ravelon::animation::MotionOutput();
            }
            // Without clips that have events there is nothing to collect: a clip that gets events
            // tells its animator before its next pass.
            if (!animator->IsDispatchingEvents() && animator->HasEvents())
                for (const SourceEntry& entry : record.entries)
                    if (AnimationPlayable* playable = EvaluatedPlayable(entry))
                        playable->CollectEventRecords(record.events, entry.weight);
        }

        void EvaluatePoseStep(AnimatorJobRecord& record)
        {
            StartRecordJob(record);
            Animator* animator = record.animator;
            ravelon::animation::EvaluationOutput* result = animator->GetAvatarOutput();
            if (result == nullptr)
                return;
            AnimationEvaluationRecord evaluation = MakeEvaluationRecord(record, *animator, record.rootOnly, false);
            evaluation.m_ValuesFlag = true;
            if (result->m_HumanPose != nullptr)
                result->m_HumanPosesWritten = 0;
            record.ikOnFeet = record.baseLayerIK = false;
            EvaluateSourceEntries(record, *animator, evaluation, *result, false);
            if (AnimatorHumanState* human = animator->GetHumanState())
            {
                // Nothing human evaluated (no clip with muscles): the bones stay as they are.
                human->posed = false;
                if (!record.rootOnly && result->m_HumanPose != nullptr && result->m_HumanPosesWritten)
                {
                    RetargetAnimatorHuman(*human, *result->m_HumanPose);
                    if (record.ikOnFeet)
                        HoldAnimatorHumanFeet(*human, AnimatorRootWorldX(record), record.deltaTime);
                }
            }
        }

        bool SendBehaviourMessages(Animator& animator, uint32_t mask, int32_t layerFilter);

        // OnAnimatorIK for each layer with its IK pass on (a script then sets goals), each
        // layer's goals reached before the next layer's call. The base layer also has a pass
        // whenever the pose asked for one, beside a controller's layers or without any.
        void RunHumanIK(AnimatorJobRecord& record)
        {
            Animator* animator = Live(record);
            GameObject* go = animator != nullptr ? animator->GetGameObjectPtr() : nullptr;
            if (animator == nullptr || go == nullptr || animator->GetHumanState() == nullptr ||
                !animator->GetHumanState()->posed)
                return;
            const int32_t id = animator->GetInstanceID();
            const std::vector<AnimatorControllerPlayable*> playables = animator->GetControllerPlayables();
            int32_t layers = 0;
            for (AnimatorControllerPlayable* playable : playables)
                layers = std::max(layers, playable->GetLayerCount());
            for (int32_t layer = 0; layer < std::max(layers, 1); ++layer)
            {
                bool pass = layer == 0 && record.baseLayerIK;
                for (AnimatorControllerPlayable* playable : playables)
                    pass = pass || playable->GetLayerIKPass(layer);
                if (!pass)
                    continue;
                bool handled = false;
                if (go->WillHandleMessage(kAnimatorIK))
                {
                    go->SendMessage(kAnimatorIK, layer, Kolvi::Type::FindTypeByPersistentTypeID(kPersistentTypeID_Int));
                    handled = true;
                }
                animator = dynamic_kolvi_object_cast<Animator>(FindObjectByInstanceID(id));
                if (animator == nullptr || !animator->IsInitialized() || animator->GetHumanState() == nullptr)
                    return;
                if (animator->HasStateMachineBehaviours())
                    handled = SendBehaviourMessages(*animator, 16, layer) || handled;
                animator = dynamic_kolvi_object_cast<Animator>(FindObjectByInstanceID(id));
                if (animator == nullptr || !animator->IsInitialized() || animator->GetHumanState() == nullptr)
                    return;
                if (handled)
                    SolveAnimatorHumanIK(*animator->GetHumanState());
                go = animator->GetGameObjectPtr();
                if (go == nullptr)
                    return;
            }
        }

        // Messages of every controller playable's layers for the mask (1 enter, 2 exit, 4 update).
        bool SendBehaviourMessages(Animator& animator, uint32_t mask, int32_t layerFilter)
        {
            bool any = false;
            const int32_t id = animator.GetInstanceID();
            const std::vector<AnimatorControllerPlayable*> playables = animator.GetControllerPlayables();
            for (AnimatorControllerPlayable* playable : playables)
            {
                if (!playable->HasBehaviourInstances() || playable->GetUpdateState() == 0)
                    continue;
                const ravelon::ControllerConstant* constant = playable->GetConstant();
                for (int32_t layer = 0; constant != nullptr && layer < playable->GetLayerCount(); ++layer)
                {
                    if (layerFilter != -1 && layer != layerFilter)
                        continue;
                    // The animator or its bindings may go in a message.
                    Animator* live = dynamic_kolvi_object_cast<Animator>(FindObjectByInstanceID(id));
                    if (live == nullptr || !live->IsInitialized() || !playable->IsValid())
                        return any;
                    const ravelon::StateMachineOutput* output = playable->GetStateMachineOutput(layer);
                    if (output == nullptr)
                        continue;
                    const StateMachineBehaviourPlayer& player = playable->GetBehaviourPlayer();
                    const bool finished = output->m_TransitionFinished;
                    struct Part
                    {
                        uint32_t messages;
                        AnimatorStateInfoKind kind;
                    } parts[] = {{output->m_CurrentMessages, finished ? kStateInfoExited : kStateInfoCurrent},
                                 {output->m_InterruptedMessages, kStateInfoPreviousNext},
                                 {output->m_NextMessages, finished ? kStateInfoCurrent : kStateInfoNext}};
                    for (const Part& part : parts)
                    {
                        const uint32_t due = part.messages == ravelon::kMessageNone ? 0 : part.messages & mask;
                        if (due == 0)
                            continue;
                        AnimatorStateInfo info;
                        if (!playable->GetStateInfo(layer, part.kind, info))
                            continue;
                        for (uint32_t bit = 1; bit <= 16; bit <<= 1)
                            if ((due & bit) != 0)
                            {
                                any = player.SendStateMessage(info, layer, bit) || any;
                                Animator* after = dynamic_kolvi_object_cast<Animator>(FindObjectByInstanceID(id));
                                if (after == nullptr || !after->IsInitialized() || !playable->IsValid())
                                    return any;
                            }
                    }
                }
            }
            return any;
        }

        struct ScopedNoImmediateDestruction
        {
            uint32_t previous;
            ScopedNoImmediateDestruction()
                : previous(
                      SetObjectOperationRestrictions(GetObjectOperationRestrictions() | kDisallowImmediateDestruction))
            {
            }
            ~ScopedNoImmediateDestruction() { SetObjectOperationRestrictions(previous); }
        };

        // The evaluated root move, in the root's frame, becomes the animator's world delta.
        void KeepEvaluatedRootMove(Animator& animator, Transform& root)
        {
            const ravelon::animation::EvaluationOutput* result = animator.GetAvatarOutput();
            Vector3f position(0, 0, 0);
            Quaternionf rotation(0, 0, 0, 1);
            Vector3f velocity(0, 0, 0);
            Vector3f angularVelocity(0, 0, 0);
            if (result != nullptr && result->m_Motion != nullptr && result->m_MotionWritten)
            {
                const ravelon::animation::MotionOutput& motion = *result->m_Motion;
                position = Vector3f(motion.m_DeltaPosition.x, motion.m_DeltaPosition.y, motion.m_DeltaPosition.z);
                rotation = Quaternionf(motion.m_DeltaRotation.x, motion.m_DeltaRotation.y, motion.m_DeltaRotation.z,
                                       motion.m_DeltaRotation.w);
                if (SqrMagnitude(rotation) <= 1e-30f)
                    rotation = Quaternionf(0, 0, 0, 1);
                const ravelon::float4 v = ravelon::animation::MotionOutputGetVelocity(motion);
                const ravelon::float4 w = ravelon::animation::MotionOutputGetAngularVelocity(motion);
                velocity = Vector3f(v.x, v.y, v.z);
                angularVelocity = Vector3f(w.x, w.y, w.z);
                // A humanoid's clips move in units of its human scale.
                if (animator.IsHuman())
                {
                    position *= animator.GetHumanScale();
                    velocity *= animator.GetHumanScale();
                }
            }
            animator.SetRootMotion(root, position, rotation, velocity, angularVelocity);
        }

        // The whole state step of a record whose later steps run no outside code, in its job:
        // when no record of the pass runs any, no step after the job can tell the difference.
        void QuietStateStep(AnimatorJobRecord& record)
        {
            EvaluateStateMachineStep(record);
            Animator& animator = *record.animator;
            record.events.clear();
            for (AnimatorControllerPlayable* playable : animator.GetControllerPlayables())
                playable->AdvanceUpdateState();
            // The root has storage (else the record needs the main thread): its world transform
            // is only read here, and no job of this pass writes one.
            if (record.root != nullptr)
                KeepEvaluatedRootMove(animator, *record.root);
            if (!animator.IsVisible() && record.deltaTime != 0.0f)
                animator.SetWaitingForFirstEvaluation(false);
        }

        // What a record's quiet state step reads first, a step of the chain at a time: the
        // animator and its root; its controller, output and the root's slot; the output's motion
        // record and the controller's memory.
        void PrefetchStateStep(const AnimatorJobRecord& record, int step)
        {
            const Animator* animator = record.animator;
            if (step == 0)
            {
                __builtin_prefetch(animator);
                __builtin_prefetch(reinterpret_cast<const char*>(animator) + 64);
                __builtin_prefetch(record.root);
                return;
            }
            const AnimatorControllerPlayable* controller = animator->GetControllerPlayable();
            const ravelon::animation::EvaluationOutput* output = animator->GetAvatarOutput();
            if (step == 1)
            {
                __builtin_prefetch(controller);
                __builtin_prefetch(output);
                if (record.root != nullptr)
                    if (const TransformAccess access = record.root->GetTransformAccessUnsynced();
                        access.hierarchy != nullptr)
                        __builtin_prefetch(&access.hierarchy->localTRS[access.index]);
                return;
            }
            if (output != nullptr)
                __builtin_prefetch(output->m_Motion);
            if (controller != nullptr)
                __builtin_prefetch(controller->GetMemory());
        }

        // The evaluated root move becomes the animator's delta; a script's OnAnimatorMove or a
        // state behaviour's OnStateMove takes it over, else the animator applies it when asked.
        // Whether it sent a message (code that may have taken the animator away ran).
        // `calledOut`: outside code ran in this pass before (the animator is looked up again).
        bool ApplyRecordRootMotion(AnimatorJobRecord& record, bool calledOut)
        {
            Animator* animator = calledOut ? Live(record) : Collected(record);
            GameObject* go = animator != nullptr ? animator->GetGameObjectPtr() : nullptr;
            Transform* root = go == nullptr ? nullptr : calledOut ? go->QueryComponent<Transform>() : record.root;
            if (root == nullptr)
                return false;
            KeepEvaluatedRootMove(*animator, *root);
            bool scripted = false;
            bool sent = false;
            if (go->WillHandleMessage(kAnimatorMove))
            {
                MessageData none;
                go->SendMessageAny(kAnimatorMove, none);
                scripted = true;
                sent = true;
            }
            {
                ScopedNoImmediateDestruction restriction;
                if (Animator* live = sent ? Live(record) : animator)
                    if (live->HasStateMachineBehaviours())
                    {
                        scripted = SendBehaviourMessages(*live, 8, -1) || scripted;
                        sent = true;
                    }
            }
            // A script may have taken the animator or its object away meanwhile.
            if (sent)
            {
                animator = Live(record);
                go = animator != nullptr ? animator->GetGameObjectPtr() : nullptr;
                root = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
            }
            if (scripted || root == nullptr || !animator->GetApplyRootMotion())
                return sent;
            // Components that move the object their own way may take the move first. A humanoid's
            // clips say how much of the fall they leave to gravity (a clip that keeps its height
            // leaves all of it); an animator without a human gives the whole vertical move.
            RootMotionData data;
            data.deltaPosition = animator->GetDeltaPosition();
            data.deltaRotation = animator->GetWorldDeltaRotation(*root);
            if (const AnimatorHumanState* human = animator->GetHumanState())
                data.gravityWeight = human->motion.m_GravityWeight;
            {
                MessageData message(&data, nullptr);
                go->SendMessageAny(kAnimatorMoveBuiltin, message);
            }
            animator = Live(record);
            go = animator != nullptr ? animator->GetGameObjectPtr() : nullptr;
            root = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
            if (!data.handled && root != nullptr && animator->ApplyRootMotion(*root))
                root->QueueHierarchyForDispatch();
            return true;
        }

        void RunStateMachinePass(std::vector<AnimatorJobRecord>& records, CollectedJobs* collected = nullptr)
        {
            std::vector<AnimatorJobRecord*> jobs;
            bool quiet = true;
            if (collected != nullptr && collected->exact)
            {
                jobs.swap(collected->jobs);
                quiet = collected->quiet;
            }
            else
            {
                jobs.reserve(records.size());
                for (AnimatorJobRecord& record : records)
                {
                    Animator* animator = Collected(record);
                    if (animator == nullptr)
                        continue;
                    animator->GetPendingJobFence().Complete();
                    // A frame played back is restored before the jobs evaluate it.
                    if (animator->GetRecorderMode() != Animator::kRecorderOffline && record.output != nullptr)
                    {
                        animator->StepRecorder(StepOf(*animator, *record.output));
                        record.entries.ForgetCollected();
                    }
                    jobs.push_back(&record);
                }
                for (const AnimatorJobRecord* record : jobs)
                    quiet = quiet && !record->stateNeedsMainThread;
            }
            if (quiet)
            {
                ForEachRecord(
                    jobs, [](AnimatorJobRecord& r) { QuietStateStep(r); },
                    [](const AnimatorJobRecord& r, int step) { PrefetchStateStep(r, step); });
                return;
            }
            ForEachRecord(jobs, [](AnimatorJobRecord& r) { EvaluateStateMachineStep(r); });

            // Until an event, a message or a script ran, every record's animator is the one
            // collected: the others are taken without a lookup.
            bool calledOut = false;
            {
                ScopedNoImmediateDestruction restriction;
                for (AnimatorJobRecord* record : jobs)
                {
                    // Without events or behaviours when collected, a record has nothing here: its
                    // clips had no events for the job to collect, and behaviours a script gives it
                    // meanwhile come with a controller playable that has not updated yet.
                    if (!record->firesOrMessages)
                    {
                        record->events.clear();
                        continue;
                    }
                    Animator* animator = calledOut ? Live(*record) : Collected(*record);
                    if (animator == nullptr)
                        continue;
                    bool dispatched = false;
                    if (animator->HasEvents() && animator->GetFireEvents() && !record->events.empty())
                    {
                        dispatched = true;
                        calledOut = true;
                        animator->SetDispatchingEvents(true);
                        const dynamic_array<AnimationEventRecord> events = record->events;
                        for (const AnimationEventRecord& e : events)
                        {
                            AnimationClip* clip =
                                dynamic_kolvi_object_cast<AnimationClip>(FindObjectByInstanceID(e.clipID));
                            Animator* live = Live(*record);
                            if (clip == nullptr || live == nullptr)
                                continue;
                            AnimationClipEventWindow window;
                            window.currentTime = e.to;
                            window.previousTime = e.from;
                            window.speed = e.speed;
                            window.fireTimeZeroInLastCycle = e.fireAtEnd != 0;
                            // What the receiver's AnimationEvent tells of its firing: the state
                            // playing and the clip with its weight.
                            const AnimatorClipInfoRecord clipInfo{e.clipID, e.weight};
                            window.stateInfo = e.stateInfo;
                            window.clipInfo = &clipInfo;
                            clip->ApplyWrapToEvents(window, *live);
                        }
                        if (Animator* live = Live(*record))
                            live->SetDispatchingEvents(false);
                    }
                    record->events.clear();
                    // Only an event's receiver can have taken the animator away.
                    if (Animator* live = dispatched ? Live(*record) : animator)
                        if (live->HasStateMachineBehaviours())
                        {
                            calledOut = true;
                            SendBehaviourMessages(*live, 7, -1);
                        }
                }
            }

            for (AnimatorJobRecord* record : jobs)
            {
                Animator* animator =
                    calledOut ? dynamic_kolvi_object_cast<Animator>(FindObjectByInstanceID(record->animatorID))
                              : record->animator;
                if (animator == nullptr)
                    continue;
                for (AnimatorControllerPlayable* playable : animator->GetControllerPlayables())
                    playable->AdvanceUpdateState();
                if (ApplyRecordRootMotion(*record, calledOut))
                {
                    calledOut = true;
                    animator = dynamic_kolvi_object_cast<Animator>(FindObjectByInstanceID(record->animatorID));
                    if (animator == nullptr)
                        continue;
                }
                if (!animator->IsVisible() && record->deltaTime != 0.0f)
                    animator->SetWaitingForFirstEvaluation(false);
            }
        }

        // A record's transform write: its whole pose, or a culled animator's root.
        void WriteRecordTransforms(AnimatorJobRecord& r)
        {
            const Animator& animator = *r.animator;
            if (r.rootOnly)
            {
                if (r.writeRoot)
                    r.transformsChanged = WriteAnimatorRootValues(
                        *animator.GetBindings(), *animator.GetAvatarOutput()->m_Values, r.physicsMask, r.root);
                return;
            }
            const ravelon::ValueArray& values = *animator.GetAvatarOutput()->m_Values;
            if (!animator.GetHasTransformHierarchy())
            {
                // The human pose and the curves pose the avatar skeleton; the root takes its own
                // curves and the exposed transforms follow their nodes.
                if (AnimatorHumanState* human = animator.GetHumanState())
                    WriteAnimatorHumanBones(*human, r.physicsMask);
                r.transformsChanged = WriteAnimatorRootValues(*animator.GetBindings(), values, r.physicsMask, r.root,
                                                              animator.GetApplyRootMotion());
                r.transformsChanged = animator.WriteExposedTransforms(values, r.physicsMask) || r.transformsChanged;
                return;
            }
            r.transformsChanged = WriteAnimatorTransformValues(*animator.GetBindings(), values, r.physicsMask,
                                                               animator.GetApplyRootMotion() ? r.root : nullptr, false);
            if (AnimatorHumanState* human = animator.GetHumanState())
                r.transformsChanged = WriteAnimatorHumanBones(*human, r.physicsMask) || r.transformsChanged;
        }

        // Whether every record's hierarchy is its own (then a record's pose job may write it).
        // The pass before usually had the same hierarchies in the same order: its answer stands
        // for them without sorting again.
        bool HierarchiesAreDistinct(const std::vector<AnimatorJobRecord*>& records)
        {
            thread_local std::vector<const TransformHierarchy*> last;
            thread_local bool lastDistinct = true;
            bool same = last.size() == records.size();
            for (size_t i = 0; same && i < records.size(); ++i)
                same = last[i] == records[i]->hierarchy;
            if (same)
                return lastDistinct;
            last.clear();
            bool ascending = true;
            for (const AnimatorJobRecord* r : records)
            {
                ascending = ascending && (last.empty() || last.back() < r->hierarchy);
                last.push_back(r->hierarchy);
            }
            lastDistinct = ascending;
            if (!ascending)
            {
                std::vector<const TransformHierarchy*> sorted = last;
                std::sort(sorted.begin(), sorted.end());
                lastDistinct = std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
            }
            return lastDistinct;
        }

        // The pose step and transform write of an animator whose pose is one clip played as it
        // is: its own controller alone at full weight, no human, no root motion or root curves,
        // and a controller whose walk would only pass that clip's values through
        // (AnimatorControllerPlayable::GetSoleClipLeaf). The clip is sampled as its value pass
        // would and its samples go straight into the bound transforms, with the defaults where
        // it has no curve: the values the walk, the defaults fill and the write would give. The
        // samples are kept in the layer's output as the walk keeps them: a frame that takes the
        // walk again fills from there what its state leaves unweighted. What the walk keeps
        // besides (the animator's output) only a transition's pose capture reads, and none
        // runs: the next frame in a transition takes the whole walk first. False, with nothing
        // done, when the animator needs the walk.
        bool FlatPoseStep(AnimatorJobRecord& record)
        {
            Animator& animator = *record.animator;
            const AnimationEvaluationContext& context = animator.GetEvaluationContext();
            AnimatorControllerPlayable* controller = animator.GetControllerPlayable();
            ravelon::animation::EvaluationOutput* result = animator.GetAvatarOutput();
            if (!g_UseFlatPose || record.rootOnly || record.entries.size() != 1 || record.entries[0].weight != 1.0f ||
                record.entries[0].mode != 0 || controller == nullptr ||
                EvaluatedPlayable(record.entries[0]) != controller || result == nullptr ||
                result->m_Values == nullptr || result->m_ValueMask == nullptr || animator.GetHumanState() != nullptr ||
                !animator.GetHasTransformHierarchy() || animator.GetApplyRootMotion() || context.m_Human ||
                context.m_HasRootTransform || context.m_DefaultValues == nullptr || controller->AreBindingsDirty() ||
                !controller->IsMemoryAllocated() || controller->NeedsRebinding())
                return false;
            AnimationClipPlayable* leaf = controller->GetSoleClipLeaf(*result->m_ValueMask);
            if (leaf == nullptr || !leaf->HasMuscleClip())
                return false;
            AnimationEvaluationRecord evaluation = MakeEvaluationRecord(record, animator, false, false);
            if (evaluation.m_ApplyRootMotion)
                return false;
            evaluation.m_ValuesFlag = true;
            StartRecordJob(record);
            record.ikOnFeet = record.baseLayerIK = false;
            AnimationPassOutput pass;
            pass.m_Output = result;
            ravelon::animation::ClipCurveIndexTable table;
            const float* sampled = leaf->SampleOnlyClip(context, evaluation, pass, table);
            if (sampled == nullptr)
                return false;
            animator.SetStateWalkAwaitingPose(false);
            record.transformsChanged = WriteAnimatorTransformValuesFromClip(*animator.GetBindings(), *result->m_Values,
                                                                            *context.m_DefaultValues, sampled,
                                                                            table.transforms, record.physicsMask);
            const AnimationLayerMixerPlayable* layers = controller->GetLayerMixer();
            if (ravelon::animation::EvaluationOutput* kept =
                    layers != nullptr ? layers->GetFirstLayerOutput() : nullptr;
                kept != nullptr && kept->m_Values != nullptr && kept->m_ValueMask != nullptr)
                ravelon::animation::SampledValuesFromClip(sampled, table, *kept->m_Values, *kept->m_ValueMask,
                                                          evaluation.m_ValueMask);
            record.flatPose = true;
            return true;
        }

        // What a record's pose step reads first, a step of the chain at a time: the animator;
        // its controller, output, bindings and object; then, for a controller whose last answer
        // was one clip (the one-clip path, FlatPoseStep), that clip's playable, the graph and
        // the bindings' slots, and the clip's memory; else the controller's memory and first two
        // mixers, and their inputs. The records lie in the pass's order, their animators all
        // over the heap.
        void PrefetchPoseStep(const AnimatorJobRecord& record, int step)
        {
            const Animator* animator = record.animator;
            if (step == 0)
            {
                __builtin_prefetch(animator);
                __builtin_prefetch(reinterpret_cast<const char*>(animator) + 64);
                return;
            }
            const AnimatorControllerPlayable* controller = animator->GetControllerPlayable();
            if (step == 1)
            {
                __builtin_prefetch(controller);
                __builtin_prefetch(animator->GetAvatarOutput());
                __builtin_prefetch(animator->GetBindings());
                // Never a lookup by ID in a prefetch (and no call: the resolved pointer).
                __builtin_prefetch(animator->GetResolvedGameObjectPtr());
                return;
            }
            if (controller == nullptr)
                return;
            if (const void* leaf = controller->GetLastSoleClipLeafAddress())
            {
                if (step == 2)
                {
                    __builtin_prefetch(leaf);
                    __builtin_prefetch(static_cast<const char*>(leaf) + 64);
                    __builtin_prefetch(controller->GetGraph());
                    if (const AnimatorBindings* bindings = animator->GetBindings())
                        __builtin_prefetch(bindings->transformSlots);
                    return;
                }
                // Its fields are read only while the answer holds (the playable is there).
                if (const AnimationClipPlayable* held = controller->GetHeldSoleClipLeaf())
                {
                    held->Prefetch(AnimationPlayable::kPrefetchOwnFields);
                    held->Prefetch(AnimationPlayable::kPrefetchValueMemory);
                }
                return;
            }
            const Playable* layers = controller->GetLayerMixer();
            const Playable* machine = controller->GetLayerStateMachineMixer(0);
            if (step == 2)
            {
                __builtin_prefetch(layers);
                __builtin_prefetch(controller->GetMemory());
                __builtin_prefetch(machine);
                return;
            }
            for (const Playable* p : {layers, machine})
                if (p != nullptr && p->GetInputCount() > 0)
                    __builtin_prefetch(&p->GetInput(0));
        }

        // The pose step, the transform write and what the main-thread step would do after it
        // when that step has no outside code to run: its active check and the first-evaluation
        // flag (the hierarchy is queued for dispatch on the main thread).
        void PoseAndWriteStep(AnimatorJobRecord& record)
        {
            if (!FlatPoseStep(record))
            {
                EvaluatePoseStep(record);
                WriteRecordTransforms(record);
            }
            GameObject* go = record.animator->GetGameObjectPtr();
            record.activeAfterWrite = go != nullptr && go->IsActive();
            if (record.activeAfterWrite && record.deltaTime != 0.0f)
                record.animator->SetWaitingForFirstEvaluation(false);
        }

        // The recorder's frame of each recording animator whose object stayed active, once its
        // pose is written. `calledOut`: outside code ran in the pass (animators are looked up).
        void RecordFrames(const std::vector<AnimatorJobRecord*>& jobs, bool calledOut = false)
        {
            for (AnimatorJobRecord* record : jobs)
            {
                // Without outside code since the records were collected, only an animator that
                // was recording then records now.
                if (!record->activeAfterWrite || (!calledOut && !record->recording))
                    continue;
                Animator* animator = calledOut ? Live(*record) : record->animator;
                if (animator != nullptr && animator->GetRecorderMode() == Animator::kRecorderRecord)
                    animator->RecordFrame(record->deltaTime);
            }
        }

        // Whether the pass ran no outside code (its jobs did every record's whole step).
        bool RunPosePass(std::vector<AnimatorJobRecord>& records, CollectedJobs* collected = nullptr)
        {
            g_LastFlatPoseCount = 0;
            std::vector<AnimatorJobRecord*> jobs;
            // A pass with no humanoid (no IK between pose and write), every hierarchy with storage
            // and none shared writes each record's transforms in its pose job; with no property
            // writes either, no outside code runs after the jobs.
            bool writeInPoseJob = true;
            bool quiet = true;
            if (collected != nullptr && collected->exact)
            {
                // An exact collection saw no humanoid.
                jobs.swap(collected->jobs);
                writeInPoseJob = collected->writeInPoseJob;
                quiet = collected->quiet;
            }
            else
            {
                jobs.reserve(records.size());
                for (AnimatorJobRecord& record : records)
                    if (Animator* animator = Collected(record))
                    {
                        jobs.push_back(&record);
                        writeInPoseJob = writeInPoseJob && animator->GetHumanState() == nullptr &&
                                         !record.writeOnMainThread && record.hierarchy != nullptr;
                        quiet = quiet && !record.writesProperties;
                    }
            }
            writeInPoseJob = writeInPoseJob && HierarchiesAreDistinct(jobs);
            if (writeInPoseJob && quiet)
            {
                ForEachRecord(
                    jobs, [](AnimatorJobRecord& r) { PoseAndWriteStep(r); },
                    [](const AnimatorJobRecord& r, int step) { PrefetchPoseStep(r, step); });
                g_LastFlatPoseCount = size_t(
                    std::count_if(jobs.begin(), jobs.end(), [](const AnimatorJobRecord* r) { return r->flatPose; }));
                // In record order, as the step after the writes queues them. The roots' hierarchies
                // are still the collected ones: no code that could move a root ran since.
                TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
                for (size_t i = 0; dispatch != nullptr && i < jobs.size(); ++i)
                {
                    if (i + 4 < jobs.size())
                        __builtin_prefetch(jobs[i + 4]->hierarchy);
                    if (jobs[i]->activeAfterWrite && jobs[i]->transformsChanged)
                        dispatch->QueueHierarchy(*jobs[i]->hierarchy);
                }
                RecordFrames(jobs);
                return true;
            }
            if (writeInPoseJob)
                ForEachRecord(jobs,
                              [](AnimatorJobRecord& r)
                              {
                                  EvaluatePoseStep(r);
                                  WriteRecordTransforms(r);
                              });
            else
                ForEachRecord(jobs, [](AnimatorJobRecord& r) { EvaluatePoseStep(r); });
            // Until a humanoid's IK has called scripts, every record's animator is the one
            // collected: the others are skipped without a lookup.
            bool called = false;
            {
                ScopedNoImmediateDestruction restriction;
                for (AnimatorJobRecord* record : jobs)
                {
                    if (!called && record->animator->GetHumanState() == nullptr)
                        continue;
                    RunHumanIK(*record);
                    called = true;
                }
            }

            // One write job per hierarchy, the records of one hierarchy in order.
            std::vector<AnimatorJobRecord*> sorted;
            sorted.reserve(jobs.size());
            for (AnimatorJobRecord* r : jobs)
                if (!r->writeOnMainThread && !writeInPoseJob)
                    sorted.push_back(r);
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const AnimatorJobRecord* a, const AnimatorJobRecord* b)
                             { return a->hierarchy < b->hierarchy; });
            struct Group
            {
                size_t first, count;
            };
            std::vector<Group> groups;
            for (size_t i = 0; i < sorted.size(); ++i)
                if (i == 0 || sorted[i]->hierarchy != sorted[i - 1]->hierarchy)
                    groups.push_back(Group{i, 1});
                else
                    ++groups.back().count;
            auto write = [](AnimatorJobRecord& r) { WriteRecordTransforms(r); };
            if (groups.size() > 1 && PassOnJobs(sorted.size()))
            {
                // A job writes a run of whole hierarchies (no two jobs share one): a job per
                // hierarchy costs more to schedule than a small animator's writes.
                struct WriteBatch
                {
                    std::vector<AnimatorJobRecord*>* sorted;
                    std::vector<Group>* groups;
                    decltype(write)* writer;
                    BlockRange ranges[kMaxBlockRangeJobs];
                } batch{&sorted, &groups, &write, {}};
                const int minimum = int(std::ceil(std::sqrt(double(groups.size()))));
                const int jobs = ConfigureBlockRangesWithMinIndicesPerJob(batch.ranges, int(groups.size()), minimum);
                JobFence fence;
                ScheduleJobForEach(
                    fence,
                    [](void* data, unsigned index)
                    {
                        WriteBatch& b = *static_cast<WriteBatch*>(data);
                        const BlockRange& range = b.ranges[index];
                        for (unsigned k = range.startIndex; k < range.startIndex + range.rangeSize; ++k)
                        {
                            const Group& g = (*b.groups)[k];
                            for (size_t i = g.first; i < g.first + g.count; ++i)
                                (*b.writer)(*(*b.sorted)[i]);
                        }
                    },
                    &batch, unsigned(jobs));
                fence.Complete();
            }
            else
                for (AnimatorJobRecord* r : sorted)
                    write(*r);

            ScopedNoImmediateDestruction restriction;
            // Once IK or a property write (its target's own code) ran, every later animator is
            // looked up again.
            bool calledOut = called;
            for (AnimatorJobRecord* record : jobs)
            {
                Animator* animator = calledOut ? Live(*record) : Collected(*record);
                GameObject* go = animator != nullptr ? animator->GetGameObjectPtr() : nullptr;
                if (animator == nullptr || go == nullptr || !go->IsActive())
                    continue;
                animator->SetWritingBack(true);
                // Live or Collected left the record holding this animator.
                if (record->writeOnMainThread)
                    WriteRecordTransforms(*record);
                if (!record->rootOnly)
                {
                    const AnimatorBindings& bindings = *animator->GetBindings();
                    if (bindings.floatCount != 0 || bindings.discreteCount != 0 || bindings.pptrCount != 0)
                    {
                        calledOut = true;
                        WriteAnimatorPropertyValues(bindings, *animator->GetAvatarOutput()->m_Values);
                    }
                }
                if (record->transformsChanged && record->root != nullptr)
                    record->root->QueueHierarchyForDispatch();
                if (record->deltaTime != 0.0f)
                    animator->SetWaitingForFirstEvaluation(false);
                animator->SetWritingBack(false);
                record->activeAfterWrite = true;
            }
            RecordFrames(jobs, calledOut);
            return false;
        }

        // --- The state pass's records handed on to the pose pass ---

        // The counts whose moves may change what a collection of the animators finds: any
        // animator's own collected state or going, any graph's outputs and their sources, any
        // transform's storage, any object's activity or components.
        struct CollectionVersions
        {
            uint64_t animators = Animator::GetCollectionVersion();
            uint64_t graphs = PlayableGraph::GetAnyEditVersion();
            uint64_t transforms = TransformHierarchy::GetAccessVersion();
            uint64_t structure = GetHierarchyStructureVersion();

            bool operator==(const CollectionVersions& other) const
            {
                return animators == other.animators && graphs == other.graphs && transforms == other.transforms &&
                       structure == other.structure;
            }
        };

        // Records a pass leaves for the next one. A state pass that took every animator it
        // prepared (each visible, bound, without a humanoid or a recorder, updating by frame) and
        // ran no outside code, with none of the counts moved while it ran, leaves its records for
        // the pose pass; a pose pass that took them and ran no outside code leaves them for the
        // next frame's state pass. The pass that follows over the same outputs with the counts
        // still unmoved would collect the same records but for the fields each pass fills its own
        // way: it takes them instead of reading every output, source and root again.
        struct CarriedRecords
        {
            enum class For
            {
                kNoPass,
                kPosePass,
                kStatePass
            };
            std::vector<AnimatorJobRecord> records;
            std::vector<PlayableOutput*> outputs;
            CollectionVersions versions;
            For next = For::kNoPass;
        };

        CarriedRecords& Carried()
        {
            static CarriedRecords carried;
            return carried;
        }

        bool g_UseCarriedRecords = true;
        CarriedRecordCounts g_CarriedRecordCounts;
        // Only passes not inside another hand records on: a pass inside (outside code evaluating
        // an animator now) runs while the outer pass's records are in use.
        int g_PassDepth = 0;
        struct PassDepth
        {
            PassDepth() { ++g_PassDepth; }
            ~PassDepth() { --g_PassDepth; }
            PassDepth(const PassDepth&) = delete;
            PassDepth& operator=(const PassDepth&) = delete;
        };

        bool SameOutputs(const std::vector<PlayableOutput*>& carried, const dynamic_array<PlayableOutput*>& outputs)
        {
            return carried.size() == outputs.size() && std::equal(carried.begin(), carried.end(), outputs.begin());
        }

        // The records left for `pass` when nothing changed since, moved into `records` and made
        // what the pass's collection would make of them, with what its first steps would find in
        // `collected`; false (`records` and `collected` then empty: the pass collects its own)
        // when they were left for another pass or over other outputs, a count moved, or an
        // animator is no longer as the pass before found it. No animator went meanwhile (the
        // counts): each record's animator may be read.
        bool TakeCarriedRecords(CarriedRecords::For pass, const dynamic_array<PlayableOutput*>& outputs,
                                std::vector<AnimatorJobRecord>& records, CollectedJobs& collected)
        {
            CarriedRecords& carried = Carried();
            const bool left = carried.next == pass && g_PassDepth == 1 && carried.versions == CollectionVersions() &&
                              SameOutputs(carried.outputs, outputs);
            carried.next = CarriedRecords::For::kNoPass;
            if (!left)
                return false;
            // Out of the carried list: a pass inside this one may leave records there.
            records.swap(carried.records);
            const bool statePass = pass == CarriedRecords::For::kStatePass;
            collected.jobs.reserve(records.size());
            for (size_t i = 0; i < records.size(); ++i)
            {
                // The records lie in order, their animators all over the heap, and the pose
                // pass's bindings further still: the animator eight ahead is fetched, and the
                // one four ahead, arrived by now, has its bindings fetched.
                if (i + 8 < records.size())
                {
                    __builtin_prefetch(records[i + 8].animator);
                    __builtin_prefetch(reinterpret_cast<const char*>(records[i + 8].animator) + 64);
                }
                if (!statePass && i + 4 < records.size())
                    __builtin_prefetch(records[i + 4].animator->GetBindings());
                AnimatorJobRecord& record = records[i];
                Animator& animator = *record.animator;
                if (!animator.IsActiveAndEnabled() || !animator.IsInitialized() ||
                    animator.GetHumanState() != nullptr || animator.GetBindings() == nullptr || !animator.IsVisible() ||
                    animator.GetBoundRoot() != record.root ||
                    animator.GetUpdateMode() == Animator::kUpdateWithPhysics ||
                    animator.GetRecorderMode() != Animator::kRecorderOffline)
                {
                    records.clear();
                    collected = CollectedJobs();
                    return false;
                }
                // The fields each pass's collection fills its own way.
                record.deltaTime = 0.0f;
                record.events.clear();
                record.transformsChanged = record.activeAfterWrite = record.ikOnFeet = record.flatPose = false;
                record.baseLayerIK = false;
                record.rootOnly = record.writeRoot = record.recording = false;
                const GameObject* go = statePass ? animator.GetGameObjectPtr() : nullptr;
                record.scriptMovesRoot = go != nullptr && go->WillHandleMessage(kAnimatorMove);
                record.firesOrMessages = animator.HasEvents() || animator.HasStateMachineBehaviours();
                record.stateNeedsMainThread = (animator.HasEvents() && animator.GetFireEvents()) ||
                                              animator.HasStateMachineBehaviours() || animator.GetApplyRootMotion() ||
                                              record.scriptMovesRoot || record.writeOnMainThread;
                const AnimatorBindings& bindings = *animator.GetBindings();
                record.writesProperties =
                    !statePass && (bindings.floatCount != 0 || bindings.discreteCount != 0 || bindings.pptrCount != 0);
                // As the collection's access of the root: a job still writing its hierarchy
                // completes (the storage is the one taken: no transform's storage changed).
                if (record.hierarchy != nullptr)
                    record.hierarchy->fence.Complete();
                collected.jobs.push_back(&record);
                if (statePass)
                {
                    animator.GetPendingJobFence().Complete();
                    collected.quiet = collected.quiet && !record.stateNeedsMainThread;
                    continue;
                }
                collected.writeInPoseJob =
                    collected.writeInPoseJob && !record.writeOnMainThread && record.hierarchy != nullptr;
                collected.quiet = collected.quiet && !record.writesProperties;
            }
            (statePass ? g_CarriedRecordCounts.statePass : g_CarriedRecordCounts.posePass) += records.size();
            return true;
        }

        // `records` left for `pass` (moved out), with the counts as they are now.
        void LeaveRecords(CarriedRecords::For pass, const dynamic_array<PlayableOutput*>& outputs,
                          std::vector<AnimatorJobRecord>& records, const CollectionVersions& versions)
        {
            CarriedRecords& carried = Carried();
            carried.records.swap(records);
            carried.outputs.assign(outputs.begin(), outputs.end());
            carried.versions = versions;
            carried.next = pass;
        }
    } // namespace

    void EvaluateStateMachinePass(const dynamic_array<PlayableOutput*>& outputs)
    {
        PassDepth depth;
        // Animators whose outputs have no source still get ready (their bindings).
        for (PlayableOutput* output : outputs)
            if (output->GetSourcePlayable() == nullptr)
                if (Animator* animator = TargetAnimator(output))
                    animator->Prepare();
        const CollectionVersions before;
        RecordList records;
        CollectedJobs collected;
        if (!TakeCarriedRecords(CarriedRecords::For::kStatePass, outputs, records.Get(), collected))
            Collect(outputs, true, false, records.Get(), &collected);
        RunStateMachinePass(records.Get(), &collected);
        if (g_UseCarriedRecords && g_PassDepth == 1 && collected.exact && collected.quiet && collected.carriable &&
            CollectionVersions() == before)
            LeaveRecords(CarriedRecords::For::kPosePass, outputs, records.Get(), before);
    }

    void EvaluatePosePass(const dynamic_array<PlayableOutput*>& outputs)
    {
        PassDepth depth;
        const CollectionVersions before;
        RecordList records;
        CollectedJobs collected;
        const bool taken = TakeCarriedRecords(CarriedRecords::For::kPosePass, outputs, records.Get(), collected);
        if (!taken)
            Collect(outputs, false, false, records.Get(), &collected);
        const bool quiet = RunPosePass(records.Get(), &collected);
        if (taken && quiet && g_UseCarriedRecords && g_PassDepth == 1 && CollectionVersions() == before)
            LeaveRecords(CarriedRecords::For::kStatePass, outputs, records.Get(), before);
    }

    void EvaluateAnimatorNow(Animator& animator)
    {
        // Outside code asks for it: the next passes collect their own records.
        Carried().next = CarriedRecords::For::kNoPass;
        dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
        for (const Animator::BoundOutput& bound : animator.GetBoundOutputs())
            if (bound.output != nullptr && bound.handle.IsValid())
                outputs.push_back(bound.output);
        std::vector<AnimatorJobRecord> records;
        Collect(outputs, true, true, records);
        RunStateMachinePass(records);
        records.clear();
        Collect(outputs, false, true, records);
        RunPosePass(records);
    }

    void SetJobUse(JobUse use)
    {
        g_JobUse = use;
    }

    void SetUseJobs(bool useJobs)
    {
        g_JobUse = useJobs ? JobUse::kLargePasses : JobUse::kNone;
    }

    void SetUseFlatPose(bool useFlatPose)
    {
        g_UseFlatPose = useFlatPose;
    }

    size_t GetLastFlatPoseCount()
    {
        return g_LastFlatPoseCount;
    }

    void SetUseCarriedRecords(bool useCarried)
    {
        g_UseCarriedRecords = useCarried;
        Carried().next = CarriedRecords::For::kNoPass;
    }

    CarriedRecordCounts GetCarriedRecordCounts()
    {
        return g_CarriedRecordCounts;
    }
} // namespace AnimatorEvaluation
