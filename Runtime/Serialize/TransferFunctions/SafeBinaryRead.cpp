/*
 * Reads an object by matching the fields the code asks for against the type tree stored with the
 * data, so fields may have moved, been renamed, changed type or gone. BeginTransfer finds a field
 * among the children of the stack's top entry, works out its byte position by skipping the stored
 * values before it, and pushes it; reads then use that entry until EndTransfer pops it. Arrays
 * keep a second stack with the current element index. A type mismatch is answered with a converter
 * looked up by stored and current type name.
 */
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"

#include "Runtime/Serialize/StreamingInfo.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/CommonString.h"
#include "Runtime/Serialize/TransferNameConversions.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <utility>

namespace
{
    // Set when a node is padded itself or has padding somewhere below it; either way its size in
    // the data depends on where it starts.
    constexpr uint32_t kAlignMask = kAlignBytesFlag | kAnyChildUsesAlignBytesFlag;

    bool SameString(const char* a, const char* b)
    {
        if (a == b)
            return true;
        // Two different pointers to common strings are taken to be different texts without
        // comparing, so each common text must have a single address.
        if (IsCommonString(a) && IsCommonString(b))
            return false;
        return strcmp(a, b) == 0;
    }

    void ReverseBytes(void* data, size_t n)
    {
        uint8_t* p = static_cast<uint8_t*>(data);
        std::reverse(p, p + n);
    }

    std::map<std::pair<std::string, std::string>, ConversionFunction>& Converters()
    {
        // Built on first use, so converters can be registered during static initialization
        // whatever the order of the source files.
        static std::map<std::pair<std::string, std::string>, ConversionFunction> table;
        return table;
    }

    // For such a node, the position of element i is simply start + i * m_ByteSize.
    bool IsFixedWithoutAlign(const TypeTreeEntry& e)
    {
        return e.m_ByteSize != -1 && (e.m_MetaFlag & kAlignMask) == 0;
    }
} // namespace

SafeBinaryRead::SafeBinaryRead()
{
    m_Stack.reserve(64);
    m_ArrayStack.reserve(64);
}

// Clears whatever an earlier object left on the stacks; the next BeginTransfer then takes the
// root. The reader itself is returned untouched.
CachedReader& SafeBinaryRead::Init(TypeTreeIterator oldBase, size_t basePosition, size_t baseSize, uint32_t flags,
                                   MemLabelId label)
{
    m_OldBaseType = oldBase;
    m_BasePosition = basePosition;
    m_BaseSize = baseSize;
    m_Flags = flags;
    m_Label = label;
    m_Stack.clear();
    m_ArrayStack.clear();
    m_MemberWasRead = false;
    return m_Cache;
}

void SafeBinaryRead::PushStack(TypeTreeIterator type, const char* typeName, int64_t position)
{
    StackedInfo info;
    info.type = type;
    info.currentTypeName = typeName;
    info.bytePosition = position;
    // A type that never calls SetVersion counts as version 1 in IsCurrentVersion.
    info.version = 1;
    // The search for children starts at the first child, which begins at the same byte as its
    // parent.
    info.cachedBytePosition = position;
    info.cachedIterator = type.Children();
    m_Stack.push_back(info);
}

bool SafeBinaryRead::IsRenamed(const char* storedName, const char* name) const
{
    // The lookup uses the type name the running code gave for the enclosing object, not the stored
    // one. This reader's own conversions, if set, are asked before the global ones.
    const char* typeName = m_Stack.back().currentTypeName;
    if (m_Conversions && m_Conversions->IsOldName(typeName, name, storedName))
        return true;
    return TransferNameConversions::Global().IsOldName(typeName, name, storedName);
}

