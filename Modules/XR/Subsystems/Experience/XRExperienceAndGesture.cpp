/*
 * Connects two kinds of subsystem, experience and gesture, to plug-ins on one side and managed
 * code on the other. Plug-ins call the entries in the registered tables, which resolve the handle
 * and forward to the subsystem. Notices are kept as flags and gestures as ring entries until a
 * frame callback, registered by Start and removed by Stop or the destructor, passes them to the
 * current event sink. The two kinds treat incomplete providers differently: experience refuses
 * them, gesture merges them into what it holds.
 */
#include "Modules/XR/Subsystems/Experience/XRExperienceAndGesture.h"

#include "Modules/XR/XREngineCallbacks.h"
#include "Modules/XR/XRScriptingBindings.h"
#include "Modules/XR/XRScriptingClasses.h"
#include "Modules/XR/XRSubsystemManager.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <cstring>

namespace
{
    // ---- Managed events -----------------------------------------------------------------

    const char* GestureMethod(XRGestureEventType type)
    {
        // There is no default case: a number that matches no single enumerator, such as 3, falls
        // through to null. UpdateGestures relies on that null to recognise an unknown type.
        switch (type)
        {
        case XRGestureEventType::kHold:
            return "InvokeHoldChanged";
        case XRGestureEventType::kManipulation:
            return "InvokeManipulationChanged";
        case XRGestureEventType::kNavigation:
            return "InvokeNavigationChanged";
        case XRGestureEventType::kRecognition:
            return "InvokeRecognitionChanged";
        case XRGestureEventType::kTapped:
            return "InvokeTappedChanged";
        }
        return nullptr;
    }

    // Turns the sink's generic calls into the matching scripting invocations on the subsystem's
    // managed object. A method name or gesture type it doesn't know is ignored, and the payload
    // size is not passed on.
    class ManagedKindEvents final : public XRKindEventSink
    {
      public:
        void Invoke(XRSubsystem& subsystem, const char* method) override
        {
            ScriptingObjectPtr mirror = XRManagedObjectOf(subsystem);
            // The name is compared by content, so callers need not pass the same string object.
            if (std::strcmp(method, "InvokeExperienceTypeChanged") == 0)
                InvokeXRExperienceSubsystemExperienceTypeChanged(mirror);
            else if (std::strcmp(method, "InvokeBoundaryChanged") == 0)
                InvokeXRExperienceSubsystemBoundaryChanged(mirror);
        }
        void InvokeGesture(XRSubsystem& subsystem, XRGestureEventType type, const void* payload, uint32_t) override
        {
            ScriptingObjectPtr mirror = XRManagedObjectOf(subsystem);
            switch (type)
            {
            case XRGestureEventType::kHold:
                InvokeXRGestureSubsystemHoldChanged(mirror, payload);
                break;
            case XRGestureEventType::kManipulation:
                InvokeXRGestureSubsystemManipulationChanged(mirror, payload);
                break;
            case XRGestureEventType::kNavigation:
                InvokeXRGestureSubsystemNavigationChanged(mirror, payload);
                break;
            case XRGestureEventType::kRecognition:
                InvokeXRGestureSubsystemRecognitionChanged(mirror, payload);
                break;
            case XRGestureEventType::kTapped:
                InvokeXRGestureSubsystemTappedChanged(mirror, payload);
                break;
            }
        }
    };
    ManagedKindEvents g_ManagedKindEvents;
    // Never null: it starts at the production sink, and SetXRKindEventSink turns null back into
    // that sink. The dispatch code therefore calls it unchecked.
    XRKindEventSink* g_KindEvents = &g_ManagedKindEvents;

    // ---- Experience ---------------------------------------------------------------------
    int32_t ExperienceDefaultType(KolviSubsystemHandle, void*, int32_t*)
    {
        // A non-zero answer reports that no provider supplied a value; the output argument is left
        // untouched.
        return 1;
    }
    int32_t ExperienceDefaultBoundary(KolviSubsystemHandle, void*, KolviSubsystemHandle)
    {
        return 1;
    }

    void ExperienceAfterPresent(const void* subsystem)
    {
        // Start registers this function with a non-const XRExperienceSubsystem pointer, so casting
        // back to exactly that type and dropping const is valid. GestureEarlyUpdate depends on the
        // same pairing.
        static_cast<XRExperienceSubsystem*>(const_cast<void*>(subsystem))->DispatchExperienceEvents();
    }

