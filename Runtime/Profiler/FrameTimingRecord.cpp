/*
 * Holds one zero-initialised record for the process and hands out its address.
 */
#include "Runtime/Profiler/FrameTimingRecord.h"

namespace
{
    FrameTimingRecord g_FrameTimingRecord = {};
}

FrameTimingRecord* GetFrameTimingRecord()
{
    return &g_FrameTimingRecord;
}