// Moves position past one stored value, reading nothing but array counts. It returns false when
// the data is corrupt or ends too early, and position is then of no use.
bool SafeBinaryRead::SkipNode(TypeTreeIterator node, int64_t& position, int depth)
{
    const TypeTreeEntry& n = node.GetNode();
    // A variable size or padding further down forces a walk through the children; otherwise
    // m_ByteSize is the whole answer.
    if (n.m_ByteSize == -1 || (n.m_MetaFlag & kAnyChildUsesAlignBytesFlag))
    {
        if (n.IsArray())
        {
            if (position + 4 > BaseEnd())
            {
                m_Cache.MarkCorrupted();
                return false;
            }
            int32_t count = 0;
            m_Cache.Read(&count, 4, size_t(position));
            if (ConvertEndianess())
                ReverseBytes(&count, 4);
            position += 4;
            // An array node has two children: the count, then the element type.
            TypeTreeIterator element = node.Children().Next();
            // Assuming at least one byte per element, a count above the bytes left cannot be real.
            // This also bounds the loop below.
            if (count < 0 || element.IsNull() || count > BaseEnd() - position)
            {
                m_Cache.MarkCorrupted();
                return false;
            }
            const TypeTreeEntry& e = element.GetNode();
            if (IsFixedWithoutAlign(e))
            {
                // Multiplied in 64 bits: a count of 0x40000000 with 4-byte elements would wrap to
                // 0 in 32 bits and pass.
                if (int64_t(count) * e.m_ByteSize > BaseEnd() - position)
                {
                    m_Cache.MarkCorrupted();
                    return false;
                }
                position += int64_t(count) * e.m_ByteSize;
            }
            else
            {
                for (int32_t i = 0; i < count; ++i)
                    if (!SkipNode(element, position, depth + 1))
                        return false;
            }
        }
        else
        {
            for (TypeTreeIterator c = node.Children(); !c.IsNull(); c = c.Next())
                if (!SkipNode(c, position, depth + 1))
                    return false;
        }
    }
    else
        position += n.m_ByteSize;

    if (n.m_MetaFlag & kAlignBytesFlag)
    {
        // Rounds up to a multiple of 4, so 13 becomes 16. The difference is taken in unsigned
        // arithmetic and stays right even if low + 3 wraps.
        uint32_t low = uint32_t(position);
        position += int64_t(((low + 3) & ~3u) - low);
    }
    // Ending exactly at BaseEnd is valid, as the last field does.
    return position <= BaseEnd();
}

// Every result except kNotFound leaves an entry on the stack, which the caller must remove with
// EndTransfer, even for kNeedConversion with no converter. After kNotFound nothing was pushed and
// EndTransfer must not be called.
int SafeBinaryRead::BeginTransfer(const char* name, const char* typeName, ConversionFunction* converter,
                                  bool ignoreTypeCheck)
{
    if (converter)
        *converter = nullptr;
    m_MemberWasRead = false;

    if (m_Stack.empty())
    {
        if (m_OldBaseType.IsNull())
            return kNotFound;
        // A different root name is reported, but reading goes on with the stored root.
        if (!SameString(name, m_OldBaseType.Name()))
            ErrorString("name != m_OldBaseType.Name()");
        PushStack(m_OldBaseType, typeName, int64_t(m_BasePosition));
        return kMatchesType;
    }

    // This reference is valid until PushStack, which may reallocate the stack, so the parent's
    // cache is updated before that call.
    StackedInfo& parent = m_Stack.back();
    TypeTreeIterator match;
    int64_t position = 0;

    // Fields are usually asked for in stored order: continue where the last search stopped.
    {
        // The search starts at the last match itself, not after it, because array elements are
        // asked for again and again under one name. Old names are not tried here, so an exact
        // match further on wins over a renamed field.
        int64_t p = parent.cachedBytePosition;
        for (TypeTreeIterator it = parent.cachedIterator; !it.IsNull(); it = it.Next())
        {
            if (SameString(it.Name(), name))
            {
                match = it;
                position = p;
                break;
            }
            if (!SkipNode(it, p, 0))
                break;
        }
    }
    if (match.IsNull())
    {
        // Starts over from the first child. With a, b and c stored, asking for c and then a misses
        // in the first search and succeeds here.
        int64_t p = parent.bytePosition;
        for (TypeTreeIterator it = parent.type.Children(); !it.IsNull(); it = it.Next())
        {
            if (SameString(it.Name(), name) || IsRenamed(it.Name(), name))
            {
                match = it;
                position = p;
                break;
            }
            if (!SkipNode(it, p, 0))
                return kNotFound;
        }
        if (match.IsNull())
            return kNotFound;
    }

    parent.cachedIterator = match;
    parent.cachedBytePosition = position;

    // In an array, a match other than the first child is the element node, and position is then
    // where element 0 starts.
    if (parent.type.GetNode().IsArray() && !(match == parent.type.Children()) && !m_ArrayStack.empty())
    {
        ArrayPositionInfo& array = m_ArrayStack.back();
        const TypeTreeEntry& element = match.GetNode();
        int64_t dataStart = position;
        // With 12-byte elements starting at 104, element 3 is at 104 + 36 = 140.
        if (IsFixedWithoutAlign(element))
            position = dataStart + array.elementIndex * int64_t(element.m_ByteSize);
        else
        {
            int64_t index = 0;
            int64_t p = dataStart;
            // Resumes from the element found last time. Walking from element 0 for each request
            // would make reading an array quadratic in its length.
            if (array.cachedIndex <= array.elementIndex && array.cachedBytePosition >= 0)
            {
                index = array.cachedIndex;
                p = array.cachedBytePosition;
            }
            for (; index < array.elementIndex; ++index)
                if (!SkipNode(match, p, 0))
                    return kNotFound;
            array.cachedIndex = int32_t(array.elementIndex);
            array.cachedBytePosition = p;
            position = p;
        }
        // The index moves on with each begun element, so elements must be begun once each and in
        // order.
        array.elementIndex += 1;
    }

    PushStack(match, typeName, position);

    const TypeTreeEntry& stored = match.GetNode();
    if (ignoreTypeCheck || SameString(match.Type(), typeName))
    {
        if (stored.m_ByteSize == -1)
            return kMatchesType;
        // The fast result promises a fixed stored size with no padding inside.
        return (stored.m_MetaFlag & kAlignMask) == 0 ? kFastPathMatchesType : kMatchesType;
    }
    // Stays null when no converter is registered for the two type names.
    if (converter)
        *converter = FindConverter(match.Type(), typeName);
    return kNeedConversion;
}

