// The class library's binary object serializer reading any bytes: a graph either reads or
// raises SerializationException, and a graph that read writes and reads again.
#include "xk/embed/xenkap.h"
#include "xk/exception.h"
#include "xk/serialization.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = xk_init("XENKAP Root Domain", "v4.0.30319");
    (void)started;
    try
    {
        xk::Ref<System::Object> graph = xk::DeserializeGraph(data, size);
        const std::vector<uint8_t> again = xk::SerializeGraph(graph);
        xk::DeserializeGraph(again.data(), again.size());
    }
    catch (const xk::Thrown<System::Runtime::Serialization::SerializationException>&)
    {
    }
    xk_gc_collect();
    return 0;
}
