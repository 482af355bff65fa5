#pragma once
// The command ids of the device client's command stream and the per-operation facts the
// client and the render-thread worker are generated from (GfxDeviceOperations.h).
//
// A command is its 32-bit id followed by its payload. Ids 10001 to 10214 are the classic
// command table (ids of no operation there, 10050, 10130, 10138-10144, 10152-10159 and
// 10191, are reported as not handled); this interface's operations that table has no slot
// for use ids from 10215 on. kGfxCmd_<operation> is 0 for an operation that never travels.

#include "Runtime/GfxDevice/GfxComputeTypes.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDrawBuffersBatch.h"
#include "Runtime/GfxDevice/GfxDeviceOperations.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"

#include <cstdint>

enum GfxCommand : uint32_t
{
#define KOLVI_GFX_COMMAND_ENUM(ret, name, params, args, cv, layout, cmd, client, replay, flags, null, body)            \
    kGfxCmd_##name = cmd,
    KOLVI_GFX_DEVICE_OPERATIONS(KOLVI_GFX_COMMAND_ENUM)
#undef KOLVI_GFX_COMMAND_ENUM
    // Stream control: written by the client, the display lists and the dynamic VBO.
    kGfxCmd_QuitWorker = 10123,
    kGfxCmd_DynamicVBOReleaseChunk = 10133,
    kGfxCmd_DynamicVBODrawChunk = 10134,
    kGfxCmd_DynamicVBOResetBuffers = 10135,
    kGfxCmd_CallDisplayList = 10136,
    kGfxCmd_EndRecording = 10137,
    kGfxCmd_ExecuteCommandStream = 10201,
    kGfxCmd_EndCommandStream = 10202,
    kGfxCmd_First = 10001,
    kGfxCmd_Last = 10234,
};

// What an EndBufferWrite command carries after its buffer: the bytes the main thread staged
// for the range it opened through the client, or nothing but the byte count for a write the
// real device opened itself on the render thread.
enum class GfxBufferWriteEnd : uint32_t
{
    StagedBytes = 0,
    RealDeviceMapping = 1,
};

// True for an id the worker has a handler for (false for the unused ones and anything out
// of range).
bool IsHandledGfxCommand(uint32_t id);
// True for the command of an operation whose effect replaying cannot repeat (kGfxOpOnce).
bool IsOnceOnlyGfxCommand(uint32_t id);

template <GfxOp Op> struct GfxOpInfo;

#define KOLVI_GFX_OP_INFO(ret, opName, params, args, cv, layoutText, cmd, client, replay, flagBits, null, body)        \
    template <> struct GfxOpInfo<GfxOp::opName>                                                                        \
    {                                                                                                                  \
        using Member = ret(GfxDevice::*) params cv;                                                                    \
        static constexpr Member member = &GfxDevice::opName;                                                           \
        static constexpr GfxArgLayout layout = gfxlayout::Parse(layoutText);                                           \
        static_assert(layout.valid && layout.count == int(GfxMemberTraits<Member>::kArity),                            \
                      "the layout of " #opName " names each argument once");                                           \
        static constexpr uint32_t command = cmd;                                                                       \
        static constexpr uint32_t flags = flagBits;                                                                    \
        static constexpr const char* name = #opName;                                                                   \
    };
KOLVI_GFX_DEVICE_OPERATIONS(KOLVI_GFX_OP_INFO)
#undef KOLVI_GFX_OP_INFO

// One operation's facts, by slot (for tests and diagnostics).
struct GfxOpRecord
{
    const char* name;
    uint32_t command;
    uint32_t flags;
    const char* client; // "FWD", "SER", "THR", "ANY", "CUSTOM" or "BASE"
    const char* replay; // "GEN", "CUSTOM" or "NONE"
};
const GfxOpRecord* GetGfxOpRecords(int& count);
// The threadable operations' names (GfxThreadableDevice).
const char* const* GetGfxThreadableOpNames(int& count);

namespace gfxstream
{
    // The command id and the arguments of one operation, published when its flags say so.
    template <GfxOp Op, class... A> void WriteCommand(ThreadedStreamBuffer& stream, const A&... args)
    {
        using Info = GfxOpInfo<Op>;
        using Params = typename GfxMemberTraits<typename Info::Member>::Params;
        stream.WriteValueType<uint32_t>(Info::command);
        WriteArgs<Info::layout, Params>(stream, std::make_index_sequence<sizeof...(A)>(), args...);
        if constexpr ((Info::flags & kGfxOpPublish) != 0)
        {
            stream.WriteSubmitData();
            stream.WakeReader();
        }
    }

    // The real device's operation with the client's stand-ins translated.
    template <GfxOp Op, class... A> decltype(auto) Forward(GfxDevice& real, A&&... args)
    {
        return (real.*GfxOpInfo<Op>::member)(GfxTranslate(std::forward<A>(args))...);
    }
} // namespace gfxstream