void SafeBinaryRead::EndTransfer()
{
    if (!m_Stack.empty())
        m_Stack.pop_back();
    // BeginTransfer clears this flag, so after a field that was not found it stays false.
    m_MemberWasRead = true;
}

// On success the array stays open on both stacks until EndArrayTransfer. On kNotFound neither
// stack has gained an entry, and size keeps the caller's value.
int SafeBinaryRead::BeginArrayTransfer(const char* name, const char* typeName, int32_t& size)
{
    if (BeginTransfer(name, typeName, nullptr, true) == kNotFound)
        return kNotFound;
    if (!m_Stack.back().type.GetNode().IsArray())
    {
        // Stored as something else than an array: nothing to read here.
        EndTransfer();
        return kNotFound;
    }
    ConversionFunction converter = nullptr;
    int result = BeginTransfer(CommonString(size), CommonString(int), &converter, false);
    if (result > 0)
        ReadValue(&size, sizeof(size));
    else if (result == kNeedConversion && converter)
        converter(&size, *this);
    int64_t dataStart = 0;
    if (result != kNotFound)
    {
        // Elements follow the count: a 4-byte count at 100 puts them at 104. The position must be
        // taken before EndTransfer pops the count's entry.
        dataStart = m_Stack.back().bytePosition + CurrentByteSize();
        EndTransfer();
    }
    else
        dataStart = m_Stack.back().bytePosition;

    // A stored count can only be as large as the bytes that could hold its elements.
    int64_t remaining = BaseEnd() - dataStart;
    TypeTreeIterator element = m_Stack.back().type.Children().Next();
    // One byte is the lower bound used for elements whose size varies.
    int64_t elementSize = 1;
    if (!element.IsNull() && IsFixedWithoutAlign(element.GetNode()) && element.GetNode().m_ByteSize > 0)
        elementSize = element.GetNode().m_ByteSize;
    // With 100 bytes left and 12-byte elements, a count of 8 needs 96 and passes, while 9 needs
    // 108 and is refused. Clamping the remainder at 0 keeps an empty array valid.
    if (size < 0 || int64_t(size) * elementSize > std::max<int64_t>(remaining, 0))
    {
        m_Cache.MarkCorrupted();
        size = 0;
    }
    // Pushed even when the count was refused, so that EndArrayTransfer still balances. Nested
    // arrays each get an entry of their own.
    m_ArrayStack.push_back(ArrayPositionInfo{0, -1, INT_MAX});
    return kMatchesType;
}

