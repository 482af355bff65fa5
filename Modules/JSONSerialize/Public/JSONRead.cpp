/*
 * Parses a JSON text into an owned document at construction and then fills values from it field by
 * field. A Transfer call opens its field with BeginField, which finds the member, saves the parent
 * node and type name in a frame and pushes a level of flags and version. ReadValue converts the
 * node that is now current, often through further Transfer calls, and EndField restores what was
 * saved. Array elements are entered by index and add a frame but no level. Successful BeginField
 * and EnterElement calls must be closed in nested order, or later lookups search the wrong node.
 */
#include "Modules/JSONSerialize/Public/JSONRead.h"

#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/JSONSerialize/Public/JSONDocument.h"
#include "Modules/JSONSerialize/Public/JSONFieldNames.h"
#include "Modules/JSONSerialize/Public/JSONValueFields.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/BoundsInt.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Math/VectorInt.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Utilities/BitField.h"
#include "Runtime/Utilities/PropertyName.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

// Bundles the document with the pool allocator it is given, so the reader holds both through one
// pointer and its header needs only a forward declaration of this class.
class JSONDocumentHolder
{
  public:
    JSONDocumentType document{&m_Pool, 1024};

  private:
    JSONPoolAllocator m_Pool;
};

namespace
{
    // Indexed by error code minus one, so the order must follow RapidJSON's ParseErrorCode values:
    // code 1 is the empty document, code 3 "Invalid value.", code 17 the unspecific error.
    const char* const kParseErrorMessages[] = {
        "The document is empty.",
        "The document root must not follow by other values.",
        "Invalid value.",
        "Missing a name for object member.",
        "Missing a colon after a name of object member.",
        "Missing a comma or '}' after an object member.",
        "Missing a comma or ']' after an array element.",
        "Incorrect hex digit after \\u escape in string.",
        "The surrogate pair in string is invalid.",
        "Invalid escape character in string.",
        "Missing a closing quotation mark in string.",
        "Invalid encoding in string.",
        "Number too big to be stored in double.",
        "Miss fraction part in number.",
        "Miss exponent in number.",
        "Terminate parsing due to Handler error.",
        "Unspecific syntax error.",
    };

    // Truncates toward zero into 0..4294967295 (NaN and negatives give 0).
    uint32_t SaturateToUInt32(double d)
    {
        // Written as a negated comparison because every ordered comparison with NaN is false; d <=
        // 0.0 would let NaN through to the cast.
        if (!(d > 0.0))
            return 0;
        // Converting a double outside the target range to an integer is undefined behaviour, so
        // both ends are settled before the cast. 3.9 gives 3, 5e9 gives 4294967295.
        if (d >= 4294967295.0)
            return 4294967295u;
        return uint32_t(d);
    }

    // A number's value through the unsigned conversion, or the text by the decimal scan.
    uint32_t SignedLowBits(const JSONValue& v)
    {
        // Keeps the two's complement pattern, so -1 becomes 4294967295 and a caller's narrowing
        // cast turns it back into -1. A negative number that is not stored as an int, such as
        // -2.0, takes the next branch and gives 0.
        if (v.IsInt())
            return uint32_t(v.GetInt());
        if (v.IsNumber())
            return SaturateToUInt32(v.GetDouble());
        if (v.IsString())
            return uint32_t(StringToInt(v.GetString(), v.GetStringLength()));
        // Null, booleans, objects and arrays end here; a JSON true therefore reads as 0 into a
        // signed integer.
        return 0;
    }

    size_t TextLength(const JSONValue& v)
    {
        const size_t n = v.GetStringLength();
        const void* nul = std::memchr(v.GetString(), 0, n);
        return nul != nullptr ? size_t(static_cast<const char*>(nul) - v.GetString()) : n;
    }

    // Shared body of the two 64-bit readers. The signedness of T picks which exact 64-bit form is
    // accepted.
    template <class T> void Read64(const JSONValue& v, T& value, uint32_t levelFlags)
    {
        if (levelFlags & kJSONHex64)
        {
            // Shorter texts (and other kinds) leave the value unchanged: reading the
            // pairs past the end of the text would invent bytes.
            if (v.IsString() && v.GetStringLength() >= 16)
                HexStringToBytes(v.GetString(), sizeof(T), &value);
            return;
        }
        // Only numbers exactly representable in T's own 64-bit form keep their full range. Others
        // go through the 32-bit saturation below: -1 read as unsigned gives 0, and a stored double
        // of 5e9 gives 4294967295.
        if (std::is_signed_v<T> ? v.IsInt64() : v.IsUint64())
            value = std::is_signed_v<T> ? T(v.GetInt64()) : T(v.GetUint64());
        else if (v.IsNumber())
            value = T(SaturateToUInt32(v.GetDouble()));
        else if (v.IsString())
            value = T(StringToInt64(v.GetString(), v.GetStringLength()));
    }

} // namespace

