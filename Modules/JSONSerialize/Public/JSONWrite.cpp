/*
 * Writes JSON as compact text while values are being transferred, with no tree in between. A
 * field's Transfer calls BeginField, which pushes the field's flags and opens a frame in
 * JSONWriteStream; WriteValue then writes a scalar or transfers members one level down, and
 * EndField closes the frame. The flag stack and the frame stack are shared by all of these calls,
 * so each BeginField that returns true needs its EndField. OutputToString closes whatever is open
 * in a copy of the text and indents that copy on request.
 */
#include "Modules/JSONSerialize/Public/JSONWrite.h"

#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/JSONSerialize/Public/JSONDocument.h"
#include "Modules/JSONSerialize/Public/JSONFieldNames.h"
#include "Modules/JSONSerialize/Public/JSONValueFields.h"
#include "Modules/JSONSerialize/Public/JSONRead.h"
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
#include "Runtime/Utilities/BitField.h"
#include "Runtime/Utilities/PropertyName.h"
#include "Runtime/Utilities/Word.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <cstring>
#include <vector>

typedef rapidjson::GenericStringBuffer<rapidjson::UTF8<>, JSONAllocator> JSONOutputBuffer;
typedef rapidjson::Writer<JSONOutputBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, JSONAllocator> JSONTextWriter;

// The document as compact text, written while the values are transferred. Each open value
// is a frame; a frame's text runs from its start to the end of the text, so replacing a
// value (a second scalar, a scalar or an array over members) cuts the text back to its
// start. A value added under a scalar is dropped: it keeps a frame, so that the transfer
// goes on, but writes nothing.
class JSONWriteStream
{
  public:
    // A value starts as kPending and gets its kind from what is done to it first: a member makes
    // it an object, BeginArray an array, BeginScalar a scalar. The last two may also replace a
    // kind it already has.
    enum class Kind : uint8_t
    {
        kPending, // nothing written yet: ends as {} unless a value or a member comes
        kObject,
        kArray,
        kScalar,
    };
    // Positions are offsets and not pointers, because the buffer may move when it grows.
    struct Frame
    {
        size_t start = 0; // where the value's text begins
        // Children opened so far; a count other than zero means that the next child needs a comma
        // first. Dropped children count too.
        uint32_t count = 0;
        Kind kind = Kind::kPending;
        // Passed on to all children, so a whole subtree under a scalar stays out of the text.
        bool dropped = false;
        bool explicitObject = false; // opened by BeginObject, attached when it ends
    };

    // The null allocator makes the buffer create its own; 4096 is the starting capacity, not a
    // limit.
    JSONOutputBuffer text{nullptr, 4096};
    dynamic_array<Frame> frames{kMemTempAlloc};
    // One name for each open explicit frame, in the same order; Begin and End push and pop both
    // together.
    std::vector<core::string> explicitNames;

    JSONWriteStream()
    {
        // The frame at index 0 is the root. CloseChild never removes it, so frames.back() is valid
        // throughout.
        frames.reserve(64);
        frames.push_back(Frame());
    }

    void Put(char c) { text.Put(c); }

    // The writer for one scalar at the end of the text (the library's number and string forms).
    JSONTextWriter& Scalar()
    {
        // The library's writer accepts one root value per document. Resetting it before each
        // scalar makes every scalar a root of its own, so it adds no commas or colons; those are
        // written by this class.
        m_Scalar.Reset(text);
        return m_Scalar;
    }

    // Field names are plain words: one that needs no escape is copied between its quotes.
    void WriteKey(const char* name)
    {
        const size_t length = std::strlen(name);
        bool plain = true;
        for (size_t i = 0; i < length && plain; ++i)
        {
            // Plain means 0x20 to 0x7E without quote and backslash. One other byte sends the whole
            // name through the library's string writer, which escapes what needs it.
            const unsigned char c = static_cast<unsigned char>(name[i]);
            plain = c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
        }
        if (!plain)
        {
            Scalar().String(name, rapidjson::SizeType(length));
            Put(':');
            return;
        }
        // Two quotes and a colon make the extra three: the name "x" takes four characters. Push
        // returns room that must be filled completely, and no terminator is written.
        char* out = text.Push(length + 3);
        out[0] = '"';
        std::memcpy(out + 1, name, length);
        out[length + 1] = '"';
        out[length + 2] = ':';
    }

