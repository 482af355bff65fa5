/*
 * Checks the string against expected text and, where storage matters, against the allocation count
 * of one memory label. Storage tests read the count before a scope, compare it while strings are
 * alive and again after the scope, so leaks and surplus allocations both show. Editing cases run
 * from a table of small functions whose results are compared as std::string, while searching,
 * ordering and use as a map key are checked directly.
 */
#include "Runtime/Core/Containers/String.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>

namespace
{
    // Differs from the default kMemString, so strings built without a label do not disturb the
    // counts read under this one.
    constexpr MemLabelId kStringTestLabel = kMemTerrain;

    // Copies by size rather than up to the first NUL, so a wrong size() shows up in the
    // comparison.
    std::string Std(const core::string& s)
    {
        return std::string(s.data(), s.size());
    }
} // namespace

TEST(CoreString, FifteenCharactersStayInline)
{
    struct Case
    {
        size_t length;
        bool heap;
    };
    // 15 and 16 lie on the two sides of the inline limit; 0 covers the empty string and 200 a text
    // far beyond it.
    const Case cases[] = {{0, false}, {1, false}, {15, false}, {16, true}, {17, true}, {200, true}};
    for (const Case& c : cases)
    {
        // Read anew for each case, so the checks depend on the difference and not on what else
        // holds memory under the label.
        const int64_t before = MemoryManager::GetAllocationCount(kStringTestLabel);
        {
            std::string text(c.length, 'x');
            core::string s(text.c_str(), kStringTestLabel);
            EXPECT_EQ(s.owns_heap_block(), c.heap) << c.length;
            // Exactly one allocation is expected for heap text, so building 200 characters must
            // not grow in steps.
            EXPECT_EQ(MemoryManager::GetAllocationCount(kStringTestLabel), before + (c.heap ? 1 : 0)) << c.length;
            EXPECT_EQ(s.size(), c.length);
            EXPECT_EQ(s.c_str()[c.length], '\0');
            EXPECT_EQ(Std(s), text);
        }
        // The inner scope has ended, so the destructor must have returned the block under the same
        // label.
        EXPECT_EQ(MemoryManager::GetAllocationCount(kStringTestLabel), before) << c.length;
    }

    // Growing across the boundary by appending one character.
    core::string s("123456789012345", kStringTestLabel);
    EXPECT_FALSE(s.owns_heap_block());
    // The 15 digits fill the inline buffer, so this sixteenth character forces the move to the
    // heap, and the earlier text has to survive it.
    s += '6';
    EXPECT_TRUE(s.owns_heap_block());
    EXPECT_EQ(Std(s), "1234567890123456");
}

