#pragma once
// GfxDeviceRecorder: the recording test device. It behaves as the null device and logs
// every operation it receives, in order, as one line "Name(arg=value, ...)"; nested
// operations a base behaviour calls are logged too. Const queries (getters and pure
// conversions) are logged with a leading '?' so comparisons can leave them out.
//
// Pointers are logged as names in the order this recorder first saw them ("p1", "p2",
// ...; "null"), so two recorders that receive the same operations on objects created in
// the same order log the same text. Matrices, rectangles and colours are logged by value.
//
// Ownership and threading: as the null device. Lines are logged under a lock, so that a
// device the main thread and a render thread both reach keeps whole lines; read the log
// once both have stopped calling.

#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GfxDeviceOperations.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

class GfxDeviceRecorder : public GfxDeviceNull
{
  public:
    explicit GfxDeviceRecorder(MemLabelId label = kMemGfxDevice);

    const std::vector<std::string>& GetLog() const { return m_Log; }
    // The log without the '?' query lines.
    std::vector<std::string> GetOperations() const;
    // Locked: on a render thread the pool around a replayed command is logged after the
    // command's own line, so a blocking call can return while that line is still written.
    void ClearLog();
    void SetRecording(bool recording) { m_Recording = recording; }
    // The name a pointer was logged under ("null" for null, "p<n>" otherwise).
    std::string NameOf(const void* pointer);
    // Lets tests present the recorder as another renderer.
    void SetRendererForTests(GfxDeviceRenderer renderer) { m_Renderer = renderer; }

    // Every operation of the table, the threadable ones too: logged, then the null device's.
#define KOLVI_GFX_RECORDER_DECL(ret, name, params, args, cv, ...) ret name params cv override;
    KOLVI_GFX_DEVICE_OPERATIONS(KOLVI_GFX_RECORDER_DECL)
    KOLVI_GFX_THREADABLE_OPERATIONS(KOLVI_GFX_RECORDER_DECL)
#undef KOLVI_GFX_RECORDER_DECL

  private:
    class Record;
    friend class Record;
    template <uint32_t ArrayMask, class... Args>
    void LogOperation(const char* name, bool query, const char* layoutText, const Args&... args) const;

    std::vector<std::string> m_Log;
    std::map<const void*, int> m_Names;
    mutable std::mutex m_LogMutex;
    bool m_Recording = true;
};

// A recorder that also lists the profile events it is given, in order: "begin <marker name>"
// ("?" for a marker without one) and "end" for the end of each.
class ProfileEventRecorder : public GfxDeviceRecorder
{
  public:
    void BeginProfileEvent(const ProfilerMarker* marker) override;
    void EndProfileEvent() override;

    std::vector<std::string> events;
};
