/*
 * Forwards each input unchanged to the text mesh harness's layout entry.
 */
#include "managed/textmesh/tests/TextMeshFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TextMeshFuzz::LayOut(data, size);
    return 0;
}
