#pragma once
// StoredChannelInfo: one vertex channel record as a mesh file stores it ("ChannelInfo": its
// stream, offset, format and dimension bytes, in that order).

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct StoredChannelInfo
{
    ChannelInfo info{};
    static const char* GetTypeString() { return "ChannelInfo"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(info.stream, "stream");
        transfer.Transfer(info.offset, "offset");
        transfer.Transfer(info.format, "format");
        transfer.Transfer(info.dimension, "dimension");
    }
};