// ---------------------------------------------------------------- numbers

JSONNumber ParseJSONNumber(const char* text, size_t length)
{
    // Returned with its initial kind when the text is not wholly a number, so callers can tell
    // failure by the kind.
    JSONNumber n;
    const char* end = text + length;
    // Any character above '9' rules out an integer, which also sends words such as inf or nan to
    // the floating-point parse. An empty text counts as integral here and is then rejected by both
    // from_chars calls below.
    const bool integral = std::none_of(text, end, [](char c) { return c == '.' || c == 'e' || c == 'E' || c > '9'; });
    if (integral && length > 0 && text[0] == '-')
    {
        int64_t v = 0;
        const std::from_chars_result r = std::from_chars(text, end, v);
        // Both conditions matter: errc catches overflow, and the end pointer catches trailing
        // characters that from_chars would silently leave unread. On failure control drops to the
        // double parse, so -9223372036854775809 becomes a double.
        if (r.ec == std::errc() && r.ptr == end)
        {
            // The leading minus means v is never positive, so only the lower bound needs testing.
            // -5 is kInt, -3000000000 is kInt64.
            n.kind = v >= std::numeric_limits<int32_t>::min() ? JSONNumber::Kind::kInt : JSONNumber::Kind::kInt64;
            n.i = v;
            return n;
        }
    }
    else if (integral)
    {
        uint64_t v = 0;
        const std::from_chars_result r = std::from_chars(text, end, v);
        if (r.ec == std::errc() && r.ptr == end)
        {
            // Non-negative integers get the unsigned kinds: 4294967295 is still kUint, 4294967296
            // is kUint64, and 18446744073709551616 overflows and is parsed as a double.
            n.kind = v <= std::numeric_limits<uint32_t>::max() ? JSONNumber::Kind::kUint : JSONNumber::Kind::kUint64;
            n.u = v;
            return n;
        }
    }
    const std::from_chars_result r = std::from_chars(text, end, n.d);
    // A range error is let through because the text was still a well-formed number and the end
    // pointer is valid; 1.5x stops before the end and is refused.
    if (r.ptr != end || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range))
        return n;
    // Out of range leaves the value alone; the C conversion gives what it rounds to (zero,
    // a subnormal or an infinity) on a terminated copy of the text.
    if (r.ec == std::errc::result_out_of_range)
        n.d = std::strtod(std::string(text, length).c_str(), nullptr);
    n.kind = JSONNumber::Kind::kDouble;
    return n;
}

// ---------------------------------------------------------------- construction

JSONRead::JSONRead(const char* text, uint32_t options, MemLabelId label, JSONParseMode mode)
    : m_Options(options), m_Label(label), m_Levels(kMemTempAlloc), m_Frames(kMemTempAlloc),
      m_ArrayCursors(kMemTempAlloc)
{
    m_Levels.reserve(64);
    m_Frames.reserve(64);
    // The bottom level stands for the root: version not read yet (-1), declared version 0, no
    // flags. PopState never removes it, so m_Levels.back() is valid at any time.
    m_Levels.push_back(Level{-1, 0, 0});
    // The single cursor used by null-name lookups on array nodes; FindChild advances it.
    m_ArrayCursors.push_back(0);
    m_Document = KOLVI_NEW(JSONDocumentHolder, kMemTempAlloc)();
    JSONDocumentType& document = m_Document->document;
    // The streams read up to a terminator and need a real pointer, so a null text takes the same
    // path as an empty one.
    if (text == nullptr)
        text = "";
    try
    {
        rapidjson::ParseResult result;
        // Generator for Populate: the document itself receives the parse events, and the return
        // value says whether a finished root is waiting on its stack.
        auto parse = [&](JSONDocumentType& into)
        {
            // In this mode decoded strings are written over the caller's text, which is why the
            // const is cast away; the document's strings then point into that buffer.
            if (mode == JSONParseMode::kInSitu)
            {
                rapidjson::GenericInsituStringStream<rapidjson::UTF8<>> stream(const_cast<char*>(text));
                result = ParseJSONEvents<rapidjson::kParseInsituFlag>(stream, into);
            }
            else
            {
                rapidjson::GenericStringStream<rapidjson::UTF8<>> stream(text);
                result = ParseJSONEvents(stream, into);
            }
            return !result.IsError();
        };
        // Populate moves the root into the document only if the callback returned true, so a
        // failed parse never installs a partial tree.
        document.Populate(parse);
        if (result.IsError())
        {
            m_ParseError = int(result.Code());
            m_ParseErrorOffset = result.Offset();
        }
    }
    catch (const JSONCheckFailed&)
    {
        // A failed check is reported like an invalid value, code 3, and the error offset stays 0.
        m_ParseError = int(rapidjson::kParseErrorValueInvalid);
    }
    // Leaves a null root after any failure. Lookups in it find nothing, so transfers leave their
    // values alone and callers need no separate guard.
    if (m_ParseError != 0)
        document.SetNull();
    m_CurrentNode = AsNode(&document);
}

