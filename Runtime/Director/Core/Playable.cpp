/*
 * Keeps a graph node's local time, connections, script instance and handle, and lets an output
 * pull from one source node and pass notifications to managed receivers. Connections live in a
 * record taken from the director manager, and the node mirrors the record's input array for fast
 * reads, so a change of that array's size or storage must be followed by SyncInputView. Time moves
 * through SteppedTime, whether by one advance or by a run of them. Setters that would disturb a
 * held visit have it made first, then change the fields, then tell the graph. Handles are made on
 * first request, and OnDestroy moves their version on so that earlier ones no longer match.
 */
#include "Runtime/Director/Core/Playable.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Services/IAnimation.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

#include <cmath>

// Static storage lets the const GetInput return a reference for a bad index. GetInputWeight
// answers -1 for the same index, not this entry's weight of 1.
const PlayableInput Playable::s_NoInput{};

namespace
{
    ScriptingClassPtr ManagedPlayableClass()
    {
        static ScriptingClassPtr s_Class = nullptr;
        static bool s_Looked = false;
        // The lookup counts as done only once a scripting domain exists, so a call made earlier
        // returns null and a later one tries again. After that the result is kept, even when it is
        // null.
        if (!s_Looked && ScriptingGetDomain() != nullptr)
        {
            s_Looked = true;
            ScriptingImagePtr image = ScriptingClassGetImage(GetCoreScriptingClasses().component);
            if (image != nullptr)
                s_Class = ScriptingClassFromName(image, "KolviEngine.Playables", "Playable");
        }
        return s_Class;
    }

    // One step of a time not set: `time` moved by `delta` and wrapped by `wrap` over
    // `duration`, the flags of a loop, a hold or the end or'ed into `raised`.
    inline double SteppedTime(double time, double delta, double duration, int32_t wrap, uint32_t& raised)
    {
        // With duration 1, time 0.9 and delta 0.3, t is 1.2: none gives 1 and the done flag, loop
        // gives about 0.2 and the looped flag, hold gives 1 and the held flag. Only the upper end
        // is treated, so a negative delta can take the time below zero.
        const double t = time + delta;
        switch (wrap)
        {
        case kPlayableWrapNone:
        {
            const double to = t < duration ? t : duration;
            // A t at or past the duration was clamped to it just above, so the difference is
            // exactly 0 and the flag is raised.
            if (std::fabs(to - duration) <= 1e-30)
                raised |= Playable::kDoneFlag;
            return to;
        }
        case kPlayableWrapLoop:
            if (t >= duration)
            {
                raised |= Playable::kLoopedFlag;
                // fmod by zero would give NaN and spoil every later step, so a loop of practically
                // no length stays at 0.
                return std::fabs(duration) <= 1e-6 ? 0.0 : std::fmod(t, duration);
            }
            return t;
        case kPlayableWrapHold:
        {
            const double to = t > duration ? duration : t;
            if (to == duration)
                raised |= Playable::kHeldFlag;
            return to;
        }
        default:
            return t;
        }
    }
} // namespace

Playable::Playable(int32_t kind) : m_Kind(kind)
{
    // Without a manager there is no record: both counts stay 0, SetInput and SetOutput fail, and
    // SetInputCount does nothing.
    if (DirectorManager* director = GetDirectorManagerPtr())
        m_Connections = director->TakeConnectionRecord(0);
    if (m_Connections != nullptr)
        m_Connections->outputs.resize(1, nullptr);
    SyncInputView();
}

namespace
{
    void DestroyPlayableEvaluator(IAnimatedPropertyEvaluator*& evaluator)
    {
        if (evaluator == nullptr)
            return;
        // The module gets the pointer's address, and a pointer still set afterwards means that
        // nothing was freed.
        IAnimation::Get().DestroyAnimatedPropertyEvaluator(&evaluator);
        // A module stopped since it made it frees it no more: the block is freed under the
        // label the module made it with (its destructor is virtual).
        if (evaluator != nullptr)
            KOLVI_DELETE(evaluator, kMemAnimation);
    }
} // namespace

Playable::~Playable()
{
    DestroyPlayableEvaluator(m_PropertyEvaluator);
    DirectorManager* director = GetDirectorManagerPtr();
    if (m_Connections != nullptr && director != nullptr)
        director->ReturnConnectionRecord(m_Connections);
    m_Connections = nullptr;
    SyncInputView();
    if (m_HandleNode != nullptr && director != nullptr)
        director->ReleaseHandleNode(kDirectorPlayableHandle, m_HandleNode);
    m_HandleNode = nullptr;
}

