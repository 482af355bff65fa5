// The property-name registry queues a name made before it ever existed and names it at its
// first start: the engine makes only static names that early. A test binary runs its tests in
// any order, and a test naming properties on its stack before any test has started the
// registry would leave a queued address that the start writes into after the frame is gone.
// The registry is started before every round of the binary's tests, so no name is queued.
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"

#include <gtest/gtest.h>

namespace
{
    class PropertyNameRegistryEnvironment : public ::testing::Environment
    {
      public:
        void SetUp() override { InitializeFastPropertyNames(); }
    };

    [[maybe_unused]] ::testing::Environment* const s_PropertyNameRegistryEnvironment =
        ::testing::AddGlobalTestEnvironment(new PropertyNameRegistryEnvironment);
} // namespace