// Ends the life of every JSONNode pointer handed out by GetRoot, FindMember or GetCurrentNode,
// since they point into this document.
JSONRead::~JSONRead()
{
    KOLVI_DELETE(m_Document, kMemTempAlloc);
}

// The upper bound comes from the table size, so a message added at the end is picked up without a
// change here. Code 0, meaning no error, also gives the unknown text.
const char* JSONRead::GetParseErrorMessage(int code)
{
    if (code < 1 || code > int(sizeof(kParseErrorMessages) / sizeof(kParseErrorMessages[0])))
        return "Unknown error.";
    return kParseErrorMessages[code - 1];
}

bool JSONRead::IsRootObject() const
{
    return m_ParseError == 0 && m_Document->document.IsObject();
}

// After a failed parse this is a node holding JSON null, not a null pointer.
JSONNode* JSONRead::GetRoot() const
{
    return AsNode(&m_Document->document);
}

// ---------------------------------------------------------------- lookup

JSONNode* JSONRead::FindChild(JSONNode* node, const char* name)
{
    JSONValue* v = AsValue(node);
    if (v == nullptr)
        return nullptr;
    if (v->IsObject())
    {
        if (name == nullptr)
            return nullptr;
        // Keys are compared by length and bytes, so a key with an embedded NUL cannot match a
        // shorter C string. With duplicate keys the first one wins.
        const size_t length = std::strlen(name);
        for (JSONValue::MemberIterator it = v->MemberBegin(); it != v->MemberEnd(); ++it)
        {
            const JSONValue& key = it->name;
            if (key.GetStringLength() == length && std::memcmp(key.GetString(), name, length) == 0)
                return AsNode(&it->value);
        }
        return nullptr;
    }
    if (v->IsArray())
    {
        // One cursor serves every lookup of a read; it stops at the last element.
        uint32_t& cursor = m_ArrayCursors.back();
        // The lookup has a side effect on arrays: each success moves the cursor on by one, and the
        // name is ignored. For an array of 3 the cursor runs 0, 1, 2 and then stays at 3, giving
        // null.
        if (cursor >= v->Size())
            return nullptr;
        return AsNode(&(*v)[cursor++]);
    }
    return nullptr;
}

// The current name is tried first, so when a document holds both the new and a former name the new
// one wins. Former names are tried in the set's sorted order, and the first one present is taken.
JSONNode* JSONRead::FindMember(const char* typeName, JSONNode* node, const char* name)
{
    if (JSONNode* child = FindChild(node, name))
        return child;
    if (typeName == nullptr || name == nullptr)
        return nullptr;
    const TransferNameConversions* tables[2] = {m_OwnRenames, &TransferNameConversions::Global()};
    for (const TransferNameConversions* table : tables)
    {
        // The reader's own table is optional and null until SetOwnRenames is called.
        if (table == nullptr)
            continue;
        if (const std::set<std::string>* oldNames = table->GetOldNames(typeName, name))
            for (const std::string& oldName : *oldNames)
                if (JSONNode* child = FindChild(node, oldName.c_str()))
                    return child;
    }
    return nullptr;
}

// ---------------------------------------------------------------- levels and fields

void JSONRead::PushState(uint32_t metaFlags)
{
    // Flags accumulate downwards: a flag given to an outer field also holds for everything nested
    // in it, until the matching PopState. The version starts as -1 so that the new object's own
    // serializedVersion is looked up.
    m_Levels.push_back(Level{-1, 0, metaFlags | m_Levels.back().flags});
}

void JSONRead::PopState()
{
    if (m_Levels.size() > 1)
        m_Levels.pop_back();
}

uint32_t JSONRead::GetLevelFlags() const
{
    return m_Levels.back().flags;
}