HPlayable Playable::GetHandle()
{
    // The node is taken once and reused, so handles from repeated calls share it and differ only
    // if the version has moved in between.
    if (m_HandleNode == nullptr)
    {
        DirectorManager* director = GetDirectorManagerPtr();
        if (director == nullptr)
            return HPlayable::Null();
        m_HandleNode = director->TakeHandleNode(kDirectorPlayableHandle);
        m_HandleNode->SetTarget(this);
    }
    HPlayable handle;
    handle.m_Node = m_HandleNode;
    handle.m_Version = m_HandleNode->GetVersion();
    return handle;
}

void Playable::CatchUpDeferred() const
{
    if (m_Graph != nullptr)
        m_Graph->CatchUpDeferredVisits();
}

// m_Inputs points straight into the record's array. Resizing that array or swapping the record can
// move the storage, and the old pointer would then dangle.
void Playable::SyncInputView()
{
    if (m_Connections != nullptr)
    {
        m_InputCount = int32_t(m_Connections->inputs.size());
        m_Inputs = m_Connections->inputs.data();
    }
    else
    {
        m_InputCount = 0;
        m_Inputs = nullptr;
    }
}

int32_t Playable::GetOutputCount() const
{
    return m_Connections != nullptr ? int32_t(m_Connections->outputs.size()) : 0;
}

Playable* Playable::GetOutput(int32_t port) const
{
    // A port out of range reads the same as an empty one. The count is 0 without a record, so the
    // range check also guards the dereference.
    return port >= 0 && port < GetOutputCount() ? m_Connections->outputs[size_t(port)] : nullptr;
}

void Playable::SetOutputCount(int32_t count)
{
    if (m_Connections != nullptr && count >= 0)
        m_Connections->outputs.resize(size_t(count), nullptr);
}

bool Playable::SetOutput(int32_t port, Playable* target)
{
    CatchUpIfDeferred();
    // -1 stands for the first port, as it does for the source port in SetInput.
    const int32_t index = port == -1 ? 0 : port;
    if (index < 0 || index >= GetOutputCount())
    {
        ErrorString("attempting to explicitly set an output connection to a non-existing port");
        return false;
    }
    // An occupied port is refused, even for the same target, so the caller has to empty it first.
    if (m_Connections->outputs[size_t(index)] != nullptr)
    {
        ErrorStringFormat("Cannot connect output %d, it is already connected, the tree topology will be invalid. "
                          "Disconnect it first",
                          index);
        return false;
    }
    m_Connections->outputs[size_t(index)] = target;
    SetFlag(kDirtyFlag, true);
    if (m_Graph != nullptr)
        m_Graph->MarkDirty();
    return true;
}

// Unlike DisconnectOutput, this empties the slot quietly: no error for a bad port, no dirty mark
// on the playable or its graph.
void Playable::ClearOutputSlot(int32_t port)
{
    CatchUpIfDeferred();
    if (port >= 0 && port < GetOutputCount())
        m_Connections->outputs[size_t(port)] = nullptr;
}

void Playable::SetInputCount(int32_t count)
{
    CatchUpBeforeInputChange();
    if (count < 0 || m_Connections == nullptr)
        return;
    DirectorManager* director = GetDirectorManagerPtr();
    // Growing may hand back another record, so the pointer is replaced each time. It repeats until
    // the capacity is above count, not merely equal, or the size class reaches 4; the resize below
    // covers whatever remains.
    while (director != nullptr && size_t(count) >= m_Connections->inputs.capacity() && m_Connections->sizeClass < 4)
        m_Connections = director->GrowConnectionRecord(m_Connections);
    // New slots start with no child and weight 0, while an input appended by SetInput starts at 1.
    // Slots below the old count keep their child and weight.
    m_Connections->inputs.resize(size_t(count), PlayableInput{nullptr, 0.0f, 0});
    SyncInputView();
    NoteGraphChange();
}

void Playable::SetInputWeight(int32_t index, float weight)
{
    if (weight < 0.0f || index < 0 || index >= GetInputCount())
        return;
    // The walk sets most weights to what they were: only a new one is a change.
    if (!(m_Inputs[index].weight == weight))
        NoteGraphChange();
    m_Inputs[index].weight = weight;
}

