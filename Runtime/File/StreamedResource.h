#pragma once
// A byte range inside a file, named in serialized data (audio and video clips). Any
// transfer back end: the path as a string (length, characters, aligned), then the two
// UInt64 values.

#include "Runtime/Core/Containers/String.h"

#include <cstdint>

struct StreamedResource
{
    core::string m_Source;
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;

    static const char* GetTypeString() { return "StreamedResource"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Spelled out rather than through the serialize area's macro: files sit below it.
        transfer.Transfer(m_Source, "m_Source");
        transfer.Transfer(m_Offset, "m_Offset");
        transfer.Transfer(m_Size, "m_Size");
    }
    bool operator==(const StreamedResource& o) const
    {
        return m_Offset == o.m_Offset && m_Size == o.m_Size && m_Source == o.m_Source;
    }
};
