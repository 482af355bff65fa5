#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ManagedFieldsFuzzHarness.h"

#include "xk/embed/xenkap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ManagedFieldsFuzz::ReadManagedFields(data, size);
    // The wrappers' native memory (curves, gradients, offsets) is freed by their finalizers:
    // collect and finalize the input's managed objects so it does not pile up over a run.
    // The leak checker scans the collector's heap (the runtime makes it a root region under
    // the address sanitizer, as in the player), so what they hold is not reported.
    xk_gc_collect();
    xk_gc_wait_for_pending_finalizers();
    return 0;
}