void Playable::NoteGraphChange() const
{
    if (m_Graph != nullptr)
        m_Graph->NoteChange();
}

// Records the parent's side of a link only; the child's output slot is set through SetOutput.
// Index -1 appends, and an existing index replaces child and port but leaves the weight as it was.
bool Playable::SetInput(Playable* child, int32_t index, int32_t sourceOutputPort)
{
    CatchUpBeforeInputChange();
    if (m_Connections == nullptr)
        return false;
    const int32_t port = sourceOutputPort == -1 ? 0 : sourceOutputPort;
    if (index == -1)
    {
        // Grows when the new entry would fill the array: with capacity 4 and 3 inputs, 3 + 1 >= 4
        // holds.
        if (m_Connections->inputs.size() + 1 >= m_Connections->inputs.capacity())
            if (DirectorManager* director = GetDirectorManagerPtr())
                m_Connections = director->GrowConnectionRecord(m_Connections);
        m_Connections->inputs.push_back(PlayableInput{child, 1.0f, port});
        SyncInputView();
    }
    else if (index >= 0 && index < GetInputCount())
    {
        PlayableInput& input = m_Inputs[index];
        input.child = child;
        input.sourceOutputPort = port;
    }
    else
        return false;
    SetFlag(kDirtyFlag, true);
    if (m_Graph != nullptr)
        m_Graph->MarkDirty();
    return true;
}

void Playable::DisconnectOutput(int32_t port)
{
    CatchUpIfDeferred();
    if (port < 0 || port >= GetOutputCount())
    {
        ErrorStringFormat("Attempt to disconnect invalid output (%d)", port);
        return;
    }
    m_Connections->outputs[size_t(port)] = nullptr;
    SetFlag(kDirtyFlag, true);
    if (m_Graph != nullptr)
        m_Graph->MarkDirty();
}

void Playable::Play()
{
    CatchUpIfDeferred();
    m_PlayState = kPlayStatePlaying;
    // GetPlayState reports delayed while a delay remains, so without this the new state would stay
    // hidden. Pause clears the delay for the same reason.
    SetDelay(0.0);
}

void Playable::Pause()
{
    CatchUpIfDeferred();
    m_PlayState = kPlayStatePaused;
    SetDelay(0.0);
}

void Playable::SetTime(double time)
{
    CatchUpIfDeferred();
    // Only the first set since the last advance saves the previous time. From time 2, SetTime(5)
    // and then SetTime(7) leave previous 2 and time 7.
    if (!HasFlag(kTimeSetFlag))
        m_PreviousTime = m_Time;
    m_Time = time;
    SetFlag(kTimeSetFlag, true);
    // Each child applies its own propagate flag, so the time goes down the tree until it meets a
    // playable without it.
    if (HasFlag(kPropagateSetTimeFlag))
    {
        for (int32_t i = 0; i < GetInputCount(); ++i)
            if (Playable* child = m_Inputs[i].child)
                child->SetTime(time);
    }
}

// A time set since the last advance takes the place of this step: delta is dropped, the set time
// stands, and the next advance moves normally. The done flag is not cleared here, so it outlasts
// the step that raised it.
void Playable::AdvanceTime(double delta)
{
    CatchUpIfDeferred();
    SetFlag(kLoopedFlag | kHeldFlag, false);
    if (!HasFlag(kTimeSetFlag))
        StepTime(delta);
    // Reads the time-set flag, so it must run before that flag is cleared.
    SetFlag(kNormalAdvanceFlag, !HasFlag(kTimeSetFlag));
    SetFlag(kTimeSetFlag, false);
}