// Every failing path returns before anything is pushed, so EndField must be called after true and
// must not be called after false.
bool JSONRead::BeginField(const char* name, const char* typeName, uint32_t metaFlags, bool ownTypeName)
{
    // Cleared up front so that each early return reports the member as not read; only EndField
    // sets it.
    m_MemberFound = false;
    if ((metaFlags & kJSONOptionalField) && (m_Options & kJSONOptionOmitOptionalFields))
        return false;
    JSONNode* parent = m_CurrentNode;
    // Named fields need an object. Without this test a named field on an array node would consume
    // the next element, because FindChild ignores names there. A null name passes through for
    // exactly that use.
    if (name != nullptr && (parent == nullptr || !AsValue(parent)->IsObject()))
        return false;
    // m_CurrentTypeName is still the enclosing type at this point, which is the key former field
    // names are normally registered under; it is replaced only after the lookup.
    JSONNode* member = FindMember(ownTypeName ? typeName : m_CurrentTypeName, parent, name);
    if (member == nullptr)
        return false;
    // Saved before the two assignments below overwrite them; EndField restores both.
    m_Frames.push_back(Frame{parent, m_CurrentTypeName});
    m_CurrentNode = member;
    m_CurrentTypeName = typeName;
    PushState(metaFlags);
    return true;
}

void JSONRead::EndField()
{
    PopState();
    const Frame frame = m_Frames.back();
    m_Frames.pop_back();
    m_CurrentNode = frame.parent;
    m_CurrentTypeName = frame.typeName;
    // Set last, because fields nested in this one have changed the flag; afterwards it describes
    // the field just closed.
    m_MemberFound = true;
}

// Declares the version the calling code reads. It applies to the current level only, so a transfer
// function calls it before IsCurrentVersion.
void JSONRead::SetVersion(int version)
{
    m_DeclaredVersion = version;
    m_Levels.back().declaredVersion = version;
}

int JSONRead::GetSerializedVersion()
{
    Level& level = m_Levels.back();
    // The cache belongs to the level, and array elements share their array's level, so the first
    // element that asks fixes the answer for the elements after it.
    if (level.version != -1)
        return level.version;
    int version = 1;
    // Uses FindChild rather than FindMember, so former names never apply to this member.
    if (JSONNode* node = FindChild(m_CurrentNode, "serializedVersion"))
    {
        const JSONValue& v = *AsValue(node);
        // 3, 3.0 and a text of 3 all give 3. Null, booleans, objects and arrays give 0, which
        // differs from the 1 of an absent member.
        if (v.IsInt())
            version = v.GetInt();
        else if (v.IsNumber())
            version = int(SaturateToUInt32(v.GetDouble()));
        else if (v.IsString())
            version = StringToInt(v.GetString(), v.GetStringLength());
        else
            version = 0;
    }
    // The reference is still valid here because nothing in between pushes a level, which could
    // reallocate the array.
    level.version = version;
    return version;
}

// Without a prior SetVersion on this level the declared version is 0, while an absent
// serializedVersion counts as 1, so the two do not match.
bool JSONRead::IsCurrentVersion()
{
    return GetSerializedVersion() == m_Levels.back().declaredVersion;
}

// ---------------------------------------------------------------- arrays

int JSONRead::ReadArrayCount()
{
    const JSONValue* v = AsValue(m_CurrentNode);
    // Null and a foreign kind need different codes: ReadArrayBody empties the container for -1 but
    // returns before the resize for -2.
    if (v->IsNull())
        return -1;
    if (v->IsArray())
        return int(v->Size());
    // Logged from the reader's own place, whichever caller met the node.
    DebugStringToFile("Unexpected node type.", "Modules/JSONSerialize/Public/JSONRead", 322, kLogMessageFlagError);
    return -2;
}

// Returns true whenever the member exists, even if the count is -1 or -2, so the caller must test
// the count and still call EndArrayField. A missing member gives false and a count of 0.
bool JSONRead::BeginArrayField(const char* name, uint32_t metaFlags, bool ownTypeName, int& outCount)
{
    outCount = 0;
    if (!BeginField(name, "vector", metaFlags, ownTypeName))
        return false;
    outCount = ReadArrayCount();
    return true;
}

void JSONRead::EndArrayField()
{
    EndField();
}

void JSONRead::EnterElement(int index, const char* elementTypeName)
{
    // The array node is current; elements share its level.
    JSONValue* array = AsValue(m_CurrentNode);
    // Requires the current node to be an array and the index to be below its count. Only a frame
    // is pushed; LeaveElement must pop it before the next element is entered, or the index would
    // be applied to the element instead of the array.
    m_Frames.push_back(Frame{m_CurrentNode, m_CurrentTypeName});
    m_CurrentNode = AsNode(&(*array)[rapidjson::SizeType(index)]);
    m_CurrentTypeName = elementTypeName;
}

// Unlike EndField this pops no level and leaves the member-found flag alone.
void JSONRead::LeaveElement()
{
    const Frame frame = m_Frames.back();
    m_Frames.pop_back();
    m_CurrentNode = frame.parent;
    m_CurrentTypeName = frame.typeName;
}

// ---------------------------------------------------------------- scalar readers

double JSONRead::GetNumberAsDouble() const
{
    const JSONValue& v = *AsValue(m_CurrentNode);
    return v.IsNumber() ? v.GetDouble() : 0.0;
}