    // A new value under the current one: its separator and name are written now, its text
    // by what comes next.
    void OpenChild(const char* name)
    {
        // This reference points into frames, so it must not be used after the push_back at the
        // end, which may move the array. That is why the child is built as a local first.
        Frame& parent = frames.back();
        Frame child;
        child.dropped = parent.dropped;
        switch (parent.kind)
        {
        // The first member turns the value into an object. On an untouched root, OpenChild("a")
        // gives {"a": and, once that value is closed, OpenChild("b") adds ,"b": to it.
        case Kind::kPending:
            parent.kind = Kind::kObject;
            if (!parent.dropped)
                Put('{');
            [[fallthrough]];
        case Kind::kObject:
            if (!parent.dropped)
            {
                if (parent.count != 0)
                    Put(',');
                WriteKey(name != nullptr ? name : "");
            }
            ++parent.count;
            break;
        // Array elements have no name; the one passed in is ignored.
        case Kind::kArray:
            if (!parent.dropped && parent.count != 0)
                Put(',');
            ++parent.count;
            break;
        // A scalar cannot hold members: the error is logged and the child dropped, but it is still
        // pushed so that the caller's closing call has a frame to remove.
        case Kind::kScalar:
            ErrorString("Unexpected node type.");
            child.dropped = true;
            break;
        }
        // Taken after the comma and the name, so that replacing the value later keeps both.
        child.start = text.GetSize();
        frames.push_back(child);
    }

    // Closes the current value; the root and explicit objects end only by their own calls.
    void CloseChild()
    {
        // This also covers a field whose frame EndExplicitObject has already closed: its EndField
        // then finds the root or an explicit object on top and leaves it alone.
        if (frames.size() <= 1 || frames.back().explicitObject)
            return;
        WriteCloser(frames.back());
        frames.pop_back();
    }

    void WriteCloser(const Frame& frame)
    {
        // A dropped value wrote no opening bracket, so it must not write a closing one.
        if (frame.dropped)
            return;
        switch (frame.kind)
        {
        // Nothing came for this value, but its name is already in the text, so it has to end as
        // something.
        case Kind::kPending:
            Put('{');
            Put('}');
            break;
        case Kind::kObject:
            Put('}');
            break;
        case Kind::kArray:
            Put(']');
            break;
        case Kind::kScalar:
            break;
        }
    }

    // Makes the current value a scalar; null when it is dropped.
    JSONTextWriter* BeginScalar()
    {
        // The frame becomes a scalar even when it is dropped, so callers make this call first and
        // test the result afterwards.
        Frame& frame = Reset(Kind::kScalar);
        return frame.dropped ? nullptr : &Scalar();
    }

    void BeginArray()
    {
        if (!Reset(Kind::kArray).dropped)
            Put('[');
    }

    // The current value starts again as `kind`: whatever it held is cut from the text.
    Frame& Reset(Kind kind)
    {
        Frame& frame = frames.back();
        // With {"a":{"x":1 in the text, the value of "a" starts at offset 5 of 11, so six
        // characters go and {"a": stays. A pending value has written nothing, and a dropped one
        // owns none of the text, so neither is cut.
        if (frame.kind != Kind::kPending && !frame.dropped)
            text.Pop(text.GetSize() - frame.start);
        frame.kind = kind;
        frame.count = 0;
        return frame;
    }

