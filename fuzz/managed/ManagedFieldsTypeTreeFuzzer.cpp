#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ManagedFieldsFuzzHarness.h"

#include "xk/embed/xenkap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ManagedFieldsFuzz::ReadManagedFields(data, size);
    // The wrappers' native memory (curves, gradients, offsets) is freed by their finalizers,
    // and the leak checker does not see the collector's heap that still points at it: collect
    // and finalize the input's managed objects before the checker looks.
    xk_gc_collect();
    xk_gc_wait_for_pending_finalizers();
    return 0;
}
