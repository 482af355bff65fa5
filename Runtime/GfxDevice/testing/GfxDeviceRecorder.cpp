/*
 * Logs each graphics device operation as one line of text and then passes the call on to the null
 * device. The macros near the end generate an override for each entry of the operation lists; each
 * override calls LogOperation, which formats its arguments through a Record and commits the line
 * before the null device runs. Argument names and array lengths come from a layout text that is
 * checked at compile time and parsed again at run time. The log and the pointer names share one
 * mutex, because operations may be recorded from more than one thread. ProfileEventRecorder keeps
 * a further list with just the profile events.
 */
#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"

#include "Runtime/GfxDevice/GfxAsyncReadbackData.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Profiler/ProfilerMarker.h"

#include <cstdio>
#include <mutex>
#include <type_traits>
#include <cstring>
#include <utility>

// One log line, committed before the operation runs so nested operations follow it.
class GfxDeviceRecorder::Record
{
  public:
    // Queries are marked by a leading question mark, which GetOperations uses to filter them out,
    // so the mark has to stay the first character of the line.
    Record(GfxDeviceRecorder& recorder, const char* name, bool query) : m_Recorder(recorder)
    {
        if (query)
            m_Text = "?";
        m_Text += name;
        m_Text += "(";
    }

    // A Record that is never committed leaves no line, as nothing is written on destruction. The
    // lock is taken only once the text is complete: formatting calls NameOf, which locks the same
    // non-recursive mutex and would deadlock inside it.
    void Commit()
    {
        m_Text += ")";
        std::lock_guard<std::mutex> lock(m_Recorder.m_LogMutex);
        // Recording is checked only here, so arguments are still formatted while it is off, and
        // pointers seen meanwhile still use up name numbers.
        if (m_Recorder.m_Recording)
            m_Recorder.m_Log.push_back(m_Text);
    }

    template <class T> void Arg(const char* name, const T& value)
    {
        Begin(name);
        Write(value);
    }
    template <class T> void Array(const char* name, const T* values, int count)
    {
        Begin(name);
        m_Text += "[";
        // A null array or a count of zero or less prints as an empty pair of brackets, so nothing
        // is read through a null pointer.
        for (int i = 0; values != nullptr && i < count; ++i)
        {
            if (i != 0)
                m_Text += " ";
            Write(values[i]);
        }
        m_Text += "]";
    }
    // Shows a fixed word instead of the value, since the line is written before the operation has
    // filled the output in.
    void Out(const char* name)
    {
        Begin(name);
        m_Text += "out";
    }
    // Argument `index` of an operation, as its layout shows it: an out value as "out", an
    // array by its elements (its length a literal or other arguments), anything else by value.
    template <bool IsArray, class T>
    void Field(const GfxArgLayout& layout, const char* layoutText, int index, const long long* counts, const T& value)
    {
        // The layout holds offsets into layoutText, not copies, so both must come from the same
        // text.
        const std::string name(layoutText + layout.nameStart[index], layout.nameLength[index]);
        const GfxArgSpec& spec = layout.args[index];
        // The choice has to be made at compile time: Array takes a pointer, and instantiating it
        // for an argument such as a float would not compile. The output check can wait until run
        // time because both of its branches compile for any type.
        if constexpr (IsArray)
        {
            // The length is a product of factors, each a literal or the value of another argument.
            // With a literal 4 and an argument holding 3, the array prints 12 elements; with no
            // factors it prints 1.
            long long count = 1;
            for (int f = 0; f < spec.factorCount; ++f)
                count *= spec.factorArg[f] >= 0 ? counts[spec.factorArg[f]] : spec.factorLiteral[f];
            Array(name.c_str(), value, static_cast<int>(count));
        }
        else if (spec.kind == kGfxArgOut)
            Out(name.c_str());
        else
            Arg(name.c_str(), value);
    }

