/*
 * Forwards each input unchanged to the text mesh harness's table reader.
 */
#include "managed/textmesh/tests/TextMeshFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TextMeshFuzz::ReadTables(data, size);
    return 0;
}
