/*
 * Forwards engine frame and pause callbacks to a plug-in's session provider and reports changes of
 * its tracking state. Start adds three entries to the engine callback lists with the session as
 * context; Stop and the destructor take them out again. Provider calls go through one stored
 * function record, which holds either a complete plug-in record or the defaults, so callers need
 * no null checks. State changes leave through a replaceable event sink, by default the managed
 * one. The trace functions at the end share one formatter and work without a session.
 */
#include "Modules/XR/Subsystems/Session/XRSessionSubsystem.h"

#include "Modules/XR/XREngineCallbacks.h"
#include "Modules/XR/XRScriptingBindings.h"
#include "Modules/XR/XRScriptingClasses.h"
#include "Modules/XR/XRSubsystemManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
    int32_t DefaultTrackingState(KolviSubsystemHandle, void*)
    {
        // Equals the initial m_LastTrackingState, so a session that has only had the defaults
        // raises no event.
        return 0;
    }
    void DefaultSessionCall(KolviSubsystemHandle, void*) {}

    void SessionBeforeEarlyUpdate(const void* session)
    {
        // Start registers an XRSessionSubsystem pointer as context, so the cast back must name
        // exactly that type.
        static_cast<XRSessionSubsystem*>(const_cast<void*>(session))->BeforeEarlyUpdate();
    }
    void SessionFrameStarted(const void* session)
    {
        static_cast<XRSessionSubsystem*>(const_cast<void*>(session))->UpdateSession();
    }
    void SessionPauseChanged(const void* session, bool paused)
    {
        static_cast<XRSessionSubsystem*>(const_cast<void*>(session))->PauseChanged(paused);
    }

    class ManagedSessionEvents final : public XRSessionEventSink
    {
      public:
        void TrackingStateChanged(XRSessionSubsystem& session, int32_t state) override
        {
            InvokeXRSessionSubsystemTrackingStateChangedEvent(XRManagedObjectOf(session), state);
        }
    };
    ManagedSessionEvents g_ManagedSessionEvents;
    XRSessionEventSink* g_SessionEvents = &g_ManagedSessionEvents;

    int32_t RegisterSessionProviderEntry(KolviSubsystemHandle handle, const KolviXRSessionProvider* provider)
    {
        XRSessionSubsystem* session = XRKindFromHandle<XRSessionSubsystem>(handle);
        return session == nullptr ? 2 : session->RegisterSessionProvider(provider);
    }
    // Declared apart from its definition to carry the printf attribute: the format is parameter 2
    // and the checked arguments begin at 3.
    int ConsoleAtLevel(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
    int ConsoleAtLevel(int level, const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        const int result = ConsolePrint(level, format, args);
        va_end(args);
        return result;
    }

    int32_t TraceEntry(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
    int32_t TraceV(int32_t level, const char* format, va_list args)
    {
        char text[1024];
        // Leaves an empty string when format is null, so the line printed is just the prefix.
        std::memset(text, 0, sizeof(text));
        if (format != nullptr)
            std::vsnprintf(text, sizeof(text), format, args);
        // The finished text travels as a "%s" argument, so a percent sign in it is not read as a
        // format again.
        return int32_t(ConsoleAtLevel(level, "[XR] %s", text));
    }
    int32_t TraceEntry(int32_t level, const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        const int32_t result = TraceV(level, format, args);
        va_end(args);
        return result;
    }
} // namespace

void SetXRSessionEventSink(XRSessionEventSink* sink)
{
    // The sink is borrowed: it must outlive its use here, or be replaced first. Null brings back
    // the managed sink.
    g_SessionEvents = sink != nullptr ? sink : &g_ManagedSessionEvents;
}

// ---------------------------------------------------------------------------------------
// The descriptor.

XRSubsystem* XRSessionSubsystemDescriptor::CreateInstance()
{
    return new XRSessionSubsystem();
}

void XRSessionSubsystemDescriptor::RegisterProviderInterface()
{
    // Static because the registry is handed the table's address. It is filled once, however often
    // this runs.
    static IKolviXRSession table = []
    {
        IKolviXRSession t;
        t.RegisterLifecycleProvider = &RegisterXRLifecycleProviderEntry;
        t.RegisterSessionProvider = &RegisterSessionProviderEntry;
        return t;
    }();
    GetPluginInterfaceRegistry()->RegisterInterface(kInterfaceGUID, &table);
}

// ---------------------------------------------------------------------------------------
// The subsystem.

XRSessionSubsystem::XRSessionSubsystem()
{
    ResetProvider();
}

XRSessionSubsystem::~XRSessionSubsystem()
{
    // The callback lists hold a raw pointer to this object, so the entries must go before it does.
    Unregister();
}

void XRSessionSubsystem::ResetProvider()
{
    m_Provider = {nullptr,
                  &DefaultTrackingState,
                  &DefaultSessionCall,
                  &DefaultSessionCall,
                  &DefaultSessionCall,
                  &DefaultSessionCall};
}

int32_t XRSessionSubsystem::RegisterSessionProvider(const KolviXRSessionProvider* provider)
{
    // No record is refused without touching the provider the session has.
    if (provider == nullptr)
        return 2;
    // One missing function refuses the whole record and also drops an earlier provider in favour
    // of the defaults. A null userData is accepted.
    if (provider->GetTrackingState == nullptr || provider->OnBeforeEarlyUpdate == nullptr ||
        provider->OnFrameStarted == nullptr || provider->OnPause == nullptr || provider->OnResume == nullptr)
    {
        ResetProvider();
        return 2;
    }
    // Copied by value, so the caller's record may go away; what userData points to must stay
    // valid.
    m_Provider = *provider;
    return 0;
}

KolviSubsystemErrorCode XRSessionSubsystem::Start()
{
    if (IsRunning())
        return 0;
    // Callbacks are added after the base start succeeds, so a failed start leaves nothing to undo
    // here.
    const KolviSubsystemErrorCode result = StartBase();
    if (result != 0)
        return result;
    XREngineCallbacks& callbacks = XREngineCallbacks::Get();
    callbacks.beforeEarlyUpdate.Register(&SessionBeforeEarlyUpdate, this);
    callbacks.frameStarted.Register(&SessionFrameStarted, this);
    callbacks.pauseChanged.Register(&SessionPauseChanged, this);
    m_Registered = true;
    return 0;
}

void XRSessionSubsystem::Unregister()
{
    if (!m_Registered)
        return;
    m_Registered = false;
    // Existing() can give null, and then there are no lists to remove entries from.
    if (XREngineCallbacks* callbacks = XREngineCallbacks::Existing())
    {
        callbacks->pauseChanged.Unregister(&SessionPauseChanged, this);
        callbacks->frameStarted.Unregister(&SessionFrameStarted, this);
        callbacks->beforeEarlyUpdate.Unregister(&SessionBeforeEarlyUpdate, this);
    }
}

void XRSessionSubsystem::Stop()
{
    if (!IsRunning())
        return;
    // Callbacks go first, so no frame call reaches a provider that has been stopped. The provider
    // and last state are kept.
    Unregister();
    StopBase();
}

void XRSessionSubsystem::BeforeEarlyUpdate()
{
    m_Provider.OnBeforeEarlyUpdate(this, m_Provider.userData);
}

void XRSessionSubsystem::UpdateSession()
{
    // The provider gets its frame call before it is asked for the state, so it can refresh that
    // state first.
    m_Provider.OnFrameStarted(this, m_Provider.userData);
    const int32_t state = m_Provider.GetTrackingState(this, m_Provider.userData);
    if (state == m_LastTrackingState)
        return;
    // Stored before the event, so a sink that calls GetLastTrackingState sees the new value.
    m_LastTrackingState = state;
    g_SessionEvents->TrackingStateChanged(*this, state);
}

void XRSessionSubsystem::PauseChanged(bool paused)
{
    if (paused)
        m_Provider.OnPause(this, m_Provider.userData);
    else
        m_Provider.OnResume(this, m_Provider.userData);
}

// ---------------------------------------------------------------------------------------
// The trace.

namespace XRTrace
{
    void Get()
    {
        // The static's initialiser runs once, so later calls register nothing.
        static IKolviXRTrace* table = []
        {
            static IKolviXRTrace t;
            t.Trace = &TraceEntry;
            GetPluginInterfaceRegistry()->RegisterInterface(kKolviXRTraceInterfaceGUID, &t);
            return &t;
        }();
        (void)table;
    }

    int32_t Trace(int32_t level, const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        const int32_t result = TraceV(level, format, args);
        va_end(args);
        return result;
    }
} // namespace XRTrace