  private:
    // Writes the separator before each argument except the first, so no trailing comma has to be
    // removed in Commit.
    void Begin(const char* name)
    {
        if (!m_First)
            m_Text += ", ";
        m_First = false;
        m_Text += name;
        m_Text += "=";
    }
    // The format must consume exactly one double. Plain %g keeps six significant digits, so 0.1f
    // prints as 0.1, and values that differ only beyond the sixth digit look equal in the log.
    void Number(const char* format, double value)
    {
        char buffer[64];
        snprintf(buffer, sizeof(buffer), format, value);
        m_Text += buffer;
    }
    void Integer(long long value) { m_Text += std::to_string(value); }
    void Unsigned(unsigned long long value) { m_Text += std::to_string(value); }

    void Write(bool value) { m_Text += value ? "true" : "false"; }
    void Write(int value) { Integer(value); }
    void Write(long value) { Integer(value); }
    void Write(long long value) { Integer(value); }
    void Write(unsigned value) { Unsigned(value); }
    void Write(unsigned long value) { Unsigned(value); }
    void Write(unsigned long long value) { Unsigned(value); }
    void Write(float value) { Number("%g", value); }
    void Write(double value) { Number("%g", value); }
    // Enums print as their number. The general fallback below excludes enums, which keeps the two
    // templates from both matching.
    template <class E, typename std::enable_if<std::is_enum<E>::value, int>::type = 0> void Write(E value)
    {
        Integer(static_cast<long long>(value));
    }
    // Quotes separate a real string from a missing one: the text null appears in quotes, a null
    // pointer without.
    void Write(const char* text) { m_Text += text != nullptr ? "\"" + std::string(text) + "\"" : "null"; }
    // Function pointers are excluded because they don't convert to the const void* that NameOf
    // takes; the next overload handles them.
    template <class T, typename std::enable_if<!std::is_function<T>::value, int>::type = 0> void Write(T* pointer)
    {
        m_Text += m_Recorder.NameOf(pointer);
    }
    template <class T, typename std::enable_if<std::is_function<T>::value, int>::type = 0> void Write(T* function)
    {
        // Prints only whether a function was given, so two different callbacks look the same.
        m_Text += function != nullptr ? "fn" : "null";
    }
    void Write(const TextureID& texture) { m_Text += "tex" + std::to_string(texture.m_ID); }
    void Write(const RenderSurfaceHandle& surface) { m_Text += m_Recorder.NameOf(surface.object); }
    // The 16 values appear in the order m_Data stores them, with no rearranging into rows.
    void Write(const Matrix4x4f& matrix)
    {
        m_Text += "[";
        for (int i = 0; i < 16; ++i)
        {
            if (i != 0)
                m_Text += " ";
            Number("%g", matrix.m_Data[i]);
        }
        m_Text += "]";
    }
    void Write(const RectInt& rect)
    {
        m_Text += "(" + std::to_string(rect.x) + "," + std::to_string(rect.y) + "," + std::to_string(rect.width) + "," +
                  std::to_string(rect.height) + ")";
    }
    void Write(const ColorRGBAf& color)
    {
        // Four %g values take at most 12 characters each, as in -1.17549e-38. With three commas
        // and two parentheses that makes 53, well within the buffer.
        char buffer[96];
        snprintf(buffer, sizeof(buffer), "(%g,%g,%g,%g)", color.r, color.g, color.b, color.a);
        m_Text += buffer;
    }
    // Prints memory as it is stored, two digits per byte with the high half first, so a byte of
    // 0x1F gives 1f. Multi-byte fields follow the machine's byte order, and any padding is printed
    // too.
    void Bytes(const void* data, size_t size)
    {
        static const char kHex[] = "0123456789abcdef";
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
        {
            m_Text += kHex[bytes[i] >> 4];
            m_Text += kHex[bytes[i] & 15];
        }
    }
    // The state structs from here to GfxStereoScissors are dumped whole, so a new field shows up
    // without a change here, but any change to a struct's size or field order alters its logged
    // text.
    void Write(const GfxBlendState& state) { Bytes(&state, sizeof(state)); }
    void Write(const GfxDepthState& state) { Bytes(&state, sizeof(state)); }
    void Write(const GfxStencilState& state) { Bytes(&state, sizeof(state)); }
    void Write(const GfxRasterState& state) { Bytes(&state, sizeof(state)); }
    void Write(const GfxSamplerDesc& sampler) { Bytes(&sampler, sizeof(sampler)); }
    void Write(const VertexChannelsInfo& channels) { Bytes(&channels, sizeof(channels)); }
    void Write(const GfxStereoScissors& scissors) { Bytes(&scissors, sizeof(scissors)); }
    void Write(const FrameTimingScale& scale)
    {
        // The formats carry the punctuation as well as the number: scales of 0.5 and 1 with an
        // interval of 2 give (0.5,1,2).
        Number("(%g,", scale.widthScale);
        Number("%g,", scale.heightScale);
        Integer(scale.syncInterval);
        m_Text += ")";
    }
    void Write(const GfxBufferDesc& desc)
    {
        m_Text += "{size=" + std::to_string(desc.size) + " stride=" + std::to_string(desc.stride) +
                  " target=" + std::to_string(desc.target) + " mode=" + std::to_string(desc.mode) + "}";
    }
    void Write(const TextureBinding& binding)
    {
        m_Text += "{unit=" + std::to_string(binding.textureUnit) + " sampler=" + std::to_string(binding.samplerUnit) +
                  " tex" + std::to_string(binding.texture.m_ID) + "}";
    }
    void Write(const DrawBuffersRange& range)
    {
        m_Text += "{top=" + std::to_string(range.topology) + " first=" + std::to_string(range.firstIndexByte) +
                  " indices=" + std::to_string(range.indexCount) + " base=" + std::to_string(range.baseVertex) +
                  " firstVertex=" + std::to_string(range.firstVertex) +
                  " vertices=" + std::to_string(range.vertexCount) +
                  " instances=" + std::to_string(range.instanceCount) + "}";
    }
    void Write(const GeometryBufferRef& ref)
    {
        m_Text += "{" + m_Recorder.NameOf(ref.buffer) + " kind=" + std::to_string(ref.kind) +
                  " offset=" + std::to_string(ref.offset) + "}";
    }
    void Write(const RenderTargetSetup& setup)
    {
        m_Text += "{colors=[";
        // The second bound stops the loop at kMaxSupportedRenderTargets even when colorCount is
        // larger.
        for (int i = 0; i < setup.colorCount && i < kMaxSupportedRenderTargets; ++i)
        {
            if (i != 0)
                m_Text += " ";
            // Each surface prints as name:load/store, so p3:1/0 is the third named pointer with
            // load action 1 and store action 0.
            m_Text += m_Recorder.NameOf(setup.color[i].object) + ":" + std::to_string(setup.colorLoadAction[i]) + "/" +
                      std::to_string(setup.colorStoreAction[i]);
        }
        m_Text += "] depth=" + m_Recorder.NameOf(setup.depth.object) + ":" + std::to_string(setup.depthLoadAction) +
                  "/" + std::to_string(setup.depthStoreAction) + " mip=" + std::to_string(setup.mipLevel) +
                  " face=" + std::to_string(setup.cubemapFace) + " slice=" + std::to_string(setup.depthSlice) +
                  " flags=" + std::to_string(setup.flags) + "}";
    }
    void Write(const RenderPassSetup& setup)
    {
        m_Text += "{attachments=[";
        for (size_t i = 0; i < setup.attachments.size(); ++i)
        {
            const RenderPassSetup::Attachment& attachment = setup.attachments[i];
            if (i != 0)
                m_Text += " ";
            m_Text += m_Recorder.NameOf(attachment.surface) + ":" + std::to_string(attachment.loadAction) + "/" +
                      std::to_string(attachment.storeAction);
        }
        // Subpasses appear only as a count, so two setups that differ just in what a subpass
        // contains give the same text.
        m_Text += "] subpasses=" + std::to_string(setup.subPasses.size()) +
                  " depth=" + std::to_string(setup.depthAttachment) + "}";
    }
    void Write(const JobFence& fence) { m_Text += fence.IsNull() ? "none" : "fence"; }
    // The fallback for types without an overload of their own. It matches exactly, so it wins over
    // an overload that would need a promotion or conversion; a type whose value should show in the
    // log needs its own Write.
    template <class T, typename std::enable_if<!std::is_enum<T>::value, int>::type = 0> void Write(const T&)
    {
        m_Text += "{...}";
    }