    int32_t RegisterExperienceProviderEntry(KolviSubsystemHandle handle, const KolviXRExperienceProvider* provider)
    {
        auto* s = XRKindFromHandle<XRExperienceSubsystem>(handle);
        return s == nullptr ? 2 : s->RegisterExperienceProvider(provider);
    }
    int32_t AllocateBoundaryPointsEntry(KolviSubsystemHandle handle, KolviSubsystemHandle allocator, size_t count,
                                        KolviXRVector3** out)
    {
        auto* s = XRKindFromHandle<XRExperienceSubsystem>(handle);
        return s == nullptr ? 2 : s->AllocateBoundaryPoints(allocator, count, out);
    }
    void NotifyExperienceTypeChangedEntry(KolviSubsystemHandle handle)
    {
        if (auto* s = XRKindFromHandle<XRExperienceSubsystem>(handle))
            s->NotifyExperienceTypeChanged();
    }
    void NotifyBoundaryChangedEntry(KolviSubsystemHandle handle)
    {
        if (auto* s = XRKindFromHandle<XRExperienceSubsystem>(handle))
            s->NotifyBoundaryChanged();
    }

    // ---- Gesture ------------------------------------------------------------------------
    struct GestureEventEntry
    {
        // Fixed-size ring message: 4 bytes of type, 4 reserved and 72 of payload make 80. The
        // payload has room for the largest event, navigation, at 72 bytes.
        int32_t type;
        uint32_t reserved;
        uint8_t payload[72];
    };
    static_assert(sizeof(GestureEventEntry) == 80, "a gesture ring entry is 80 bytes");

    int32_t GestureDefault(KolviSubsystemHandle, void*, uint32_t)
    {
        // Stands in for both EnableGestures and SetNavigationAxes, and reports success without
        // doing anything.
        return 0;
    }
    int32_t GestureDefaultCancel(KolviSubsystemHandle, void*)
    {
        return 0;
    }
    void GestureDefaultUpdate(KolviSubsystemHandle, void*) {}

    void GestureEarlyUpdate(const void* subsystem)
    {
        static_cast<XRGestureSubsystem*>(const_cast<void*>(subsystem))->UpdateGestures();
    }

    int32_t RegisterGestureProviderEntry(KolviSubsystemHandle handle, const KolviXRGestureProvider* provider)
    {
        auto* s = XRKindFromHandle<XRGestureSubsystem>(handle);
        return s == nullptr ? 2 : s->RegisterGestureProvider(provider);
    }
    // One instantiation per table slot ties the event's type number to its struct at compile time,
    // so the size passed to Post always comes from that struct.
    template <XRGestureEventType Type, class Event>
    int32_t PostGestureEntry(KolviSubsystemHandle handle, const Event* e)
    {
        auto* s = XRKindFromHandle<XRGestureSubsystem>(handle);
        if (s == nullptr || e == nullptr)
            return 2;
        return s->Post(Type, e, uint32_t(sizeof(Event)));
    }
} // namespace

void SetXRKindEventSink(XRKindEventSink* sink)
{
    // The sink is borrowed, not owned. Whoever installs one must put the production sink back
    // before destroying it.
    g_KindEvents = sink != nullptr ? sink : &g_ManagedKindEvents;
}

// ---------------------------------------------------------------------------------------
// Experience.

XRSubsystem* XRExperienceSubsystemDescriptor::CreateInstance()
{
    return new XRExperienceSubsystem();
}

void XRExperienceSubsystemDescriptor::RegisterProviderInterface()
{
    // The lambda runs once, on the first call; later calls register the same table again.
    static IKolviXRExperience table = []
    {
        IKolviXRExperience t;
        t.RegisterLifecycleProvider = &RegisterXRLifecycleProviderEntry;
        t.RegisterExperienceProvider = &RegisterExperienceProviderEntry;
        t.AllocateBoundaryPoints = &AllocateBoundaryPointsEntry;
        t.NotifyExperienceTypeChanged = &NotifyExperienceTypeChangedEntry;
        t.NotifyBoundaryChanged = &NotifyBoundaryChangedEntry;
        return t;
    }();
    GetPluginInterfaceRegistry()->RegisterInterface(kInterfaceGUID, &table);
}

XRExperienceSubsystem::XRExperienceSubsystem()
{
    ResetProvider();
}

XRExperienceSubsystem::~XRExperienceSubsystem()
{
    // A subsystem destroyed while still registered would leave its pointer in the frame callback
    // list, and the next frame would call into freed memory.
    Unregister();
}

