#pragma once
// Delayed calls: callbacks queued for a later time, bound to an object.
//
// A call is due at base + delay, where the base is chosen by its mode: the
// fixed-step time (kRunFixedFrameRate), the lower of that and the frame's
// game time (both bits), the game time (kRunDynamicFrameRate only) or real
// time (neither). kWaitForNextFrame also holds a call back until a later
// frame. A pass (Update with a mask) runs every due call whose mode shares a
// bit with the mask and whose object still exists, in due-time order (then
// queue order); a call queued during a pass waits for the next pass. A call
// whose object no longer exists is dropped and its cleanup run. A repeating
// call (repeat rate > 0) is queued again at due time + rate; the others are
// removed after they ran and their cleanup runs with the user data.
//
// Threading: main thread. Callbacks may queue and cancel calls.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Core/Services/Service.h"

#include <cstdint>

typedef void (*DelayedCallback)(Object* object, void* userData);
typedef void (*DelayedCallCleanup)(void* userData);
// Extra matcher of Cancel/Has: (queued user data, given user data) -> match.
typedef bool (*DelayedCallMatch)(void* queuedUserData, void* userData);

// Clocks the manager reads; the time manager installs them. The null implementation's
// clocks stand at 0.
class DelayedCallClockService
{
  public:
    KOLVI_SERVICE_ACCESS(DelayedCallClockService)
    virtual ~DelayedCallClockService() = default;
    virtual double FixedTime() = 0;
    virtual double GameTime() = 0;
    virtual double RealTime() = 0;
    virtual int32_t FrameCount() = 0;
};

class NullDelayedCallClockService : public DelayedCallClockService
{
  public:
    double FixedTime() override { return 0.0; }
    double GameTime() override { return 0.0; }
    double RealTime() override { return 0.0; }
    int32_t FrameCount() override { return 0; }
};

class DelayedCallManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(DelayedCallManager, GlobalGameManager)

  public:
    enum Mode : int32_t
    {
        kRunFixedFrameRate = 1 << 0,
        kRunDynamicFrameRate = 1 << 1,
        kRunStartupFrame = 1 << 2,
        kWaitForNextFrame = 1 << 3,
        kAfterLoadingCompleted = 1 << 4,
        kEndOfFrame = 1 << 5,
        // Marks the destruction calls of DestroyObjectDelayed.
        kDestroyObjectCall = 1 << 6,
    };

    DelayedCallManager(MemLabelId label, ObjectCreationMode mode);

    void CallDelayed(DelayedCallback callback, int32_t instanceID, void* userData, DelayedCallCleanup cleanup,
                     int32_t mode, double delay, double repeatRate = 0.0);
    void CallDelayed(DelayedCallback callback, Object* object, void* userData, DelayedCallCleanup cleanup, int32_t mode,
                     double delay, double repeatRate = 0.0);
    // Removes the matching calls (user data compared by `match`, or by
    // equality when null) and runs their cleanup.
    void CancelCallDelayed(int32_t instanceID, DelayedCallback callback, DelayedCallMatch match, void* userData);
    // Removes every call of the object with that callback.
    void CancelAllCallDelayed(int32_t instanceID, DelayedCallback callback);
    bool HasDelayedCall(int32_t instanceID, DelayedCallback callback, DelayedCallMatch match, void* userData) const;
    // Removes every call (cleanups run).
    void ClearAll();
    size_t GetQueuedCallCount() const;

    // One pass over the calls of the mode bits in `mask`.
    void Update(int32_t mask);

  protected:
    ~DelayedCallManager() override;

  private:
    double GetTimeForMode(int32_t mode) const;

    struct Calls;
    Calls* m_Calls;
    uint64_t m_NextSequence = 0;
    uint32_t m_PassIndex = 0;
    bool m_InPass = false;
};

// The manager of slot 8 of the manager context; made there on first use when
// the engine has not created it.
DelayedCallManager& GetDelayedCallManager();
