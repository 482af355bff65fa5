// Any bytes read as a cooked collision mesh: either refused with a reason, or a mesh the
// simulation can use as it is (every index names a vertex, every coordinate finite) that
// writes out to the very bytes it was read from.
#include "platform/physics3d/Mesh.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    std::shared_ptr<const p3::Mesh> mesh = p3::ReadCookedMesh(data, size, error);
    if (!mesh)
    {
        if (error.empty())
            std::abort();
        return 0;
    }
    for (const p3::Vec3& v : mesh->vertices())
        if (!p3::IsFinite(v))
            std::abort();
    for (uint32_t index : mesh->indices())
        if (index >= mesh->vertices().size())
            std::abort();
    const std::vector<uint8_t> again = mesh->write();
    if (again.size() != size || std::memcmp(again.data(), data, size) != 0)
        std::abort();
    return 0;
}
