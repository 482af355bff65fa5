/*
 * Records an animator's frames and hands them back by time, tracking them through three indices
 * into one vector: oldest, newest and current, all -1 while nothing is recorded. Recording goes on
 * from the current frame and seeking moves that index, so a seek decides both the slot and the
 * time of the next frame. The vector holds plain pointers, so FreeFrame has to release a frame's
 * snapshots before its slot is reused or dropped.
 */
#include "Modules/Animation/AvatarPlayback.h"

#include "Modules/Animation/ravelon/BlobTransfer.h"
#include "Modules/Animation/ravelon/ControllerMemory.h"
#include "Modules/Animation/ravelon/Evaluation.h"
#include "Runtime/Logging/LogAssert.h"

AvatarPlayback::AvatarPlayback(MemLabelId label) : m_Allocator(label) {}

AvatarPlayback::~AvatarPlayback()
{
    Clear();
}

// The reset nulls both pointers, so a ring slot that stays after Clear can go through here again.
void AvatarPlayback::FreeFrame(RecordedFrame& frame)
{
    ravelon::memory::DeallocateIfNotNull(frame.avatar, m_Allocator);
    ravelon::memory::DeallocateIfNotNull(frame.controller, m_Allocator);
    frame = RecordedFrame();
}

void AvatarPlayback::Clear()
{
    for (RecordedFrame& frame : m_Frames)
        FreeFrame(frame);
    if (IsUnbounded())
        m_Frames.clear();
    m_Start = m_End = m_Current = -1;
}

bool AvatarPlayback::SetFrameCapacity(int32_t frameCount)
{
    if (frameCount == -1 || frameCount > kMaxFrames)
        return false;
    // Must run before the store is rebuilt: the vector's own assign and clear would drop the
    // snapshot pointers without freeing them.
    Clear();
    m_Capacity = frameCount;
    if (IsRing())
        m_Frames.assign(size_t(frameCount), RecordedFrame());
    else
        m_Frames.clear();
    m_Frames.shrink_to_fit();
    return true;
}

void AvatarPlayback::Record(ravelon::animation::AvatarMemory& avatar, ravelon::ControllerMemory* controller,
                            float deltaTime)
{
    if (m_Capacity == -1 || (IsRing() && m_Frames.size() != size_t(m_Capacity)))
    {
        WarningString("Could not record Animator. Frame allocation has failed.");
        return;
    }
    const float time = m_Start == -1 ? 0.0f : m_Frames[size_t(m_Current)].time + deltaTime;
    RecordedFrame frame;
    frame.time = time;
    frame.avatar = ravelon::CloneBlob(avatar, m_Allocator);
    if (controller != nullptr)
    {
        size_t size = 0;
        frame.controller = ravelon::animation::CopyControllerMemoryToBlob(*controller, m_Allocator, size);
    }
    // In a full ring of 3 with start 0 and current 2, the next frame wraps to slot 0, the oldest,
    // so start moves to 1 and end becomes 0.
    m_Current = m_Current == -1 ? 0 : Next(m_Current);
    if (m_Start == -1 || m_Current == m_Start)
        m_Start = m_Start == -1 ? 0 : Next(m_Start);
    m_End = m_Current;
    if (size_t(m_Current) == m_Frames.size())
    {
        m_Frames.push_back(frame);
        return;
    }
    FreeFrame(m_Frames[size_t(m_Current)]);
    m_Frames[size_t(m_Current)] = frame;
}

AvatarPlayback::Found AvatarPlayback::SeekFrame(float t)
{
    Found found;
    if (m_Start == -1)
        return found;
    const int32_t stop = Next(m_End);
    int32_t previous = m_Start;
    int32_t at = m_End;
    int32_t i = m_Start;
    // In a full ring stop equals the start, so the test has to follow the step; a leading test
    // would visit no frame.
    do
    {
        if (m_Frames[size_t(i)].time > t)
        {
            at = previous;
            break;
        }
        previous = i;
        i = Next(i);
    } while (i != stop);
    m_Current = at;
    RecordedFrame& frame = m_Frames[size_t(at)];
    // The mark is set on the stored snapshot itself, so it stays there for later seeks.
    if (ravelon::ControllerMemory* memory = frame.controller)
        for (uint32_t j = 0; j < memory->m_StateMachineCount; ++j)
            if (ravelon::StateMachineMemory* machine = memory->m_StateMachineMemory[j].Get())
                machine->m_RestoredFromRecording = true;
    found.avatar = frame.avatar;
    found.controller = frame.controller;
    found.time = frame.time;
    return found;
}

float AvatarPlayback::GetCurrentTime() const
{
    return m_Current == -1 ? -1.0f : m_Frames[size_t(m_Current)].time;
}

float AvatarPlayback::GetStartTime() const
{
    return m_Start == -1 ? -1.0f : m_Frames[size_t(m_Start)].time;
}

float AvatarPlayback::GetStopTime() const
{
    return m_End == -1 ? -1.0f : m_Frames[size_t(m_End)].time;
}
