/*
 * Evaluates a graph of playables by walking from each output's source down through the inputs, and
 * looks after the graph's membership, connections and destruction. PrepareGraph fills one frame
 * record, PrepareOutput copies it per output, and TraversePlayables hands play state, speed,
 * weight and delay down to the children while the dirty mark travels back up to the output. The
 * frame ID stored in a playable keeps it from advancing twice when several paths reach it in one
 * frame. Visits below a playable can be held back; CatchUpDeferredVisits makes them before links
 * are cut by a destroy. Destruction has two steps: a playable is first disconnected and queued,
 * and freed later in ProcessPendingDestroys.
 */
#include "Runtime/Director/Core/PlayableGraph.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Logging/LogAssert.h"

#include <unordered_set>
#include <utility>

namespace
{
    // Both lines of a (line-aligned) playable the walk reads.
    void PrefetchPlayableLines(const Playable* p)
    {
        if (p == nullptr)
            return;
        __builtin_prefetch(p);
        __builtin_prefetch(reinterpret_cast<const char*>(p) + 64);
    }

    // Effective play state of a child reached in state s.
    int32_t DerivePlayableState(int32_t s, const Playable& p)
    {
        // Under a paused parent, a child with delay left is reported as delayed rather than
        // paused.
        if (s == kPlayStatePaused)
            return p.GetDelay() > 0.0 ? kPlayStateDelayed : kPlayStatePaused;
        if (s == kPlayStatePlaying)
        {
            if (p.GetDelay() > 0.0)
                return kPlayStateDelayed;
            // The child's own state counts here just as paused or not paused; its delay has
            // already been dealt with above.
            return p.GetPlayState() != kPlayStatePaused ? kPlayStatePlaying : kPlayStatePaused;
        }
        // With a delayed parent the state passes down unchanged, whatever the child's own state
        // and delay are.
        return s;
    }

    // One visitor is shared by reference through a whole walk, so its fields accumulate, whereas
    // DirectorVisitorInfo is copied for each child.
    struct PlayableVisitor
    {
        // Turns false at the first playable that is not job safe and stays false until a walk
        // starts at a new root.
        bool allJobSafe = true;
        // Set while a held visit is made: each playable it advanced, with its speed, and whether
        // the visit did nothing else (VisitInputsAsDeferred). `delta`: the visit's own.
        std::vector<DeferredAdvance>* advances = nullptr;
        // Starts true and can only be cleared during a visit; one playable that needs more than a
        // time step settles it for the whole visit.
        bool timeOnly = true;
        double delta = 0.0;
    };

    // Graph start and stop go out without frame data. The other callbacks get a record built from
    // the frame as it stands for this playable, so the call has to be made before the walk moves
    // on to a child and overwrites those values.
    void InvokePlayableCallback(Playable& p, int32_t callback, const DirectorVisitorInfo& info)
    {
        if (!p.HasScriptCallbacks())
            return;
        DirectorManager* director = GetDirectorManagerPtr();
        if (director == nullptr)
            return;
        if (callback == kScriptOnGraphStart || callback == kScriptOnGraphStop)
        {
            director->InvokeScriptCallback(p, callback, nullptr, nullptr);
            return;
        }
        const ScriptFrameData data = MakeScriptFrameData(p, *info.frame, info.delta);
        director->InvokeScriptCallback(p, callback, &data, nullptr);
    }

    // Sends what has changed since the last report, in a fixed order: graph start, then the play
    // state, then graph stop. The sent flags and the two remembered states keep a repeated visit
    // from sending the same news again.
    void ReportPlayableState(Playable& p, const DirectorVisitorInfo& info)
    {
        const DirectorFrameData& frame = *info.frame;
        const int32_t kind = frame.evaluationKind;
        if ((kind == kEvaluateGraphStarted || kind == kEvaluateExplicit) && !p.HasFlag(Playable::kGraphStartSentFlag))
        {
            InvokePlayableCallback(p, kScriptOnGraphStart, info);
            p.SetFlag(Playable::kGraphStartSentFlag, true);
            // Clearing the stop mark lets the next stop be reported, just as the stop branch below
            // clears the start mark for the next start.
            p.SetFlag(Playable::kGraphStopSentFlag | Playable::kDoneFlag, false);
        }
        const int32_t state = frame.effectivePlayState;
        // Stopping or destroying forces the effective state to 0 while the raw state is kept. A
        // playable remembered as (s, s) with nonzero s becomes (s, 0) on a stop, so the next frame
        // update in state s finds a difference and reports it again.
        const int32_t effective = (kind == kEvaluateGraphStopped || kind == kEvaluateGraphDestroyed) ? 0 : state;
        if (state != p.m_LastPlayState || effective != p.m_LastEffectivePlayState)
        {
            // Narrowed to a byte: a state outside 0 to 255 would differ from the stored value on
            // each visit and be reported every time.
            p.m_LastPlayState = uint8_t(state);
            p.m_LastEffectivePlayState = uint8_t(effective);
            p.OnPlayStateChanged(effective);
            if (effective == kPlayStatePlaying)
                InvokePlayableCallback(p, kScriptOnBehaviourPlay, info);
            else if (effective == kPlayStateDelayed)
                InvokePlayableCallback(p, kScriptOnBehaviourDelay, info);
            else
                InvokePlayableCallback(p, kScriptOnBehaviourPause, info);
        }
        // A stop is sent just to a playable that was sent a start, and after the state change
        // above, so its pause callback comes before its graph stop.
        if (kind == kEvaluateGraphStopped && p.HasFlag(Playable::kGraphStartSentFlag) &&
            !p.HasFlag(Playable::kGraphStopSentFlag))
        {
            InvokePlayableCallback(p, kScriptOnGraphStop, info);
            p.SetFlag(Playable::kGraphStopSentFlag, true);
            p.SetFlag(Playable::kGraphStartSentFlag, false);
        }
    }

