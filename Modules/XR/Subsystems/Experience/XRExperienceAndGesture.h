#pragma once
// The experience kind: the plug-in fills the play-area boundary through the engine's
// allocator and tells of a changed experience type or boundary from any thread; while the
// subsystem runs, each frame after present turns the pending notices into at most one
// InvokeExperienceTypeChanged and one InvokeBoundaryChanged on the managed mirror (type
// first). The gesture kind: the plug-in posts gesture events from any thread into a ring;
// while the subsystem runs, each frame's early update calls the provider's Update and then
// hands every queued event to the managed mirror in posting order.
//
// Managed code is told through an XRKindEventSink: the production one invokes the mirror's
// methods, tests record.
//
// Threading: main thread, except the notifications and posts.

#include "Modules/XR/XRKindsPluginInterface.h"
#include "Modules/XR/XRSubsystemKinds.h"
#include "Runtime/Threads/MultiWriterSingleReaderAtomicCircularBuffer.h"

#include <atomic>
#include <cstdint>
#include <vector>

// Gesture event types: single bits, as the managed GestureEventTypes.
enum class XRGestureEventType : int32_t
{
    kHold = 1,
    kManipulation = 2,
    kNavigation = 4,
    kRecognition = 8,
    kTapped = 16,
};

class XRKindEventSink
{
  public:
    virtual ~XRKindEventSink() = default;
    // A no-argument event ("InvokeExperienceTypeChanged", "InvokeBoundaryChanged").
    virtual void Invoke(XRSubsystem& subsystem, const char* method) = 0;
    // A gesture event with its payload bytes.
    virtual void InvokeGesture(XRSubsystem& subsystem, XRGestureEventType type, const void* payload, uint32_t size) = 0;
};
// Null puts back the production sink.
void SetXRKindEventSink(XRKindEventSink* sink);

class XRExperienceSubsystem final : public XRKindSubsystem<XRManagedClassSlot::kExperienceSubsystem>
{
  public:
    XRExperienceSubsystem();
    ~XRExperienceSubsystem() override;
    KolviSubsystemErrorCode Start() override;
    void Stop() override;
    void Shutdown() override;

    int32_t RegisterExperienceProvider(const KolviXRExperienceProvider* provider);
    int32_t AllocateBoundaryPoints(KolviSubsystemHandle allocator, size_t count, KolviXRVector3** out);
    void NotifyExperienceTypeChanged() { m_TypeChanged.store(1, std::memory_order_release); }
    void NotifyBoundaryChanged() { m_BoundaryChanged.store(1, std::memory_order_release); }
    void DispatchExperienceEvents();

    const XRArray<KolviXRVector3>& GetBoundaryPoints() const { return m_Boundary; }
    const KolviXRExperienceProvider& GetProvider() const { return m_Provider; }

  private:
    void ResetProvider();
    void Unregister();

    KolviXRExperienceProvider m_Provider{};
    XRArray<KolviXRVector3> m_Boundary;
    std::atomic<uint8_t> m_TypeChanged{0};
    std::atomic<uint8_t> m_BoundaryChanged{0};
    bool m_Registered = false;
};

class XRGestureSubsystem final : public XRKindSubsystem<XRManagedClassSlot::kGestureSubsystem>
{
  public:
    static constexpr size_t kRingBytes = 4096;

    XRGestureSubsystem();
    ~XRGestureSubsystem() override;
    KolviSubsystemErrorCode Start() override;
    void Stop() override;

    int32_t RegisterGestureProvider(const KolviXRGestureProvider* provider);
    // Any thread; a full ring drops the event (still 0).
    int32_t Post(XRGestureEventType type, const void* payload, uint32_t size);
    void UpdateGestures();

  private:
    void Unregister();

    KolviXRGestureProvider m_Provider{};
    MultiWriterSingleReaderAtomicCircularBuffer m_Ring{kRingBytes};
    bool m_Registered = false;
};