void Playable::AdvanceTimeRepeatedly(double delta, uint64_t times)
{
    if (times == 0)
        return;
    // The qualified name bypasses any override, so the first step is the base one, like those in
    // the loop.
    Playable::AdvanceTime(delta);
    if (times == 1)
        return;
    // The first advance caught up any held visit and cleared a set time: each further one is
    // the plain step, which clears the flags of a loop and a hold first, and leaves the advance
    // flagged normal. A controller catching up makes hundreds of them: they run on locals, not
    // through the object's fields.
    const double duration = m_Duration;
    const int32_t wrap = m_WrapMode;
    double time = m_Time;
    double previous = m_PreviousTime;
    uint32_t raised = 0;
    // Stepping one by one, not by delta times the count, keeps the rounding and wraps of separate
    // calls. Looping from 0 with duration 1, delta 0.4 and 3 times gives 0.4, 0.8 and about 0.2,
    // with previous 0.8.
    for (uint64_t k = 1; k < times; ++k)
    {
        previous = time;
        // Loop and hold flags describe only the last step, while done is kept from any step.
        raised &= kDoneFlag;
        time = SteppedTime(time, delta, duration, wrap, raised);
    }
    m_PreviousTime = previous;
    m_Time = time;
    SetFlag(kLoopedFlag | kHeldFlag, false);
    m_Flags |= raised | kNormalAdvanceFlag;
}

void Playable::StepTime(double delta)
{
    m_PreviousTime = m_Time;
    uint32_t raised = 0;
    m_Time = SteppedTime(m_Time, delta, m_Duration, m_WrapMode, raised);
    m_Flags |= raised;
}

void Playable::SetJobSafe(bool jobSafe)
{
    const bool before = IsJobSafe();
    SetFlag(kJobSafeFlag, jobSafe);
    // With script callbacks present the playable is not job-safe whatever the flag says, so
    // flipping it then needs no recheck.
    if (before != IsJobSafe() && m_Graph != nullptr)
        m_Graph->RecheckJobSafety();
}

void Playable::SetScriptInstance(ScriptingObjectPtr instance)
{
    CatchUpIfDeferred();
    const bool before = IsJobSafe();
    m_ScriptInstance.AcquireStrong(instance);
    m_HasScriptInstance = instance != nullptr;
    m_ScriptCallbackIndex = 0;
    // The lookup is forced now because IsJobSafe reads the index: 0, not looked up yet, counts as
    // having callbacks, and only -1 says there are none.
    if (instance != nullptr)
        GetScriptCallbackIndex();
    if (before != IsJobSafe() && m_Graph != nullptr)
    {
        // Becoming job-safe only makes the graph check again, while losing it takes the graph out
        // of the job set directly.
        if (IsJobSafe())
            m_Graph->RecheckJobSafety();
        else
            m_Graph->LeaveJobSet();
    }
}

int16_t Playable::GetScriptCallbackIndex()
{
    // 0 means not known yet, so a lookup that could not be made is tried again on the next call. A
    // stored -1 is final until the instance changes.
    if (m_ScriptCallbackIndex == 0)
    {
        ScriptingObjectPtr instance = m_ScriptInstance.Resolve();
        DirectorManager* director = GetDirectorManagerPtr();
        if (instance != nullptr && director != nullptr)
            m_ScriptCallbackIndex = director->GetCallbackIndex(instance);
    }
    return m_ScriptCallbackIndex;
}

void Playable::SetPropertyEvaluator(IAnimatedPropertyEvaluator* evaluator)
{
    CatchUpIfDeferred();
    // Setting the same evaluator again must stop here, or the code below would destroy it and keep
    // the dangling pointer.
    if (evaluator == m_PropertyEvaluator)
        return;
    DestroyPlayableEvaluator(m_PropertyEvaluator);
    m_PropertyEvaluator = evaluator;
}

void Playable::PrepareFrame(const DirectorVisitorInfo& info)
{
    // Runs before the callback test, so fields are animated even for a script that has no
    // callbacks, and a callback sees the values of this frame.
    if (m_PropertyEvaluator != nullptr && m_HasScriptInstance)
        if (ScriptingObjectPtr instance = m_ScriptInstance.Resolve())
            m_PropertyEvaluator->Evaluate(instance, float(m_Time));
    if (!HasScriptCallbacks() || info.frame == nullptr)
        return;
    DirectorManager* director = GetDirectorManagerPtr();
    if (director == nullptr)
        return;
    // Passes the delta of this visit, whereas ProcessFrame passes the whole frame's delta time.
    const ScriptFrameData data = MakeScriptFrameData(*this, *info.frame, info.delta);
    director->InvokeScriptCallback(*this, kScriptPrepareFrame, &data, nullptr);
}