    // A frame update that finds the play state as last reported reports nothing: that test,
    // made for every playable of every graph each frame, stays here, without a call.
    inline void ReportPlayableStateOfFrame(Playable& p, const DirectorVisitorInfo& info)
    {
        // Both remembered states must match, because a stop changes the effective one alone. Other
        // evaluation kinds take the full path, since they may have a graph start or stop to send.
        const DirectorFrameData& frame = *info.frame;
        if (frame.evaluationKind == kEvaluateFrameUpdate && frame.effectivePlayState == p.m_LastPlayState &&
            frame.effectivePlayState == p.m_LastEffectivePlayState)
            return;
        ReportPlayableState(p, info);
    }

    // Whether to descend into p's inputs.
    bool PreparePlayableVisit(PlayableVisitor& visitor, DirectorVisitorInfo& info)
    {
        Playable& p = *info.playable;
        DirectorFrameData& frame = *info.frame;
        // A held visit finds only its owner's timed leaves visited already: the frame's visit
        // of every other playable below the owner is held.
        if (p.m_LastFrameID == frame.frameID)
            return false;
        // Marked before any work, so another parent or output that reaches p in the same frame
        // gets false and does not advance it a second time.
        p.m_LastFrameID = frame.frameID;
        // Graph start, stop and destroy passes report state and go on to the inputs, but leave
        // time and delay untouched.
        if (frame.evaluationKind != kEvaluateFrameUpdate && frame.evaluationKind != kEvaluateExplicit)
        {
            visitor.timeOnly = false;
            ReportPlayableState(p, info);
            return true;
        }
        // Counts the delay down in the parent's time. With delay 0.5, delta 0.2 and parent speed
        // 2, 0.1 remains after this frame. The next frame gives 0.1 - 0.4 = -0.3, so p starts and
        // keeps 0.3 / 2 = 0.15 of the delta to play with.
        if (frame.parentPlayState == kPlayStatePlaying && p.GetDelay() > 0.0)
        {
            visitor.timeOnly = false;
            const double remaining = p.GetDelay() - info.delta * frame.effectiveParentSpeed;
            if (remaining > 0.0)
            {
                p.SetDelay(remaining);
                // The children's info is copied from this one, so a zero delta also holds back the
                // time of whatever lies below.
                info.delta = 0.0;
            }
            else
            {
                p.SetPlayStateField(kPlayStatePlaying);
                p.SetDelay(0.0);
                info.delta = frame.effectiveParentSpeed != 0.0f ? -remaining / frame.effectiveParentSpeed : 0.0;
            }
            // The effective state was derived while the delay was still running. Taking the
            // parent's state now lets p advance in the branch below during this same frame.
            if (p.GetDelay() <= 0.0)
                frame.effectivePlayState = frame.parentPlayState;
        }
        if (frame.parentPlayState == kPlayStateDelayed || p.GetDelay() > 0.0)
        {
            visitor.timeOnly = false;
            ReportPlayableStateOfFrame(p, info);
            // Sent on each such visit, not once: with 0.3 of delay left and a window of 0.5, the
            // callback goes out every visited frame until the delay ends.
            if (p.GetDelay() <= double(p.GetPreparationWindow()))
                InvokePlayableCallback(p, kScriptPrepareData, info);
        }
        else if (frame.effectivePlayState == kPlayStatePlaying)
        {
            const double step = info.delta * double(frame.effectiveSpeed);
            // Read before AdvanceTime, so that the test below judges p as the visit found it.
            const bool timeSet = p.HasFlag(Playable::kTimeSetFlag);
            p.AdvanceTime(step);
            if (visitor.advances != nullptr)
            {
                visitor.advances->push_back(DeferredAdvance{&p, frame.effectiveSpeed});
                // Has to be worked out before the report below, which overwrites the remembered
                // states it compares. The visit counts as time alone if p had no time set, got the
                // visit's full delta (no delay used part of it), has no state change to report and
                // does no work in PrepareFrame.
                visitor.timeOnly = visitor.timeOnly && !timeSet && info.delta == visitor.delta &&
                                   frame.evaluationKind == kEvaluateFrameUpdate &&
                                   frame.effectivePlayState == p.m_LastPlayState &&
                                   frame.effectivePlayState == p.m_LastEffectivePlayState && !p.PreparesFrame();
            }
            // The play callback goes out before PrepareFrame, so p hears that it is playing before
            // its first prepared frame.
            ReportPlayableStateOfFrame(p, info);
            p.PrepareFrame(info);
        }
        else
        {
            visitor.timeOnly = false;
            ReportPlayableStateOfFrame(p, info);
        }
        // The mark is handed over once: it is cleared here and carried up in info.dirty to the
        // output whose walk reached p first.
        if (p.HasFlag(Playable::kDirtyFlag))
        {
            visitor.timeOnly = false;
            info.dirty = true;
            p.SetFlag(Playable::kDirtyFlag, false);
        }
        return true;
    }

