#pragma once
// The process-wide frame timing record: seven 64-bit timing values and one
// 32-bit value that the graphics device fills for the current frame and copies
// whole into its per-frame statistics at present. The meaning of each value is
// the graphics device's; this record only holds them.
//
// Thread safety: written by the thread that presents, read by the same thread.

#include <cstdint>

struct FrameTimingRecord
{
    uint64_t values[7];
    uint32_t value32;
    uint32_t reserved;
};
static_assert(sizeof(FrameTimingRecord) == 64, "the frame timing record is 64 bytes");

FrameTimingRecord* GetFrameTimingRecord();