void XRExperienceSubsystem::ResetProvider()
{
    // The type default also fills the third slot, GetTrackingOrigin, whose signature is the same.
    m_Provider = {nullptr, &ExperienceDefaultType, &ExperienceDefaultBoundary, &ExperienceDefaultType};
}

int32_t XRExperienceSubsystem::RegisterExperienceProvider(const KolviXRExperienceProvider* provider)
{
    // All three functions are required. A refused record also discards a provider accepted
    // earlier, because the defaults are put back, so the held functions are never null.
    if (provider == nullptr || provider->GetExperienceType == nullptr || provider->GetBoundaryPoints == nullptr ||
        provider->GetTrackingOrigin == nullptr)
    {
        ResetProvider();
        return 2;
    }
    m_Provider = *provider;
    return 0;
}

int32_t XRExperienceSubsystem::AllocateBoundaryPoints(KolviSubsystemHandle allocator, size_t count,
                                                      KolviXRVector3** out)
{
    // The allocator handle must be this very subsystem, compared as its XRSubsystem base pointer.
    // *out must be null on entry, which refuses a caller that still holds an earlier result.
    if (out == nullptr || *out != nullptr || allocator != static_cast<XRSubsystem*>(this))
        return 2;
    // Every point is zeroed, including those of an earlier boundary, and the storage may move, so
    // pointers from previous calls must no longer be used. A count of 0 empties the boundary,
    // gives null and still succeeds.
    m_Boundary.assign(count, KolviXRVector3{0, 0, 0});
    *out = m_Boundary.empty() ? nullptr : m_Boundary.data();
    return 0;
}

KolviSubsystemErrorCode XRExperienceSubsystem::Start()
{
    if (IsRunning())
        return 0;
    // Notices from before the start are not this run's.
    m_TypeChanged.store(0);
    // Clearing comes before StartBase so that a notice raised while StartBase runs is kept for the
    // first frame.
    m_BoundaryChanged.store(0);
    const KolviSubsystemErrorCode result = StartBase();
    if (result != 0)
        return result;
    // Reached only after a successful StartBase, so a failed start leaves no callback behind.
    XREngineCallbacks::Get().framePostPresent.Register(&ExperienceAfterPresent, this);
    m_Registered = true;
    return 0;
}

void XRExperienceSubsystem::Unregister()
{
    // The flag lets Stop and the destructor both call this, in either case removing the callback
    // at most once.
    if (!m_Registered)
        return;
    m_Registered = false;
    // Existing can answer null, and then there is no list left to leave.
    if (XREngineCallbacks* callbacks = XREngineCallbacks::Existing())
        callbacks->framePostPresent.Unregister(&ExperienceAfterPresent, this);
}

void XRExperienceSubsystem::Stop()
{
    if (!IsRunning())
        return;
    StopBase();
    Unregister();
}

void XRExperienceSubsystem::Shutdown()
{
    ShutdownBase();
    // clear alone keeps the capacity; shrink_to_fit asks for the memory back as well. Pointers
    // handed out by AllocateBoundaryPoints end here.
    m_Boundary.clear();
    m_Boundary.shrink_to_fit();
}

void XRExperienceSubsystem::DispatchExperienceEvents()
{
    // exchange reads and clears in one step, before the event goes out. Two boundary notices and
    // one type notice thus give two calls, and a type notice raised by a handler waits for the
    // next frame instead of being lost.
    if (m_TypeChanged.exchange(0) != 0)
        g_KindEvents->Invoke(*this, "InvokeExperienceTypeChanged");
    if (m_BoundaryChanged.exchange(0) != 0)
        g_KindEvents->Invoke(*this, "InvokeBoundaryChanged");
}

// ---------------------------------------------------------------------------------------
// Gesture.

XRSubsystem* XRGestureSubsystemDescriptor::CreateInstance()
{
    return new XRGestureSubsystem();
}

void XRGestureSubsystemDescriptor::RegisterProviderInterface()
{
    static IKolviXRGesture table = []
    {
        IKolviXRGesture t;
        t.RegisterLifecycleProvider = &RegisterXRLifecycleProviderEntry;
        t.RegisterGestureProvider = &RegisterGestureProviderEntry;
        t.PostHoldEvent = &PostGestureEntry<XRGestureEventType::kHold, KolviXRGestureHoldEvent>;
        t.PostManipulationEvent = &PostGestureEntry<XRGestureEventType::kManipulation, KolviXRGestureManipulationEvent>;
        t.PostNavigationEvent = &PostGestureEntry<XRGestureEventType::kNavigation, KolviXRGestureNavigationEvent>;
        t.PostRecognitionEvent = &PostGestureEntry<XRGestureEventType::kRecognition, KolviXRGestureRecognitionEvent>;
        t.PostTappedEvent = &PostGestureEntry<XRGestureEventType::kTapped, KolviXRGestureTappedEvent>;
        return t;
    }();
    GetPluginInterfaceRegistry()->RegisterInterface(kInterfaceGUID, &table);
}