void JSONRead::ReadStringValue(core::string& value) const
{
    // RapidJSON sets several kind flags on one number: 5 is Int, Uint, Int64, Uint64 and Number at
    // once. The integer tests must therefore come before IsNumber, or 5 would be printed as
    // 5.000000.
    const JSONValue& v = *AsValue(m_CurrentNode);
    if (v.IsString())
        value.assign(v.GetString(), TextLength(v));
    else if (v.IsBool())
        value = v.GetBool() ? "true" : "false";
    else if (v.IsInt())
        value = Format("%i", v.GetInt());
    else if (v.IsUint())
        value = Format("%u", v.GetUint());
    else if (v.IsInt64())
        value = Format("%lli", (long long)v.GetInt64());
    else if (v.IsUint64())
        value = Format("%llu", (unsigned long long)v.GetUint64());
    else if (v.IsNumber())
        value = Format("%f", v.GetDouble());
    else
        value.clear();
}

void JSONRead::ReadIntegerValue(uint32_t& value) const
{
    const JSONValue& v = *AsValue(m_CurrentNode);
    // Negative numbers fail this test and saturate to 0 below, unlike in the signed readers, where
    // a stored -1 survives. 2.9 gives 2 and 4294967296 gives 4294967295.
    if (v.IsUint())
        value = v.GetUint();
    else if (v.IsNumber())
        value = SaturateToUInt32(v.GetDouble());
    else if (v.IsString())
    {
        // The flag may come from an outer field, since levels inherit it. Text other than the two
        // words still goes to the decimal scan.
        if (GetLevelFlags() & kJSONTreatIntegerValueAsBoolean)
        {
            if (StrICmp(v.GetString(), "true") == 0)
            {
                value = 1;
                return;
            }
            if (StrICmp(v.GetString(), "false") == 0)
            {
                value = 0;
                return;
            }
        }
        value = uint32_t(StringToInt(v.GetString(), v.GetStringLength()));
    }
    else
        value = 0;
}

void JSONRead::ReadValue(bool& value)
{
    const JSONValue& v = *AsValue(m_CurrentNode);
    // Only the word true, in any case, counts as true text, so a string holding 1 reads as false
    // while the number 1 reads as true.
    if (v.IsBool())
        value = v.GetBool();
    else if (v.IsString())
        value = StrICmp(v.GetString(), "true") == 0;
    else if (v.IsNumber())
        value = v.GetDouble() != 0.0;
    else
        value = false;
}

// Keeps the low 8 bits without clamping: 200 becomes -56 and 300 becomes 44.
void JSONRead::ReadValue(int8_t& value)
{
    value = int8_t(SignedLowBits(*AsValue(m_CurrentNode)));
}

void JSONRead::ReadValue(uint8_t& value)
{
    const JSONValue& v = *AsValue(m_CurrentNode);
    // Booleans are accepted only under the flag; without it ReadIntegerValue gives 0 for them.
    if (v.IsBool() && (GetLevelFlags() & kJSONTreatIntegerValueAsBoolean))
    {
        value = v.GetBool() ? 1 : 0;
        return;
    }
    uint32_t i;
    ReadIntegerValue(i);
    // Saturation happens at 32 bits, not 8, so 256 wraps to 0 and 300 to 44, while a negative
    // number is already 0.
    value = uint8_t(i);
}

void JSONRead::ReadValue(int16_t& value)
{
    value = int16_t(SignedLowBits(*AsValue(m_CurrentNode)));
}

void JSONRead::ReadValue(uint16_t& value)
{
    uint32_t i;
    ReadIntegerValue(i);
    value = uint16_t(i);
}

// Numbers above the signed range wrap: 3000000000 is stored as -1294967296.
void JSONRead::ReadValue(int32_t& value)
{
    value = int32_t(SignedLowBits(*AsValue(m_CurrentNode)));
}

void JSONRead::ReadValue(uint32_t& value)
{
    ReadIntegerValue(value);
}

void JSONRead::ReadValue(int64_t& value)
{
    Read64(*AsValue(m_CurrentNode), value, GetLevelFlags());
}

void JSONRead::ReadValue(uint64_t& value)
{
    Read64(*AsValue(m_CurrentNode), value, GetLevelFlags());
}

void JSONRead::ReadValue(float& value)
{
    const JSONValue& v = *AsValue(m_CurrentNode);
    if (v.IsNumber())
        value = float(v.GetDouble());
    else if (v.IsString())
        value = SimpleStringToFloat(core::string_ref(v.GetString(), v.GetStringLength()));
    else
        value = 0.0f;
}