    // Declared ahead because TraversePlayables and VisitPlayableChild call each other.
    void TraversePlayables(PlayableVisitor& visitor, DirectorVisitorInfo& info);

    // The walk is a chain of dependent loads through objects spread over the heap: while a
    // playable's own work runs, the cache is asked for what the next steps read (its second
    // line, what advancing the time reads; its inputs; the children after the first).
    void PrefetchPlayableInputs(const Playable& p)
    {
        const int32_t count = p.GetInputCount();
        if (count > 0)
            __builtin_prefetch(&p.GetInput(0));
    }
    void PrefetchPlayableChildren(const Playable& p)
    {
        const int32_t count = p.GetInputCount();
        // Child 0 is left out because the walk goes there next, and the limit stops at child 7
        // however many inputs there are. A null child needs no test, as a prefetch of a bad
        // address does not fault.
        for (int32_t i = 1; i < count && i < 8; ++i)
            __builtin_prefetch(p.GetInput(i).child);
    }

    // The frame record is shared by the whole walk and rewritten here for each child. The parent's
    // values therefore come in as arguments, saved by the caller before its first child was
    // visited.
    void VisitPlayableChild(PlayableVisitor& visitor, DirectorVisitorInfo& parentInfo, const PlayableInput& input,
                            int32_t state, float speed, float parentWeight, double delay)
    {
        // The copy gives the child its own delta, so a delay used up in one child does not shorten
        // its siblings' time.
        DirectorVisitorInfo child = parentInfo;
        child.playable = input.child;
        child.parent = parentInfo.playable;
        // The port through which the child is reached decides which input a single-input child
        // passes on to.
        child.port = input.sourceOutputPort;
        child.weight = input.weight;
        DirectorFrameData& frame = *parentInfo.frame;
        // Weights multiply along the path: an input weight of 0.5 under a parent at 0.5 gives an
        // effective 0.25.
        frame.effectiveWeight = input.weight * parentWeight;
        frame.weight = input.weight;
        frame.effectiveParentDelay = delay;
        frame.parentPlayState = state;
        frame.effectiveParentSpeed = speed;
        frame.effectivePlayState = DerivePlayableState(state, *input.child);
        // Speeds multiply in the same way: a child at speed 2 under an effective 0.5 runs at 1.
        frame.effectiveSpeed = float(input.child->GetSpeed()) * speed;
        TraversePlayables(visitor, child);
        parentInfo.dirty = parentInfo.dirty || child.dirty;
    }

