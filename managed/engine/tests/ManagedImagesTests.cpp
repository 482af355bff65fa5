// The field-coverage check over every managed image linked into this program: the
// engine's modules, the test bundle's behaviours and the bridge's test images (each
// image's CMakeLists links it here).
#include "xk/embed/xenkap.h"
#include "xk/metadata.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace ManagedImagesTest
{
    TEST(ManagedImages, EveryClassOfEveryLinkedImageCoversItsBytesInDeclarationOrder)
    {
        xk::test::EnsureRuntime();
        std::set<std::string> names;
        int32_t checked = 0;
        for (xk::ImageInfo* image : xk::test::LinkedImages())
        {
            names.insert(xk_image_get_filename(image));
            for (int32_t i = 0; i < xk_image_get_class_count(image); ++i)
            {
                xk::ClassInfo* klass = xk_image_get_class(image, i);
                EXPECT_EQ(xk::test::FieldCoverageProblem(klass), "")
                    << xk_image_get_name(image) << ": " << xk_class_get_namespace(klass) << "."
                    << xk_class_get_name(klass);
                ++checked;
            }
        }
        for (const char* expected : {"mscorlib.dll", "KolviEngine.CoreModule.dll", "Assembly-CSharp.dll",
                                     "KolviTestScripts.dll", "KolviMonoTestScripts.dll"})
            EXPECT_EQ(names.count(expected), 1u) << expected;
        EXPECT_GT(checked, 100);
    }
} // namespace ManagedImagesTest