void JSONRead::ReadValue(double& value)
{
    const JSONValue& v = *AsValue(m_CurrentNode);
    if (v.IsNumber())
        value = v.GetDouble();
    else if (v.IsString())
        value = SimpleStringToFloat(core::string_ref(v.GetString(), v.GetStringLength()));
    else
        value = 0.0;
}

void JSONRead::ReadValue(core::string& value)
{
    ReadStringValue(value);
}

// ---------------------------------------------------------------- small engine types

void JSONRead::ReadValue(Vector2f& value)
{
    // The small types hand themselves and this reader to JSONValueFields. The current node must
    // already be the value's object, as it is inside Transfer or between EnterElement and
    // LeaveElement.
    JSONValueFields::Transfer(*this, value);
}

void JSONRead::ReadValue(Vector3f& value)
{
    JSONValueFields::Transfer(*this, value);
}

void JSONRead::ReadValue(Vector4f& value)
{
    JSONValueFields::Transfer(*this, value);
}

void JSONRead::ReadValue(Quaternionf& value)
{
    JSONValueFields::Transfer(*this, value);
}

void JSONRead::ReadValue(Vector2Int& value)
{
    JSONValueFields::Transfer(*this, value);
}

void JSONRead::ReadValue(Vector3Int& value)
{
    JSONValueFields::Transfer(*this, value);
}

void JSONRead::ReadValue(Rectf& value)
{
    // Set before the fields run so that a version check made while reading them compares against
    // 2.
    SetVersion(2);
    JSONValueFields::Transfer(*this, value);
}

void JSONRead::ReadValue(RectInt& value)
{
    JSONValueFields::Transfer(*this, value);
}

void JSONRead::ReadValue(AABB& value)
{
    JSONValueFields::Transfer(*this, value);
}

void JSONRead::ReadValue(BoundsInt& value)
{
    JSONValueFields::Transfer(*this, value);
}

void JSONRead::ReadValue(Matrix4x4f& value)
{
    JSONValueFields::Transfer(*this, value);
}

void JSONRead::ReadValue(ColorRGBAf& value)
{
    JSONValueFields::Transfer(*this, value);
}

// Each channel is a field of its own, so a channel missing from the object keeps its previous
// value.
void JSONRead::ReadValue(ColorRGBA32& value)
{
    for (int c = 0; c < 4; ++c)
        Transfer(value[c], JSONFieldNames::kColorChannels[c]);
}

void JSONRead::ReadValue(Keyframe& value)
{
    SetVersion(3);
    JSONValueFields::Transfer(*this, value);
}

// Keyframe is not among the zero-filled types, so an added key keeps what the container's resize
// gave it wherever its JSON element lacks a member.
void JSONRead::ReadKeyframes(dynamic_array<Keyframe>& keys)
{
    ReadArrayBody(keys);
}

void JSONRead::ReadValue(AnimationCurve& value)
{
    SetVersion(2);
    // Opened by hand because ReadKeyframes works on the current node. When the member is missing
    // the old keys stay.
    if (BeginField("m_Curve", "vector", 0, false))
    {
        ReadKeyframes(value.m_Curve);
        EndField();
    }
    Transfer(value.m_PreInfinity, "m_PreInfinity");
    Transfer(value.m_PostInfinity, "m_PostInfinity");
    Transfer(value.m_RotationOrder, "m_RotationOrder");
    // Comes after the last store, and runs whether or not any member was found.
    value.InvalidateCache();
}

// Reads a key whose channels are bytes and scales them to 0..1: 255 gives 1.0 and 51 gives 0.2.
void JSONRead::ReadGradientKeyAsBytes(ColorRGBAf& key, const char* name)
{
    if (!BeginField(name, "ColorRGBA", 0, false))
        return;
    for (int c = 0; c < 4; ++c)
    {
        uint8_t channel = 0;
        Transfer(channel, JSONFieldNames::kColorChannels[c]);
        // Must be tested right after the channel's Transfer, since the next one resets it. A
        // missing channel keeps its old value instead of becoming 0.
        if (m_MemberFound)
            key[c] = channel / 255.0f;
    }
    EndField();
}

void JSONRead::ReadValue(Gradient& value)
{
    SetVersion(2);
    // Both key forms use the same type name, ColorRGBA, so the version is what tells them apart.
    // An object without serializedVersion counts as 1 and takes the byte path.
    const bool floatKeys = GetSerializedVersion() >= 2;
    for (int i = 0; i < Gradient::kMaxNumKeys; ++i)
    {
        if (floatKeys)
            Transfer(value.m_Keys[i], JSONFieldNames::kGradientKeys[i]);
        else
            ReadGradientKeyAsBytes(value.m_Keys[i], JSONFieldNames::kGradientKeys[i]);
    }
    JSONValueFields::ReadGradientTimesAndCounts(*this, value);
}