TEST(CoreString, EditingOperations)
{
    struct Case
    {
        const char* name;
        // A lambda without captures converts to this pointer. Its deduced return type is a plain
        // core::string, so the reference returned by append or erase is copied before the
        // temporary dies.
        core::string (*op)();
        const char* expected;
    };
    const Case cases[] = {
        {"append", [] { return core::string("abc").append("def"); }, "abcdef"},
        {"append self",
         []
         {
             // With 17 characters the text is already on the heap, and doubling it to 34 makes the
             // source part of the storage being outgrown.
             core::string s("0123456789abcdef!");
             s.append(s);
             return s;
         },
         "0123456789abcdef!0123456789abcdef!"},
        {"append own tail",
         []
         {
             // Source and target share the inline buffer: 10 + 5 = 15 characters still fit, and
             // the first one written replaces the terminator that ended the source.
             core::string s("0123456789");
             s.append(s.c_str() + 5);
             return s;
         },
         "012345678956789"},
        {"assign own tail",
         []
         {
             // The source is the second half of the string's own block. The new terminator belongs
             // at index 10, where the source begins, so it must not be written before the copy.
             core::string s("0123456789abcdefghij");
             s.assign(s.c_str() + 10);
             return s;
         },
         "abcdefghij"},
        {"concat c string", [] { return core::string("ab") + "cd"; }, "abcd"},
        {"c string concat", [] { return "ab" + core::string("cd"); }, "abcd"},
        {"concat char", [] { return core::string("ab") + 'c'; }, "abc"},
        {"erase middle", [] { return core::string("abcdef").erase(1, 2); }, "adef"},
        {"erase to end", [] { return core::string("abcdef").erase(3); }, "abc"},
        {"erase past end", [] { return core::string("abc").erase(10, 2); }, "abc"},
        {"insert", [] { return core::string("adef").insert(1, "bc"); }, "abcdef"},
        {"replace", [] { return core::string("abcdef").replace(1, 3, "XY"); }, "aXYef"},
        {"substr", [] { return core::string("abcdef").substr(2, 3); }, "cde"},
        {"substr clamps", [] { return core::string("abcdef").substr(4, 100); }, "ef"},
        {"substr past end", [] { return core::string("abc").substr(10); }, ""},
        {"lower copy", [] { return core::string("AbC-Z@[az`{").ToLowerCopy(); }, "abc-z@[az`{"},
        {"upper copy", [] { return core::string("AbC-z@[az`{").ToUpperCopy(); }, "ABC-Z@[AZ`{"},
        {"resize",
         []
         {
             core::string s("ab");
             s.resize(4, '.');
             return s;
         },
         "ab.."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Std(c.op()), c.expected) << c.name;
}

TEST(CoreString, SearchAndCompare)
{
    const core::string s("one two one two");
    EXPECT_EQ(s.find("two"), 4u);
    // Starting at 5 skips the match at 4, so the next one, at 12, is found.
    EXPECT_EQ(s.find("two", 5), 12u);
    EXPECT_EQ(s.find("three"), core::string::npos);
    EXPECT_EQ(s.find(""), 0u);
    // A start beyond the 15 characters finds nothing instead of reading past the end.
    EXPECT_EQ(s.find("o", 100), core::string::npos);
    EXPECT_EQ(s.find('w'), 5u);
    EXPECT_EQ(s.rfind("one"), 8u);
    EXPECT_EQ(s.rfind('o'), 14u);
    EXPECT_EQ(s.rfind("zzz"), core::string::npos);
    EXPECT_EQ(s.find_last_of("n"), 9u);
    // The set covers 'o', 'n', 'e' and the space, so the first character outside it is the 't' at
    // index 4.
    EXPECT_EQ(s.find_first_not_of("one "), 4u);

    // Byte order; on a common prefix the shorter sorts first.
    EXPECT_TRUE(core::string("ab") < core::string("abc"));
    EXPECT_TRUE(core::string("abc") < core::string("abd"));
    EXPECT_TRUE(core::string("Z") < core::string("a"));
    // 0xC3 is 195 and 'a' is 97. Compared as signed chars, 0xC3 would be -61 and sort first.
    EXPECT_TRUE(core::string("a") < core::string("\xC3\xA9")); // bytes compare unsigned
    EXPECT_EQ(core::string("abc"), "abc");
    EXPECT_NE(core::string("abc"), "abcd");
    EXPECT_EQ(core::string("abc").compare("abc"), 0);
    EXPECT_TRUE(core::string("prefix.txt").ends_with(".txt"));
    EXPECT_TRUE(core::string("prefix.txt").starts_with("pre"));
}

TEST(CoreString, LabelsFollowCopiesAndFreeOnDestruction)
{
    const int64_t before = MemoryManager::GetAllocationCount(kStringTestLabel);
    {
        core::string a("a string long enough for the heap", kStringTestLabel);
        core::string copy(a);
        EXPECT_EQ(copy.get_memory_label(), kStringTestLabel);
        core::string other(kMemDefault);
        other = a;
        EXPECT_EQ(other.get_memory_label(), kMemDefault);
        // Two blocks are counted, those of `a` and `copy`; the block of `other` belongs to
        // kMemDefault.
        EXPECT_EQ(MemoryManager::GetAllocationCount(kStringTestLabel), before + 2);

        core::string moved(std::move(copy));
        EXPECT_EQ(moved.get_memory_label(), kStringTestLabel);
        EXPECT_TRUE(copy.empty());
        // Still two: the move passed the block on without allocating or freeing.
        EXPECT_EQ(MemoryManager::GetAllocationCount(kStringTestLabel), before + 2);

        // 20 characters exceed the inline limit, so the substring needs a block, taken under a's
        // label.
        core::string sub = a.substr(2, 20);
        EXPECT_EQ(sub.get_memory_label(), kStringTestLabel);
        EXPECT_EQ(MemoryManager::GetAllocationCount(kStringTestLabel), before + 3);

        // Relabelling takes the block out of this count, leaving those of `a` and `sub`.
        moved.set_memory_label(kMemDefault);
        EXPECT_EQ(MemoryManager::GetAllocationCount(kStringTestLabel), before + 2);
    }
    EXPECT_EQ(MemoryManager::GetAllocationCount(kStringTestLabel), before);
}

TEST(CoreString, KeysStandardUnorderedContainers)
{
    std::unordered_map<core::string, int> map;
    map[core::string("a key longer than fifteen")] = 1;
    map[core::string("short")] = 2;
    // The lookup key is a separate object with its own heap block, so it matches only if hash and
    // equality work on the text.
    EXPECT_EQ(map.at(core::string("a key longer than fifteen")), 1);
    EXPECT_EQ(map.count(core::string("missing")), 0u);
}