    // Visits one playable and then its inputs, depth first. The caller fills in the frame for a
    // child; a root, known by its null parent, sets up its own values here.
    void TraversePlayables(PlayableVisitor& visitor, DirectorVisitorInfo& info)
    {
        Playable* p = info.playable;
        if (p == nullptr)
            return;
        __builtin_prefetch(reinterpret_cast<const char*>(p) + 64);
        PrefetchPlayableInputs(*p);
        DirectorFrameData& frame = *info.frame;
        if (info.parent == nullptr)
        {
            visitor.allJobSafe = true;
            frame.effectiveWeight = frame.weight = info.weight;
            frame.effectiveParentDelay = 0.0;
            frame.effectiveParentSpeed = 1.0f;
            frame.effectivePlayState = DerivePlayableState(frame.effectivePlayState, *p);
            frame.effectiveSpeed = float(p->GetSpeed());
        }
        // On a job thread the walk stops at the first unsafe playable before doing any of its
        // work. As the visitor is shared, the siblings still to come return here too, and
        // PrepareOutput then takes the graph out of the job set.
        visitor.allJobSafe = visitor.allJobSafe && p->IsJobSafe();
        if (!visitor.allJobSafe && frame.onJobThread != 0)
            return;
        const bool singleInput = p->HasFlag(Playable::kSingleInputTraversalFlag);
        const bool descend = PreparePlayableVisit(visitor, info);
        // A single-input playable already visited this frame is still passed through, because
        // another port can lead to an input that has not been visited yet.
        if (!descend && !singleInput)
            return;
        // Kept in locals because visiting the first child overwrites these frame fields, and the
        // later children need them as well.
        const int32_t state = frame.effectivePlayState;
        const float speed = frame.effectiveSpeed;
        const float parentWeight = frame.effectiveWeight;
        // The delay adds up along the path, scaled by speed: 1.0 from above plus an own delay of
        // 0.5 at speed 2 makes 2.0.
        const double delay = frame.effectiveParentDelay + p->GetDelay() * double(speed);
        if (descend && p->HasFlag(Playable::kDefersInputsFlag))
        {
            // A playable below that holds its own inputs' visits is more than time.
            visitor.timeOnly = visitor.timeOnly && visitor.advances == nullptr;
            // True means p has taken over the visit of its inputs with these values, so the walk
            // must not go down as well.
            if (p->DeferInputs(info, state, speed, parentWeight, delay))
                return;
        }
        if (singleInput)
        {
            const int32_t count = p->GetInputCount();
            if (count == 0)
                return;
            // The port picks the input, and one out of range falls back to 0: with three inputs,
            // port 2 takes input 2, while port 5 or -1 takes input 0.
            const int32_t index = info.port >= 0 && info.port < count ? info.port : 0;
            const PlayableInput input = p->GetInput(index);
            if (input.child == nullptr)
                return;
            VisitPlayableChild(visitor, info, input, state, speed, parentWeight, delay);
            return;
        }
        PrefetchPlayableChildren(*p);
        for (int32_t i = 0; i < p->GetInputCount(); ++i)
        {
            // Copied rather than referenced, and the count is read again on each pass, because
            // callbacks run below this point and could change p's inputs.
            const PlayableInput input = p->GetInput(i);
            if (input.child != nullptr)
                VisitPlayableChild(visitor, info, input, state, speed, parentWeight, delay);
        }
    }

    // The descent of TraversePlayables from an owner already visited.
    void VisitInputs(PlayableVisitor& visitor, DirectorVisitorInfo& info, int32_t state, float speed,
                     float parentWeight, double delay)
    {
        // The owner must not be null. It is not prepared again here, so its own time stays as it
        // is and only the inputs move.
        Playable* p = info.playable;
        if (p->HasFlag(Playable::kSingleInputTraversalFlag))
        {
            const int32_t count = p->GetInputCount();
            if (count == 0)
                return;
            // Must choose the same input as TraversePlayables, or a held visit would go to a
            // different child than a direct one.
            const int32_t index = info.port >= 0 && info.port < count ? info.port : 0;
            const PlayableInput input = p->GetInput(index);
            if (input.child != nullptr)
                VisitPlayableChild(visitor, info, input, state, speed, parentWeight, delay);
            return;
        }
        for (int32_t i = 0; i < p->GetInputCount(); ++i)
        {
            const PlayableInput input = p->GetInput(i);
            if (input.child != nullptr)
                VisitPlayableChild(visitor, info, input, state, speed, parentWeight, delay);
        }
    }

    // The standard library has no hash for std::pair, so the set needs this one.
    struct PlayablePortHash
    {
        size_t operator()(const std::pair<const Playable*, int32_t>& key) const
        {
            // The multiplication spreads small port numbers over the whole word, so that the ports
            // of one playable do not differ in the low bits alone.
            return std::hash<const void*>()(key.first) ^ (size_t(key.second) * 0x9E3779B97F4A7C15ull);
        }
    };
    // Keyed by playable and port, since a single-input playable leads to different inputs through
    // different ports; meeting it again through another port is not yet a cycle.
    typedef std::unordered_set<std::pair<const Playable*, int32_t>, PlayablePortHash> PlayablePortSet;

    // Depth first with the current path; a fully explored pair is known to lead to no cycle.
    bool VisitPlayableForCycle(const Playable* p, int32_t port, PlayablePortSet& path, PlayablePortSet& done)
    {
        const std::pair<const Playable*, int32_t> key{p, port};
        if (done.count(key) != 0)
            return false;
        // A failed insert means the pair is already on the path from the output down to here, so
        // the path has closed on itself.
        if (!path.insert(key).second)
            return true;
        bool cycle = false;
        const int32_t count = p->GetInputCount();
        if (p->HasFlag(Playable::kSingleInputTraversalFlag))
        {
            if (count > 0)
            {
                // Follows the port rule of the prepare walk, so that the search takes the same
                // branches.
                const PlayableInput& input = p->GetInput(port >= 0 && port < count ? port : 0);
                if (input.child != nullptr)
                    cycle = VisitPlayableForCycle(input.child, input.sourceOutputPort, path, done);
            }
        }
        else
        {
            for (int32_t i = 0; i < p->GetInputCount() && !cycle; ++i)
            {
                const PlayableInput& input = p->GetInput(i);
                if (input.child != nullptr)
                    cycle = VisitPlayableForCycle(input.child, input.sourceOutputPort, path, done);
            }
        }
        // Leaving the path while staying in done tells a shared input from a cycle. If A feeds
        // from B and C, and both feed from D, the second arrival at D finds it in done and returns
        // false.
        path.erase(key);
        if (!cycle)
            done.insert(key);
        return cycle;
    }