void Playable::ProcessFrame(const DirectorFrameData& frame)
{
    if (!HasScriptCallbacks())
        return;
    DirectorManager* director = GetDirectorManagerPtr();
    if (director == nullptr)
        return;
    const ScriptFrameData data = MakeScriptFrameData(*this, frame, frame.deltaTime);
    director->InvokeScriptCallback(*this, kScriptProcessFrame, &data, frame.userObject);
}

ScriptingClassPtr Playable::GetPlayableType() const
{
    if (ScriptingObjectPtr instance = m_ScriptInstance.Resolve())
        return ScriptingObjectGetClass(instance);
    return ManagedPlayableClass();
}

bool Playable::IsClassOrBase(ScriptingClassPtr own, ScriptingClassPtr klass)
{
    return own != nullptr && klass != nullptr && (own == klass || ScriptingClassIsSubclassOf(own, klass));
}

bool Playable::IsPlayableOfType(ScriptingClassPtr klass) const
{
    return IsClassOrBase(GetPlayableType(), klass);
}

bool Playable::IsOfBasePlayableType(ScriptingClassPtr klass) const
{
    // The qualified call turns off virtual dispatch; IsPlayableOfType uses the override instead.
    return IsClassOrBase(Playable::GetPlayableType(), klass);
}

void Playable::OnDestroy()
{
    CatchUpIfDeferred();
    DirectorManager* director = GetDirectorManagerPtr();
    // The callback comes first, while the instance still resolves and handles to this playable
    // still carry the current version.
    if (HasScriptCallbacks() && director != nullptr)
        director->InvokeScriptCallback(*this, kScriptOnPlayableDestroy, nullptr, nullptr);
    DestroyPlayableEvaluator(m_PropertyEvaluator);
    m_ScriptInstance.ReleaseAndClear();
    m_HasScriptInstance = false;
    m_ScriptCallbackIndex = 0;
    if (m_HandleNode != nullptr)
        m_HandleNode->SetVersion(m_HandleNode->GetVersion() + 2);
}

// --- PlayableOutput ---

PlayableOutput::PlayableOutput(int32_t kind, PlayableGraph* graph) : m_Kind(kind), m_Graph(graph) {}

PlayableOutput::~PlayableOutput()
{
    // The graph may already have called this; a second run finds null pointers and empty arrays
    // and does nothing more.
    ReleaseAll();
}

HPlayableOutput PlayableOutput::GetHandle()
{
    if (m_HandleNode == nullptr)
    {
        DirectorManager* director = GetDirectorManagerPtr();
        if (director == nullptr)
            return HPlayableOutput::Null();
        m_HandleNode = director->TakeHandleNode(kDirectorOutputHandle);
        m_HandleNode->SetTarget(this);
    }
    HPlayableOutput handle;
    handle.m_Node = m_HandleNode;
    handle.m_Version = m_HandleNode->GetVersion();
    return handle;
}

bool PlayableOutput::IsOutputOfType(ScriptingClassPtr klass) const
{
    ScriptingClassPtr own = GetOutputType();
    // The base GetOutputType returns null, so an output that does not override it matches no
    // class.
    return own != nullptr && klass != nullptr && (own == klass || ScriptingClassIsSubclassOf(own, klass));
}

void PlayableOutput::SetWeight(float weight)
{
    // This edit is counted through a static call, not on the output's own graph as an input weight
    // is.
    if (weight != m_Weight)
        PlayableGraph::NoteAnyEdit();
    m_Weight = weight;
}

bool PlayableOutput::SetSourcePlayable(Playable* source)
{
    // A null source is accepted and disconnects the output. Otherwise an output of kind 0 takes
    // playables of kind 0 or 3 and refuses the rest.
    if (source != nullptr && source->GetKind() != kAnyOutputKind && source->GetKind() != m_Kind)
        return false;
    const HPlayable handle = source != nullptr ? source->GetHandle() : HPlayable::Null();
    // The same source again is a success that leaves the output and graph unmarked.
    if (handle == m_Source)
        return true;
    m_Source = handle;
    m_Dirty = true;
    if (m_Graph != nullptr)
        m_Graph->MarkDirty();
    return true;
}

void PlayableOutput::ClearInvalidSource()
{
    // A handle that is set but yields no live playable is stale. An output that never had a source
    // is left alone, so it is not marked dirty.
    if (!m_Source.IsNull() && GetSourcePlayable() == nullptr)
        SetSourcePlayable(nullptr);
}