    void BeginExplicitObject(const char* name)
    {
        // The text of an explicit object is gathered at the end of the buffer without separator or
        // name, behind whatever is still open. Its name is kept as a copy until the object ends
        // and can be put in its place.
        explicitNames.emplace_back(name != nullptr ? name : "");
        Frame frame;
        frame.start = text.GetSize();
        frame.explicitObject = true;
        frames.push_back(frame);
    }

    // Ends the innermost explicit object and adds it as a member of the explicit object
    // around it, or of the root.
    void EndExplicitObject()
    {
        // With no explicit object open the call does nothing.
        const size_t own = InnermostExplicitObject(frames.size());
        if (own == 0)
            return;
        CloseFramesAbove(own);
        WriteCloser(frames.back());
        const size_t start = frames.back().start;
        frames.pop_back();
        // The body has to be copied out and cut before the outer values can be closed, as their
        // closing brackets belong in front of it.
        core::string body(text.GetString() + start, text.GetSize() - start);
        text.Pop(text.GetSize() - start);
        core::string name = std::move(explicitNames.back());
        explicitNames.pop_back();

        // Fields opened between the outer object and this one end here. If "b" was begun while the
        // root's field "a" was still empty, {"a": becomes {"a":{},"b": and the body follows.
        CloseFramesAbove(InnermostExplicitObject(frames.size()));
        OpenChild(name.c_str());
        Frame& slot = frames.back();
        if (!slot.dropped && !body.empty())
            std::memcpy(text.Push(body.size()), body.data(), body.size());
        // Popped directly: the slot is still kPending, so CloseChild would add {} after the body.
        frames.pop_back();
    }

    // Index of the innermost explicit object among the first `end` frames; 0 (the root) when none.
    size_t InnermostExplicitObject(size_t end) const
    {
        // Runs from end - 1 down to 1. The root is never tested, so 0 can stand for "none".
        for (size_t i = end; i-- > 1;)
            if (frames[i].explicitObject)
                return i;
        return 0;
    }

    void CloseFramesAbove(size_t index)
    {
        // Closes from the innermost outwards, so brackets nest correctly; the frame at index
        // itself stays open.
        while (frames.size() > index + 1)
        {
            WriteCloser(frames.back());
            frames.pop_back();
        }
    }

    // The document so far: the open values closed, the open explicit objects left out.
    void GetDocument(core::string& result) const
    {
        // Looks for the outermost open explicit object. Its text and everything after it is left
        // out, including explicit objects nested inside it.
        size_t end = frames.size();
        for (size_t i = 1; i < frames.size(); ++i)
            if (frames[i].explicitObject)
            {
                end = i;
                break;
            }
        const size_t length = end < frames.size() ? frames[end].start : text.GetSize();
        result.assign(text.GetString(), length);
        // The closing brackets go only into result, innermost first, so the stream can be written
        // to afterwards: {"a":{"x":1 is given as {"a":{"x":1}}. An untouched writer gives {}.
        for (size_t i = end; i-- > 0;)
        {
            const Frame& frame = frames[i];
            if (frame.dropped)
                continue;
            if (frame.kind == Kind::kPending)
                result.append("{}");
            else if (frame.kind == Kind::kObject)
                result.push_back('}');
            else if (frame.kind == Kind::kArray)
                result.push_back(']');
        }
    }

  private:
    // Must stay declared after text, because members are built in declaration order and this one
    // binds to the buffer.
    JSONTextWriter m_Scalar{text};
};

namespace
{
    // T has to be eight bytes wide to fill the 16 digits; the value 1 gives 0100000000000000. The
    // null test is here so that callers can pass on BeginScalar's result unchecked. The length is
    // given explicitly, so the digits need no terminator.
    template <class T> void WriteHex64(JSONTextWriter* writer, T value)
    {
        char digits[16];
        BytesToHexString(&value, sizeof(value), digits);
        if (writer != nullptr)
            writer->String(digits, 16);
    }
} // namespace