    // Clears the flag on every way out of the evaluation, so that an early return cannot leave the
    // graph locked.
    struct PlayableGraphEvaluatingScope
    {
        explicit PlayableGraphEvaluatingScope(bool& flag) : m_Flag(flag) { m_Flag = true; }
        ~PlayableGraphEvaluatingScope() { m_Flag = false; }
        bool& m_Flag;
    };
} // namespace

// Turns the walk's current frame values into the record that script callbacks receive. It reflects
// the playable being visited only as long as the frame has not been rewritten for another one.
ScriptFrameData MakeScriptFrameData(const Playable& playable, const DirectorFrameData& frame, double delta)
{
    ScriptFrameData data{};
    data.frameID = frame.frameID;
    data.deltaTime = delta;
    data.weight = frame.weight;
    data.effectiveWeight = frame.effectiveWeight;
    data.effectiveParentDelay = frame.effectiveParentDelay;
    data.effectiveParentSpeed = frame.effectiveParentSpeed;
    data.effectiveSpeed = frame.effectiveSpeed;
    int32_t flags = 0;
    if (frame.evaluationKind == kEvaluateExplicit)
        flags |= ScriptFrameData::kEvaluate;
    // Inverted test: a playable is reported as seeking unless its last time change was flagged as
    // a normal advance.
    if (!playable.HasFlag(Playable::kNormalAdvanceFlag))
        flags |= ScriptFrameData::kSeek;
    if (playable.HasFlag(Playable::kLoopedFlag))
        flags |= ScriptFrameData::kLooped;
    if (playable.HasFlag(Playable::kHeldFlag))
        flags |= ScriptFrameData::kHeld;
    if (frame.effectivePlayState == kPlayStateDelayed)
        flags |= ScriptFrameData::kDelayed;
    if (frame.effectivePlayState == kPlayStatePlaying)
        flags |= ScriptFrameData::kPlaying;
    data.flags = flags;
    data.output = frame.output != nullptr ? frame.output->GetHandle() : HPlayableOutput::Null();
    return data;
}

// Gives raw memory. What is built in it is ended by an explicit destructor call and MemFree with
// the same label, as FreePlayable does.
void* AllocatePlayableMemory(size_t size)
{
    // Line-aligned, so that the fields the prepare walk reads share one cache line.
    return MemAlloc(size, 64, kMemDirector, kAllocateOptionNone, __FILE__, __LINE__);
}

void* AllocateOutputMemory(size_t size)
{
    // Line-aligned, so that its source handle is in the line its list link is read from.
    return MemAlloc(size, 64, kMemDirector, kAllocateOptionNone, __FILE__, __LINE__);
}

PlayableGraph::PlayableGraph(const char* name) : m_Name(name != nullptr ? name : "") {}

PlayableGraph::~PlayableGraph()
{
    // A graph that was never asked for a handle has no node to give back.
    if (m_HandleNode != nullptr)
        if (DirectorManager* director = GetDirectorManagerPtr())
            director->ReleaseHandleNode(kDirectorGraphHandle, m_HandleNode);
    m_HandleNode = nullptr;
}

// The node is taken at the first request and reused after that. Without a director the handle is
// null, and the next call tries again.
HPlayableGraph PlayableGraph::GetHandle()
{
    if (m_HandleNode == nullptr)
    {
        DirectorManager* director = GetDirectorManagerPtr();
        if (director == nullptr)
            return HPlayableGraph::Null();
        m_HandleNode = director->TakeHandleNode(kDirectorGraphHandle);
        m_HandleNode->SetTarget(this);
    }
    HPlayableGraph handle;
    handle.m_Node = m_HandleNode;
    handle.m_Version = m_HandleNode->GetVersion();
    return handle;
}

void PlayableGraph::AddPlayable(Playable* playable)
{
    playable->SetGraph(this);
    m_Playables.PushBack(playable);
    // Kept in step with the list by hand: ProcessPendingDestroys lowers it for each playable it
    // removes.
    ++m_PlayableCount;
    MarkDirty();
}

void PlayableGraph::AddOutput(PlayableOutput* output)
{
    m_Outputs.PushBack(output);
    MarkDirty();
}

void PlayableGraph::QueuePendingDestroy(Playable* playable)
{
    const bool wasEmpty = m_PendingDestroys.empty();
    m_PendingDestroys.push_back(playable->GetHandle());
    MarkDirty();
    // Only the first entry queues the command, so three destroys before it runs cost one command,
    // which handles all three.
    if (wasEmpty)
        if (DirectorManager* director = GetDirectorManagerPtr())
            director->QueueCommand(kDirectorCommandProcessPendingDestroys, GetHandle());
}

