/*
 * Finds where a named field lies inside serialized bytes by walking the type tree and the data
 * together. A path such as a[2].b is taken segment by segment; earlier siblings and elements are
 * stepped over, because arrays make their sizes depend on the data. One cursor carries the byte
 * position through the whole lookup, and a step that would leave the buffer or meets an unfit
 * layout ends it with false.
 */
#include "Runtime/Serialize/StoredFieldLocator.h"

#include "Runtime/Serialize/SerializationMetaFlags.h"
#include "Runtime/Serialize/TypeTree.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
    // Deeper than any stored layout; a tree that nests further is refused.
    constexpr int kMaxDepth = 64;

    // While steps succeed, at stays at or below size, which keeps size - at from wrapping; after a
    // false result the position must not be used.
    struct Walk
    {
        const uint8_t* bytes;
        size_t size;
        size_t at = 0;

        bool Align(const TypeTreeEntry& node)
        {
            if ((node.m_MetaFlag & kAlignBytesFlag) == 0)
                return true;
            // Rounds up relative to the start of bytes, so 5 becomes 8 and 8 stays; the buffer
            // must therefore begin where the stream's alignment began.
            at = (at + 3) & ~size_t(3);
            return at <= size;
        }

        bool ReadCount(int32_t& count)
        {
            if (size - at < 4)
                return false;
            // Copied because the position may not be aligned for an int32_t; the value is taken in
            // host byte order.
            std::memcpy(&count, bytes + at, 4);
            at += 4;
            return count >= 0;
        }

        // Steps over one node and its children.
        bool Skip(TypeTreeIterator node, int depth)
        {
            if (depth > kMaxDepth)
                return false;
            const TypeTreeEntry& entry = node.GetNode();
            TypeTreeIterator child = node.Children();
            if (entry.IsArray())
            {
                // Children: "size", then the element "data".
                int32_t count = 0;
                TypeTreeIterator data = child.IsNull() ? TypeTreeIterator() : child.Next();
                if (data.IsNull() || !ReadCount(count))
                    return false;
                const TypeTreeEntry& element = data.GetNode();
                if (data.Children().IsNull() && element.m_ByteSize > 0)
                {
                    // Fixed-size leaves are jumped in one step. The 64-bit product cannot overflow
                    // before the bounds test: ten 4-byte elements advance 40 bytes.
                    const uint64_t total = uint64_t(count) * uint64_t(element.m_ByteSize);
                    if (total > size - at)
                        return false;
                    at += size_t(total);
                }
                else
                    for (int32_t i = 0; i < count; ++i)
                        if (!Skip(data, depth + 1))
                            return false;
            }
            else if (child.IsNull())
            {
                if (entry.m_ByteSize < 0 || size_t(entry.m_ByteSize) > size - at)
                    return false;
                at += size_t(entry.m_ByteSize);
            }
            else
                for (; !child.IsNull(); child = child.Next())
                    if (!Skip(child, depth + 1))
                        return false;
            // The node's own padding comes after its children or elements.
            return Align(entry);
        }

        // Moves to element `index` of the array node (its count already checked).
        bool EnterElement(TypeTreeIterator array, int32_t index, TypeTreeIterator& element, int depth)
        {
            TypeTreeIterator sizeNode = array.Children();
            element = sizeNode.IsNull() ? TypeTreeIterator() : sizeNode.Next();
            int32_t count = 0;
            if (element.IsNull() || !ReadCount(count) || index < 0 || index >= count)
                return false;
            // Elements can differ in length, so earlier ones are walked singly; the cursor ends on
            // the first byte of the wanted one.
            for (int32_t i = 0; i < index; ++i)
                if (!Skip(element, depth + 1))
                    return false;
            return true;
        }
    };

    // The array node that holds the elements of a field: the field itself, or the "Array"
    // child of a vector or string.
    TypeTreeIterator ArrayOf(TypeTreeIterator field)
    {
        if (field.GetNode().IsArray())
            return field;
        TypeTreeIterator child = field.Children();
        // A struct whose array has siblings does not count as a container.
        if (!child.IsNull() && child.GetNode().IsArray() && child.Next().IsNull())
            return child;
        return TypeTreeIterator();
    }
} // namespace

// Fills out only on success, so a false result leaves it untouched. An empty path measures the
// root.
bool FindStoredField(const TypeTree& tree, const uint8_t* bytes, size_t size, const char* path, StoredFieldRange& out)
{
    if (bytes == nullptr || path == nullptr || tree.NodeCount() == 0)
        return false;
    Walk walk{bytes, size};
    TypeTreeIterator node = tree.Root();
    int depth = 0;
    const char* p = path;
    while (*p != '\0')
    {
        // One segment: a name, then optional "[index]" parts, then '.' or the end.
        const char* end = p + std::strcspn(p, ".[");
        const std::string name(p, end);
        TypeTreeIterator child = node.Children();
        // Fields before the named one are skipped to bring the cursor to its start.
        for (; !child.IsNull() && name != child.Name(); child = child.Next())
            if (!walk.Skip(child, depth + 1))
                return false;
        if (child.IsNull())
            return false;
        node = child;
        ++depth;
        p = end;
        // Repeats for nested arrays: in a[1][2] the second index applies to the element that the
        // first one reached.
        while (*p == '[')
        {
            char* close = nullptr;
            const long index = std::strtol(p + 1, &close, 10);
            TypeTreeIterator array = ArrayOf(node);
            if (close == nullptr || *close != ']' || array.IsNull() || index > INT32_MAX)
                return false;
            // Anything of the field before its array (none in stored layouts) is refused.
            if (!(array == node) && !(array == node.Children()))
                return false;
            TypeTreeIterator element;
            if (!walk.EnterElement(array, int32_t(index), element, depth))
                return false;
            node = element;
            depth += 2;
            p = close + 1;
        }
        if (*p == '.')
            ++p;
        else if (*p != '\0')
            return false;
    }
    const size_t start = walk.at;
    // Skipping the found node measures it and proves that it fits in the buffer.
    if (!walk.Skip(node, depth))
        return false;
    out.offset = start;
    out.size = walk.at - start;
    // Trailing alignment belongs to the walk, not to the field.
    if ((node.GetNode().m_MetaFlag & kAlignBytesFlag) != 0 && node.Children().IsNull())
        out.size = size_t(node.GetNode().m_ByteSize);
    out.type = node.Type();
    return true;
}