void SafeBinaryRead::EndArrayTransfer()
{
    if (!m_ArrayStack.empty())
        m_ArrayStack.pop_back();
    EndTransfer();
}

// Lets the open array be read a second time from element 0.
void SafeBinaryRead::RestartArrayElements()
{
    if (!m_ArrayStack.empty())
        m_ArrayStack.back() = ArrayPositionInfo{0, -1, INT_MAX};
}

TypeTreeIterator SafeBinaryRead::CurrentType() const
{
    return m_Stack.empty() ? TypeTreeIterator() : m_Stack.back().type;
}

size_t SafeBinaryRead::CurrentBytePosition() const
{
    return m_Stack.empty() ? 0 : size_t(m_Stack.back().bytePosition);
}

int32_t SafeBinaryRead::CurrentByteSize() const
{
    return m_Stack.empty() ? 0 : m_Stack.back().type.GetNode().m_ByteSize;
}

// n must be the size of the stored type, not of the variable the value ends up in; converters read
// into a variable of the stored type for this reason.
void SafeBinaryRead::ReadValue(void* dst, size_t n)
{
    ReadValueAt(dst, n, CurrentBytePosition(), CurrentByteSize());
}

void SafeBinaryRead::ReadValueAt(void* dst, size_t n, size_t position, int32_t)
{
    m_Cache.Read(dst, n, position);
    // All n bytes are reversed as one unit, so only a single primitive may be read this way, not a
    // struct or an array.
    if (ConvertEndianess())
        ReverseBytes(dst, n);
}

void SafeBinaryRead::TransferTypelessDataSize(int32_t& size, const char* name, TransferMetaFlags)
{
    int32_t count = 0;
    if (BeginArrayTransfer(name, CommonString(TypelessData), count) == kNotFound)
    {
        // A zero size makes the payload call that follows do nothing.
        size = 0;
        return;
    }
    // Skips the 4-byte count. The position is kept in a member because EndArrayTransfer removes
    // the entry before the payload is read, so each payload call must follow its own size call.
    m_TypelessDataPosition = size_t(m_Stack.back().bytePosition) + 4;
    size = count;
    EndArrayTransfer();
}

void SafeBinaryRead::TransferTypelessDataPayload(int32_t size, void* data)
{
    if (size <= 0 || data == nullptr)
        return;
    m_Cache.SetPosition(m_TypelessDataPosition);
    // The payload is copied as raw bytes with no endian conversion.
    m_Cache.ReadDirect(data, size_t(size));
}

// Both parts are looked up by name like ordinary fields, so a path ID stored as int is widened by
// a converter. Without remapping, the file ID field holds the instance ID itself and the path ID
// is ignored.
void SafeBinaryRead::TransferPPtr(int32_t& instanceID)
{
    SerializedPPtrID id;
    TransferWithTypeString(id.fileID, "m_FileID", CommonString(int));
    TransferWithTypeString(id.pathID, "m_PathID", CommonString(SInt64));
    if (NeedsInstanceIDRemapping())
        instanceID = ConvertPersistentToInstanceID(id);
    else
        instanceID = id.fileID;
}

void SafeBinaryRead::SetVersion(int version)
{
    // Applies to the object now being read, so it must be called before IsCurrentVersion is asked
    // about that object.
    if (!m_Stack.empty())
        m_Stack.back().version = version;
}

bool SafeBinaryRead::IsCurrentVersion() const
{
    return !m_Stack.empty() && m_Stack.back().type.GetNode().m_Version == m_Stack.back().version;
}

bool SafeBinaryRead::StoredVersionEquals(int version) const
{
    return !m_Stack.empty() && m_Stack.back().type.GetNode().m_Version == version;
}

bool SafeBinaryRead::StoredVersionAtMost(int version) const
{
    return !m_Stack.empty() && m_Stack.back().type.GetNode().m_Version <= version;
}

void SafeBinaryRead::SetCurrentTypeName(const char* typeName)
{
    // Changes the type name under which old field names of this object are looked up.
    if (!m_Stack.empty())
        m_Stack.back().currentTypeName = typeName;
}

