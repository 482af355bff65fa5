#pragma once
// The session kind of XR subsystem: while it runs, its provider is called before each
// frame's early update, at each frame start (then asked for its tracking state, whose
// changes reach the managed XRSessionSubsystem as InvokeTrackingStateChangedEvent), and at
// pause and resume. Without a provider the defaults run (state 0, nothing else).
// Also the XR trace: one process-wide table through which plug-ins print "[XR] " lines.
//
// Threading: main thread; the trace from any thread.

#include "Modules/XR/XRSessionPluginInterface.h"
#include "Modules/XR/XRSubsystemKinds.h"

class XRSessionSubsystem final : public XRKindSubsystem<XRManagedClassSlot::kSessionSubsystem>
{
  public:
    XRSessionSubsystem();
    ~XRSessionSubsystem() override;
    KolviSubsystemErrorCode Start() override;
    void Stop() override;

    int32_t RegisterSessionProvider(const KolviXRSessionProvider* provider);
    int32_t GetLastTrackingState() const { return m_LastTrackingState; }

    // The engine-callback points (public for the callback lists' entries).
    void BeforeEarlyUpdate();
    void UpdateSession();
    void PauseChanged(bool paused);

  private:
    void ResetProvider();
    void Unregister();

    KolviXRSessionProvider m_Provider{};
    int32_t m_LastTrackingState = 0;
    bool m_Registered = false;
};

// What a tracking-state change tells managed code; the production one invokes the
// subsystem's managed mirror, tests record.
class XRSessionEventSink
{
  public:
    virtual ~XRSessionEventSink() = default;
    virtual void TrackingStateChanged(XRSessionSubsystem& session, int32_t state) = 0;
};
void SetXRSessionEventSink(XRSessionEventSink* sink);

namespace XRTrace
{
    // Registers the trace table once (at module start).
    void Get();
    // At most 1023 characters of the formatted text, after "[XR] ", at the given console level.
    int32_t Trace(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
} // namespace XRTrace