// Strong handles keep both managed objects alive until the entry is freed, by delivery or by
// ReleaseAll. Equal notifications are not merged.
void PlayableOutput::PushNotification(const HPlayable& origin, ScriptingObjectPtr notification,
                                      ScriptingObjectPtr context)
{
    Notification* entry = KOLVI_NEW(Notification, kMemDirector)();
    entry->origin = origin;
    entry->notification.AcquireStrong(notification);
    entry->context.AcquireStrong(context);
    m_Notifications.push_back(entry);
    if (m_Graph != nullptr)
        m_Graph->SetFlag(PlayableGraph::kNotificationsPendingFlag, true);
}

void PlayableOutput::AddReceiver(ScriptingObjectPtr receiver, ScriptingMethodPtr method)
{
    ScriptingGCHandle* handle = KOLVI_NEW(ScriptingGCHandle, kMemDirector)();
    handle->AcquireStrong(receiver);
    // Receivers and methods are parallel arrays: entry i of one belongs to entry i of the other,
    // so they must be added to and erased from together. A receiver added twice is called twice.
    m_Receivers.push_back(handle);
    m_ReceiverMethods.push_back(method);
}

void PlayableOutput::DeliverNotifications()
{
    // A callback that leads back here returns at once; a nested delivery would free the
    // notifications the outer loop is still walking.
    if (m_Delivering)
        return;
    m_Delivering = true;
    ScriptingClassPtr componentClass = GetCoreScriptingClasses().component;
    // The index moves on only at the end of the body, since erasing entry i brings the next
    // receiver to i.
    for (size_t i = 0; i < m_Receivers.size();)
    {
        ScriptingObjectPtr receiver = m_Receivers[i]->Resolve();
        bool remove = receiver == nullptr;
        bool skip = false;
        // Only receivers derived from the component class have a native side to check; other
        // managed objects go straight to delivery.
        if (!remove && componentClass != nullptr &&
            ScriptingClassIsSubclassOf(ScriptingObjectGetClass(receiver), componentClass))
        {
            Object* native = Scripting::GetEngineObjectFromWrapper(receiver);
            Component* component = dynamic_kolvi_object_cast<Component>(native);
            // The wrapper outlived its native component, so the receiver is dropped for good.
            if (component == nullptr)
                remove = true;
            else
            {
                Behaviour* behaviour = dynamic_kolvi_object_cast<Behaviour>(component);
                GameObject* go = component->GetGameObjectPtr();
                // A disabled behaviour or inactive object stays registered but misses this batch,
                // which is freed below.
                skip = (behaviour != nullptr && !behaviour->GetEnabled()) || (go != nullptr && !go->IsActive());
            }
        }
        if (remove)
        {
            KOLVI_DELETE(m_Receivers[i], kMemDirector);
            m_Receivers.erase(m_Receivers.begin() + i);
            m_ReceiverMethods.erase(m_ReceiverMethods.begin() + i);
            continue;
        }
        if (!skip)
        {
            for (Notification* n : m_Notifications)
            {
                ScriptingInvocation invocation(receiver, m_ReceiverMethods[i]);
                HPlayable origin = n->origin;
                invocation.Arguments().AddStruct(&origin);
                invocation.Arguments().AddObject(n->notification.Resolve());
                invocation.Arguments().AddObject(n->context.Resolve());
                ScriptingExceptionPtr exception = nullptr;
                invocation.Invoke(&exception);
            }
        }
        ++i;
    }
    // Entries are freed after all receivers have had their turn, and also when there were none, so
    // nothing carries over to the next delivery.
    for (Notification* n : m_Notifications)
        KOLVI_DELETE(n, kMemDirector);
    m_Notifications.clear();
    m_Delivering = false;
}

void PlayableOutput::ReleaseAll()
{
    if (m_HandleNode != nullptr)
    {
        if (DirectorManager* director = GetDirectorManagerPtr())
            director->ReleaseHandleNode(kDirectorOutputHandle, m_HandleNode);
        m_HandleNode = nullptr;
    }
    m_ReferenceObject.ReleaseAndClear();
    for (Notification* n : m_Notifications)
        KOLVI_DELETE(n, kMemDirector);
    m_Notifications.clear();
    for (ScriptingGCHandle* receiver : m_Receivers)
        KOLVI_DELETE(receiver, kMemDirector);
    m_Receivers.clear();
    m_ReceiverMethods.clear();
}
