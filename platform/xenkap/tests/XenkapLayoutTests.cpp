// Object layouts the engine relies on, and the field-coverage check over every
// registered class.
#include "XenkapTestClasses.h"

#include "xk/embed/xenkap.h"
#include "xk/metadata.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace xk_layout_tests
{
    using namespace xk;

    // Opens the test assembly as well as starting the runtime, so the bodies can look up classes
    // in XenkapTests.dll. A failed ASSERT in SetUp keeps the test body from running at all.
    class XenkapLayout : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            test::EnsureRuntime();
            ASSERT_NE(xk_assembly_open(xk_get_domain(), "XenkapTests.dll"), nullptr);
        }
    };

    // Byte distance of p from the start of an object. Both pointers must lie in the same object,
    // since the subtraction means nothing across two allocations.
    intptr_t At(void* header, void* p)
    {
        return static_cast<char*>(p) - static_cast<char*>(header);
    }

    // Takes offsets from live objects and from the reflection calls and holds both to fixed 64-bit
    // numbers. An object starts with an 8-byte class pointer and an 8-byte monitor word, so its
    // first field sits at 16.
    TEST_F(XenkapLayout, HeaderStringArrayBoxAndWrapperOffsets)
    {
        Ref<XkTest::EngineLike> wrapper = New<XkTest::EngineLike>();
        Ref<String> s = NewStringUtf8("abc");
        Ref<Array<int32_t>> arr = Array<int32_t>::New(3);
        int32_t value = 1234;
        void* box = xk_value_box(ClassOf<int32_t>(), &value);

        // Array elements begin at 32, so element 2 of an int32_t array is at 32 + 2 * 4 = 40.
        // Registered field offsets count the object header even for a struct: Point takes 8 bytes
        // as an array element, yet y is reported at 20, which is 16 for the header plus 4 inside
        // the value.
        struct Case
        {
            const char* what;
            intptr_t actual;
            intptr_t expected;
        } cases[] = {
            {"class pointer", At(wrapper.raw(), &wrapper->klass_), 0},
            {"monitor word", At(wrapper.raw(), &wrapper->monitor_), 8},
            {"m_CachedPtr", At(wrapper.raw(), &wrapper->m_CachedPtr), 16},
            {"m_CachedPtr registered offset",
             xk_field_get_offset(xk_class_get_field(ClassOf<XkTest::EngineLike>(), "m_CachedPtr")), 16},
            {"string length", At(s.raw(), &s->length_), 16},
            {"string chars", At(s.raw(), s->chars_), 20},
            {"array bounds", At(arr.raw(), &arr.get()->bounds_), 16},
            {"array length", At(arr.raw(), &arr.get()->length_), 24},
            {"array element 0", At(arr.raw(), arr->data()), 32},
            {"array element 2", At(arr.raw(), &arr->at_unchecked(2)), 40},
            {"box data", At(box, xk_object_unbox(box)), 16},
            {"object instance size", xk_class_instance_size(ClassOf<System::Object>()), 16},
            {"wrapper instance size", xk_class_instance_size(ClassOf<XkTest::EngineLike>()), 24},
            {"int element size", xk_class_array_element_size(ClassOf<int32_t>()), 4},
            {"reference element size", xk_class_array_element_size(ClassOf<String>()), 8},
            {"struct element size", xk_class_array_element_size(ClassOf<XkTest::Point>()), 8},
            {"struct field offset", xk_field_get_offset(xk_class_get_field(ClassOf<XkTest::Point>(), "y")), 20},
        };
        // EXPECT rather than ASSERT, so one run reports every row that moved, each under its name.
        for (const Case& c : cases)
            EXPECT_EQ(c.actual, c.expected) << c.what;
        EXPECT_EQ(*static_cast<int32_t*>(xk_object_unbox(box)), 1234);
        EXPECT_EQ(xk_object_get_class(box), ClassOf<int32_t>());
        // Reads the first word of the string without going through the API: it must be the very
        // ClassInfo pointer that ClassOf gives.
        EXPECT_EQ(*static_cast<ClassInfo**>(s.raw()), ClassOf<String>());
        EXPECT_EQ(xk_array_length(arr.raw()), 3);
        // A null array counts as length 0 and raises nothing.
        EXPECT_EQ(xk_array_length(nullptr), 0);
    }

    TEST_F(XenkapLayout, EveryRegisteredClassCoversItsBytesInDeclarationOrder)
    {
        int32_t checked = 0;
        std::vector<ImageInfo*> images = test::LinkedImages();
        // Both images must be in the list before the loop starts; otherwise the loop would pass
        // without having looked at their classes.
        EXPECT_NE(std::find(images.begin(), images.end(), xk_get_corlib()), images.end());
        EXPECT_NE(std::find(images.begin(), images.end(), xk_assembly_open(xk_get_domain(), "XenkapTests.dll")),
                  images.end());
        for (ImageInfo* image : images)
        {
            for (int32_t i = 0; i < xk_image_get_class_count(image); ++i)
            {
                ClassInfo* c = xk_image_get_class(image, i);
                EXPECT_EQ(test::FieldCoverageProblem(c), "")
                    << xk_class_get_namespace(c) << "." << xk_class_get_name(c);
                ++checked;
            }
        }
        // A floor on the number of classes visited, so that a registry that came up nearly empty
        // cannot pass by having nothing to check.
        EXPECT_GT(checked, 40);
    }

    TEST_F(XenkapLayout, ImagesListClassesAndNestedTypes)
    {
        ImageInfo* corlib = xk_get_corlib();
        EXPECT_STREQ(xk_image_get_name(corlib), "mscorlib");
        const char* common[][2] = {
            {"System.Collections", "IEnumerator"},
            {"System", "Object"},
            {"System", "Type"},
            {"System", "ValueType"},
            {"System", "Attribute"},
            {"System", "String"},
            {"System", "Int32"},
            {"System", "Single"},
            {"System", "Double"},
            {"System", "SByte"},
            {"System", "Byte"},
            {"System", "Char"},
            {"System", "IntPtr"},
            {"System", "UInt16"},
            {"System", "UInt32"},
            {"System", "UInt64"},
            {"System", "Int16"},
            {"System", "Int64"},
            {"System", "Boolean"},
            {"System", "AttributeUsageAttribute"},
            {"System.Collections", "Hashtable"},
            {"System.Collections", "ArrayList"},
            {"System.Collections", "IList"},
            {"System.Collections", "IDictionary"},
            {"System", "DateTime"},
            {"System.Runtime.CompilerServices", "FixedBufferAttribute"},
            {"System", "Enum"},
            {"System", "IDisposable"},
        };
        for (auto& n : common)
            EXPECT_NE(xk_class_from_name(corlib, n[0], n[1]), nullptr) << n[0] << "." << n[1];
        // Unknown classes and unknown assemblies both come back as null instead of raising.
        EXPECT_EQ(xk_class_from_name(corlib, "System", "NoSuchClass"), nullptr);
        EXPECT_EQ(xk_assembly_open(xk_get_domain(), "Missing.dll"), nullptr);
        // The folder part of a path plays no role: the same image is found by its file name alone.
        EXPECT_EQ(xk_assembly_open(xk_get_domain(), "/some/folder/XenkapTests.dll"),
                  xk_assembly_open(xk_get_domain(), "XenkapTests.dll"));

        ClassInfo* outer = xk_class_from_name(xk_assembly_open(xk_get_domain(), "XenkapTests.dll"), "XkTest", "Outer");
        ASSERT_NE(outer, nullptr);
        // The cursor must start as null and is advanced by each call. Outer has exactly one nested
        // type, so the second call returns null.
        void* iter = nullptr;
        ClassInfo* inner = xk_class_iterate_nested(outer, &iter);
        ASSERT_NE(inner, nullptr);
        EXPECT_STREQ(xk_class_get_name(inner), "Inner");
        EXPECT_EQ(xk_class_get_declaring_type(inner), outer);
        EXPECT_EQ(xk_class_iterate_nested(outer, &iter), nullptr);

        // Rank 1 over float must give the same ClassInfo that the C++ template type is registered
        // with, because classes are compared by pointer.
        ClassInfo* singleArray = xk_class_get_array_class(ClassOf<float>(), 1);
        EXPECT_EQ(singleArray, ClassOf<Array<float>>());
        EXPECT_EQ(xk_array_class_element_size(singleArray), 4);
        EXPECT_STREQ(xk_class_get_name(singleArray), "Single[]");
        EXPECT_EQ(xk_type_get_type(xk_class_get_type(singleArray)), ET_SzArray);
        EXPECT_EQ(xk_type_get_type(xk_class_get_type(ClassOf<String>())), ET_String);
        EXPECT_EQ(xk_type_get_type(xk_class_get_type(ClassOf<XkTest::Point>())), ET_ValueType);
    }

    TEST_F(XenkapLayout, TypeObjectsAndUserData)
    {
        ClassInfo* c = ClassOf<XkTest::Derived>();
        void* type = xk_class_get_type_object(c);
        ASSERT_NE(type, nullptr);
        // Asking twice gives the same type object, so type objects can be compared by address.
        EXPECT_EQ(xk_class_get_type_object(c), type);
        EXPECT_EQ(xk_class_from_type_object(type), c);
        EXPECT_EQ(xk_class_from_type_object(nullptr), nullptr);
        EXPECT_EQ(xk_class_get_type_object(nullptr), nullptr);

        int marker = 0;
        xk_class_set_user_data(c, &marker);
        // Reads the user data straight out of the ClassInfo at the reported offset, so the setter
        // and the offset have to agree on the same word.
        EXPECT_EQ(*reinterpret_cast<void**>(reinterpret_cast<char*>(c) + xk_class_user_data_offset()), &marker);

        EXPECT_TRUE(xk_class_is_subclass_of(c, ClassOf<XkTest::Base>(), false));
        EXPECT_TRUE(xk_class_has_parent(c, ClassOf<System::Object>()));
        EXPECT_FALSE(xk_class_has_parent(ClassOf<XkTest::Base>(), c));
        // The last argument decides whether interfaces count. Disposable only implements
        // IDisposable, so the answer is true with it set and false without.
        EXPECT_TRUE(xk_class_is_subclass_of(ClassOf<XkTest::Disposable>(), ClassOf<System::IDisposable>(), true));
        EXPECT_FALSE(xk_class_is_subclass_of(ClassOf<XkTest::Disposable>(), ClassOf<System::IDisposable>(), false));
        // The name is a buffer the caller owns; it is compared first and then released with
        // xk_free.
        char* name = xk_type_get_name(xk_class_get_type(ClassOf<Array<Ref<String>>>()));
        EXPECT_STREQ(name, "System.String[]");
        xk_free(name);
    }
} // namespace xk_layout_tests
