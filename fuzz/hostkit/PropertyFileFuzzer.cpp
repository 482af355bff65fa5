// Feeds arbitrary bytes to the property-file reader; whatever it accepts must write
// back and read again to the same value.
#include "platform/hostkit/PropertyFile.h"
#include "platform/hostkit/Value.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    hk::Value v;
    if (!hk::ReadPropertyFile(data, size, v))
        return 0;
    std::string text = hk::WritePropertyFile(v);
    hk::Value again;
    if (!hk::ReadPropertyFile(text.data(), text.size(), again))
        std::abort();
    if (hk::WritePropertyFile(again) != text)
        std::abort();
    return 0;
}
