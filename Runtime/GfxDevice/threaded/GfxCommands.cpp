/*
 * Expands the operation tables into constant arrays for inspection and derives from the same
 * records a quick test for once-only commands. A flag changed in the table therefore reaches both.
 */
#include "Runtime/GfxDevice/threaded/GfxCommands.h"

namespace
{
    const GfxOpRecord kGfxOpRecords[] = {
#define KOLVI_GFX_OP_RECORD(ret, name, params, args, cv, layout, cmd, client, replay, flags, null, body)               \
    {#name, cmd, flags, #client, #replay},
        KOLVI_GFX_DEVICE_OPERATIONS(KOLVI_GFX_OP_RECORD)
#undef KOLVI_GFX_OP_RECORD
    };

    const char* const kGfxThreadableOpNames[] = {
#define KOLVI_GFX_THREADABLE_NAME(ret, name, params, args, cv, layout, null, body) #name,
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

bool IsOnceOnlyGfxCommand(uint32_t id)
{
    // Looked up on every command written while recording: a table by id, made once.
    static const struct Table
    {
        // Both end ids are included: 10001 to 10234 gives 234 slots, with 10001 at slot 0.
        bool once[kGfxCmd_Last - kGfxCmd_First + 1] = {};
        Table()
        {
            for (const GfxOpRecord& op : kGfxOpRecords)
                if (op.command >= kGfxCmd_First && op.command <= kGfxCmd_Last && (op.flags & kGfxOpOnce) != 0)
                    once[op.command - kGfxCmd_First] = true;
        }
    } table;
    // The range test must come first, as an unsigned id below the first would wrap to a huge
    // index.
    return id >= kGfxCmd_First && id <= kGfxCmd_Last && table.once[id - kGfxCmd_First];
}
