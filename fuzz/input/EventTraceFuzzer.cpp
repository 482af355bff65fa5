// Event trace files are outside input: any bytes read into a trace or are refused with the
// trace's input/output error; what is read walks to exactly its event count.
#include "input/Traces/InputEventTrace.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace KolviEngine::InputSystem::LowLevel;
    InputEventTrace trace(64);
    try
    {
        trace.ReadFrom(data, size);
    }
    catch (const InputOutputError&)
    {
        return 0;
    }
    int64_t walked = 0;
    for (const InputEvent* e = nullptr; trace.GetNextEvent(e);)
        ++walked;
    if (walked != trace.eventCount())
        std::abort();
    (void)trace.WriteTo();
    return 0;
}