JSONWrite::JSONWrite(uint32_t options) : m_Options(options), m_LevelFlags(kMemTempAlloc)
{
    m_LevelFlags.reserve(64);
    // The bottom level has no flags, so back() can be read before any field is open.
    m_LevelFlags.push_back(0);
    m_Stream = KOLVI_NEW(JSONWriteStream, kMemTempAlloc)();
}

JSONWrite::~JSONWrite()
{
    KOLVI_DELETE(m_Stream, kMemTempAlloc);
}

// ---------------------------------------------------------------- frames

void JSONWrite::PushFlags(uint32_t metaFlags)
{
    // Flags accumulate on the way down: a number in a field with kJSONHex64 sees that flag even if
    // its own Transfer passes none.
    m_LevelFlags.push_back(metaFlags | m_LevelFlags.back());
}

void JSONWrite::PopFlags()
{
    // The bottom entry stays, as GetLevelFlags and PushFlags rely on there being one.
    if (m_LevelFlags.size() > 1)
        m_LevelFlags.pop_back();
}

bool JSONWrite::BeginField(const char* name, uint32_t metaFlags)
{
    // Tested before anything is pushed or written, so a skipped field leaves no name and no flags
    // behind. On false the caller must not call EndField.
    if ((metaFlags & kJSONOptionalField) && (m_Options & kJSONOptionOmitOptionalFields))
        return false;
    PushFlags(metaFlags);
    m_Stream->OpenChild(name);
    return true;
}

void JSONWrite::EndField()
{
    PopFlags();
    m_Stream->CloseChild();
}

void JSONWrite::BeginArrayValue(size_t /*reserve*/)
{
    // The size hint is unused, as text needs no reserved elements. Elements follow as children of
    // this frame, separated by OpenChild.
    m_Stream->BeginArray();
}

void JSONWrite::WriteSerializedVersion(int version)
{
    // The version is written as a string, for example "serializedVersion":"2". Sixteen characters
    // hold any 32-bit int with its sign and terminator.
    char text[16];
    const int length = std::snprintf(text, sizeof(text), "%d", version);
    m_Stream->OpenChild("serializedVersion");
    if (JSONTextWriter* writer = m_Stream->BeginScalar())
        writer->String(text, rapidjson::SizeType(length));
    // No flags were pushed and a scalar has no closing bracket, so removing the frame is all that
    // is left to do.
    m_Stream->frames.pop_back();
}

void JSONWrite::SetStringValue(const char* text)
{
    WriteStringValue(text, text != nullptr ? std::strlen(text) : 0);
}

void JSONWrite::WriteStringValue(const char* text, size_t length)
{
    // Text ends at its first NUL, even when the given length goes on: five characters with a NUL
    // in third place are written as two. A null pointer is written as an empty string.
    const void* nul = text != nullptr ? std::memchr(text, 0, length) : nullptr;
    if (nul != nullptr)
        length = size_t(static_cast<const char*>(nul) - text);
    if (JSONTextWriter* writer = m_Stream->BeginScalar())
        writer->String(text != nullptr ? text : "", rapidjson::SizeType(length));
}

void JSONWrite::WriteDoubleValue(double value)
{
    // Negative zero is written as 0.0 (the text form has no signed zero).
    if (value == 0.0)
        value = 0.0;
    if (JSONTextWriter* writer = m_Stream->BeginScalar())
        writer->Double(value);
}

// ---------------------------------------------------------------- explicit objects

void JSONWrite::BeginObject(const char* name)
{
    // Unlike BeginField this pushes no flags, so the members see those of the level that is
    // current.
    m_Stream->BeginExplicitObject(name);
}

void JSONWrite::EndObject()
{
    m_Stream->EndExplicitObject();
}

// ---------------------------------------------------------------- output