    GfxDeviceRecorder& m_Recorder;
    std::string m_Text;
    bool m_First = true;
};

namespace
{
    // An argument's value as an array's length (integral arguments; 0 for others).
    template <class T> long long RecorderCountOf(const T& value)
    {
        // The cast would not compile for structs and pointers, so it is chosen at compile time.
        // The 0 is just a filler that keeps the counts array aligned with the argument positions.
        if constexpr (std::is_integral<T>::value || std::is_enum<T>::value)
            return static_cast<long long>(value);
        else
            return 0;
    }
} // namespace

// The arguments a log layout shows as arrays, one bit each; 0 when it does not parse or names
// another number of arguments than the operation has.
constexpr uint32_t RecorderArrayMask(const char* layoutText, int argumentCount)
{
    const GfxArgLayout layout = gfxlayout::Parse(layoutText);
    // A layout that fails to parse or has the wrong number of arguments gives ~0u, which the
    // static_assert in LogOperation turns into a build error.
    if (!layout.valid || layout.count != argumentCount)
        return ~0u;
    uint32_t mask = 0;
    for (int i = 0; i < layout.count; ++i)
        if (layout.args[i].kind == kGfxArgArray)
            mask |= 1u << i;
    return mask;
}

// An operation's number of arguments, for RecorderArrayMask.
template <class... T> std::integral_constant<int, int(sizeof...(T))> RecorderArity(const T&...);

