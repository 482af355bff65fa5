// Test helpers shipped with the runtime (see xk/test/collect.h).
#include "Gc.h"
#include "Records.h"

#include "xk/embed/xenkap.h"
#include "xk/interfaces.h"
#include "xk/metadata.h"
#include "xk/string.h"
#include "xk/test/collect.h"
#include "xk/utf8.h"

#include <cstring>
#include <string>

namespace xk::test
{
    using xk::ClassInfo;
    using xk::FieldInfo;

    namespace
    {
        // Zeroes 16 KB of stack just below the caller's frame, where earlier calls have left dead
        // pointers that a conservatively scanning collector would take for live references. It
        // must stay out of line: inlined, the buffer would become part of the caller's frame
        // instead of covering the region those calls used.
        [[gnu::noinline]] void ScrubStack()
        {
            volatile char scrub[16384];
            std::memset(const_cast<char*>(scrub), 0, sizeof scrub);
            // The empty asm claims to read memory, which keeps the compiler from dropping the
            // memset as a store to a dying buffer.
            asm volatile("" ::: "memory");
        }

        [[gnu::noinline]] void ClobberAndCollect()
        {
            // Caller-saved registers of the x86-64 System V ABI; the call below may
            // leave stale pointers in them otherwise.
#if defined(__x86_64__)
            asm volatile("xor %%eax, %%eax\n\txor %%ecx, %%ecx\n\txor %%edx, %%edx\n\txor %%esi, %%esi\n\t"
                         "xor %%edi, %%edi\n\txor %%r8d, %%r8d\n\txor %%r9d, %%r9d\n\txor %%r10d, %%r10d\n\t"
                         "xor %%r11d, %%r11d" ::
                             : "rax", "rcx", "rdx", "rsi", "rdi", "r8", "r9", "r10", "r11", "memory");
#endif
            GC_gcollect();
            GC_gcollect();
        }
    } // namespace

    // Two rounds are needed because an object with a finalizer outlives the collection that finds
    // it unreachable: the first round queues and runs its finalizer, the second can reclaim it and
    // whatever it alone kept reachable. Stack and registers are cleared again before the second
    // round, since running the first leaves new stale values behind.
    void CollectFully()
    {
        ScrubStack();
        ClobberAndCollect();
        xk_gc_wait_for_pending_finalizers();
        ScrubStack();
        ClobberAndCollect();
        xk_gc_wait_for_pending_finalizers();
    }

    // Every instance field registered, in declaration order, and together with
    // interface vptrs and alignment padding covering the class's own bytes.
    std::string FieldCoverageProblem(ClassInfo* c)
    {
        // Empty text means no problem, and is also the answer for types not checked here:
        // interfaces, enums, arrays and the primitives.
        int32_t code = xk_type_get_type(xk_class_get_type(c));
        if (xk_class_is_interface(c) || xk_class_is_enum(c) || xk_class_get_rank(c) > 0 || code < ET_String ||
            code == ET_I || code == ET_U)
            return {};
        ClassInfo* parent = xk_class_get_parent(c);
        bool value = xk_class_is_valuetype(c);
        // Offsets count the 16 header bytes even for value types, so their first field sits at 16;
        // a class starts where its parent ends.
        int32_t pos = value ? 16 : (parent ? xk_class_instance_size(parent) : 16);
        int32_t end = xk_class_instance_size(c);
        // A budget of 8 bytes per interface, spent below as gaps turn up.
        int32_t interfaceBytes = int32_t(8 * c->interfaces.size());
        void* iter = nullptr;
        // An inline buffer's struct registers its first element only ("FixedElementField");
        // the rest of its bytes are that element's repeats.
        if (value)
        {
            void* first = nullptr;
            FieldInfo* only = xk_class_iterate_fields(c, &first);
            // Copying the iterator lets the next step test for a second field without losing the
            // place after the first.
            void* next = first;
            if (only != nullptr && std::string(xk_field_get_name(only)) == "FixedElementField" &&
                xk_field_get_offset(only) == 16 && xk_class_iterate_fields(c, &next) == nullptr)
                return {};
        }
        while (FieldInfo* f = xk_class_iterate_fields(c, &iter))
        {
            if (xk_field_get_flags(f) & FA_Static)
                continue;
            int32_t off = xk_field_get_offset(f);
            int32_t size = xk_class_array_element_size(xk_type_get_class(xk_field_get_type(f)));
            int32_t align = size >= 8 ? 8 : (size >= 4 ? 4 : (size >= 2 ? 2 : 1));
            int32_t gap = off - pos;
            if (gap < 0)
                return std::string("field ") + xk_field_get_name(f) + " overlaps or is out of declaration order";
            // Whole words of a gap are charged to the interface budget, and the rest must pass as
            // padding. With one interface, an 8-byte field at 40 after a field ending at 28 leaves
            // a gap of 12: 8 are charged, 4 remain, and 4 is below the alignment.
            if (gap >= align && interfaceBytes >= gap - gap % 8 && gap >= 8)
            {
                interfaceBytes -= gap - gap % 8;
                gap %= 8;
            }
            if (gap >= align)
                return std::string("unregistered bytes before field ") + xk_field_get_name(f);
            pos = off + size;
        }
        // The tail may hold the interface pointers not yet met plus up to 7 bytes of padding.
        if (end - pos >= 8 + interfaceBytes)
            return "unregistered bytes at the end (" + std::to_string(end - pos) + ")";
        return {};
    }

    std::vector<ImageInfo*> LinkedImages()
    {
        std::vector<ImageInfo*> images;
        for (const std::string& name : RegisteredImageNames())
            if (ImageInfo* image = xk_assembly_open(xk_get_domain(), name.c_str()))
                images.push_back(image);
        return images;
    }

    void EnsureRuntime()
    {
        // Fixtures call this before each of their tests, so xk_init has to accept repeated calls.
        xk_init("XENKAP Root Domain", "v4.0.30319");
    }
    std::string Utf8(const void* managedString)
    {
        if (!managedString)
            return "<null>";
        return Utf8Of(Ref<String>::FromRaw(managedString));
    }
} // namespace xk::test