uint32_t JSONWrite::RootMemberCount() const
{
    // Members still open are counted, since OpenChild counts them as they start. A root that is
    // pending, an array or a scalar has no members.
    const JSONWriteStream::Frame& root = m_Stream->frames[0];
    if (root.kind != JSONWriteStream::Kind::kObject)
        return 0;
    // An explicit object still open is not a member yet: it is counted when it ends.
    return root.count;
}

void JSONWrite::CopyMembersFrom(const JSONWrite& other)
{
    // A writer cannot be copied into itself, and an empty source would leave nothing between the
    // braces to insert.
    if (&other == this || other.RootMemberCount() == 0)
        return;
    core::string document;
    other.m_Stream->GetDocument(document);
    // The root is an object with members: "{...}" written compact by the other writer.
    if (document.size() < 3 || document.front() != '{' || document.back() != '}')
        return;
    JSONWriteStream::Frame& frame = m_Stream->frames.back();
    // Members can only go into an object, or into a pending value that becomes one just below; an
    // array or a scalar keeps what it has.
    if (frame.kind == JSONWriteStream::Kind::kArray || frame.kind == JSONWriteStream::Kind::kScalar)
    {
        ErrorString("Unexpected node type.");
        return;
    }
    if (frame.kind == JSONWriteStream::Kind::kPending)
    {
        frame.kind = JSONWriteStream::Kind::kObject;
        if (!frame.dropped)
            m_Stream->Put('{');
    }
    if (frame.dropped)
        return;
    if (frame.count != 0)
        m_Stream->Put(',');
    // The outer braces are left off: from {"a":1,"b":2}, 13 characters long, the 11 in between are
    // inserted as they are. Names are not compared with those already present.
    const size_t length = document.size() - 2;
    std::memcpy(m_Stream->text.Push(length), document.data() + 1, length);
    // Keeps the count in step with the inserted text, so that the next OpenChild writes a comma.
    frame.count += other.RootMemberCount();
}

void JSONWrite::OutputToString(core::string& result, bool pretty) const
{
    m_Stream->GetDocument(result);
    if (!pretty)
        return;
    // The compact text is this writer's own: read back, it gives the pretty writer the same
    // values in the same order, and every number its same digits.
    JSONOutputBuffer buffer;
    rapidjson::PrettyWriter<JSONOutputBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, JSONAllocator> writer(buffer);
    writer.SetIndent(' ', 4);
    // Reads directly from result's characters, so result must not change until the parse is over.
    rapidjson::GenericStringStream<rapidjson::UTF8<>> input(result.c_str());
    bool parsed = false;
    try
    {
        // The parser sends each value it meets to the pretty writer as an event, so no document is
        // built.
        parsed = !ParseJSONEvents(input, writer).IsError();
    }
    catch (const JSONCheckFailed&)
    {
    }
    if (!parsed)
    {
        // result still holds the compact text at this point, because it is replaced only after a
        // complete parse.
        ErrorString("The JSON writer could not indent its own text; the compact text is given.");
        return;
    }
    result.assign(buffer.GetString(), buffer.GetSize());
}

// ---------------------------------------------------------------- scalar bodies

void JSONWrite::WriteValue(bool& value)
{
    if (JSONTextWriter* writer = m_Stream->BeginScalar())
        writer->Bool(value);
}

void JSONWrite::WriteValue(int8_t& value)
{
    if (JSONTextWriter* writer = m_Stream->BeginScalar())
        writer->Int(value);
}

void JSONWrite::WriteValue(uint8_t& value)
{
    JSONTextWriter* writer = m_Stream->BeginScalar();
    if (writer == nullptr)
        return;
    // Any byte other than zero becomes true. The other integer widths do not look at this flag and
    // stay numbers.
    if (GetLevelFlags() & kJSONTreatIntegerValueAsBoolean)
        writer->Bool(value != 0);
    else
        writer->Uint(value);
}

void JSONWrite::WriteValue(int16_t& value)
{
    if (JSONTextWriter* writer = m_Stream->BeginScalar())
        writer->Int(value);
}