void JSONRead::ReadValue(RectOffset& value)
{
    JSONValueFields::Transfer(*this, value);
}

void JSONRead::ReadValue(BitField& value)
{
    // The stored version decides whether the mask is widened below. With no serializedVersion, 33
    // (0x21, bit 5 set) becomes 0xFFFF0021; stored as version 2 it stays 33.
    SetVersion(2);
    Transfer(value.m_Bits, "m_Bits", 0x400001);
    // Version 1 masks kept the layers above 15 in bit 5.
    if (GetSerializedVersion() == 1 && (value.m_Bits & 32u))
        value.m_Bits |= 0xFFFF0000u;
}

void JSONRead::ReadValue(PropertyName& value)
{
    Transfer(value.id, "id");
}

void JSONRead::ReadValue(SphericalHarmonicsL2& value)
{
    JSONValueFields::Transfer(*this, value);
}

void JSONRead::ReadValue(GUIStyleState& value)
{
    TransferTexturePPtr(value.m_Background, "m_Background");
    Transfer(value.m_TextColor, "m_TextColor");
}

void JSONRead::ReadValue(GUIStyle& value)
{
    // The lambda supplies the font reference reader, so fonts in a style are read as objects with
    // an instanceID.
    JSONValueFields::StyleMembers(*this, value, [this](int32_t& id, const char* name) { TransferFontPPtr(id, name); });
}

// ---------------------------------------------------------------- object references

void JSONRead::TransferPPtr(int32_t& instanceID)
{
    // Works directly on the current node and opens no field for the reference itself;
    // TransferPPtrField does that around it.
    if (m_Options & kJSONOptionPersistentReferences)
    {
        SerializedPPtrID id;
        Transfer(id.fileID, "m_FileID", kPPtrFieldMetaFlags);
        Transfer(id.pathID, "m_PathID", kPPtrFieldMetaFlags);
        // Converted only after both halves are in, since the result depends on the pair.
        instanceID = ConvertPersistentToInstanceID(id);
        return;
    }
    int64_t pathID = 0;
    Transfer(instanceID, "m_FileID");
    Transfer(pathID, "m_PathID");
}

void JSONRead::TransferPPtrField(int32_t& instanceID, const char* name, uint32_t metaFlags, bool ownTypeName)
{
    if (!BeginField(name, "PPtr<$>", metaFlags, ownTypeName))
        return;
    TransferPPtr(instanceID);
    EndField();
}

void JSONRead::TransferStylePPtr(int32_t& instanceID, const char* name, const char* typeName, uint32_t metaFlags)
{
    if (!BeginField(name, typeName, metaFlags, false))
        return;
    // Starts from 0, so a reference object without instanceID clears the target. If the whole
    // field is missing, the early return above leaves the target as it was.
    int32_t id = 0;
    Transfer(id, "instanceID");
    instanceID = id;
    EndField();
}

void JSONRead::TransferFontPPtr(int32_t& instanceID, const char* name, uint32_t metaFlags)
{
    TransferStylePPtr(instanceID, name, "PPtr<Font>", metaFlags);
}

void JSONRead::TransferTexturePPtr(int32_t& instanceID, const char* name, uint32_t metaFlags)
{
    TransferStylePPtr(instanceID, name, "PPtr<Texture2D>", metaFlags);
}

// ---------------------------------------------------------------- field transfers

#define KOLVI_JSON_READ_FIELD(Type)                                                                                    \
    void JSONRead::Transfer(Type& value, const char* name, uint32_t metaFlags, bool ownTypeName)                       \
    {                                                                                                                  \
        if (!BeginField(name, JSONTypeName(&value), metaFlags, ownTypeName))                                           \
            return;                                                                                                    \
        ReadValue(value);                                                                                              \
        EndField();                                                                                                    \
    }