XRGestureSubsystem::XRGestureSubsystem()
{
    // With all four functions set, and only non-null ones accepted later, UpdateGestures can call
    // Update without a check.
    m_Provider = {nullptr, &GestureDefault, &GestureDefaultCancel, &GestureDefault, &GestureDefaultUpdate};
}

XRGestureSubsystem::~XRGestureSubsystem()
{
    Unregister();
}

int32_t XRGestureSubsystem::RegisterGestureProvider(const KolviXRGestureProvider* provider)
{
    if (provider == nullptr)
        return 2;
    // userData is replaced even when the functions are not, so a record with only Update set
    // changes Update and userData and leaves the other three functions alone.
    m_Provider.userData = provider->userData;
    if (provider->EnableGestures != nullptr)
        m_Provider.EnableGestures = provider->EnableGestures;
    if (provider->CancelAllGestures != nullptr)
        m_Provider.CancelAllGestures = provider->CancelAllGestures;
    if (provider->SetNavigationAxes != nullptr)
        m_Provider.SetNavigationAxes = provider->SetNavigationAxes;
    if (provider->Update != nullptr)
        m_Provider.Update = provider->Update;
    return 0;
}

int32_t XRGestureSubsystem::Post(XRGestureEventType type, const void* payload, uint32_t size)
{
    // The entry is zeroed first because events differ in size: a 56-byte payload is followed by 16
    // zero bytes, not by stack contents. Anything beyond 72 bytes is cut off.
    GestureEventEntry entry = {};
    entry.type = int32_t(type);
    std::memcpy(entry.payload, payload, size < sizeof(entry.payload) ? size : sizeof(entry.payload));
    MultiWriterSingleReaderAtomicCircularBuffer::Reservation r = m_Ring.Reserve(sizeof(entry));
    if (!r)
        return 0;
    m_Ring.Commit(r, &entry, sizeof(entry));
    return 0;
}

KolviSubsystemErrorCode XRGestureSubsystem::Start()
{
    if (IsRunning())
        return 0;
    const KolviSubsystemErrorCode result = StartBase();
    if (result != 0)
        return result;
    // Unlike the experience kind, nothing is cleared on start: events already in the ring are
    // delivered in the first frame after it.
    XREngineCallbacks::Get().earlyUpdate.Register(&GestureEarlyUpdate, this);
    m_Registered = true;
    return 0;
}

void XRGestureSubsystem::Unregister()
{
    if (!m_Registered)
        return;
    m_Registered = false;
    if (XREngineCallbacks* callbacks = XREngineCallbacks::Existing())
        callbacks->earlyUpdate.Unregister(&GestureEarlyUpdate, this);
}

void XRGestureSubsystem::Stop()
{
    if (!IsRunning())
        return;
    StopBase();
    Unregister();
}

void XRGestureSubsystem::UpdateGestures()
{
    // Update runs before the ring is read, so gestures the provider posts from inside it still go
    // out in this frame.
    m_Provider.Update(this, m_Provider.userData);
    GestureEventEntry entry;
    size_t length = 0;
    while (m_Ring.Read(&entry, sizeof(entry), &length))
    {
        // A message of another length or with an unknown type is skipped, and reading goes on with
        // the next one.
        if (length != sizeof(entry))
            continue;
        const auto type = XRGestureEventType(entry.type);
        if (GestureMethod(type) == nullptr)
            continue;
        // Hold, recognition and tapped events carry 56 bytes, manipulation 64 and navigation 72.
        // The entry doesn't store its size, so it is worked out again from the type.
        uint32_t size = 56;
        if (type == XRGestureEventType::kManipulation)
            size = 64;
        else if (type == XRGestureEventType::kNavigation)
            size = 72;
        // The payload points into the local entry, which the next Read overwrites, so a sink that
        // needs it later must copy it.
        g_KindEvents->InvokeGesture(*this, type, entry.payload, size);
    }
}