void JSONWrite::WriteValue(uint16_t& value)
{
    if (JSONTextWriter* writer = m_Stream->BeginScalar())
        writer->Uint(value);
}

void JSONWrite::WriteValue(int32_t& value)
{
    if (JSONTextWriter* writer = m_Stream->BeginScalar())
        writer->Int(value);
}

void JSONWrite::WriteValue(uint32_t& value)
{
    if (JSONTextWriter* writer = m_Stream->BeginScalar())
        writer->Uint(value);
}

void JSONWrite::WriteValue(int64_t& value)
{
    // Called before the flag is looked at, so that the value is a scalar, and any earlier content
    // gone, in either form.
    JSONTextWriter* writer = m_Stream->BeginScalar();
    if (GetLevelFlags() & kJSONHex64)
        WriteHex64(writer, value);
    else if (writer != nullptr)
        writer->Int64(value);
}

void JSONWrite::WriteValue(uint64_t& value)
{
    JSONTextWriter* writer = m_Stream->BeginScalar();
    if (GetLevelFlags() & kJSONHex64)
        WriteHex64(writer, value);
    else if (writer != nullptr)
        writer->Uint64(value);
}

void JSONWrite::WriteValue(float& value)
{
    // Widened first, so the digits are those of the double: 0.1f is written as
    // 0.10000000149011612.
    WriteDoubleValue(double(value));
}

void JSONWrite::WriteValue(double& value)
{
    WriteDoubleValue(value);
}

void JSONWrite::WriteValue(core::string& value)
{
    WriteStringValue(value.c_str(), value.size());
}

// ---------------------------------------------------------------- small engine types

void JSONWrite::WriteValue(Vector2f& value)
{
    // Only flags are pushed here, no frame: the components become members of the field that is
    // already open, giving an object with "x" and "y". PopFlags must follow so that the next field
    // does not inherit the flag.
    PushFlags(kJSONVectorLikeValue);
    JSONValueFields::Transfer(*this, value);
    PopFlags();
}

void JSONWrite::WriteValue(Vector3f& value)
{
    PushFlags(kJSONVectorLikeValue);
    JSONValueFields::Transfer(*this, value);
    PopFlags();
}

void JSONWrite::WriteValue(Vector4f& value)
{
    PushFlags(kJSONVectorLikeValue);
    JSONValueFields::Transfer(*this, value);
    PopFlags();
}

void JSONWrite::WriteValue(Quaternionf& value)
{
    PushFlags(kJSONVectorLikeValue);
    JSONValueFields::Transfer(*this, value);
    PopFlags();
}

void JSONWrite::WriteValue(Vector2Int& value)
{
    PushFlags(kJSONVectorLikeValue);
    JSONValueFields::Transfer(*this, value);
    PopFlags();
}

void JSONWrite::WriteValue(Vector3Int& value)
{
    PushFlags(kJSONVectorLikeValue);
    JSONValueFields::Transfer(*this, value);
    PopFlags();
}

void JSONWrite::WriteValue(Rectf& value)
{
    // The version has to come before the members to be first in the object. RectInt below has the
    // same members but no version.
    WriteSerializedVersion(2);
    JSONValueFields::Transfer(*this, value);
}

void JSONWrite::WriteValue(RectInt& value)
{
    JSONValueFields::Transfer(*this, value);
}

void JSONWrite::WriteValue(AABB& value)
{
    JSONValueFields::Transfer(*this, value);
}

void JSONWrite::WriteValue(BoundsInt& value)
{
    JSONValueFields::Transfer(*this, value);
}

void JSONWrite::WriteValue(Matrix4x4f& value)
{
    JSONValueFields::Transfer(*this, value);
}

void JSONWrite::WriteValue(ColorRGBAf& value)
{
    PushFlags(kJSONVectorLikeValue);
    JSONValueFields::Transfer(*this, value);
    PopFlags();
}