// Cuts the links in both directions while the playable is still alive, then marks and queues it.
// The memory stays valid until ProcessPendingDestroys runs.
void PlayableGraph::DestroyOne(Playable* playable)
{
    DisconnectAllInputs(playable);
    DisconnectFromOutputs(playable);
    playable->SetFlag(Playable::kDestroyedFlag, true);
    QueuePendingDestroy(playable);
}

void PlayableGraph::DestroyPlayable(const HPlayable& handle)
{
    // Held visits need the inputs as they are now, so they are made before any link is cut, and
    // before the handle is resolved, as they may run callbacks.
    CatchUpDeferredVisits();
    Playable* playable = handle.Resolve();
    if (playable == nullptr)
        return;
    DestroyOne(playable);
}

namespace
{
    void DestroyPlayableInputsDepthFirst(PlayableGraph& graph, Playable* playable, dynamic_array<Playable*>& order)
    {
        // Only collects, and adds a child after its own inputs. If A has inputs B and C, which
        // share D, the order is D, B, C; the search through the list keeps D from being added
        // twice.
        for (int32_t i = 0; i < playable->GetInputCount(); ++i)
        {
            Playable* child = playable->GetInput(i).child;
            if (child == nullptr || child->IsDestroyed())
                continue;
            bool seen = false;
            for (Playable* p : order)
                seen = seen || p == child;
            if (seen)
                continue;
            DestroyPlayableInputsDepthFirst(graph, child, order);
            order.push_back(child);
        }
    }
} // namespace

void PlayableGraph::DestroySubgraph(const HPlayable& handle)
{
    CatchUpDeferredVisits();
    Playable* playable = handle.Resolve();
    if (playable == nullptr || playable->IsDestroyed())
        return;
    DisconnectFromOutputs(playable);
    dynamic_array<Playable*> order(kMemTempAlloc);
    // The list must be complete before the first DestroyOne, because that disconnects the very
    // inputs this walk follows.
    DestroyPlayableInputsDepthFirst(*this, playable, order);
    for (Playable* p : order)
        if (!p->IsDestroyed())
            DestroyOne(p);
    DestroyOne(playable);
}

void PlayableGraph::FreePlayable(Playable* playable)
{
    // The memory comes from AllocatePlayableMemory, so the destructor is called by hand before the
    // block is released.
    playable->~Playable();
    MemFree(playable, kMemDirector);
}

void PlayableGraph::ProcessPendingDestroys()
{
    // Outputs let go of sources that are no longer valid before any playable is freed.
    for (PlayableOutput* o = m_Outputs.First(); o != nullptr; o = o->m_ListNext)
        o->ClearInvalidSource();
    dynamic_array<HPlayable> pending(kMemDirector);
    // Swapping leaves the member list empty, so a destroy queued from OnDestroy does not disturb
    // this loop; it starts a new batch with its own command.
    pending.swap(m_PendingDestroys);
    for (const HPlayable& handle : pending)
    {
        Playable* playable = handle.Resolve();
        if (playable == nullptr)
            continue;
        // Called while the playable is still in the list and counted, so it can still reach its
        // graph.
        playable->OnDestroy();
        m_Playables.Remove(playable);
        --m_PlayableCount;
        FreePlayable(playable);
    }
}

void PlayableGraph::DestroyAllOutputs()
{
    // Takes the head anew each time, since the output just handled has been removed and freed.
    while (PlayableOutput* output = m_Outputs.First())
    {
        output->Detach();
        output->ReleaseAll();
        m_Outputs.Remove(output);
        output->~PlayableOutput();
        MemFree(output, kMemDirector);
    }
}

void PlayableGraph::PrepareGraph(int32_t evaluationKind, uint64_t samplePosition, int32_t sampleRate, bool onJobThread,
                                 double deltaTime)
{
    // Catches a callback that evaluates the graph it is being called from: the inner call logs an
    // error and changes nothing.
    if (m_Evaluating)
    {
        ErrorString("A PlayableGraph is being directly or indirectly evaluated recursively.");
        return;
    }
    PlayableGraphEvaluatingScope scope(m_Evaluating);
    DirectorFrameData frame;
    // Shared by all outputs, so a playable below two of them advances once. The ID is not raised
    // here; a second call with the same one would find the playables already visited.
    frame.frameID = m_FrameID;
    frame.deltaTime = deltaTime;
    frame.samplePosition = samplePosition;
    frame.sampleRate = sampleRate;
    frame.evaluationKind = evaluationKind;
    frame.onJobThread = onJobThread ? 1 : 0;
    m_LastDeltaTime = deltaTime;
    if (m_Outputs.IsEmpty())
        WarningString("PlayableGraph being evaluated with no outputs. Playables will not be updated");
    int32_t index = 0;
    for (PlayableOutput* output = m_Outputs.First(); output != nullptr; output = output->m_ListNext, ++index)
    {
        frame.output = output;
        PrepareOutput(*output, frame, index);
    }
}