// One line: each argument under its layout name, in the layout's order.
template <uint32_t ArrayMask, class... Args>
void GfxDeviceRecorder::LogOperation(const char* name, bool query, const char* layoutText, const Args&... args) const
{
    static_assert(ArrayMask != ~0u, "a log layout names every argument of its operation");
    const GfxArgLayout layout = gfxlayout::Parse(layoutText);
    // Const operations are logged too, so this method is const, yet a Record has to append to the
    // log and assign names; hence the cast.
    Record entry(const_cast<GfxDeviceRecorder&>(*this), name, query);
    // The trailing 0 keeps the array from having zero length when an operation has no arguments.
    const long long counts[] = {RecorderCountOf(args)..., 0};
    // The index pack gives each argument its position as a constant, which selects the mask bit.
    // The comma fold runs left to right, so the arguments print in layout order.
    [&]<size_t... Index>(std::index_sequence<Index...>)
    {
        (entry.Field<((ArrayMask >> Index) & 1) != 0>(layout, layoutText, int(Index), counts, args), ...);
    }
    (std::index_sequence_for<Args...>{});
    entry.Commit();
}

GfxDeviceRecorder::GfxDeviceRecorder(MemLabelId label) : GfxDeviceNull(label) {}

// Clears the lines but not m_Names, so a pointer keeps its number across clears.
void GfxDeviceRecorder::ClearLog()
{
    std::lock_guard<std::mutex> lock(m_LogMutex);
    m_Log.clear();
}

// Returns a copy made under the lock, so the caller can go through it while other threads go on
// logging.
std::vector<std::string> GfxDeviceRecorder::GetOperations() const
{
    std::lock_guard<std::mutex> lock(m_LogMutex);
    std::vector<std::string> operations;
    for (const std::string& line : m_Log)
        if (line.empty() || line[0] != '?')
            operations.push_back(line);
    return operations;
}

