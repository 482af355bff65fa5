#include "Runtime/GfxDevice/threaded/GfxCommands.h"

namespace
{
    const GfxOpRecord kGfxOpRecords[] = {
#define KOLVI_GFX_OP_RECORD(ret, name, params, args, cv, layout, cmd, client, replay, flags)                           \
    {#name, cmd, flags, #client, #replay},
        KOLVI_GFX_DEVICE_OPERATIONS(KOLVI_GFX_OP_RECORD)
#undef KOLVI_GFX_OP_RECORD
    };

    const char* const kGfxThreadableOpNames[] = {
#define KOLVI_GFX_THREADABLE_NAME(ret, name, params, args, cv, layout) #name,
        KOLVI_GFX_THREADABLE_OPERATIONS(KOLVI_GFX_THREADABLE_NAME)
#undef KOLVI_GFX_THREADABLE_NAME
    };
} // namespace

const GfxOpRecord* GetGfxOpRecords(int& count)
{
    count = int(sizeof(kGfxOpRecords) / sizeof(kGfxOpRecords[0]));
    return kGfxOpRecords;
}

const char* const* GetGfxThreadableOpNames(int& count)
{
    count = int(sizeof(kGfxThreadableOpNames) / sizeof(kGfxThreadableOpNames[0]));
    return kGfxThreadableOpNames;
}
