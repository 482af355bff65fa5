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

    // A name of the core module is one class: a marker left in CoreMarkers.def when the real
    // class was written would answer the engine's lookups by name while scripts use the
    // real one, so the two would never be the same type. (The bridge's test images stand in
    // for classes of other modules under their names on purpose.)
    TEST(ManagedImages, TheCoreModuleDefinesNoClassNameTwice)
    {
        xk::test::EnsureRuntime();
        xk::ImageInfo* core = xk_assembly_get_image(xk_assembly_open(nullptr, "KolviEngine.CoreModule.dll"));
        ASSERT_NE(core, nullptr);
        std::set<std::string> seen;
        for (int32_t i = 0; i < xk_image_get_class_count(core); ++i)
        {
            xk::ClassInfo* klass = xk_image_get_class(core, i);
            std::string name = xk_class_get_name(klass);
            for (xk::ClassInfo* outer = xk_class_get_declaring_type(klass); outer != nullptr;
                 outer = xk_class_get_declaring_type(outer))
                name = std::string(xk_class_get_name(outer)) + "/" + name;
            name = std::string(xk_class_get_namespace(klass)) + "." + name;
            EXPECT_TRUE(seen.insert(name).second) << name << " twice";
        }
        EXPECT_GT(seen.size(), 100u);
    }
} // namespace ManagedImagesTest
