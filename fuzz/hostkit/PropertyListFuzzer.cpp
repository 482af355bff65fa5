/*
 * Reads arbitrary bytes as a property list and aborts if a failed read gives no reason or leaves a
 * value behind.
 */
#include "platform/hostkit/PropertyList.h"
#include "platform/hostkit/Value.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    hk::Value value;
    std::string error;
    const bool ok = hk::ReadPropertyList(data, size, value, &error);
    if (!ok && error.empty())
        std::abort(); // a failure always says why
    if (!ok && !value.isNull())
        std::abort();
    return 0;
}