void SafeBinaryRead::TransferStreamingInfo(StreamingInfo& info, const char* name)
{
    ConversionFunction converter = nullptr;
    // The type check is off, so a stored struct with another type name is still read field by
    // field. Fields it lacks keep the values already in info.
    const int result = BeginTransfer(name, StreamingInfo::GetTypeString(), &converter, true);
    if (result == kNotFound)
        return;
    if (result > 0)
    {
        Transfer(info.offset, "offset");
        Transfer(info.size, "size");
        Transfer(info.path, "path");
    }
    else if (converter != nullptr)
        converter(&info, *this);
    EndTransfer();
}

// --- Converters --------------------------------------------------------------------------

void SafeBinaryRead::RegisterConverter(const char* storedType, const char* currentType, ConversionFunction converter)
{
    // Registering the same pair of names again replaces the earlier converter.
    Converters()[{storedType, currentType}] = converter;
}

ConversionFunction SafeBinaryRead::FindConverter(const char* storedType, const char* currentType)
{
    auto& table = Converters();
    auto it = table.find({storedType, currentType});
    return it == table.end() ? nullptr : it->second;
}

namespace
{
    template <class Stored> bool ReadStored(SafeBinaryRead& transfer, Stored& value)
    {
        transfer.ReadValue(&value, sizeof(Stored));
        return true;
    }

    // Reads the value in its stored width and then casts it. Narrowing to an unsigned type keeps
    // the low bits: 300 stored as int becomes 44 in a UInt8.
    template <class Stored, class Current> bool ConvertInteger(void* data, SafeBinaryRead& transfer)
    {
        Stored value{};
        ReadStored(transfer, value);
        if constexpr (std::is_same_v<Current, bool>)
            *static_cast<bool*>(data) = value != 0;
        else
            *static_cast<Current*>(data) = Current(value);
        return true;
    }

    // Also serves int to float, where large values are rounded: 16777217 becomes 16777216.
    template <class Stored, class Current> bool ConvertFloat(void* data, SafeBinaryRead& transfer)
    {
        Stored value{};
        ReadStored(transfer, value);
        *static_cast<Current*>(data) = Current(value);
        return true;
    }

    // Registers one stored type against each integer type and bool, under the names used in type
    // trees.
    template <class Stored> void RegisterFromStored(const char* storedName)
    {
        SafeBinaryRead::RegisterConverter(storedName, "UInt64", &ConvertInteger<Stored, uint64_t>);
        SafeBinaryRead::RegisterConverter(storedName, "SInt64", &ConvertInteger<Stored, int64_t>);
        SafeBinaryRead::RegisterConverter(storedName, "int", &ConvertInteger<Stored, int32_t>);
        SafeBinaryRead::RegisterConverter(storedName, "unsigned int", &ConvertInteger<Stored, uint32_t>);
        SafeBinaryRead::RegisterConverter(storedName, "UInt16", &ConvertInteger<Stored, uint16_t>);
        SafeBinaryRead::RegisterConverter(storedName, "SInt16", &ConvertInteger<Stored, int16_t>);
        SafeBinaryRead::RegisterConverter(storedName, "UInt8", &ConvertInteger<Stored, uint8_t>);
        SafeBinaryRead::RegisterConverter(storedName, "SInt8", &ConvertInteger<Stored, int8_t>);
        SafeBinaryRead::RegisterConverter(storedName, "bool", &ConvertInteger<Stored, bool>);
    }
} // namespace

// Must run before any read that relies on these conversions; until then FindConverter returns null
// for them.
void SafeBinaryRead::RegisterDefaultConverters()
{
    RegisterConverter("float", "double", &ConvertFloat<float, double>);
    RegisterConverter("double", "float", &ConvertFloat<double, float>);
    RegisterConverter("int", "float", &ConvertFloat<int32_t, float>);
    RegisterFromStored<uint64_t>("UInt64");
    RegisterFromStored<int32_t>("int");
    RegisterFromStored<uint32_t>("unsigned int");
    RegisterFromStored<uint16_t>("UInt16");
    RegisterFromStored<int16_t>("SInt16");
    RegisterFromStored<uint8_t>("UInt8");
    RegisterFromStored<int8_t>("SInt8");
    // A stored bool is read as a byte, since a bool object may hold nothing but 0 or 1; a stored 2
    // thus converts to true.
    RegisterFromStored<uint8_t>("bool");
}
