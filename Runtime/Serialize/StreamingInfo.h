#pragma once
// Where the out-of-file data of an object lives (a resource image beside the file).

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

#include <cstdint>

struct StreamingInfo
{
    uint32_t offset = 0;
    uint32_t size = 0;
    core::string path;

    static const char* GetTypeString() { return "StreamingInfo"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(offset);
        TRANSFER(size);
        TRANSFER(path);
    }
};