// Each line defines one Transfer overload around the matching ReadValue. A new type also needs
// both declarations in the class and a type name, which JSONTypeName picks by the pointer's static
// type.
KOLVI_JSON_READ_FIELD(bool)
KOLVI_JSON_READ_FIELD(int8_t)
KOLVI_JSON_READ_FIELD(uint8_t)
KOLVI_JSON_READ_FIELD(int16_t)
KOLVI_JSON_READ_FIELD(uint16_t)
KOLVI_JSON_READ_FIELD(int32_t)
KOLVI_JSON_READ_FIELD(uint32_t)
KOLVI_JSON_READ_FIELD(int64_t)
KOLVI_JSON_READ_FIELD(uint64_t)
KOLVI_JSON_READ_FIELD(float)
KOLVI_JSON_READ_FIELD(double)
KOLVI_JSON_READ_FIELD(core::string)
KOLVI_JSON_READ_FIELD(Vector2f)
KOLVI_JSON_READ_FIELD(Vector3f)
KOLVI_JSON_READ_FIELD(Vector4f)
KOLVI_JSON_READ_FIELD(Quaternionf)
KOLVI_JSON_READ_FIELD(Vector2Int)
KOLVI_JSON_READ_FIELD(Vector3Int)
KOLVI_JSON_READ_FIELD(Rectf)
KOLVI_JSON_READ_FIELD(RectInt)
KOLVI_JSON_READ_FIELD(AABB)
KOLVI_JSON_READ_FIELD(BoundsInt)
KOLVI_JSON_READ_FIELD(Matrix4x4f)
KOLVI_JSON_READ_FIELD(ColorRGBAf)
KOLVI_JSON_READ_FIELD(ColorRGBA32)
KOLVI_JSON_READ_FIELD(Keyframe)
KOLVI_JSON_READ_FIELD(AnimationCurve)
KOLVI_JSON_READ_FIELD(Gradient)
KOLVI_JSON_READ_FIELD(RectOffset)
KOLVI_JSON_READ_FIELD(BitField)
KOLVI_JSON_READ_FIELD(PropertyName)
KOLVI_JSON_READ_FIELD(SphericalHarmonicsL2)
KOLVI_JSON_READ_FIELD(GUIStyleState)
KOLVI_JSON_READ_FIELD(GUIStyle)
#undef KOLVI_JSON_READ_FIELD

// ---------------------------------------------------------------- type names

const char* JSONTypeName(const bool*)
{
    // The pointer serves overload choice only and is never read; ReadArrayBody passes null. The
    // returned texts are lookup keys for former field names, so changing one cuts off the renames
    // registered under it.
    return "bool";
}
const char* JSONTypeName(const int8_t*)
{
    return "SInt8";
}
const char* JSONTypeName(const uint8_t*)
{
    return "UInt8";
}
const char* JSONTypeName(const int16_t*)
{
    return "SInt16";
}
const char* JSONTypeName(const uint16_t*)
{
    return "UInt16";
}
const char* JSONTypeName(const int32_t*)
{
    return "int";
}
const char* JSONTypeName(const uint32_t*)
{
    return "unsigned int";
}
const char* JSONTypeName(const int64_t*)
{
    return "SInt64";
}
const char* JSONTypeName(const uint64_t*)
{
    return "UInt64";
}
const char* JSONTypeName(const float*)
{
    return "float";
}
const char* JSONTypeName(const double*)
{
    return "double";
}
const char* JSONTypeName(const core::string*)
{
    return "string";
}
const char* JSONTypeName(const Vector2f*)
{
    return "Vector2f";
}
const char* JSONTypeName(const Vector3f*)
{
    return "Vector3f";
}
const char* JSONTypeName(const Vector4f*)
{
    return "Vector4f";
}
const char* JSONTypeName(const Quaternionf*)
{
    return "Quaternionf";
}
const char* JSONTypeName(const Vector2Int*)
{
    // The text differs from the C++ type name; renames for this type's fields have to be
    // registered under this spelling.
    return "int2_storage";
}
const char* JSONTypeName(const Vector3Int*)
{
    return "int3_storage";
}
const char* JSONTypeName(const Rectf*)
{
    return "Rectf";
}
const char* JSONTypeName(const RectInt*)
{
    return "RectInt";
}
const char* JSONTypeName(const AABB*)
{
    return "AABB";
}
const char* JSONTypeName(const BoundsInt*)
{
    return "BoundsInt";
}
const char* JSONTypeName(const Matrix4x4f*)
{
    return "Matrix4x4f";
}
const char* JSONTypeName(const ColorRGBAf*)
{
    return "ColorRGBA";
}
// Shares its name with ColorRGBAf, so renames registered for ColorRGBA apply to both colour types.
const char* JSONTypeName(const ColorRGBA32*)
{
    return "ColorRGBA";
}
const char* JSONTypeName(const Keyframe*)
{
    return "Keyframe";
}
const char* JSONTypeName(const AnimationCurve*)
{
    return "AnimationCurve";
}
const char* JSONTypeName(const Gradient*)
{
    return "Gradient";
}
const char* JSONTypeName(const RectOffset*)
{
    return "RectOffset";
}
const char* JSONTypeName(const BitField*)
{
    return "BitField";
}
// Reports the same name as core::string, although ReadValue expects an object with an id member
// rather than plain text.
const char* JSONTypeName(const PropertyName*)
{
    return "string";
}
const char* JSONTypeName(const SphericalHarmonicsL2*)
{
    return "SphericalHarmonicsL2";
}
const char* JSONTypeName(const GUIStyleState*)
{
    return "GUIStyleState";
}
const char* JSONTypeName(const GUIStyle*)
{
    return "GUIStyle";
}
