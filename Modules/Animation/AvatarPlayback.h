#pragma once
// AvatarPlayback: an animator's recorder. A ring of frames, each a time stamp and two
// snapshots taken after an evaluated step, each flattened into one block of the recorder's
// own: the animator's avatar memory (a humanoid's held feet and feet pivot) and its controller
// memory; playback looks up the frame for a time and hands its snapshots back, and the animator
// and the controller playable copy them over their live memories.
//
// Contract:
// - The frame store exists only once SetFrameCapacity made it. Capacity n (1..kMaxFrames) is a
//   ring that holds n empty frames before the first Record, which writes slots by index;
//   capacity 0 or below -1 is unbounded: frames are appended and indices never wrap. Without
//   a store (-1, the start), Record warns "Could not record Animator. Frame allocation has
//   failed." and records nothing. A ring larger than kMaxFrames is refused (the recorder
//   unchanged): its slots are made up front, so a script's huge count would ask for them all.
// - Record: the first frame's time is 0, each later one the current frame's time plus the
//   step. A full ring overwrites its oldest frame. A frame goes into the slot after the
//   current one, so a recording that goes on after a seek follows the frame found in both
//   kinds of store (an unbounded store appends only when that slot does not exist yet).
// - SeekFrame(t): the newest frame at or before t; the oldest when even it lies after t; the
//   newest when t is beyond it. It becomes the current frame, and the snapshot's state
//   machines are marked restored from a recording. Nothing when empty.
// - A snapshot that could not be allocated leaves its frame without one: a frame without an
//   avatar snapshot is no frame for playback.
//
// Threading: main thread (the animator's main-thread evaluation steps drive it).

#include "Modules/Animation/ravelon/memory/Allocator.h"

#include <cstdint>
#include <vector>

namespace ravelon
{
    struct ControllerMemory;
    namespace animation
    {
        struct AvatarMemory;
    }
} // namespace ravelon

class AvatarPlayback
{
  public:
    // The most frames one recording may keep (a frame is a controller snapshot of a few
    // hundred bytes: 10,000 of them stay within a few megabytes).
    static constexpr int32_t kMaxFrames = 10000;

    struct RecordedFrame
    {
        ravelon::animation::AvatarMemory* avatar = nullptr;
        ravelon::ControllerMemory* controller = nullptr;
        float time = 0.0f;
    };

    struct Found
    {
        const ravelon::animation::AvatarMemory* avatar = nullptr;
        const ravelon::ControllerMemory* controller = nullptr;
        float time = 0.0f;
    };

    explicit AvatarPlayback(MemLabelId label);
    virtual ~AvatarPlayback();
    AvatarPlayback(const AvatarPlayback&) = delete;
    AvatarPlayback& operator=(const AvatarPlayback&) = delete;

    // Drops every frame and makes a ring of `frameCount` empty ones (1..kMaxFrames) or an
    // empty unbounded store (0 or below -1); false (and nothing changed) for -1, which is no
    // store, and for a ring above kMaxFrames.
    bool SetFrameCapacity(int32_t frameCount);
    void Record(ravelon::animation::AvatarMemory& avatar, ravelon::ControllerMemory* controller, float deltaTime);
    // Found's snapshots are null when nothing was recorded.
    Found SeekFrame(float time);
    // The current frame's time, -1 when there is none.
    float GetCurrentTime() const;
    // The oldest and newest frames' times, -1 when empty.
    float GetStartTime() const;
    float GetStopTime() const;
    // Frees every snapshot; a ring keeps its slots, an unbounded store is emptied (its storage
    // kept).
    void Clear();

    int32_t GetCapacity() const { return m_Capacity; }
    int32_t GetStart() const { return m_Start; }
    int32_t GetEnd() const { return m_End; }
    int32_t GetCurrent() const { return m_Current; }
    const RecordedFrame& GetFrame(int32_t index) const { return m_Frames[size_t(index)]; }

  private:
    bool IsRing() const { return m_Capacity >= 1; }
    bool IsUnbounded() const { return m_Capacity != -1 && m_Capacity < 1; }
    int32_t Next(int32_t index) const { return IsRing() && index + 1 == m_Capacity ? 0 : index + 1; }
    void FreeFrame(RecordedFrame& frame);

    std::vector<RecordedFrame> m_Frames;
    int32_t m_Capacity = -1;
    int32_t m_Start = -1;
    int32_t m_End = -1;
    int32_t m_Current = -1;
    ravelon::memory::HeapAllocator m_Allocator;
};