void PlayableGraph::PrepareOutput(PlayableOutput& output, DirectorFrameData& frame, int32_t index)
{
    Playable* source = output.GetSourcePlayable();
    // Runs for an output without a source too, so it comes before the early return.
    output.BeforePrepare(frame);
    if (source == nullptr)
        return;
    // The walk overwrites the frame's weights, speeds and states, so each output works on its own
    // copy and the next one starts clean.
    DirectorFrameData copy = frame;
    PlayableVisitor visitor;
    DirectorVisitorInfo root;
    root.frame = &copy;
    root.playable = source;
    // The output's position in the list serves as the root's port: if the source is single-input,
    // the second output (index 1) goes to its input 1.
    root.port = index;
    root.delta = frame.deltaTime;
    root.weight = 1.0f;
    TraversePlayables(visitor, root);
    if (!visitor.allJobSafe && frame.onJobThread != 0)
        LeaveJobSet();
    if (root.dirty)
    {
        output.SetDirty(true);
        MarkDirty();
    }
}

bool VisitInputsAsDeferred(Playable& owner, const DeferredInputsVisit& visit, std::vector<DeferredAdvance>* advances,
                           bool* timeOnly)
{
    // Works on a copy, so the saved visit is unchanged by the walk. The return value tells the
    // caller whether a playable below was dirty, since no output is at hand here to mark.
    DirectorFrameData frame = visit.frame;
    PlayableVisitor visitor;
    visitor.advances = advances;
    visitor.delta = visit.delta;
    DirectorVisitorInfo info;
    info.frame = &frame;
    info.playable = &owner;
    info.port = visit.port;
    info.delta = visit.delta;
    info.weight = visit.weight;
    VisitInputs(visitor, info, visit.state, visit.speed, visit.parentWeight, visit.delay);
    if (timeOnly != nullptr)
        *timeOnly = advances != nullptr && visitor.timeOnly;
    return info.dirty;
}

void PlayableGraph::CatchUpDeferredVisits()
{
    while (!m_DeferringPlayables.empty())
    {
        // Taken off the list before its inputs are caught up, so that a playable added during that
        // call is kept and handled by a later pass.
        Playable* playable = m_DeferringPlayables.back();
        m_DeferringPlayables.pop_back();
        playable->CatchUpInputs();
    }
}

void PlayableGraph::CheckCycles()
{
    // The search runs only when a check has been asked for; in between, kHasCycleFlag holds the
    // last answer.
    if (!HasFlag(kCycleCheckFlag))
        return;
    SetFlag(kCycleCheckFlag, false);
    const bool cycle = HasCycle();
    SetFlag(kHasCycleFlag, cycle);
    if (cycle)
        WarningString("A cycle has been detected in an unnamed PlayableGraph; cycles are not supported.");
}

bool PlayableGraph::HasCycleAfterCheck()
{
    CheckCycles();
    return HasFlag(kHasCycleFlag);
}

bool PlayableGraph::HasCycle()
{
    PlayablePortSet path;
    // Shared across the outputs, so a part of the graph below several of them is explored once per
    // pair.
    PlayablePortSet done;
    path.reserve(size_t(m_PlayableCount));
    for (PlayableOutput* output = m_Outputs.First(); output != nullptr; output = output->m_ListNext)
    {
        Playable* source = output->GetSourcePlayable();
        if (source != nullptr && VisitPlayableForCycle(source, output->GetSourceOutputPort(), path, done))
            return true;
    }
    return false;
}

void PlayableGraph::AfterPrepare()
{
    for (PlayableOutput* output = m_Outputs.First(); output != nullptr; output = output->m_ListNext)
    {
        if (!output->IsDirty())
            continue;
        // The marks come from PrepareOutput, which sets them when its walk found a dirty playable.
        output->OnSourceChanged();
        output->SetDirty(false);
    }
    SetFlag(kRebuildCallbacksFlag, false);
}

void PlayableGraph::PrefetchForPrepare(int step) const
{
    // Each step reads what the one before asked for: graph, first output, its source's handle
    // node, then the playable. The steps are meant to be called in order with other work in
    // between; leaving one out costs time, not correctness.
    switch (step)
    {
    case 0:
        __builtin_prefetch(this);
        break;
    case 1:
        __builtin_prefetch(m_Outputs.First());
        break;
    case 2:
        if (const PlayableOutput* output = m_Outputs.First())
            __builtin_prefetch(output->GetSourceHandle().m_Node);
        break;
    default:
        if (const PlayableOutput* output = m_Outputs.First())
            if (const DirectorHandleNode* node = output->GetSourceHandle().m_Node)
                PrefetchPlayableLines(static_cast<const Playable*>(node->GetTarget()));
        break;
    }
}