void JSONWrite::WriteValue(ColorRGBA32& value)
{
    // Uses the channel names of ColorRGBAf, but reaches the channels through its own loop and
    // without the vector-like flag.
    for (int c = 0; c < 4; ++c)
        Transfer(value[c], JSONFieldNames::kColorChannels[c]);
}

void JSONWrite::WriteValue(Keyframe& value)
{
    WriteSerializedVersion(3);
    JSONValueFields::Transfer(*this, value);
}

void JSONWrite::WriteValue(AnimationCurve& value)
{
    WriteSerializedVersion(2);
    // The keys go out as one member, and each Keyframe among them writes its own version. The flag
    // given here reaches all of them through the level stack.
    Transfer(value.m_Curve, "m_Curve", kHideInEditorMask);
    Transfer(value.m_PreInfinity, "m_PreInfinity", kHideInEditorMask);
    Transfer(value.m_PostInfinity, "m_PostInfinity", kHideInEditorMask);
    Transfer(value.m_RotationOrder, "m_RotationOrder", kHideInEditorMask);
}

void JSONWrite::WriteValue(Gradient& value)
{
    WriteSerializedVersion(2);
    // All eight slots of the three tables are written, used or not; the two counts at the end tell
    // a reader how many are in use.
    for (int i = 0; i < Gradient::kMaxNumKeys; ++i)
        Transfer(value.m_Keys[i], JSONFieldNames::kGradientKeys[i], kHideInEditorMask);
    for (int i = 0; i < Gradient::kMaxNumKeys; ++i)
        Transfer(value.m_ColorTimes[i], JSONFieldNames::kGradientColorTimes[i], kHideInEditorMask);
    for (int i = 0; i < Gradient::kMaxNumKeys; ++i)
        Transfer(value.m_AlphaTimes[i], JSONFieldNames::kGradientAlphaTimes[i], kHideInEditorMask);
    Transfer(value.m_Mode, "m_Mode", kHideInEditorMask);
    Transfer(value.m_NumColorKeys, "m_NumColorKeys", kHideInEditorMask);
    Transfer(value.m_NumAlphaKeys, "m_NumAlphaKeys", kHideInEditorMask);
}

void JSONWrite::WriteValue(RectOffset& value)
{
    JSONValueFields::Transfer(*this, value);
}

void JSONWrite::WriteValue(BitField& value)
{
    WriteSerializedVersion(2);
    // The bits sit beside the version as a named member, so the field is an object and not a bare
    // number.
    Transfer(value.m_Bits, "m_Bits", 0x400001);
}

void JSONWrite::WriteValue(PropertyName& value)
{
    // Only the numeric id goes into the text, as an object with that one member.
    Transfer(value.id, "id");
}

void JSONWrite::WriteValue(SphericalHarmonicsL2& value)
{
    JSONValueFields::Transfer(*this, value);
}

void JSONWrite::WriteValue(GUIStyleState& value)
{
    // The texture is written as an instance ID even with kJSONOptionPersistentReferences, which
    // only TransferPPtr looks at.
    TransferInstanceID(value.m_Background, "m_Background");
    Transfer(value.m_TextColor, "m_TextColor");
}

void JSONWrite::WriteValue(GUIStyle& value)
{
    // Supplies the wrapping that StyleMembers leaves to the back end: the font becomes an object
    // with "instanceID", like the state backgrounds.
    JSONValueFields::StyleMembers(*this, value,
                                  [this](int32_t& id, const char* name) { TransferInstanceID(id, name); });
}

// ---------------------------------------------------------------- object references

void JSONWrite::TransferPPtr(int32_t& instanceID)
{
    // Built in a local, so the caller's instanceID is not changed. Without the persistent option
    // the instance ID goes out as m_FileID, 42 giving "m_FileID":42, and m_PathID keeps the
    // default of SerializedPPtrID.
    SerializedPPtrID id;
    if (m_Options & kJSONOptionPersistentReferences)
        id = ConvertInstanceToPersistentID(instanceID);
    else
        id.fileID = instanceID;
    Transfer(id.fileID, "m_FileID", kPPtrFieldMetaFlags);
    Transfer(id.pathID, "m_PathID", kPPtrFieldMetaFlags);
}