// Numbers pointers in order of first appearance, which keeps addresses out of the log and makes
// runs comparable: seeing A, B, A gives p1, p2, p1. Null takes no number.
std::string GfxDeviceRecorder::NameOf(const void* pointer)
{
    if (pointer == nullptr)
        return "null";
    std::lock_guard<std::mutex> lock(m_LogMutex);
    // emplace leaves an existing entry as it is, so a known pointer gets its old number back and
    // the new one is discarded.
    auto inserted = m_Names.emplace(pointer, static_cast<int>(m_Names.size()) + 1);
    return "p" + std::to_string(inserted.first->second);
}

// Every operation: its line (arguments named and shown as its log layout says), then the
// null device's behaviour.
#define KOLVI_GFX_RECORDER_COMMA_ARGS(...) __VA_OPT__(, ) __VA_ARGS__
// Used inside decltype, so the arguments are never evaluated and RecorderArity needs no body.
#define KOLVI_GFX_RECORDER_COUNT(...) decltype(RecorderArity(__VA_ARGS__))::value
// The qualified call to GfxDeviceNull skips virtual dispatch; an unqualified one would call this
// override again without end. args keeps its parentheses, so it can follow a macro or function
// name directly as an argument list.
#define KOLVI_GFX_RECORDER_BODY(ret, name, params, args, cv, layoutText, query)                                        \
    ret GfxDeviceRecorder::name params cv                                                                              \
    {                                                                                                                  \
        LogOperation<RecorderArrayMask(layoutText, KOLVI_GFX_RECORDER_COUNT args)>(                                    \
            #name, query, layoutText KOLVI_GFX_RECORDER_COMMA_ARGS args);                                              \
        return GfxDeviceNull::name args;                                                                               \
    }
// The layout goes through GfxOpLogLayout and ends up in a template argument, so that function has
// to be usable in constant expressions. The query mark comes from the operation's flags.
#define KOLVI_GFX_RECORDER_OPERATION(ret, name, params, args, cv, layout, cmd, client, replay, flags, null, body)      \
    KOLVI_GFX_RECORDER_BODY(ret, name, params, args, cv, GfxOpLogLayout(GfxOp::name, layout),                          \
                            ((flags)&kGfxOpQuery) != 0)
// These entries carry no flags, so their lines never have the query mark.
#define KOLVI_GFX_RECORDER_THREADABLE(ret, name, params, args, cv, layout, null, body)                                 \
    KOLVI_GFX_RECORDER_BODY(ret, name, params, args, cv, layout, false)
KOLVI_GFX_DEVICE_OPERATIONS(KOLVI_GFX_RECORDER_OPERATION)
KOLVI_GFX_THREADABLE_OPERATIONS(KOLVI_GFX_RECORDER_THREADABLE)
#undef KOLVI_GFX_RECORDER_OPERATION
#undef KOLVI_GFX_RECORDER_THREADABLE
#undef KOLVI_GFX_RECORDER_BODY
#undef KOLVI_GFX_RECORDER_COMMA_ARGS
#undef KOLVI_GFX_RECORDER_COUNT

void ProfileEventRecorder::BeginProfileEvent(const ProfilerMarker* marker)
{
    // A null marker is logged as a question mark instead of being dereferenced. The events list is
    // separate from the log: it fills even while recording is off, and ClearLog doesn't empty it.
    events.push_back(std::string("begin ") + (marker != nullptr ? marker->GetName() : "?"));
    GfxDeviceRecorder::BeginProfileEvent(marker);
}

void ProfileEventRecorder::EndProfileEvent()
{
    // The entry has no name, so a reader has to match it with the latest begin that is still open.
    events.push_back("end");
    GfxDeviceRecorder::EndProfileEvent();
}