bool PlayableGraph::NeedsAfterPrepare() const
{
    // A pending cycle check counts as well, although CheckCycles, not AfterPrepare, clears that
    // flag.
    if (HasFlag(kRebuildCallbacksFlag) || HasFlag(kCycleCheckFlag))
        return true;
    for (const PlayableOutput* output = m_Outputs.First(); output != nullptr; output = output->m_ListNext)
        if (output->IsDirty())
            return true;
    return false;
}

void PlayableGraph::DeliverNotifications()
{
    if (!HasFlag(kNotificationsPendingFlag))
        return;
    for (PlayableOutput* output = m_Outputs.First(); output != nullptr; output = output->m_ListNext)
        output->DeliverNotifications();
    SetFlag(kNotificationsPendingFlag, false);
}

void PlayableGraph::RecheckJobSafety()
{
    // The check is left to a director command instead of being made here, and a graph that is not
    // playing queues none.
    if (IsPlaying())
        if (DirectorManager* director = GetDirectorManagerPtr())
            director->QueueCommand(kDirectorCommandRecheckJobSafety, GetHandle());
}

void PlayableGraph::LeaveJobSet()
{
    // The flag is cleared below, so if two outputs hit an unsafe playable in one frame, the second
    // finds it clear and queues no second command.
    if (IsPlaying() && HasFlag(kJobSafeFlag))
        if (DirectorManager* director = GetDirectorManagerPtr())
            director->QueueCommand(kDirectorCommandLeaveJobSet, GetHandle());
    SetFlag(kJobSafeFlag, false);
}

bool PlayableGraph::ComputeJobSafety() const
{
    // Covers every playable in the graph, including those no output leads to, which the walk's own
    // allJobSafe does not see.
    for (const Playable* p = m_Playables.First(); p != nullptr; p = p->m_ListNext)
        if (!p->IsJobSafe())
            return false;
    return true;
}

// --- Connections ---

bool Connect(Playable* source, int32_t sourcePort, Playable* destination, int32_t destinationPort)
{
    // With no destination there is nothing to link, and that counts as success.
    if (destination == nullptr)
        return true;
    if (source != nullptr)
    {
        // The output end is linked first; if that fails, the destination has not been touched.
        if (!source->SetOutput(sourcePort, destination))
            return false;
        // Port -1 asks for a new output, which is the last one after SetOutput: with two outputs
        // before, the count is now 3 and the port 2.
        if (sourcePort == -1)
            sourcePort = source->GetOutputCount() - 1;
    }
    if (destination->SetInput(source, destinationPort, sourcePort))
        return true;
    // Takes back the output end, so a refused input does not leave the source pointing at a
    // destination that does not know it.
    if (source != nullptr)
        source->ClearOutputSlot(sourcePort);
    return false;
}

void DisconnectInput(Playable* playable, int32_t inputIndex)
{
    if (playable == nullptr)
        return;
    if (inputIndex < 0 || inputIndex >= playable->GetInputCount())
    {
        ErrorStringFormat("Attempt to disconnect invalid input (%d)", inputIndex);
        return;
    }
    // Visits held for the old inputs must be made before the slot changes.
    playable->CatchUpBeforeInputChange();
    PlayableInput& input = playable->GetInput(inputIndex);
    // Child and port are read out first, because `input` refers to the slot itself and is reset
    // just below.
    Playable* child = input.child;
    const int32_t port = input.sourceOutputPort;
    // The slot is emptied, not removed, so the input count and the other indices stay the same.
    input = PlayableInput{nullptr, 1.0f, -1};
    playable->SetFlag(Playable::kDirtyFlag, true);
    if (PlayableGraph* graph = playable->GetGraph())
        graph->MarkDirty();
    // Clears the other end of the link; port -1 means there is no output slot to clear.
    if (child != nullptr && port != -1)
        child->DisconnectOutput(port);
}

void DisconnectAllInputs(Playable* playable)
{
    if (playable == nullptr)
        return;
    for (int32_t i = 0; i < playable->GetInputCount(); ++i)
        if (playable->GetInput(i).child != nullptr)
            DisconnectInput(playable, i);
}

void DisconnectFromOutputs(Playable* playable)
{
    if (playable == nullptr)
        return;
    // These outputs are the playables this one feeds, not the graph's PlayableOutput objects. Each
    // link is cut from the consumer's side through DisconnectInput, so the consumer catches up its
    // held visits and is marked dirty.
    for (int32_t port = 0; port < playable->GetOutputCount(); ++port)
    {
        Playable* target = playable->GetOutput(port);
        if (target == nullptr)
            continue;
        for (int32_t i = 0; i < target->GetInputCount(); ++i)
        {
            if (target->GetInput(i).child == playable)
            {
                DisconnectInput(target, i);
                break;
            }
        }
    }
}
