#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ManagedFieldsFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ManagedFieldsFuzz::ReadManagedFields(data, size);
    return 0;
}