void JSONWrite::TransferPPtrField(int32_t& instanceID, const char* name, uint32_t metaFlags)
{
    // When the field is skipped, the reference is not converted to a persistent ID either.
    if (!BeginField(name, metaFlags))
        return;
    TransferPPtr(instanceID);
    EndField();
}

void JSONWrite::TransferInstanceID(int32_t& instanceID, const char* name, uint32_t metaFlags)
{
    if (!BeginField(name, metaFlags))
        return;
    // This inner Transfer opens a child, which makes the outer field an object: for "m_Font" and
    // ID 42 the text is "m_Font":{"instanceID":42}.
    Transfer(instanceID, "instanceID");
    EndField();
}

// ---------------------------------------------------------------- field transfers

#define KOLVI_JSON_WRITE_FIELD(Type)                                                                                   \
    void JSONWrite::Transfer(Type& value, const char* name, uint32_t metaFlags)                                        \
    {                                                                                                                  \
        if (!BeginField(name, metaFlags))                                                                              \
            return;                                                                                                    \
        WriteValue(value);                                                                                             \
        EndField();                                                                                                    \
    }
// Each line defines the Transfer for one type around the WriteValue of that type. A new type needs
// a WriteValue overload and its own line here, before the #undef.
KOLVI_JSON_WRITE_FIELD(bool)
KOLVI_JSON_WRITE_FIELD(int8_t)
KOLVI_JSON_WRITE_FIELD(uint8_t)
KOLVI_JSON_WRITE_FIELD(int16_t)
KOLVI_JSON_WRITE_FIELD(uint16_t)
KOLVI_JSON_WRITE_FIELD(int32_t)
KOLVI_JSON_WRITE_FIELD(uint32_t)
KOLVI_JSON_WRITE_FIELD(int64_t)
KOLVI_JSON_WRITE_FIELD(uint64_t)
KOLVI_JSON_WRITE_FIELD(float)
KOLVI_JSON_WRITE_FIELD(double)
KOLVI_JSON_WRITE_FIELD(core::string)
KOLVI_JSON_WRITE_FIELD(Vector2f)
KOLVI_JSON_WRITE_FIELD(Vector3f)
KOLVI_JSON_WRITE_FIELD(Vector4f)
KOLVI_JSON_WRITE_FIELD(Quaternionf)
KOLVI_JSON_WRITE_FIELD(Vector2Int)
KOLVI_JSON_WRITE_FIELD(Vector3Int)
KOLVI_JSON_WRITE_FIELD(Rectf)
KOLVI_JSON_WRITE_FIELD(RectInt)
KOLVI_JSON_WRITE_FIELD(AABB)
KOLVI_JSON_WRITE_FIELD(BoundsInt)
KOLVI_JSON_WRITE_FIELD(Matrix4x4f)
KOLVI_JSON_WRITE_FIELD(ColorRGBAf)
KOLVI_JSON_WRITE_FIELD(ColorRGBA32)
KOLVI_JSON_WRITE_FIELD(Keyframe)
KOLVI_JSON_WRITE_FIELD(AnimationCurve)
KOLVI_JSON_WRITE_FIELD(Gradient)
KOLVI_JSON_WRITE_FIELD(RectOffset)
KOLVI_JSON_WRITE_FIELD(BitField)
KOLVI_JSON_WRITE_FIELD(PropertyName)
KOLVI_JSON_WRITE_FIELD(SphericalHarmonicsL2)
KOLVI_JSON_WRITE_FIELD(GUIStyleState)
KOLVI_JSON_WRITE_FIELD(GUIStyle)
#undef KOLVI_JSON_WRITE_FIELD
