/*
 * Stands in for a real graphics device and leaves a readable trace of what is asked of it: the
 * overrides write their arguments into one text line, then hand the same arguments to
 * GfxDeviceNull and return what it returns. Simple signatures go through Log, which fills and
 * commits a Record; those with arrays or out parameters mostly fill a Record themselves, in
 * signature order. Const methods get a leading '?', which lets GetOperations drop them. Pointers
 * become small numbers through NameOf, which takes the same mutex as Commit, so no argument may be
 * written while that lock is held.
 */
#include "Runtime/GfxDevice/GfxDeviceRecorder.h"

#include "Runtime/GfxDevice/GfxAsyncReadbackData.h"
#include "Runtime/GfxDevice/GpuProgram.h"

#include <cstdio>
#include <mutex>
#include <type_traits>
#include <cstring>

// One log line, committed before the operation runs so nested operations follow it.
class GfxDeviceRecorder::Record
{
  public:
    // Starts the text with the operation's name and an opening bracket, so a query named IsValid
    // begins as "?IsValid(". Nothing reaches the log until Commit, and destruction does not
    // commit, so a Record that is dropped early leaves no line. It holds a reference to the
    // recorder and must not outlive it; the uses below keep it as a local.
    Record(GfxDeviceRecorder& recorder, const char* name, bool query) : m_Recorder(recorder)
    {
        // The mark has to be the first character, because that is the one place GetOperations
        // looks. The overrides below pass true exactly where the method is const, and a new
        // override should follow the same split or its line ends up on the wrong side of that
        // filter.
        if (query)
            m_Text = "?";
        m_Text += name;
        m_Text += "(";
    }

    // Closes the bracket and appends the finished line. Call it once, after the last argument and
    // before the base call: a second call would add another bracket and push the line again.
    void Commit()
    {
        m_Text += ")";
        // Taken only now that the text is complete. Writing a pointer argument goes through
        // NameOf, which locks this same non-recursive mutex, so holding it while arguments are
        // written would deadlock. Since the push is a single step under the lock, lines from
        // several threads never mix within one line.
        std::lock_guard<std::mutex> lock(m_Recorder.m_LogMutex);
        // Recording is tested here and not when the Record is made. With recording off the text is
        // still built and thrown away, and new pointers still receive their numbers, so the first
        // pointer in a recorded stretch need not be p1.
        if (m_Recorder.m_Recording)
            m_Recorder.m_Log.push_back(m_Text);
    }

    // The type of value picks the Write overload at compile time, and that overload decides the
    // format. A parameter of a new type either matches one of the overloads below or falls through
    // to the "{...}" placeholder; to see its fields in the log, give it an overload.
    template <class T> void Arg(const char* name, const T& value)
    {
        Begin(name);
        Write(value);
    }
    // Elements are separated by a space, while arguments are separated by a comma and a space, so
    // a list can be told from its neighbours: "sizes=[16 64], count=2". A null pointer prints as
    // "[]" whatever the count, and so does a count of zero or less. With a non-null pointer, count
    // elements must be readable.
    template <class T> void Array(const char* name, const T* values, int count)
    {
        Begin(name);
        m_Text += "[";
        for (int i = 0; values != nullptr && i < count; ++i)
        {
            if (i != 0)
                m_Text += " ";
            Write(values[i]);
        }
        m_Text += "]";
    }
    // For a parameter the operation fills or changes. The line is committed before the base runs,
    // so what the parameter holds now is not the result and may not even be initialised; the word
    // "out" is written in place of reading it.
    void Out(const char* name)
    {
        Begin(name);
        m_Text += "out";
    }
    // Ends the recursion of the template below. That one takes arguments two at a time, so a list
    // with a name but no value leaves a single argument that neither overload accepts, and the
    // mistake shows as a compile error.
    void Args() {}
    // Peels one name and one value off the front and recurses on the rest. Args("eye", 1, "mode",
    // 2) writes "eye=1", calls Args("mode", 2), which writes ", mode=2", and stops in the empty
    // overload. Values travel by const reference, so types that can't be copied, or are abstract,
    // can be passed.
    template <class T, class... Rest> void Args(const char* name, const T& value, const Rest&... rest)
    {
        Arg(name, value);
        Args(rest...);
    }

  private:
    // Writes the separator and the label before a value. The separator belongs to the argument
    // that follows it, so an operation without arguments closes as "()" and no line ends in a
    // stray comma.
    void Begin(const char* name)
    {
        if (!m_First)
            m_Text += ", ";
        m_First = false;
        m_Text += name;
        m_Text += "=";
    }
    // Formats through double because a float passed to a variadic function is promoted to double
    // anyway. The caller's format may carry punctuation around its single number, as the
    // FrameTimingScale overload does with "(%g,".
    void Number(const char* format, double value)
    {
        // Ample for one "%g", whose longest results, such as -1.23457e-308, take 13 characters. A
        // longer format would be cut off by snprintf, not written past the end.
        char buffer[64];
        snprintf(buffer, sizeof(buffer), format, value);
        m_Text += buffer;
    }
    void Integer(long long value) { m_Text += std::to_string(value); }
    void Unsigned(unsigned long long value) { m_Text += std::to_string(value); }

    void Write(bool value) { m_Text += value ? "true" : "false"; }
    // The integer overloads name int, long and long long, signed and unsigned, so uint64_t, size_t
    // and intptr_t find an exact match whichever of long and long long a platform uses for them.
    // Narrower types such as uint8_t or short have no overload: the catch-all template is a better
    // match than a promotion to int, so they would print as "{...}".
    void Write(int value) { Integer(value); }
    void Write(long value) { Integer(value); }
    void Write(long long value) { Integer(value); }
    void Write(unsigned value) { Unsigned(value); }
    void Write(unsigned long value) { Unsigned(value); }
    void Write(unsigned long long value) { Unsigned(value); }
    // "%g" keeps six significant digits and drops trailing zeros: 1.0f prints as "1", 0.25f as
    // "0.25" and 1234567.0f as "1.23457e+06". Two values that differ beyond the sixth digit give
    // the same text, so equal lines do not prove equal floats.
    void Write(float value) { Number("%g", value); }
    void Write(double value) { Number("%g", value); }
    // Enums print as their number. The template takes them at their own type, ahead of any
    // conversion to int, and the catch-all below excludes enums; without that exclusion the two
    // templates would match an enum equally well and the call would be ambiguous.
    template <class E, typename std::enable_if<std::is_enum<E>::value, int>::type = 0> void Write(E value)
    {
        Integer(static_cast<long long>(value));
    }
    // Text is quoted and null is not, so a null pointer (null) differs from a string that spells
    // null ("null"). Quotes inside the text are not escaped. This is the one pointer overload that
    // reads what it points at, so the string has to be terminated.
    void Write(const char* text) { m_Text += text != nullptr ? "\"" + std::string(text) + "\"" : "null"; }
    // Other object pointers print as the number NameOf gives their address and are not
    // dereferenced, so null, or a pointer to memory the caller has not filled yet, can be logged.
    // A const uint8_t* comes here as well and not to the string overload, which keeps binary data
    // from being read as text.
    template <class T, typename std::enable_if<!std::is_function<T>::value, int>::type = 0> void Write(T* pointer)
    {
        m_Text += m_Recorder.NameOf(pointer);
    }
    // Function pointers need their own overload because they don't convert to the const void* that
    // NameOf takes. The log tells whether a function was given, not which one: two different
    // callbacks both print as "fn".
    template <class T, typename std::enable_if<std::is_function<T>::value, int>::type = 0> void Write(T* function)
    {
        m_Text += function != nullptr ? "fn" : "null";
    }
    // Textures show their own ID and take no number from NameOf, so the text of a texture
    // argument, such as "tex5" for m_ID 5, doesn't depend on which pointers were logged before it.
    void Write(const TextureID& texture) { m_Text += "tex" + std::to_string(texture.m_ID); }
    // Names the surface object and not the handle, so copies of a handle print alike, and a raw
    // pointer to that same address gets the same number. A handle with no object prints as "null".
    void Write(const RenderSurfaceHandle& surface) { m_Text += m_Recorder.NameOf(surface.object); }
    // Writes the sixteen floats in the order m_Data stores them, without marking rows or columns.
    // An identity matrix prints as "[1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1]".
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
    // Order is x, y, width, height, so a rectangle of 1280 by 720 at the origin prints as
    // "(0,0,1280,720)". The last two numbers are a size, not the far corner.
    void Write(const RectInt& rect)
    {
        m_Text += "(" + std::to_string(rect.x) + "," + std::to_string(rect.y) + "," + std::to_string(rect.width) + "," +
                  std::to_string(rect.height) + ")";
    }
    void Write(const ColorRGBAf& color)
    {
        // Room for four numbers and five punctuation marks. The longest text "%g" gives a float
        // has 12 characters, as in -1.17549e-38, so 4 * 12 + 5 = 53 characters plus the terminator
        // fit with space to spare.
        char buffer[96];
        snprintf(buffer, sizeof(buffer), "(%g,%g,%g,%g)", color.r, color.g, color.b, color.a);
        m_Text += buffer;
    }
    // Dumps the object's memory as hex, two characters a byte in address order. Whatever field
    // changes, the text changes, without the overloads having to list the fields. Padding bytes
    // are part of the dump too, and multi-byte fields follow the machine's byte order: a 32-bit 1
    // on a little-endian machine prints as "01000000".
    void Bytes(const void* data, size_t size)
    {
        static const char kHex[] = "0123456789abcdef";
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
        {
            // High half first, so the pair reads as an ordinary hex number: for 0x2a, 0x2a >> 4 is
            // 2 and gives '2', then 0x2a & 15 is 10 and gives 'a'. The bytes are unsigned, which
            // keeps both indexes within 0 to 15.
            m_Text += kHex[bytes[i] >> 4];
            m_Text += kHex[bytes[i] & 15];
        }
    }
    // The state descriptions, the sampler, the vertex channels and the stereo scissors go out as
    // raw bytes. sizeof keeps the dump complete when a type gains a field, but the text also grows
    // then, so stored logs from before such a change no longer match.
    void Write(const GfxBlendState& state) { Bytes(&state, sizeof(state)); }
    void Write(const GfxDepthState& state) { Bytes(&state, sizeof(state)); }
    void Write(const GfxStencilState& state) { Bytes(&state, sizeof(state)); }
    void Write(const GfxRasterState& state) { Bytes(&state, sizeof(state)); }
    void Write(const GfxSamplerDesc& sampler) { Bytes(&sampler, sizeof(sampler)); }
    void Write(const VertexChannelsInfo& channels) { Bytes(&channels, sizeof(channels)); }
    void Write(const GfxStereoScissors& scissors) { Bytes(&scissors, sizeof(scissors)); }
    // Builds "(width,height,interval)" in pieces, because the scales are floating point and the
    // interval is an integer: 0.5, 0.75 and 1 give "(0.5,0.75,1)".
    void Write(const FrameTimingScale& scale)
    {
        Number("(%g,", scale.widthScale);
        Number("%g,", scale.heightScale);
        Integer(scale.syncInterval);
        m_Text += ")";
    }
    // Picks out four fields by name, so unlike the byte dumps above, a field added to the
    // description stays out of the log until it is added here. An example is "{size=1024 stride=16
    // target=1 mode=0}".
    void Write(const GfxBufferDesc& desc)
    {
        m_Text += "{size=" + std::to_string(desc.size) + " stride=" + std::to_string(desc.stride) +
                  " target=" + std::to_string(desc.target) + " mode=" + std::to_string(desc.mode) + "}";
    }
    // Keeps the texture and sampler units apart, since the two can differ: "{unit=0 sampler=2
    // tex5}" is texture 5 on texture unit 0, with sampler unit 2.
    void Write(const TextureBinding& binding)
    {
        m_Text += "{unit=" + std::to_string(binding.textureUnit) + " sampler=" + std::to_string(binding.samplerUnit) +
                  " tex" + std::to_string(binding.texture.m_ID) + "}";
    }
    // "first" is a byte offset into the index buffer and not an index number. With 16-bit indices,
    // a range that starts at the seventh index has first=12, because six indices of two bytes come
    // before it.
    void Write(const DrawBuffersRange& range)
    {
        m_Text += "{top=" + std::to_string(range.topology) + " first=" + std::to_string(range.firstIndexByte) +
                  " indices=" + std::to_string(range.indexCount) + " base=" + std::to_string(range.baseVertex) +
                  " firstVertex=" + std::to_string(range.firstVertex) +
                  " vertices=" + std::to_string(range.vertexCount) +
                  " instances=" + std::to_string(range.instanceCount) + "}";
    }
    // Shows the buffer by number along with its kind and offset, so two pieces cut from one buffer
    // share the name and differ in the offset: "{p4 kind=0 offset=0}" and "{p4 kind=0
    // offset=256}".
    void Write(const GeometryBufferRef& ref)
    {
        m_Text += "{" + m_Recorder.NameOf(ref.buffer) + " kind=" + std::to_string(ref.kind) +
                  " offset=" + std::to_string(ref.offset) + "}";
    }
    // Writes a surface as name:load/store, with the two actions as plain numbers, as in
    // "{colors=[p3:0/1] depth=p4:0/1 mip=0 face=0 slice=0 flags=0}". Statements here call NameOf
    // at most once: the operands of + have no fixed order of evaluation, so with two calls in one
    // expression, new surfaces could be numbered in either order.
    void Write(const RenderTargetSetup& setup)
    {
        m_Text += "{colors=[";
        // Bounded twice: by the count the caller set and by the capacity constant, so a count
        // above the limit can't carry the loop beyond kMaxSupportedRenderTargets entries. Slots
        // past colorCount are left out, whatever they still hold.
        for (int i = 0; i < setup.colorCount && i < kMaxSupportedRenderTargets; ++i)
        {
            if (i != 0)
                m_Text += " ";
            m_Text += m_Recorder.NameOf(setup.color[i].object) + ":" + std::to_string(setup.colorLoadAction[i]) + "/" +
                      std::to_string(setup.colorStoreAction[i]);
        }
        m_Text += "] depth=" + m_Recorder.NameOf(setup.depth.object) + ":" + std::to_string(setup.depthLoadAction) +
                  "/" + std::to_string(setup.depthStoreAction) + " mip=" + std::to_string(setup.mipLevel) +
                  " face=" + std::to_string(setup.cubemapFace) + " slice=" + std::to_string(setup.depthSlice) +
                  " flags=" + std::to_string(setup.flags) + "}";
    }
    // Attachments have the same name:load/store form as render targets, but sub-passes are reduced
    // to their number and the depth attachment to the value stored for it. Two passes that differ
    // just in what their sub-passes read or write therefore print alike.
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
        m_Text += "] subpasses=" + std::to_string(setup.subPasses.size()) +
                  " depth=" + std::to_string(setup.depthAttachment) + "}";
    }
    // Tells whether there is a fence, not which one, so two lines that both say "fence" may refer
    // to different jobs.
    void Write(const JobFence& fence) { m_Text += fence.IsNull() ? "none" : "fence"; }
    // Catches types without an overload of their own. A non-template overload wins over this one
    // on an equal match, so adding a Write for a type is enough to replace its placeholder. Taking
    // a const reference lets it accept large, non-copyable and abstract types, since nothing is
    // read from the value.
    template <class T, typename std::enable_if<!std::is_enum<T>::value, int>::type = 0> void Write(const T&)
    {
        m_Text += "{...}";
    }

    GfxDeviceRecorder& m_Recorder;
    std::string m_Text;
    // True until the first argument's label is written; Begin uses it to decide on the separator.
    bool m_First = true;
};

// The common case: one line of name=value pairs, then the operation.
template <class... Pairs> void GfxDeviceRecorder::Log(const char* name, bool query, const Pairs&... pairs) const
{
    // A Record changes the log and the name table, while Log is const so that const queries can
    // call it, hence the cast. That is well defined as long as the device object itself was not
    // created const. Record is complete in this source file alone, which is why the body of this
    // template lives here too.
    Record entry(const_cast<GfxDeviceRecorder&>(*this), name, query);
    entry.Args(pairs...);
    entry.Commit();
}

// While the base constructor runs, the recorder part doesn't exist yet and virtual calls reach the
// base versions, so work done there leaves no lines. The same goes for the base destructor.
GfxDeviceRecorder::GfxDeviceRecorder(MemLabelId label) : GfxDeviceNull(label) {}

// Returns copies of the logged lines in their logged order, minus the queries. The result is a
// snapshot: operations logged later don't show up in it. Code that reads state more or less often
// still yields the same list of operations, apart from the pointer numbers that queries may use
// up.
std::vector<std::string> GfxDeviceRecorder::GetOperations() const
{
    std::vector<std::string> operations;
    for (const std::string& line : m_Log)
        if (line.empty() || line[0] != '?')
            operations.push_back(line);
    return operations;
}

// Swaps an address for a short name that does not vary with where memory happens to be, so that
// logs of two runs can be compared. Numbers are given in order of first appearance: the first new
// pointer is p1, the next p2, and p1 again when the first returns. The name belongs to the
// address, not to the object, so an object later created at the same address inherits it.
std::string GfxDeviceRecorder::NameOf(const void* pointer)
{
    // Null is answered before the table is touched, so it uses up no number.
    if (pointer == nullptr)
        return "null";
    std::lock_guard<std::mutex> lock(m_LogMutex);
    // The new number is worked out from the size before the insertion, so with two names stored
    // the next is 2 + 1 = 3. If the address is already there, emplace leaves the stored number
    // alone and returns its entry, which makes one call serve both cases.
    auto inserted = m_Names.emplace(pointer, static_cast<int>(m_Names.size()) + 1);
    return "p" + std::to_string(inserted.first->second);
}

void GfxDeviceRecorder::InvalidateState()
{
    Log("InvalidateState", false);
    // The GfxDeviceNull:: prefix makes this a direct call of the base body. Without it the call
    // would dispatch back to this override, log again and recurse without end. The same is true of
    // the calls that close the other overrides.
    GfxDeviceNull::InvalidateState();
}

void GfxDeviceRecorder::BeforePluginRender()
{
    Log("BeforePluginRender", false);
    GfxDeviceNull::BeforePluginRender();
}

void GfxDeviceRecorder::AfterPluginRender()
{
    Log("AfterPluginRender", false);
    GfxDeviceNull::AfterPluginRender();
}

// Not const, so its line has no '?' and stays in GetOperations although the method reads like a
// getter. The pointer it returns is not in the line, because the line is finished before the base
// is asked; this holds for the results of the other overrides too.
void* GfxDeviceRecorder::GetNativeDevicePointer()
{
    Log("GetNativeDevicePointer", false);
    return GfxDeviceNull::GetNativeDevicePointer();
}

void GfxDeviceRecorder::SetGraphicsCapsInt(int value)
{
    Log("SetGraphicsCapsInt", false, "value", value);
    GfxDeviceNull::SetGraphicsCapsInt(value);
}

void GfxDeviceRecorder::SetMaxBufferedFrames(int count)
{
    // Labels are plain string literals. Renaming the parameter leaves the log text as it was,
    // while editing the literal changes the text that readers of the log compare against.
    Log("SetMaxBufferedFrames", false, "count", count);
    GfxDeviceNull::SetMaxBufferedFrames(count);
}

void GfxDeviceRecorder::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil)
{
    // The flags print as a decimal number, so a mask with the lowest three bits set shows as 7. A
    // full line reads "Clear(clearFlags=7, color=(0,0,0,1), depth=1, stencil=0)". Colour, depth
    // and stencil are written whether or not the flags select them.
    Log("Clear", false, "clearFlags", clearFlags, "color", color, "depth", depth, "stencil", stencil);
    GfxDeviceNull::Clear(clearFlags, color, depth, stencil);
}

void GfxDeviceRecorder::SetInvertProjectionMatrix(bool invert)
{
    Log("SetInvertProjectionMatrix", false, "invert", invert);
    GfxDeviceNull::SetInvertProjectionMatrix(invert);
}

void GfxDeviceRecorder::BlendBarrier()
{
    Log("BlendBarrier", false);
    GfxDeviceNull::BlendBarrier();
}

int GfxDeviceRecorder::GetRenderJobCount() const
{
    // Marked as a query, so the log holds "?GetRenderJobCount()". The entry is there for someone
    // reading m_Log as a whole, and GetOperations passes over it.
    Log("GetRenderJobCount", true);
    return GfxDeviceNull::GetRenderJobCount();
}

int GfxDeviceRecorder::GetRenderJobMinBatch() const
{
    Log("GetRenderJobMinBatch", true);
    return GfxDeviceNull::GetRenderJobMinBatch();
}

DeviceBlendState* GfxDeviceRecorder::CreateBlendState(const GfxBlendState& state)
{
    // The requested state is logged as bytes and the created object not at all. Its number first
    // appears when it is bound: with no new pointer in between, the first state passed to
    // SetBlendState gets the next free p number. To match a state object with its description,
    // follow the order of creation and first use.
    Log("CreateBlendState", false, "state", state);
    return GfxDeviceNull::CreateBlendState(state);
}

DeviceDepthState* GfxDeviceRecorder::CreateDepthState(const GfxDepthState& state)
{
    Log("CreateDepthState", false, "state", state);
    return GfxDeviceNull::CreateDepthState(state);
}

DeviceStencilState* GfxDeviceRecorder::CreateStencilState(const GfxStencilState& state)
{
    Log("CreateStencilState", false, "state", state);
    return GfxDeviceNull::CreateStencilState(state);
}

DeviceRasterState* GfxDeviceRecorder::CreateRasterState(const GfxRasterState& state)
{
    Log("CreateRasterState", false, "state", state);
    return GfxDeviceNull::CreateRasterState(state);
}

void GfxDeviceRecorder::SetBlendState(const DeviceBlendState* state)
{
    // Shows which state object is bound, not its contents; those are in the creation line. Binding
    // the same object twice gives two identical lines, since the recorder does not filter repeats.
    Log("SetBlendState", false, "state", state);
    GfxDeviceNull::SetBlendState(state);
}

void GfxDeviceRecorder::SetRasterState(const DeviceRasterState* state)
{
    Log("SetRasterState", false, "state", state);
    GfxDeviceNull::SetRasterState(state);
}

void GfxDeviceRecorder::SetDepthState(const DeviceDepthState* state)
{
    Log("SetDepthState", false, "state", state);
    GfxDeviceNull::SetDepthState(state);
}

void GfxDeviceRecorder::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    // Logs the object together with the reference value, while SetStencilReference below logs a
    // change of the value alone. Someone looking for the reference in force has to consider both
    // lines and take the later one.
    Log("SetStencilState", false, "state", state, "stencilRef", stencilRef);
    GfxDeviceNull::SetStencilState(state, stencilRef);
}

void GfxDeviceRecorder::SetStencilReference(int stencilRef)
{
    Log("SetStencilReference", false, "stencilRef", stencilRef);
    GfxDeviceNull::SetStencilReference(stencilRef);
}

void GfxDeviceRecorder::SetSRGBWrite(bool enable)
{
    Log("SetSRGBWrite", false, "enable", enable);
    GfxDeviceNull::SetSRGBWrite(enable);
}

bool GfxDeviceRecorder::GetSRGBWrite()
{
    // Reading the flag counts as an operation, since the method is not const. GetWireframe below
    // is const and is logged as a query, so these two similar getters differ in whether
    // GetOperations shows them.
    Log("GetSRGBWrite", false);
    return GfxDeviceNull::GetSRGBWrite();
}

void GfxDeviceRecorder::SetUserBackfaceMode(bool enable)
{
    Log("SetUserBackfaceMode", false, "enable", enable);
    GfxDeviceNull::SetUserBackfaceMode(enable);
}

void GfxDeviceRecorder::SetForceCullMode(int cullMode)
{
    Log("SetForceCullMode", false, "cullMode", cullMode);
    GfxDeviceNull::SetForceCullMode(cullMode);
}

void GfxDeviceRecorder::SetWireframe(bool wire)
{
    Log("SetWireframe", false, "wire", wire);
    GfxDeviceNull::SetWireframe(wire);
}

bool GfxDeviceRecorder::GetWireframe() const
{
    Log("GetWireframe", true);
    return GfxDeviceNull::GetWireframe();
}

void GfxDeviceRecorder::SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformTypeBits)
{
    // The matrix is written out in full and not as a pointer number, so the line stays meaningful
    // after the caller's matrix has changed or gone out of scope. The type bits follow in decimal.
    Log("SetWorldMatrixAndType", false, "matrix", matrix, "transformTypeBits", transformTypeBits);
    GfxDeviceNull::SetWorldMatrixAndType(matrix, transformTypeBits);
}

void GfxDeviceRecorder::SetWorldMatrix(const Matrix4x4f& matrix)
{
    Log("SetWorldMatrix", false, "matrix", matrix);
    GfxDeviceNull::SetWorldMatrix(matrix);
}

void GfxDeviceRecorder::SetViewMatrix(const Matrix4x4f& matrix)
{
    Log("SetViewMatrix", false, "matrix", matrix);
    GfxDeviceNull::SetViewMatrix(matrix);
}

void GfxDeviceRecorder::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    Log("SetProjectionMatrix", false, "matrix", matrix);
    GfxDeviceNull::SetProjectionMatrix(matrix);
}

void GfxDeviceRecorder::UpdateViewProjectionMatrix()
{
    Log("UpdateViewProjectionMatrix", false);
    GfxDeviceNull::UpdateViewProjectionMatrix();
}

const Matrix4x4f& GfxDeviceRecorder::GetStereoViewProjectionMatrix(int eye)
{
    // Without '?', as the method is not const, in contrast to the matrix getters further down.
    // What comes back is the base's reference, passed on without a copy, so its lifetime is
    // whatever the base gives it.
    Log("GetStereoViewProjectionMatrix", false, "eye", eye);
    return GfxDeviceNull::GetStereoViewProjectionMatrix(eye);
}

void GfxDeviceRecorder::SetStereoMatrix(int eye, int kind, const Matrix4x4f& matrix)
{
    Log("SetStereoMatrix", false, "eye", eye, "kind", kind, "matrix", matrix);
    GfxDeviceNull::SetStereoMatrix(eye, kind, matrix);
}

bool GfxDeviceRecorder::GetStereoMatrix(int eye, int kind, Matrix4x4f& out) const
{
    // Fills the Record by hand because Log would write the sixteen numbers that out happens to
    // hold before the call. The bool result isn't logged, so a lookup that fails looks the same as
    // one that succeeds.
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetStereoMatrix", true);
    entry.Arg("eye", eye);
    entry.Arg("kind", kind);
    entry.Out("out");
    entry.Commit();
    return GfxDeviceNull::GetStereoMatrix(eye, kind, out);
}

void GfxDeviceRecorder::SetStereoViewport(int eye, const RectInt& rect)
{
    // The rectangle is written per eye. For the right half of a 1280 by 720 target the line would
    // be "SetStereoViewport(eye=1, rect=(640,0,640,720))".
    Log("SetStereoViewport", false, "eye", eye, "rect", rect);
    GfxDeviceNull::SetStereoViewport(eye, rect);
}

void GfxDeviceRecorder::SetStereoConstants(const GfxStereoScissors& scissors)
{
    Log("SetStereoConstants", false, "scissors", scissors);
    GfxDeviceNull::SetStereoConstants(scissors);
}

void GfxDeviceRecorder::SetViewportArray(uint32_t first, uint32_t second, uint32_t third, uint64_t fourth)
{
    // The first three values are 32-bit and the last is 64-bit; each goes to an unsigned overload
    // of its own width, so the last one prints in full instead of being cut to 32 bits.
    Log("SetViewportArray", false, "first", first, "second", second, "third", third, "fourth", fourth);
    GfxDeviceNull::SetViewportArray(first, second, third, fourth);
}

void GfxDeviceRecorder::SetStereoActiveEye(int eyeMask)
{
    Log("SetStereoActiveEye", false, "eyeMask", eyeMask);
    GfxDeviceNull::SetStereoActiveEye(eyeMask);
}

void GfxDeviceRecorder::PushStereoMatrices()
{
    // Push and pop leave one bare line each. The recorder keeps no depth of its own, so whether
    // they balance has to be worked out by counting the lines.
    Log("PushStereoMatrices", false);
    GfxDeviceNull::PushStereoMatrices();
}

void GfxDeviceRecorder::PopStereoMatrices()
{
    Log("PopStereoMatrices", false);
    GfxDeviceNull::PopStereoMatrices();
}

const Matrix4x4f& GfxDeviceRecorder::GetWorldViewMatrix() const
{
    // Logs that the matrix was read, not what it contained. Like the three getters that follow, it
    // passes the base's reference straight through, so callers see the base's own storage and no
    // copy held by the recorder.
    Log("GetWorldViewMatrix", true);
    return GfxDeviceNull::GetWorldViewMatrix();
}

const Matrix4x4f& GfxDeviceRecorder::GetWorldMatrix() const
{
    Log("GetWorldMatrix", true);
    return GfxDeviceNull::GetWorldMatrix();
}

const Matrix4x4f& GfxDeviceRecorder::GetViewMatrix() const
{
    Log("GetViewMatrix", true);
    return GfxDeviceNull::GetViewMatrix();
}

const Matrix4x4f& GfxDeviceRecorder::GetProjectionMatrix() const
{
    Log("GetProjectionMatrix", true);
    return GfxDeviceNull::GetProjectionMatrix();
}

const Matrix4x4f& GfxDeviceRecorder::GetDeviceProjectionMatrix() const
{
    Log("GetDeviceProjectionMatrix", true);
    return GfxDeviceNull::GetDeviceProjectionMatrix();
}

void GfxDeviceRecorder::CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool clipDepthMinusOneToOne,
                                                        bool invertY) const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CalculateDeviceProjectionMatrix", true);
    // The matrix is taken by non-const reference and shown as "out", so what the caller passed in
    // is not in the log. The two flags are written with their values, which makes the conversion
    // asked for visible: "?CalculateDeviceProjectionMatrix(matrix=out,
    // clipDepthMinusOneToOne=true, invertY=false)".
    entry.Out("matrix");
    entry.Arg("clipDepthMinusOneToOne", clipDepthMinusOneToOne);
    entry.Arg("invertY", invertY);
    entry.Commit();
    GfxDeviceNull::CalculateDeviceProjectionMatrix(matrix, clipDepthMinusOneToOne, invertY);
}

void GfxDeviceRecorder::SetFrontFaceFlip(bool flip)
{
    Log("SetFrontFaceFlip", false, "flip", flip);
    GfxDeviceNull::SetFrontFaceFlip(flip);
}

void GfxDeviceRecorder::SetViewport(const RectInt& rect)
{
    Log("SetViewport", false, "rect", rect);
    GfxDeviceNull::SetViewport(rect);
}

RectInt GfxDeviceRecorder::GetViewport() const
{
    Log("GetViewport", true);
    return GfxDeviceNull::GetViewport();
}

RectInt GfxDeviceRecorder::GetViewportForRendering() const
{
    Log("GetViewportForRendering", true);
    return GfxDeviceNull::GetViewportForRendering();
}

void GfxDeviceRecorder::SetScissorRect(const RectInt& rect)
{
    // Setting a rectangle and DisableScissor are separate lines, and neither mentions the other.
    // To know the scissor at a given draw, look back for whichever of the two came last.
    Log("SetScissorRect", false, "rect", rect);
    GfxDeviceNull::SetScissorRect(rect);
}

void GfxDeviceRecorder::DisableScissor()
{
    Log("DisableScissor", false);
    GfxDeviceNull::DisableScissor();
}

bool GfxDeviceRecorder::IsScissorEnabled() const
{
    Log("IsScissorEnabled", true);
    return GfxDeviceNull::IsScissorEnabled();
}

RectInt GfxDeviceRecorder::GetScissorRect() const
{
    Log("GetScissorRect", true);
    return GfxDeviceNull::GetScissorRect();
}

void GfxDeviceRecorder::SetTextures(ShaderType stage, int count, const TextureBinding* textures)
{
    // Log has no way to pass a length with a pointer and would print just the array's number, so
    // arrays are written by hand. With two bindings the line holds "count=2, textures=[{unit=0
    // sampler=0 tex5} {unit=1 sampler=2 tex9}]". If textures is null it reads "count=2,
    // textures=[]", and keeping count in the line shows the mismatch.
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetTextures", false);
    entry.Arg("stage", stage);
    entry.Arg("count", count);
    entry.Array("textures", textures, count);
    entry.Commit();
    GfxDeviceNull::SetTextures(stage, count, textures);
}

void GfxDeviceRecorder::SetInlineSamplers(ShaderType stage, int count, const uint64_t* samplers)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetInlineSamplers", false);
    entry.Arg("stage", stage);
    entry.Arg("count", count);
    // Samplers are 64-bit values here and print as decimal numbers, not as the hex bytes used for
    // a GfxSamplerDesc, so the two forms can't be compared as text.
    entry.Array("samplers", samplers, count);
    entry.Commit();
    GfxDeviceNull::SetInlineSamplers(stage, count, samplers);
}

void GfxDeviceRecorder::SetTextureParams(TextureID texture, const GfxSamplerDesc& sampler)
{
    Log("SetTextureParams", false, "texture", texture, "sampler", sampler);
    GfxDeviceNull::SetTextureParams(texture, sampler);
}

void GfxDeviceRecorder::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    // A property sheet passed by reference has no Write overload and prints as "{...}". The line
    // records that the sheet was set and through which of the two entry points, Copied or Shared,
    // but not the properties in it.
    Log("SetShaderPropertiesCopied", false, "properties", properties);
    GfxDeviceNull::SetShaderPropertiesCopied(properties);
}

void GfxDeviceRecorder::SetShaderPropertiesShared(const ShaderPropertySheet& properties)
{
    Log("SetShaderPropertiesShared", false, "properties", properties);
    GfxDeviceNull::SetShaderPropertiesShared(properties);
}

GpuProgram* GfxDeviceRecorder::CreateGpuProgram(int programType, const uint8_t* data, size_t size,
                                                GpuProgramCreationOutput& output)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CreateGpuProgram", false);
    entry.Arg("programType", programType);
    // Program code is shown by address number and size, not by content. Identical code loaded at
    // two addresses therefore gets two names, and different code placed at one address after
    // another gets the same name.
    entry.Arg("data", data);
    entry.Arg("size", size);
    entry.Out("output");
    entry.Commit();
    return GfxDeviceNull::CreateGpuProgram(programType, data, size, output);
}

void GfxDeviceRecorder::SetShadersMainThread(ShaderSubProgram* const programs[kShaderTypeCount],
                                             const ShaderPropertySheet* material, const ShaderPropertySheet* context)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetShadersMainThread", false);
    // The parameter is written as an array but reaches the function as a plain pointer, so the
    // length has to come from kShaderTypeCount. The caller must supply that many entries; a stage
    // without a program is a null entry and prints as "null", which keeps the positions of the
    // others.
    entry.Array("programs", programs, kShaderTypeCount);
    // Here the sheets come as pointers, so they print as a number or "null", not as the "{...}"
    // that the by-reference setters above give. That shows which sheet was used and whether it was
    // the same one as before.
    entry.Arg("material", material);
    entry.Arg("context", context);
    entry.Commit();
    GfxDeviceNull::SetShadersMainThread(programs, material, context);
}

bool GfxDeviceRecorder::IsShaderActive(ShaderType stage) const
{
    Log("IsShaderActive", true, "stage", stage);
    return GfxDeviceNull::IsShaderActive(stage);
}

void GfxDeviceRecorder::DestroyGpuProgramParameters(GpuProgramParamRecord* parameters)
{
    // A pointer about to be destroyed is named before the base gets it, while the argument still
    // identifies the object. NameOf uses nothing but the address, and the number stays in the
    // table afterwards, so this line can be matched with earlier ones.
    Log("DestroyGpuProgramParameters", false, "parameters", parameters);
    GfxDeviceNull::DestroyGpuProgramParameters(parameters);
}

void GfxDeviceRecorder::DestroyGpuProgram(GpuProgram* program)
{
    Log("DestroyGpuProgram", false, "program", program);
    GfxDeviceNull::DestroyGpuProgram(program);
}

void GfxDeviceRecorder::DestroySubProgram(ShaderSubProgram* program)
{
    Log("DestroySubProgram", false, "program", program);
    GfxDeviceNull::DestroySubProgram(program);
}

void GfxDeviceRecorder::UpdateConstantBuffer(int32_t id, const void* data, uint32_t size)
{
    // The data appears as an address number. Two updates from one reused block print the same line
    // even when the bytes differ, so the log shows that a buffer was updated and with what size,
    // not what was put in it.
    Log("UpdateConstantBuffer", false, "id", id, "data", data, "size", size);
    GfxDeviceNull::UpdateConstantBuffer(id, data, size);
}

void GfxDeviceRecorder::SetConstantBufferBindings(const int32_t* bufferIds, const int32_t* bindings, int count)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetConstantBufferBindings", false);
    // Both arrays are written with the same count, so entry i of bufferIds and entry i of bindings
    // can be read side by side: "bufferIds=[11 12], bindings=[0 3], count=2".
    entry.Array("bufferIds", bufferIds, count);
    entry.Array("bindings", bindings, count);
    entry.Arg("count", count);
    entry.Commit();
    GfxDeviceNull::SetConstantBufferBindings(bufferIds, bindings, count);
}

void GfxDeviceRecorder::AllocateScratchConstantBuffers(void** outBlocks, const uint32_t* sizes, int count)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "AllocateScratchConstantBuffers", false);
    // The block pointers are results, and the caller's array may be uninitialised, so its entries
    // must not be read here. They become visible in the release line below, where the same kind of
    // array is an input and is written out in full.
    entry.Out("outBlocks");
    entry.Array("sizes", sizes, count);
    entry.Arg("count", count);
    entry.Commit();
    GfxDeviceNull::AllocateScratchConstantBuffers(outBlocks, sizes, count);
}

void GfxDeviceRecorder::ReleaseScratchConstantBuffers(JobFence& fence, void* const* blocks, const int32_t* ids,
                                                      const uint32_t* sizes, int count)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ReleaseScratchConstantBuffers", false);
    // The fence is a non-const reference that the base may change, so the line shows its state on
    // entry: "none" for a null fence, else "fence". The three arrays after it share one count and
    // line up by position.
    entry.Arg("fence", fence);
    entry.Array("blocks", blocks, count);
    entry.Array("ids", ids, count);
    entry.Array("sizes", sizes, count);
    entry.Arg("count", count);
    entry.Commit();
    GfxDeviceNull::ReleaseScratchConstantBuffers(fence, blocks, ids, sizes, count);
}

GfxBuffer* GfxDeviceRecorder::CreateBuffer(const GfxBufferDesc& desc)
{
    // Logs the request and not the buffer. The new buffer's number shows up in the first line that
    // takes it as an argument, such as InitializeBuffer.
    Log("CreateBuffer", false, "desc", desc);
    return GfxDeviceNull::CreateBuffer(desc);
}

void GfxDeviceRecorder::InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    Log("InitializeBuffer", false, "buffer", buffer, "data", data, "flags", flags);
    GfxDeviceNull::InitializeBuffer(buffer, data, flags);
}

GfxBuffer* GfxDeviceRecorder::CreateBufferSimple(DynamicVBOScratchMemory*& outScratch, uint64_t size, uint32_t target,
                                                 uint32_t mode)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CreateBufferSimple", false);
    // The scratch object is a reference to a pointer that the call sets, so its old value would
    // mislead. RebindScratchMemoryBuffer below takes the pointer by value and shows its number.
    entry.Out("outScratch");
    entry.Arg("size", size);
    entry.Arg("target", target);
    entry.Arg("mode", mode);
    entry.Commit();
    return GfxDeviceNull::CreateBufferSimple(outScratch, size, target, mode);
}

void* GfxDeviceRecorder::RebindScratchMemoryBuffer(DynamicVBOScratchMemory* scratch, GfxBuffer* buffer, uint64_t size)
{
    Log("RebindScratchMemoryBuffer", false, "scratch", scratch, "buffer", buffer, "size", size);
    return GfxDeviceNull::RebindScratchMemoryBuffer(scratch, buffer, size);
}

void* GfxDeviceRecorder::BeginBufferWriteWhole(GfxBuffer* buffer)
{
    // The address handed back for writing is not logged, and what the caller stores through it
    // does not pass through the recorder. Of such an upload the log has the begin line and, from
    // EndBufferWrite, the number of bytes reported as written.
    Log("BeginBufferWriteWhole", false, "buffer", buffer);
    return GfxDeviceNull::BeginBufferWriteWhole(buffer);
}

void GfxDeviceRecorder::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    Log("UpdateBuffer", false, "buffer", buffer, "data", data, "flags", flags);
    GfxDeviceNull::UpdateBuffer(buffer, data, flags);
}

void GfxDeviceRecorder::UpdateBufferRanges(GfxBuffer* buffer, const GfxBufferUpdateRange* ranges, int rangeCount,
                                           uint32_t first, uint32_t end)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "UpdateBufferRanges", false);
    entry.Arg("buffer", buffer);
    // GfxBufferUpdateRange has no Write overload in this file, so the ranges show as placeholders:
    // two of them print as "ranges=[{...} {...}]". Their number can be read from the list, their
    // offsets can't.
    entry.Array("ranges", ranges, rangeCount);
    entry.Arg("rangeCount", rangeCount);
    entry.Arg("first", first);
    entry.Arg("end", end);
    entry.Commit();
    GfxDeviceNull::UpdateBufferRanges(buffer, ranges, rangeCount, first, end);
}

void* GfxDeviceRecorder::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    // Here the offset comes before the size. SetComputeBufferData and GetComputeBufferData further
    // down have them the other way round, and both are size_t, so the compiler won't notice a swap
    // when such a line is copied.
    Log("BeginBufferWrite", false, "buffer", buffer, "offset", offset, "size", size);
    return GfxDeviceNull::BeginBufferWrite(buffer, offset, size);
}

void GfxDeviceRecorder::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    Log("EndBufferWrite", false, "buffer", buffer, "bytesWritten", bytesWritten);
    GfxDeviceNull::EndBufferWrite(buffer, bytesWritten);
}

void GfxDeviceRecorder::DeleteBuffer(GfxBuffer* buffer)
{
    Log("DeleteBuffer", false, "buffer", buffer);
    GfxDeviceNull::DeleteBuffer(buffer);
}

void GfxDeviceRecorder::DrawBuffersBatch(const GfxDrawBuffersBatch& batch)
{
    // A whole batch is reduced to one "{...}" line, so unlike DrawBuffers below, the number of
    // draws, the buffers and the ranges in it can't be read from the log.
    Log("DrawBuffersBatch", false, "batch", batch);
    GfxDeviceNull::DrawBuffersBatch(batch);
}

VertexDeclaration* GfxDeviceRecorder::GetVertexDeclaration(const VertexChannelsInfo& channels)
{
    Log("GetVertexDeclaration", false, "channels", channels);
    return GfxDeviceNull::GetVertexDeclaration(channels);
}

GfxBuffer* GfxDeviceRecorder::GetDefaultVertexBuffer(int kind, uint32_t vertexCount)
{
    Log("GetDefaultVertexBuffer", false, "kind", kind, "vertexCount", vertexCount);
    return GfxDeviceNull::GetDefaultVertexBuffer(kind, vertexCount);
}

void GfxDeviceRecorder::DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                                    const uint32_t* vertexStrides, int streamCount, const DrawBuffersRange* ranges,
                                    int rangeCount, VertexDeclaration* vertexDecl)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "DrawBuffers", false);
    entry.Arg("indexBuffer", indexBuffer);
    entry.Arg("indexStride", indexStride);
    // Buffers and strides have one entry per vertex stream and ranges one per draw, hence the two
    // different counts. Using rangeCount for the stream arrays would read past their ends. One
    // indexed range of 36 indices reads "ranges=[{top=0 first=0 indices=36 base=0 firstVertex=0
    // vertices=24 instances=1}], rangeCount=1".
    entry.Array("vertexBuffers", vertexBuffers, streamCount);
    entry.Array("vertexStrides", vertexStrides, streamCount);
    entry.Arg("streamCount", streamCount);
    entry.Array("ranges", ranges, rangeCount);
    entry.Arg("rangeCount", rangeCount);
    entry.Arg("vertexDecl", vertexDecl);
    entry.Commit();
    GfxDeviceNull::DrawBuffers(indexBuffer, indexStride, vertexBuffers, vertexStrides, streamCount, ranges, rangeCount,
                               vertexDecl);
}

void GfxDeviceRecorder::DrawBuffersIndirect(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers,
                                            const uint32_t* vertexStrides, int streamCount, int topology,
                                            GfxBuffer* argsBuffer, uint32_t argsOffset, VertexDeclaration* vertexDecl)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "DrawBuffersIndirect", false);
    entry.Arg("indexBuffer", indexBuffer);
    entry.Array("vertexBuffers", vertexBuffers, streamCount);
    entry.Array("vertexStrides", vertexStrides, streamCount);
    entry.Arg("streamCount", streamCount);
    entry.Arg("topology", topology);
    // In an indirect draw the counts come from a buffer, so the line gives that buffer's number
    // and the byte offset in place of index, vertex and instance counts.
    entry.Arg("argsBuffer", argsBuffer);
    entry.Arg("argsOffset", argsOffset);
    entry.Arg("vertexDecl", vertexDecl);
    entry.Commit();
    GfxDeviceNull::DrawBuffersIndirect(indexBuffer, vertexBuffers, vertexStrides, streamCount, topology, argsBuffer,
                                       argsOffset, vertexDecl);
}

GeometryBufferRef GfxDeviceRecorder::AllocateDynamicGeometrySpace(int kind, uint32_t elementCount, uint32_t elementSize)
{
    // The returned piece of buffer isn't in this line. It can be recognised later in
    // DrawGeometryJobBuffers, where a reference is written as buffer, kind and offset.
    Log("AllocateDynamicGeometrySpace", false, "kind", kind, "elementCount", elementCount, "elementSize", elementSize);
    return GfxDeviceNull::AllocateDynamicGeometrySpace(kind, elementCount, elementSize);
}

void GfxDeviceRecorder::DrawGeometryJobBuffers(const GeometryBufferRef& vertexRef, uint32_t vertexStride,
                                               const GeometryBufferRef& indexRef, uint32_t indexSize,
                                               GeometryJobFenceNumber fence, const DrawBuffersRange* ranges,
                                               int rangeCount, VertexDeclaration* vertexDecl)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "DrawGeometryJobBuffers", false);
    entry.Arg("vertexRef", vertexRef);
    entry.Arg("vertexStride", vertexStride);
    entry.Arg("indexRef", indexRef);
    entry.Arg("indexSize", indexSize);
    // The draw carries the number of the geometry job it depends on. The same value in an earlier
    // schedule line or a later wait line ties the three together as far as their texts show it.
    entry.Arg("fence", fence);
    entry.Array("ranges", ranges, rangeCount);
    entry.Arg("rangeCount", rangeCount);
    entry.Arg("vertexDecl", vertexDecl);
    entry.Commit();
    GfxDeviceNull::DrawGeometryJobBuffers(vertexRef, vertexStride, indexRef, indexSize, fence, ranges, rangeCount,
                                          vertexDecl);
}

void GfxDeviceRecorder::ScheduleGeometryJobs(JobFunc jobFunction, const GeometryJobRequest* requests, int count)
{
    // Requests are logged as a pointer number, not as an array, so the line tells how many there
    // are but nothing about them. The job function prints as "fn" or "null".
    Log("ScheduleGeometryJobs", false, "jobFunction", jobFunction, "requests", requests, "count", count);
    GfxDeviceNull::ScheduleGeometryJobs(jobFunction, requests, count);
}

void GfxDeviceRecorder::ScheduleDynamicVBOGeometryJobs(GeometryJobFenceNumber fence, JobForEachFunc itemFunction,
                                                       JobFunc releaseFunction, DynamicVBOGeometryJobData* jobData,
                                                       uint32_t itemCount, const GeometryBufferRef* vertexRef,
                                                       const GeometryBufferRef* indexRef)
{
    // The two buffer references are pointers here, so they print as a number or "null" and not in
    // the "{p4 kind=0 offset=0}" form of DrawGeometryJobBuffers. A job that has no index data to
    // fill can be recognised by "indexRef=null".
    Log("ScheduleDynamicVBOGeometryJobs", false, "fence", fence, "itemFunction", itemFunction, "releaseFunction",
        releaseFunction, "jobData", jobData, "itemCount", itemCount, "vertexRef", vertexRef, "indexRef", indexRef);
    GfxDeviceNull::ScheduleDynamicVBOGeometryJobs(fence, itemFunction, releaseFunction, jobData, itemCount, vertexRef,
                                                  indexRef);
}

void GfxDeviceRecorder::WaitOnGeometryJob(GeometryJobFenceNumber& fence)
{
    // The fence is passed by non-const reference; writing the line first captures the value that
    // is being waited for, before the base has a chance to change it.
    Log("WaitOnGeometryJob", false, "fence", fence);
    GfxDeviceNull::WaitOnGeometryJob(fence);
}

void GfxDeviceRecorder::FinishPendingGeometryJobs()
{
    Log("FinishPendingGeometryJobs", false);
    GfxDeviceNull::FinishPendingGeometryJobs();
}

void GfxDeviceRecorder::WaitOnAllGeometryJobs(uint32_t count)
{
    Log("WaitOnAllGeometryJobs", false, "count", count);
    GfxDeviceNull::WaitOnAllGeometryJobs(count);
}

bool GfxDeviceRecorder::BeginDynamicBatching(uint32_t shaderChannels, uint32_t callerValue, uint32_t vertexStride,
                                             VertexDeclaration* vertexDecl, uint32_t vertexCount, uint32_t indexCount,
                                             int topology)
{
    // Opens a batch whose meshes follow as DynamicBatchMesh lines, up to EndDynamicBatching. The
    // vertex and index counts here are those announced for the batch; the mesh lines carry their
    // own, and adding those up lets the two be compared. The bool result is not logged.
    Log("BeginDynamicBatching", false, "shaderChannels", shaderChannels, "callerValue", callerValue, "vertexStride",
        vertexStride, "vertexDecl", vertexDecl, "vertexCount", vertexCount, "indexCount", indexCount, "topology",
        topology);
    return GfxDeviceNull::BeginDynamicBatching(shaderChannels, callerValue, vertexStride, vertexDecl, vertexCount,
                                               indexCount, topology);
}

void GfxDeviceRecorder::DynamicBatchMesh(const Matrix4x4f& matrix, const uint8_t* vertexData, uint32_t firstVertex,
                                         uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                                         const VertexChannelsInfo& sourceChannels, uint32_t transformFlags)
{
    // The matrix and the source channels are written by value, the vertices and indices by
    // address. A mesh that moves changes this line, while a mesh whose vertices were edited in
    // place does not.
    Log("DynamicBatchMesh", false, "matrix", matrix, "vertexData", vertexData, "firstVertex", firstVertex,
        "vertexCount", vertexCount, "indices", indices, "indexCount", indexCount, "sourceChannels", sourceChannels,
        "transformFlags", transformFlags);
    GfxDeviceNull::DynamicBatchMesh(matrix, vertexData, firstVertex, vertexCount, indices, indexCount, sourceChannels,
                                    transformFlags);
}

void GfxDeviceRecorder::EndDynamicBatching(int transformType)
{
    Log("EndDynamicBatching", false, "transformType", transformType);
    GfxDeviceNull::EndDynamicBatching(transformType);
}

void GfxDeviceRecorder::AddSetPassCallStat()
{
    Log("AddSetPassCallStat", false);
    GfxDeviceNull::AddSetPassCallStat();
}

void GfxDeviceRecorder::ReleaseSharedMeshData(ThreadSharedObject* data)
{
    Log("ReleaseSharedMeshData", false, "data", data);
    GfxDeviceNull::ReleaseSharedMeshData(data);
}

void GfxDeviceRecorder::ReleaseSharedTextureData(ThreadSharedObject* data)
{
    Log("ReleaseSharedTextureData", false, "data", data);
    GfxDeviceNull::ReleaseSharedTextureData(data);
}

void GfxDeviceRecorder::ReleaseThreadSharedObject(ThreadSharedObject* object)
{
    Log("ReleaseThreadSharedObject", false, "object", object);
    GfxDeviceNull::ReleaseThreadSharedObject(object);
}

GfxGPUFence* GfxDeviceRecorder::CreateGPUFence()
{
    // Creates without naming: the fence's number first appears when InsertGPUFence or a wait takes
    // it. CreateAndInsertGPUFence puts both steps into a single line, so code using that form logs
    // one operation fewer.
    Log("CreateGPUFence", false);
    return GfxDeviceNull::CreateGPUFence();
}

void GfxDeviceRecorder::InsertGPUFence(GfxGPUFence* fence)
{
    Log("InsertGPUFence", false, "fence", fence);
    GfxDeviceNull::InsertGPUFence(fence);
}

GfxGPUFence* GfxDeviceRecorder::CreateAndInsertGPUFence()
{
    Log("CreateAndInsertGPUFence", false);
    return GfxDeviceNull::CreateAndInsertGPUFence();
}

void GfxDeviceRecorder::WaitOnGPUFence(GfxGPUFence* fence)
{
    Log("WaitOnGPUFence", false, "fence", fence);
    GfxDeviceNull::WaitOnGPUFence(fence);
}

void GfxDeviceRecorder::WaitOnGPUFenceStage(GfxGPUFence* fence, int stage)
{
    Log("WaitOnGPUFenceStage", false, "fence", fence, "stage", stage);
    GfxDeviceNull::WaitOnGPUFenceStage(fence, stage);
}

void GfxDeviceRecorder::WaitOnGPUFences(GfxGPUFence* const* fences, int count)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "WaitOnGPUFences", false);
    // Fences are listed in the order given, and a null entry shows as "null". The array and its
    // count describe one wait: a list of three fences is one operation, not three.
    entry.Array("fences", fences, count);
    entry.Arg("count", count);
    entry.Commit();
    GfxDeviceNull::WaitOnGPUFences(fences, count);
}

void GfxDeviceRecorder::SkinOnGPU(const GpuSkinningRequest& request)
{
    Log("SkinOnGPU", false, "request", request);
    GfxDeviceNull::SkinOnGPU(request);
}

void GfxDeviceRecorder::ApplyBlendShape(const GpuBlendShapeRequest& request)
{
    Log("ApplyBlendShape", false, "request", request);
    GfxDeviceNull::ApplyBlendShape(request);
}

void GfxDeviceRecorder::ReleaseSkinningData(GpuSkinningData* data)
{
    Log("ReleaseSkinningData", false, "data", data);
    GfxDeviceNull::ReleaseSkinningData(data);
}

RenderSurfaceHandle GfxDeviceRecorder::CreateRenderColorSurfaceSimple(TextureID texture, int width, int height,
                                                                      int samples, int depth, int dim, uint32_t flags,
                                                                      GraphicsFormat format)
{
    // Logs one pair per parameter of the signature. The surface that comes back is not shown, but
    // the texture ID is, and it is what links this line with other uses of the texture.
    // CreateRenderColorSurface below has the extra mipCount in its line.
    Log("CreateRenderColorSurfaceSimple", false, "texture", texture, "width", width, "height", height, "samples",
        samples, "depth", depth, "dim", dim, "flags", flags, "format", format);
    return GfxDeviceNull::CreateRenderColorSurfaceSimple(texture, width, height, samples, depth, dim, flags, format);
}

RenderSurfaceHandle GfxDeviceRecorder::CreateRenderColorSurface(TextureID texture, int width, int height, int samples,
                                                                int depth, int mipCount, int dim, uint32_t flags,
                                                                GraphicsFormat format)
{
    Log("CreateRenderColorSurface", false, "texture", texture, "width", width, "height", height, "samples", samples,
        "depth", depth, "mipCount", mipCount, "dim", dim, "flags", flags, "format", format);
    return GfxDeviceNull::CreateRenderColorSurface(texture, width, height, samples, depth, mipCount, dim, flags,
                                                   format);
}

RenderSurfaceHandle GfxDeviceRecorder::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
                                                                int depth, int dim, DepthBufferFormat depthFormat,
                                                                uint32_t flags)
{
    Log("CreateRenderDepthSurface", false, "texture", texture, "width", width, "height", height, "samples", samples,
        "depth", depth, "dim", dim, "depthFormat", depthFormat, "flags", flags);
    return GfxDeviceNull::CreateRenderDepthSurface(texture, width, height, samples, depth, dim, depthFormat, flags);
}

void GfxDeviceRecorder::DestroyRenderSurface(RenderSurfaceHandle& surface)
{
    // The handle comes by non-const reference. As the text is finished before the base runs, it
    // shows the surface being destroyed even if the base clears the handle; logging afterwards
    // could print "null".
    Log("DestroyRenderSurface", false, "surface", surface);
    GfxDeviceNull::DestroyRenderSurface(surface);
}

void GfxDeviceRecorder::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    Log("ResolveColorSurface", false, "source", source, "destination", destination);
    GfxDeviceNull::ResolveColorSurface(source, destination);
}

void GfxDeviceRecorder::ResolveDepthIntoTexture(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    Log("ResolveDepthIntoTexture", false, "source", source, "destination", destination);
    GfxDeviceNull::ResolveDepthIntoTexture(source, destination);
}

void GfxDeviceRecorder::SetSurfaceFlags(RenderSurfaceHandle surface)
{
    Log("SetSurfaceFlags", false, "surface", surface);
    GfxDeviceNull::SetSurfaceFlags(surface);
}

void GfxDeviceRecorder::SkipNextRestoreOnActiveTargets()
{
    Log("SkipNextRestoreOnActiveTargets", false);
    GfxDeviceNull::SkipNextRestoreOnActiveTargets();
}

void GfxDeviceRecorder::SkipNextRestoreOnSurface(RenderSurfaceHandle surface)
{
    Log("SkipNextRestoreOnSurface", false, "surface", surface);
    GfxDeviceNull::SkipNextRestoreOnSurface(surface);
}

RenderSurfaceHandle GfxDeviceRecorder::GetActiveRenderColorSurface(int index) const
{
    Log("GetActiveRenderColorSurface", true, "index", index);
    return GfxDeviceNull::GetActiveRenderColorSurface(index);
}

RenderSurfaceHandle GfxDeviceRecorder::GetActiveRenderDepthSurface() const
{
    Log("GetActiveRenderDepthSurface", true);
    return GfxDeviceNull::GetActiveRenderDepthSurface();
}

int GfxDeviceRecorder::GetActiveRenderTargetCount() const
{
    Log("GetActiveRenderTargetCount", true);
    return GfxDeviceNull::GetActiveRenderTargetCount();
}

int GfxDeviceRecorder::GetActiveRenderSurfaces(RenderSurfaceHandle* outColor, RenderSurfaceHandle* outDepth) const
{
    // The two result pointers go through Log, so they appear as numbers for the caller's storage
    // and not as "out". These addresses enter the name table too: if they are new and become p5
    // and p6, the next new surface is p7, even though GetOperations leaves this query line out.
    Log("GetActiveRenderSurfaces", true, "outColor", outColor, "outDepth", outDepth);
    return GfxDeviceNull::GetActiveRenderSurfaces(outColor, outDepth);
}

int GfxDeviceRecorder::GetActiveRenderSurfaceWidth() const
{
    Log("GetActiveRenderSurfaceWidth", true);
    return GfxDeviceNull::GetActiveRenderSurfaceWidth();
}

int GfxDeviceRecorder::GetActiveRenderSurfaceHeight() const
{
    Log("GetActiveRenderSurfaceHeight", true);
    return GfxDeviceNull::GetActiveRenderSurfaceHeight();
}

bool GfxDeviceRecorder::IsActiveRenderTargetBackBuffer() const
{
    Log("IsActiveRenderTargetBackBuffer", true);
    return GfxDeviceNull::IsActiveRenderTargetBackBuffer();
}

RenderSurfaceHandle GfxDeviceRecorder::GetBackBufferColorSurface() const
{
    Log("GetBackBufferColorSurface", true);
    return GfxDeviceNull::GetBackBufferColorSurface();
}

RenderSurfaceHandle GfxDeviceRecorder::GetBackBufferDepthSurface() const
{
    Log("GetBackBufferDepthSurface", true);
    return GfxDeviceNull::GetBackBufferDepthSurface();
}

void GfxDeviceRecorder::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    Log("SetBackBufferColorDepthSurface", false, "color", color, "depth", depth);
    GfxDeviceNull::SetBackBufferColorDepthSurface(color, depth);
}

void GfxDeviceRecorder::UpdateFrameTimingScale(const FrameTimingScale& scale)
{
    Log("UpdateFrameTimingScale", false, "scale", scale);
    GfxDeviceNull::UpdateFrameTimingScale(scale);
}

size_t GfxDeviceRecorder::GetRenderSurfaceRecordSize(bool isColor) const
{
    // Asks for a size and is const, so it is a query, while AllocRenderSurface and
    // DeallocRenderSurface below are operations. An allocation shows nothing but isColor; the
    // record's number appears once it is passed on.
    Log("GetRenderSurfaceRecordSize", true, "isColor", isColor);
    return GfxDeviceNull::GetRenderSurfaceRecordSize(isColor);
}

RenderSurfaceBase* GfxDeviceRecorder::AllocRenderSurface(bool isColor)
{
    Log("AllocRenderSurface", false, "isColor", isColor);
    return GfxDeviceNull::AllocRenderSurface(isColor);
}

void GfxDeviceRecorder::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    Log("DeallocRenderSurface", false, "surface", surface);
    GfxDeviceNull::DeallocRenderSurface(surface);
}

bool GfxDeviceRecorder::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int mipCount,
                                                         GraphicsFormat format)
{
    // The surface is a raw pointer here, and its number matches a handle's if the handle refers to
    // the same address. Success or failure is returned to the caller without being logged.
    Log("CreateColorRenderSurfacePlatform", false, "surface", surface, "mipCount", mipCount, "format", format);
    return GfxDeviceNull::CreateColorRenderSurfacePlatform(surface, mipCount, format);
}

bool GfxDeviceRecorder::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, DepthBufferFormat depthFormat)
{
    Log("CreateDepthRenderSurfacePlatform", false, "surface", surface, "depthFormat", depthFormat);
    return GfxDeviceNull::CreateDepthRenderSurfacePlatform(surface, depthFormat);
}

void GfxDeviceRecorder::DiscardColorSurfaceContents(RenderSurfaceHandle surface, bool flag)
{
    Log("DiscardColorSurfaceContents", false, "surface", surface, "flag", flag);
    GfxDeviceNull::DiscardColorSurfaceContents(surface, flag);
}

void GfxDeviceRecorder::DiscardDepthSurfaceContents(RenderSurfaceHandle surface, bool flag)
{
    Log("DiscardDepthSurfaceContents", false, "surface", surface, "flag", flag);
    GfxDeviceNull::DiscardDepthSurfaceContents(surface, flag);
}

void GfxDeviceRecorder::UpdateColorSurfaceUsage(RenderSurfaceHandle surface, int a, int b, int c, float d)
{
    Log("UpdateColorSurfaceUsage", false, "surface", surface, "a", a, "b", b, "c", c, "d", d);
    GfxDeviceNull::UpdateColorSurfaceUsage(surface, a, b, c, d);
}

void GfxDeviceRecorder::UpdateDepthSurfaceUsage(RenderSurfaceHandle surface, int depthOrStencil, int a, int b, int c,
                                                float d)
{
    Log("UpdateDepthSurfaceUsage", false, "surface", surface, "depthOrStencil", depthOrStencil, "a", a, "b", b, "c", c,
        "d", d);
    GfxDeviceNull::UpdateDepthSurfaceUsage(surface, depthOrStencil, a, b, c, d);
}

void GfxDeviceRecorder::ScaleRenderSurface(RenderSurfaceHandle surface, float widthScale, float heightScale)
{
    Log("ScaleRenderSurface", false, "surface", surface, "widthScale", widthScale, "heightScale", heightScale);
    GfxDeviceNull::ScaleRenderSurface(surface, widthScale, heightScale);
}

void GfxDeviceRecorder::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    Log("DestroyRenderSurfacePlatform", false, "surface", surface);
    GfxDeviceNull::DestroyRenderSurfacePlatform(surface);
}

void GfxDeviceRecorder::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    // Destination comes first in this signature, whereas CopyTexture, CopyBuffer and
    // ResolveColorSurface take the source first. The labels make the line readable either way, but
    // the order matters when arguments are edited.
    Log("CopyRenderSurfaceDesc", false, "destination", destination, "source", source);
    GfxDeviceNull::CopyRenderSurfaceDesc(destination, source);
}

void GfxDeviceRecorder::AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID previousTexture)
{
    Log("AliasRenderSurfacePlatform", false, "surface", surface, "previousTexture", previousTexture);
    GfxDeviceNull::AliasRenderSurfacePlatform(surface, previousTexture);
}

void GfxDeviceRecorder::PrepareSurfaceForUse(RenderSurfaceHandle surface, uint32_t useFlags)
{
    Log("PrepareSurfaceForUse", false, "surface", surface, "useFlags", useFlags);
    GfxDeviceNull::PrepareSurfaceForUse(surface, useFlags);
}

TextureID GfxDeviceRecorder::CreateTextureID()
{
    // The new ID isn't in the line. It shows as "tex" and its number in the first line that uses
    // the texture, and releasing it can appear as FreeTextureID or as DeleteTexture, which are
    // separate operations here.
    Log("CreateTextureID", false);
    return GfxDeviceNull::CreateTextureID();
}

void GfxDeviceRecorder::CreateSurfaceResolveTarget(RenderSurfaceBase* surface)
{
    Log("CreateSurfaceResolveTarget", false, "surface", surface);
    GfxDeviceNull::CreateSurfaceResolveTarget(surface);
}

void GfxDeviceRecorder::FreeTextureID(TextureID texture)
{
    Log("FreeTextureID", false, "texture", texture);
    GfxDeviceNull::FreeTextureID(texture);
}

void GfxDeviceRecorder::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dim)
{
    // The native texture is an intptr_t and prints as a decimal integer, not as a NameOf number.
    // If it holds an address or a driver's name, it can differ from run to run, so an exact
    // comparison of logs has to allow for this argument.
    Log("RegisterNativeTexture", false, "texture", texture, "nativeTexture", nativeTexture, "dim", dim);
    GfxDeviceNull::RegisterNativeTexture(texture, nativeTexture, dim);
}

void GfxDeviceRecorder::UnregisterNativeTexture(TextureID texture)
{
    Log("UnregisterNativeTexture", false, "texture", texture);
    GfxDeviceNull::UnregisterNativeTexture(texture);
}

void GfxDeviceRecorder::RenameTexture(TextureID oldID, TextureID newID)
{
    Log("RenameTexture", false, "oldID", oldID, "newID", newID);
    GfxDeviceNull::RenameTexture(oldID, newID);
}

bool GfxDeviceRecorder::IsTextureCreated(TextureID texture, TextureDimension dim) const
{
    Log("IsTextureCreated", true, "texture", texture, "dim", dim);
    return GfxDeviceNull::IsTextureCreated(texture, dim);
}

GfxAsyncTextureRequest* GfxDeviceRecorder::CreateAsyncTextureRequest(TextureID texture, TextureDimension dim,
                                                                     const uint8_t* pixels, int width, int height,
                                                                     GraphicsFormat format, size_t dataSize,
                                                                     uint32_t mipCountAndFlags)
{
    // Pixels show as an address number with their size beside it. The request object that comes
    // back gets its own number in the following steps: CreateTextureFromRequest and
    // FinishAsyncTextureRequest name it, and ReleaseAsyncTextureRequest names it last.
    Log("CreateAsyncTextureRequest", false, "texture", texture, "dim", dim, "pixels", pixels, "width", width, "height",
        height, "format", format, "dataSize", dataSize, "mipCountAndFlags", mipCountAndFlags);
    return GfxDeviceNull::CreateAsyncTextureRequest(texture, dim, pixels, width, height, format, dataSize,
                                                    mipCountAndFlags);
}

bool GfxDeviceRecorder::CreateTextureFromRequest(GfxAsyncTextureRequest* request, void** outHandle)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CreateTextureFromRequest", false);
    entry.Arg("request", request);
    // outHandle is where the call stores its result, so it is written as "out".
    // FinishAsyncTextureRequest takes the handle by value and is the line where its number can be
    // seen.
    entry.Out("outHandle");
    entry.Commit();
    return GfxDeviceNull::CreateTextureFromRequest(request, outHandle);
}

void GfxDeviceRecorder::FinishAsyncTextureRequest(GfxAsyncTextureRequest* request, void* handle)
{
    Log("FinishAsyncTextureRequest", false, "request", request, "handle", handle);
    GfxDeviceNull::FinishAsyncTextureRequest(request, handle);
}

void GfxDeviceRecorder::ReleaseAsyncTextureHandle(void*& handle)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ReleaseAsyncTextureHandle", false);
    // The handle is passed by reference and logged as "out", although it also goes in with a
    // value. The log therefore says that a handle was released but not which one.
    entry.Out("handle");
    entry.Commit();
    GfxDeviceNull::ReleaseAsyncTextureHandle(handle);
}

void GfxDeviceRecorder::ReleaseAsyncTextureRequest(GfxAsyncTextureRequest* request)
{
    Log("ReleaseAsyncTextureRequest", false, "request", request);
    GfxDeviceNull::ReleaseAsyncTextureRequest(request);
}

void GfxDeviceRecorder::UploadTexture2D(TextureID texture, TextureDimension dim, const uint8_t* pixels, size_t size,
                                        int width, int height, GraphicsFormat format, int mipCount,
                                        uint32_t uploadFlags)
{
    Log("UploadTexture2D", false, "texture", texture, "dim", dim, "pixels", pixels, "size", size, "width", width,
        "height", height, "format", format, "mipCount", mipCount, "uploadFlags", uploadFlags);
    GfxDeviceNull::UploadTexture2D(texture, dim, pixels, size, width, height, format, mipCount, uploadFlags);
}

void GfxDeviceRecorder::UploadTextureSubData2D(TextureID texture, const uint8_t* pixels, size_t size, int mip, int x,
                                               int y, int width, int height, GraphicsFormat format)
{
    // Position and size of the updated rectangle are in the line, which sets it apart from a full
    // upload; the pixel data is not. Updating the same rectangle from the same memory gives equal
    // lines, whatever the pixels are.
    Log("UploadTextureSubData2D", false, "texture", texture, "pixels", pixels, "size", size, "mip", mip, "x", x, "y", y,
        "width", width, "height", height, "format", format);
    GfxDeviceNull::UploadTextureSubData2D(texture, pixels, size, mip, x, y, width, height, format);
}

void GfxDeviceRecorder::UploadTextureCube(TextureID texture, const uint8_t* pixels, size_t faceDataSize, int edge,
                                          GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    Log("UploadTextureCube", false, "texture", texture, "pixels", pixels, "faceDataSize", faceDataSize, "edge", edge,
        "format", format, "mipCount", mipCount, "uploadFlags", uploadFlags);
    GfxDeviceNull::UploadTextureCube(texture, pixels, faceDataSize, edge, format, mipCount, uploadFlags);
}

void GfxDeviceRecorder::UploadTexture3D(TextureID texture, const uint8_t* pixels, size_t size, int width, int height,
                                        int depth, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    Log("UploadTexture3D", false, "texture", texture, "pixels", pixels, "size", size, "width", width, "height", height,
        "depth", depth, "format", format, "mipCount", mipCount, "uploadFlags", uploadFlags);
    GfxDeviceNull::UploadTexture3D(texture, pixels, size, width, height, depth, format, mipCount, uploadFlags);
}

void GfxDeviceRecorder::DeleteTexture(TextureID texture)
{
    Log("DeleteTexture", false, "texture", texture);
    GfxDeviceNull::DeleteTexture(texture);
}

void GfxDeviceRecorder::UploadTexture2DArray(TextureID texture, const uint8_t* pixels, size_t elementSize, int width,
                                             int height, int depth, GraphicsFormat format, int mipCount,
                                             uint32_t uploadFlags)
{
    Log("UploadTexture2DArray", false, "texture", texture, "pixels", pixels, "elementSize", elementSize, "width", width,
        "height", height, "depth", depth, "format", format, "mipCount", mipCount, "uploadFlags", uploadFlags);
    GfxDeviceNull::UploadTexture2DArray(texture, pixels, elementSize, width, height, depth, format, mipCount,
                                        uploadFlags);
}

void GfxDeviceRecorder::UploadTextureCubeArray(TextureID texture, const uint8_t* pixels, size_t elementSize, int edge,
                                               int count, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    Log("UploadTextureCubeArray", false, "texture", texture, "pixels", pixels, "elementSize", elementSize, "edge", edge,
        "count", count, "format", format, "mipCount", mipCount, "uploadFlags", uploadFlags);
    GfxDeviceNull::UploadTextureCubeArray(texture, pixels, elementSize, edge, count, format, mipCount, uploadFlags);
}

void GfxDeviceRecorder::GenerateMips(RenderSurfaceHandle surface)
{
    Log("GenerateMips", false, "surface", surface);
    GfxDeviceNull::GenerateMips(surface);
}

void GfxDeviceRecorder::CopyTexture(TextureID source, TextureID destination)
{
    Log("CopyTexture", false, "source", source, "destination", destination);
    GfxDeviceNull::CopyTexture(source, destination);
}

void GfxDeviceRecorder::CopyTextureElement(TextureID source, int sourceElement, int sourceMip, TextureID destination,
                                           int destinationElement, int destinationMip)
{
    // The source triple comes before the destination triple, and both use int for element and mip.
    // The compiler checks that labels stand where labels are expected, but not that a label has
    // the right int next to it, so keep label and value together when editing.
    Log("CopyTextureElement", false, "source", source, "sourceElement", sourceElement, "sourceMip", sourceMip,
        "destination", destination, "destinationElement", destinationElement, "destinationMip", destinationMip);
    GfxDeviceNull::CopyTextureElement(source, sourceElement, sourceMip, destination, destinationElement,
                                      destinationMip);
}

void GfxDeviceRecorder::CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int sourceX, int sourceY,
                                          int width, int height, TextureID destination, int destinationElement,
                                          int destinationMip, int destinationX, int destinationY)
{
    // Twelve pairs, eleven commas between them. Width and height appear once because the copied
    // region has one size for both ends; just the element, mip and position are given separately
    // for source and destination.
    Log("CopyTextureRegion", false, "source", source, "sourceElement", sourceElement, "sourceMip", sourceMip, "sourceX",
        sourceX, "sourceY", sourceY, "width", width, "height", height, "destination", destination, "destinationElement",
        destinationElement, "destinationMip", destinationMip, "destinationX", destinationX, "destinationY",
        destinationY);
    GfxDeviceNull::CopyTextureRegion(source, sourceElement, sourceMip, sourceX, sourceY, width, height, destination,
                                     destinationElement, destinationMip, destinationX, destinationY);
}

GfxFormatSamples GfxDeviceRecorder::QueryTextureFormatSamples(GraphicsFormat format, int samples)
{
    // A question by name, but the method is not const, so it is logged as an operation. The
    // supported sample count in the answer doesn't reach the log.
    Log("QueryTextureFormatSamples", false, "format", format, "samples", samples);
    return GfxDeviceNull::QueryTextureFormatSamples(format, samples);
}

void GfxDeviceRecorder::SetTextureSamplerState(TextureID texture, const GfxSamplerDesc& sampler)
{
    Log("SetTextureSamplerState", false, "texture", texture, "sampler", sampler);
    GfxDeviceNull::SetTextureSamplerState(texture, sampler);
}

bool GfxDeviceRecorder::IsValid() const
{
    // Const and therefore a query. IsValidState below sounds similar but is not const, so a check
    // through that method stays in GetOperations and one through this method does not.
    Log("IsValid", true);
    return GfxDeviceNull::IsValid();
}

void GfxDeviceRecorder::FlushCommands()
{
    Log("FlushCommands", false);
    GfxDeviceNull::FlushCommands();
}

void GfxDeviceRecorder::BeginFrame()
{
    Log("BeginFrame", false);
    GfxDeviceNull::BeginFrame();
}

void GfxDeviceRecorder::EndFrame()
{
    Log("EndFrame", false);
    GfxDeviceNull::EndFrame();
}

void GfxDeviceRecorder::InvokeWithDevice(GfxDeviceInvokeFunc function)
{
    // The function prints as "fn", so the line can't tell which one was passed. If it issues calls
    // on this device while the base runs it, those get their own lines after this one.
    Log("InvokeWithDevice", false, "function", function);
    GfxDeviceNull::InvokeWithDevice(function);
}

void GfxDeviceRecorder::PresentFrame()
{
    Log("PresentFrame", false);
    GfxDeviceNull::PresentFrame();
}

void GfxDeviceRecorder::PresentFrameAlt(int value)
{
    Log("PresentFrameAlt", false, "value", value);
    GfxDeviceNull::PresentFrameAlt(value);
}

bool GfxDeviceRecorder::IsValidState()
{
    Log("IsValidState", false);
    return GfxDeviceNull::IsValidState();
}

bool GfxDeviceRecorder::HandleInvalidState()
{
    Log("HandleInvalidState", false);
    return GfxDeviceNull::HandleInvalidState();
}

void GfxDeviceRecorder::FinishRendering()
{
    Log("FinishRendering", false);
    GfxDeviceNull::FinishRendering();
}

void GfxDeviceRecorder::FlushRendering()
{
    Log("FlushRendering", false);
    GfxDeviceNull::FlushRendering();
}

uint32_t GfxDeviceRecorder::InsertCPUFence()
{
    // The fence value returned here is not logged, but it is a plain number and appears unchanged
    // in the poll and wait lines: a fence of 3 shows as "WaitOnCPUFence(fence=3)".
    Log("InsertCPUFence", false);
    return GfxDeviceNull::InsertCPUFence();
}

bool GfxDeviceRecorder::IsCPUFencePassed(uint32_t fence)
{
    // Not const, so each poll adds an operation; a loop that polls until the fence has passed
    // leaves as many lines as it had turns. IsFencePassed further down is const and its polls are
    // filtered out as queries.
    Log("IsCPUFencePassed", false, "fence", fence);
    return GfxDeviceNull::IsCPUFencePassed(fence);
}

void GfxDeviceRecorder::WaitOnCPUFence(uint32_t fence)
{
    Log("WaitOnCPUFence", false, "fence", fence);
    GfxDeviceNull::WaitOnCPUFence(fence);
}

void GfxDeviceRecorder::AcquireThreadOwnership()
{
    Log("AcquireThreadOwnership", false);
    GfxDeviceNull::AcquireThreadOwnership();
}

void GfxDeviceRecorder::ReleaseThreadOwnership()
{
    Log("ReleaseThreadOwnership", false);
    GfxDeviceNull::ReleaseThreadOwnership();
}

void GfxDeviceRecorder::ImmediateVertex(float x, float y, float z)
{
    // Immediate mode logs a line per call, so a quad with one colour and one texture coordinate
    // per vertex gives 4 * 3 = 12 lines between ImmediateBegin and ImmediateEnd. The recorder
    // doesn't collect them into a draw.
    Log("ImmediateVertex", false, "x", x, "y", y, "z", z);
    GfxDeviceNull::ImmediateVertex(x, y, z);
}

void GfxDeviceRecorder::ImmediateNormal(float x, float y, float z)
{
    Log("ImmediateNormal", false, "x", x, "y", y, "z", z);
    GfxDeviceNull::ImmediateNormal(x, y, z);
}

void GfxDeviceRecorder::ImmediateColor(float r, float g, float b, float a)
{
    Log("ImmediateColor", false, "r", r, "g", g, "b", b, "a", a);
    GfxDeviceNull::ImmediateColor(r, g, b, a);
}

void GfxDeviceRecorder::ImmediateTexCoordAll(float x, float y, float z)
{
    Log("ImmediateTexCoordAll", false, "x", x, "y", y, "z", z);
    GfxDeviceNull::ImmediateTexCoordAll(x, y, z);
}

void GfxDeviceRecorder::ImmediateTexCoord(int unit, float x, float y, float z)
{
    Log("ImmediateTexCoord", false, "unit", unit, "x", x, "y", y, "z", z);
    GfxDeviceNull::ImmediateTexCoord(unit, x, y, z);
}

void GfxDeviceRecorder::ImmediateBegin(GfxPrimitiveType type, uint32_t channelMask)
{
    Log("ImmediateBegin", false, "type", type, "channelMask", channelMask);
    GfxDeviceNull::ImmediateBegin(type, channelMask);
}

void GfxDeviceRecorder::ImmediateEnd()
{
    Log("ImmediateEnd", false);
    GfxDeviceNull::ImmediateEnd();
}

bool GfxDeviceRecorder::ReadbackTexture(int x, int y, int width, int height, uint8_t* destination)
{
    // The destination is named by address, as its contents are not there yet. The rectangle and
    // the address are enough to tell two readbacks apart if they differ in area or target.
    Log("ReadbackTexture", false, "x", x, "y", y, "width", width, "height", height, "destination", destination);
    return GfxDeviceNull::ReadbackTexture(x, y, width, height, destination);
}

bool GfxDeviceRecorder::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destinationX,
                                      int destinationY)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ReadbackImage", false);
    // The image is filled by the call, so it is shown as "out", and the rectangle plus the
    // destination position describe the copy. The result is left out of the line, so a readback
    // that was refused looks like one that worked.
    entry.Out("image");
    entry.Arg("x", x);
    entry.Arg("y", y);
    entry.Arg("width", width);
    entry.Arg("height", height);
    entry.Arg("destinationX", destinationX);
    entry.Arg("destinationY", destinationY);
    entry.Commit();
    return GfxDeviceNull::ReadbackImage(image, x, y, width, height, destinationX, destinationY);
}

void GfxDeviceRecorder::GrabIntoRenderTexture(RenderSurfaceHandle surface, RenderSurfaceHandle resolveSurface, int x,
                                              int y, int width, int height)
{
    // Both surfaces are written by object number. If there is no separate resolve surface and its
    // handle is empty, the line shows "resolveSurface=null".
    Log("GrabIntoRenderTexture", false, "surface", surface, "resolveSurface", resolveSurface, "x", x, "y", y, "width",
        width, "height", height);
    GfxDeviceNull::GrabIntoRenderTexture(surface, resolveSurface, x, y, width, height);
}

void GfxDeviceRecorder::BeforeDrawCall()
{
    Log("BeforeDrawCall", false);
    GfxDeviceNull::BeforeDrawCall();
}

void GfxDeviceRecorder::BeforeStereoDraw(const GfxStereoDrawRecord* record)
{
    // The stereo record is shown by number or "null", not by its fields. If one record is reused
    // for several draws with changed contents, these lines stay the same.
    Log("BeforeStereoDraw", false, "record", record);
    GfxDeviceNull::BeforeStereoDraw(record);
}

void GfxDeviceRecorder::GenerateRenderSurfaceMips(RenderSurfaceHandle surface)
{
    Log("GenerateRenderSurfaceMips", false, "surface", surface);
    GfxDeviceNull::GenerateRenderSurfaceMips(surface);
}

void GfxDeviceRecorder::ResetFrameStats()
{
    Log("ResetFrameStats", false);
    GfxDeviceNull::ResetFrameStats();
}

void GfxDeviceRecorder::BeginFrameStats()
{
    Log("BeginFrameStats", false);
    GfxDeviceNull::BeginFrameStats();
}

void GfxDeviceRecorder::EndFrameStats()
{
    Log("EndFrameStats", false);
    GfxDeviceNull::EndFrameStats();
}

void GfxDeviceRecorder::SaveStats()
{
    // SaveStats and RestoreStats are logged like other operations, but the counters they deal with
    // are not in the lines, and the recorder keeps no counters of its own.
    Log("SaveStats", false);
    GfxDeviceNull::SaveStats();
}

void GfxDeviceRecorder::RestoreStats()
{
    Log("RestoreStats", false);
    GfxDeviceNull::RestoreStats();
}

void GfxDeviceRecorder::SyncStats()
{
    Log("SyncStats", false);
    GfxDeviceNull::SyncStats();
}

void GfxDeviceRecorder::SetGlobalDepthBias(float bias, float slopeBias)
{
    Log("SetGlobalDepthBias", false, "bias", bias, "slopeBias", slopeBias);
    GfxDeviceNull::SetGlobalDepthBias(bias, slopeBias);
}

void GfxDeviceRecorder::GetGlobalDepthBias(float& bias, float& slopeBias) const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetGlobalDepthBias", true);
    // Both floats are results, so Log, which would print what the caller's variables held before,
    // is not used. SetGlobalDepthBias above is the line that shows real values.
    entry.Out("bias");
    entry.Out("slopeBias");
    entry.Commit();
    GfxDeviceNull::GetGlobalDepthBias(bias, slopeBias);
}

void GfxDeviceRecorder::BeginProfileEvent(const ProfilerMarker* marker)
{
    // The marker is shown by its number, so events with the same marker object can be recognised
    // as the same, but its name can't be read. The end line carries no argument; pairs are found
    // by nesting.
    Log("BeginProfileEvent", false, "marker", marker);
    GfxDeviceNull::BeginProfileEvent(marker);
}

void GfxDeviceRecorder::EndProfileEvent()
{
    Log("EndProfileEvent", false);
    GfxDeviceNull::EndProfileEvent();
}

void GfxDeviceRecorder::ReservedTimerOperation1()
{
    Log("ReservedTimerOperation1", false);
    GfxDeviceNull::ReservedTimerOperation1();
}

void GfxDeviceRecorder::ReservedTimerOperation2()
{
    Log("ReservedTimerOperation2", false);
    GfxDeviceNull::ReservedTimerOperation2();
}

void* GfxDeviceRecorder::ReservedTimerOperation3()
{
    // Of these seven operations, this one returns a pointer and the seventh a 32-bit number; the
    // others return nothing. Both results are passed through from the base and do not show in the
    // log.
    Log("ReservedTimerOperation3", false);
    return GfxDeviceNull::ReservedTimerOperation3();
}

void GfxDeviceRecorder::ReservedTimerOperation4()
{
    Log("ReservedTimerOperation4", false);
    GfxDeviceNull::ReservedTimerOperation4();
}

void GfxDeviceRecorder::ReservedTimerOperation5()
{
    Log("ReservedTimerOperation5", false);
    GfxDeviceNull::ReservedTimerOperation5();
}

void GfxDeviceRecorder::ReservedTimerOperation6()
{
    Log("ReservedTimerOperation6", false);
    GfxDeviceNull::ReservedTimerOperation6();
}

uint32_t GfxDeviceRecorder::ReservedTimerOperation7()
{
    Log("ReservedTimerOperation7", false);
    return GfxDeviceNull::ReservedTimerOperation7();
}

void GfxDeviceRecorder::SetTextureName(TextureID texture, const char* name)
{
    // Names are the text arguments of this log and print in quotes: "SetTextureName(texture=tex5,
    // name="Sky")". A null name prints as "name=null" without quotes, and an empty one as a pair
    // of quotes.
    Log("SetTextureName", false, "texture", texture, "name", name);
    GfxDeviceNull::SetTextureName(texture, name);
}

void GfxDeviceRecorder::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    Log("SetRenderSurfaceName", false, "surface", surface, "name", name);
    GfxDeviceNull::SetRenderSurfaceName(surface, name);
}

void GfxDeviceRecorder::SetBufferName(GfxBuffer* buffer, const char* name)
{
    Log("SetBufferName", false, "buffer", buffer, "name", name);
    GfxDeviceNull::SetBufferName(buffer, name);
}

void GfxDeviceRecorder::SetGpuProgramName(GpuProgram* program, const char* name)
{
    Log("SetGpuProgramName", false, "program", program, "name", name);
    GfxDeviceNull::SetGpuProgramName(program, name);
}

void* GfxDeviceRecorder::GetNativeRenderingDevice()
{
    Log("GetNativeRenderingDevice", false);
    return GfxDeviceNull::GetNativeRenderingDevice();
}

intptr_t GfxDeviceRecorder::GetNativeTexturePointer(TextureID texture)
{
    // The texture asked about is logged, the native pointer is not. Neither this nor
    // GetNativeBufferPointer is const, so both count as operations.
    Log("GetNativeTexturePointer", false, "texture", texture);
    return GfxDeviceNull::GetNativeTexturePointer(texture);
}

void* GfxDeviceRecorder::GetNativeBufferPointer(GfxBuffer* buffer)
{
    Log("GetNativeBufferPointer", false, "buffer", buffer);
    return GfxDeviceNull::GetNativeBufferPointer(buffer);
}

void GfxDeviceRecorder::IssuePluginEventAndData(GfxPluginEventAndDataFunc callback, int eventId, void* data)
{
    // Event ID and data tell plugin events apart, since the callback itself prints as "fn". The
    // data is shown by address number and not read, so its layout stays a matter between caller
    // and plugin.
    Log("IssuePluginEventAndData", false, "callback", callback, "eventId", eventId, "data", data);
    GfxDeviceNull::IssuePluginEventAndData(callback, eventId, data);
}

void GfxDeviceRecorder::IssuePluginCustomBlit(GfxPluginEventAndDataFunc callback, void* blitData)
{
    Log("IssuePluginCustomBlit", false, "callback", callback, "blitData", blitData);
    GfxDeviceNull::IssuePluginCustomBlit(callback, blitData);
}

void GfxDeviceRecorder::IssuePluginCustomTextureUpdate(GfxPluginEventAndDataFunc callback, void* updateRecord)
{
    Log("IssuePluginCustomTextureUpdate", false, "callback", callback, "updateRecord", updateRecord);
    GfxDeviceNull::IssuePluginCustomTextureUpdate(callback, updateRecord);
}

void GfxDeviceRecorder::ExecuteCommandBufferHook(void* commandBuffer)
{
    Log("ExecuteCommandBufferHook", false, "commandBuffer", commandBuffer);
    GfxDeviceNull::ExecuteCommandBufferHook(commandBuffer);
}

void GfxDeviceRecorder::IssuePluginEvent(GfxPluginEventFunc callback, int eventId)
{
    Log("IssuePluginEvent", false, "callback", callback, "eventId", eventId);
    GfxDeviceNull::IssuePluginEvent(callback, eventId);
}

uint32_t GfxDeviceRecorder::AllocateUniqueId()
{
    // The ID given out is not in this line; ReleaseUniqueId prints it as a decimal number.
    // Releasing an ID that was never seen in an allocation line is therefore normal and no sign of
    // a mismatch.
    Log("AllocateUniqueId", false);
    return GfxDeviceNull::AllocateUniqueId();
}

void GfxDeviceRecorder::ReleaseUniqueId(uint32_t id)
{
    Log("ReleaseUniqueId", false, "id", id);
    GfxDeviceNull::ReleaseUniqueId(id);
}

void GfxDeviceRecorder::SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset)
{
    // Size and offset are both in bytes-style size_t values with the size first, the reverse of
    // BeginBufferWrite. The labels show which is which: "size=256, offset=64" and not the other
    // way round.
    Log("SetComputeBufferData", false, "buffer", buffer, "data", data, "size", size, "offset", offset);
    GfxDeviceNull::SetComputeBufferData(buffer, data, size, offset);
}

void GfxDeviceRecorder::GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t size, size_t offset)
{
    Log("GetComputeBufferData", false, "buffer", buffer, "destination", destination, "size", size, "offset", offset);
    GfxDeviceNull::GetComputeBufferData(buffer, destination, size, offset);
}

void GfxDeviceRecorder::SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value)
{
    Log("SetComputeBufferCounterValue", false, "buffer", buffer, "value", value);
    GfxDeviceNull::SetComputeBufferCounterValue(buffer, value);
}

void GfxDeviceRecorder::CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t offset)
{
    // The offset belongs to the destination and the source has none, so a single number suffices.
    // CopyBuffer below takes no range at all and logs just the two buffers.
    Log("CopyComputeBufferCount", false, "source", source, "destination", destination, "offset", offset);
    GfxDeviceNull::CopyComputeBufferCount(source, destination, offset);
}

void GfxDeviceRecorder::CopyBuffer(GfxBuffer* source, GfxBuffer* destination)
{
    Log("CopyBuffer", false, "source", source, "destination", destination);
    GfxDeviceNull::CopyBuffer(source, destination);
}

GfxAsyncReadbackData* GfxDeviceRecorder::CreateAsyncReadbackData()
{
    Log("CreateAsyncReadbackData", false);
    return GfxDeviceNull::CreateAsyncReadbackData();
}

void GfxDeviceRecorder::DestroyAsyncReadbackData(GfxAsyncReadbackData* data)
{
    Log("DestroyAsyncReadbackData", false, "data", data);
    GfxDeviceNull::DestroyAsyncReadbackData(data);
}

void GfxDeviceRecorder::QueueAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackRequest* request)
{
    // A readback can be followed by its data number: it is missing from the create line, appears
    // here or in an update, and comes last in DestroyAsyncReadbackData. The request is a pointer,
    // so its kind and area are not shown.
    Log("QueueAsyncReadback", false, "data", data, "request", request);
    GfxDeviceNull::QueueAsyncReadback(data, request);
}

void GfxDeviceRecorder::UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait)
{
    // The wait flag separates a poll from a blocking update. Repeated polls leave a line each with
    // wait=false, so the number of these lines depends on how often the caller looked.
    Log("UpdateAsyncReadbackData", false, "data", data, "wait", wait);
    GfxDeviceNull::UpdateAsyncReadbackData(data, wait);
}

void GfxDeviceRecorder::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    Log("SetRandomWriteTargetTexture", false, "index", index, "texture", texture);
    GfxDeviceNull::SetRandomWriteTargetTexture(index, texture);
}

void GfxDeviceRecorder::SetRandomWriteTargetBuffer(int index, GfxBuffer* buffer)
{
    Log("SetRandomWriteTargetBuffer", false, "index", index, "buffer", buffer);
    GfxDeviceNull::SetRandomWriteTargetBuffer(index, buffer);
}

void GfxDeviceRecorder::ClearRandomWriteTargets()
{
    Log("ClearRandomWriteTargets", false);
    GfxDeviceNull::ClearRandomWriteTargets();
}

bool GfxDeviceRecorder::HasActiveRandomWriteTarget() const
{
    Log("HasActiveRandomWriteTarget", true);
    return GfxDeviceNull::HasActiveRandomWriteTarget();
}

GfxComputeProgram* GfxDeviceRecorder::CreateComputeProgram(const uint8_t* code, size_t size, const char* name)
{
    // Code and name are both pointers to bytes but print differently: the code is const uint8_t*
    // and gets a number, the name is const char* and is written out as text.
    Log("CreateComputeProgram", false, "code", code, "size", size, "name", name);
    return GfxDeviceNull::CreateComputeProgram(code, size, name);
}

void GfxDeviceRecorder::DestroyComputeProgram(GfxComputeProgram*& program)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "DestroyComputeProgram", false);
    // The program pointer is passed by reference and logged as "out", so this line doesn't
    // identify the program destroyed. Other lines such as SetComputeProgram take the pointer by
    // value and show its number.
    entry.Out("program");
    entry.Commit();
    GfxDeviceNull::DestroyComputeProgram(program);
}

void GfxDeviceRecorder::ResolveComputeProgramResources(GfxComputeProgram* program, ComputeProgramResources& resources)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ResolveComputeProgramResources", false);
    entry.Arg("program", program);
    entry.Out("resources");
    entry.Commit();
    GfxDeviceNull::ResolveComputeProgramResources(program, resources);
}

void GfxDeviceRecorder::CreateComputeConstantBuffers(int count, const uint32_t* sizes, uint32_t* outIds)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CreateComputeConstantBuffers", false);
    entry.Arg("count", count);
    entry.Array("sizes", sizes, count);
    // outIds uses Arg and not Out, so it prints as the number of the caller's array. Its entries
    // are still not read, which matters as the IDs don't exist yet. The destroy line below takes
    // them as input and lists the values.
    entry.Arg("outIds", outIds);
    entry.Commit();
    GfxDeviceNull::CreateComputeConstantBuffers(count, sizes, outIds);
}

void GfxDeviceRecorder::DestroyComputeConstantBuffers(int count, const uint32_t* ids)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "DestroyComputeConstantBuffers", false);
    entry.Arg("count", count);
    entry.Array("ids", ids, count);
    entry.Commit();
    GfxDeviceNull::DestroyComputeConstantBuffers(count, ids);
}

void GfxDeviceRecorder::SetComputeUniform(GfxComputeProgram* program, const ComputeShaderParam& param, size_t size,
                                          const void* data)
{
    Log("SetComputeUniform", false, "program", program, "param", param, "size", size, "data", data);
    GfxDeviceNull::SetComputeUniform(program, param, size, data);
}

void GfxDeviceRecorder::UpdateComputeConstantBuffers(int count, const uint32_t* ids, uint32_t dirtyMask,
                                                     const uint8_t* data, const uint32_t* sizes,
                                                     const uint32_t* offsets, const int32_t* bindPoints)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "UpdateComputeConstantBuffers", false);
    entry.Arg("count", count);
    // IDs and sizes are written entry by entry, while data, offsets and bind points appear as
    // address numbers. The mask is decimal: with bits 0 and 2 set it shows as 1 + 4 = 5. A change
    // of nothing but an offset or bind point within the same arrays does not alter the line.
    entry.Array("ids", ids, count);
    entry.Arg("dirtyMask", dirtyMask);
    entry.Arg("data", data);
    entry.Array("sizes", sizes, count);
    entry.Arg("offsets", offsets);
    entry.Arg("bindPoints", bindPoints);
    entry.Commit();
    GfxDeviceNull::UpdateComputeConstantBuffers(count, ids, dirtyMask, data, sizes, offsets, bindPoints);
}

void GfxDeviceRecorder::UpdateComputeResources(const ComputeResourceBindings& bindings)
{
    Log("UpdateComputeResources", false, "bindings", bindings);
    GfxDeviceNull::UpdateComputeResources(bindings);
}

void GfxDeviceRecorder::SetComputeProgram(GfxComputeProgram* program)
{
    Log("SetComputeProgram", false, "program", program);
    GfxDeviceNull::SetComputeProgram(program);
}

void GfxDeviceRecorder::DispatchComputeProgram(GfxComputeProgram* program, uint32_t x, uint32_t y, uint32_t z)
{
    // Logs the three counts as passed, zeros included, so a dispatch that would do no work is
    // still visible. The indirect form below shows the argument buffer and offset instead, as the
    // counts are in that buffer.
    Log("DispatchComputeProgram", false, "program", program, "x", x, "y", y, "z", z);
    GfxDeviceNull::DispatchComputeProgram(program, x, y, z);
}

void GfxDeviceRecorder::DispatchComputeProgramIndirect(GfxComputeProgram* program, GfxBuffer* argsBuffer,
                                                       uint32_t offset)
{
    Log("DispatchComputeProgramIndirect", false, "program", program, "argsBuffer", argsBuffer, "offset", offset);
    GfxDeviceNull::DispatchComputeProgramIndirect(program, argsBuffer, offset);
}

void GfxDeviceRecorder::SetCommandQueueType(int queueType)
{
    Log("SetCommandQueueType", false, "queueType", queueType);
    GfxDeviceNull::SetCommandQueueType(queueType);
}

void GfxDeviceRecorder::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    // These draws take no vertex buffers, so their lines have neither strides nor a vertex
    // declaration. The four variants cover indexed or not and direct or indirect, and the
    // operation's name is what tells them apart.
    Log("DrawNullGeometry", false, "topology", topology, "vertexCount", vertexCount, "instanceCount", instanceCount);
    GfxDeviceNull::DrawNullGeometry(topology, vertexCount, instanceCount);
}

void GfxDeviceRecorder::DrawNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* argsBuffer, uint32_t offset)
{
    Log("DrawNullGeometryIndirect", false, "topology", topology, "argsBuffer", argsBuffer, "offset", offset);
    GfxDeviceNull::DrawNullGeometryIndirect(topology, argsBuffer, offset);
}

void GfxDeviceRecorder::DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int indexCount,
                                                int instanceCount, int baseVertex)
{
    Log("DrawIndexedNullGeometry", false, "topology", topology, "indexBuffer", indexBuffer, "indexCount", indexCount,
        "instanceCount", instanceCount, "baseVertex", baseVertex);
    GfxDeviceNull::DrawIndexedNullGeometry(topology, indexBuffer, indexCount, instanceCount, baseVertex);
}

void GfxDeviceRecorder::DrawIndexedNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer,
                                                        GfxBuffer* argsBuffer, uint32_t offset)
{
    Log("DrawIndexedNullGeometryIndirect", false, "topology", topology, "indexBuffer", indexBuffer, "argsBuffer",
        argsBuffer, "offset", offset);
    GfxDeviceNull::DrawIndexedNullGeometryIndirect(topology, indexBuffer, argsBuffer, offset);
}

void GfxDeviceRecorder::SetDrawBuffer(int eye)
{
    Log("SetDrawBuffer", false, "eye", eye);
    GfxDeviceNull::SetDrawBuffer(eye);
}

void GfxDeviceRecorder::BindDefaultFramebuffer(bool flag)
{
    Log("BindDefaultFramebuffer", false, "flag", flag);
    GfxDeviceNull::BindDefaultFramebuffer(flag);
}

void GfxDeviceRecorder::SetSinglePassStereo(int mode)
{
    Log("SetSinglePassStereo", false, "mode", mode);
    GfxDeviceNull::SetSinglePassStereo(mode);
}

RenderSurfaceHandle GfxDeviceRecorder::GetStereoTarget(int eye)
{
    // Not const, so asking for an eye's target is logged as an operation, unlike the queries that
    // follow. The surface returned can be recognised by its number once it is used.
    Log("GetStereoTarget", false, "eye", eye);
    return GfxDeviceNull::GetStereoTarget(eye);
}

bool GfxDeviceRecorder::QueryCapability1() const
{
    Log("QueryCapability1", true);
    return GfxDeviceNull::QueryCapability1();
}

int GfxDeviceRecorder::GetFrameStateToken() const
{
    Log("GetFrameStateToken", true);
    return GfxDeviceNull::GetFrameStateToken();
}

bool GfxDeviceRecorder::QueryCapability2() const
{
    Log("QueryCapability2", true);
    return GfxDeviceNull::QueryCapability2();
}

void GfxDeviceRecorder::SetRenderingDisplay(int displayIndex)
{
    Log("SetRenderingDisplay", false, "displayIndex", displayIndex);
    GfxDeviceNull::SetRenderingDisplay(displayIndex);
}

void GfxDeviceRecorder::ProcessAsyncUploads(int timeSliceMs, void* settings)
{
    Log("ProcessAsyncUploads", false, "timeSliceMs", timeSliceMs, "settings", settings);
    GfxDeviceNull::ProcessAsyncUploads(timeSliceMs, settings);
}

void GfxDeviceRecorder::WaitForAsyncUpload(void* request, uint32_t version, void* settings)
{
    // Request and settings are untyped pointers and print as numbers; the version is written as a
    // value, so waits for two versions of one request give different lines.
    Log("WaitForAsyncUpload", false, "request", request, "version", version, "settings", settings);
    GfxDeviceNull::WaitForAsyncUpload(request, version, settings);
}

void GfxDeviceRecorder::SaveDeviceState(GfxDeviceStateSnapshot& out) const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SaveDeviceState", true);
    // Const, so taking a snapshot is a query and drops out of GetOperations, while
    // RestoreDeviceState is an operation and stays. A list of operations can thus hold a restore
    // with no save before it.
    entry.Out("out");
    entry.Commit();
    GfxDeviceNull::SaveDeviceState(out);
}

void GfxDeviceRecorder::RestoreDeviceState(const GfxDeviceStateSnapshot& snapshot)
{
    Log("RestoreDeviceState", false, "snapshot", snapshot);
    GfxDeviceNull::RestoreDeviceState(snapshot);
}

void GfxDeviceRecorder::CopyDeviceStateFrom(const GfxDevice& other)
{
    // The other device is passed by reference and prints as "{...}", so the line doesn't tell
    // which device it was. Passing it by const reference through Log and Arg avoids copying or
    // slicing the device.
    Log("CopyDeviceStateFrom", false, "other", other);
    GfxDeviceNull::CopyDeviceStateFrom(other);
}

void GfxDeviceRecorder::OnRenderThreadChanged(ThreadId thread)
{
    Log("OnRenderThreadChanged", false, "thread", thread);
    GfxDeviceNull::OnRenderThreadChanged(thread);
}

void GfxDeviceRecorder::ExecuteAsync(int count, GfxDeviceAsyncFunction function, GfxDeviceAsyncCommand* const* commands,
                                     void* userData, const JobFence& fence)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ExecuteAsync", false);
    entry.Arg("count", count);
    entry.Arg("function", function);
    // The commands are an array of pointers, so each is listed by number and a null entry as
    // "null". User data follows as one address, and the fence as "fence" or "none".
    entry.Array("commands", commands, count);
    entry.Arg("userData", userData);
    entry.Arg("fence", fence);
    entry.Commit();
    GfxDeviceNull::ExecuteAsync(count, function, commands, userData, fence);
}

bool GfxDeviceRecorder::QueryCapability3() const
{
    Log("QueryCapability3", true);
    return GfxDeviceNull::QueryCapability3();
}

GfxDevice* GfxDeviceRecorder::GetPreparedThreadedDeviceClient()
{
    Log("GetPreparedThreadedDeviceClient", false);
    return GfxDeviceNull::GetPreparedThreadedDeviceClient();
}

int GfxDeviceRecorder::GetDefaultFrameSyncPoint() const
{
    Log("GetDefaultFrameSyncPoint", true);
    return GfxDeviceNull::GetDefaultFrameSyncPoint();
}

void GfxDeviceRecorder::SetFrameContext(void* context)
{
    Log("SetFrameContext", false, "context", context);
    GfxDeviceNull::SetFrameContext(context);
}

void* GfxDeviceRecorder::CreateFrameContext()
{
    Log("CreateFrameContext", false);
    return GfxDeviceNull::CreateFrameContext();
}

void GfxDeviceRecorder::CopyFrameContext(void*& out, void* context, int value)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CopyFrameContext", false);
    // The parameter is itself called out, so the text reads "out=out", label first and placeholder
    // second. The context copied from is an input and shows its number.
    entry.Out("out");
    entry.Arg("context", context);
    entry.Arg("value", value);
    entry.Commit();
    GfxDeviceNull::CopyFrameContext(out, context, value);
}

void GfxDeviceRecorder::ReleaseFrameContext(void*& context)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ReleaseFrameContext", false);
    // As with other references to a pointer that the call may change, the log has "context=out"
    // and not the number of the context released.
    entry.Out("context");
    entry.Commit();
    GfxDeviceNull::ReleaseFrameContext(context);
}

void GfxDeviceRecorder::InsertGraphicsFence(GfxGPUFence* fence, int stage, uint32_t flags)
{
    // Takes a stage and flags, which InsertGPUFence further up does not. Both name the fence by
    // address, so one fence used through both forms has the same number in the log.
    Log("InsertGraphicsFence", false, "fence", fence, "stage", stage, "flags", flags);
    GfxDeviceNull::InsertGraphicsFence(fence, stage, flags);
}

void GfxDeviceRecorder::WaitOnGraphicsFence(GfxGPUFence* fence, int stage)
{
    Log("WaitOnGraphicsFence", false, "fence", fence, "stage", stage);
    GfxDeviceNull::WaitOnGraphicsFence(fence, stage);
}

void GfxDeviceRecorder::ProcessEndOfFrameTasks()
{
    Log("ProcessEndOfFrameTasks", false);
    GfxDeviceNull::ProcessEndOfFrameTasks();
}

void GfxDeviceRecorder::SetRenderTargets(const RenderTargetSetup& setup)
{
    // Writes colour and depth targets with their actions, mip, face, slice and flags in one line,
    // so a change of target can be judged without looking at earlier lines, except for how the
    // surfaces were created.
    Log("SetRenderTargets", false, "setup", setup);
    GfxDeviceNull::SetRenderTargets(setup);
}

bool GfxDeviceRecorder::IsFencePassed(uint64_t fence) const
{
    // Takes a 64-bit fence value, not a fence object, and prints it as a decimal number. Being
    // const it is a query, so polling adds nothing to GetOperations.
    Log("IsFencePassed", true, "fence", fence);
    return GfxDeviceNull::IsFencePassed(fence);
}

void GfxDeviceRecorder::ReleaseFence(uint64_t fence)
{
    Log("ReleaseFence", false, "fence", fence);
    GfxDeviceNull::ReleaseFence(fence);
}

void GfxDeviceRecorder::BeginGpuObjectUse(GpuFrameObject* object, uint32_t a, uint32_t b)
{
    Log("BeginGpuObjectUse", false, "object", object, "a", a, "b", b);
    GfxDeviceNull::BeginGpuObjectUse(object, a, b);
}

void GfxDeviceRecorder::EndGpuObjectUse(GpuFrameObject* object, uint32_t a)
{
    Log("EndGpuObjectUse", false, "object", object, "a", a);
    GfxDeviceNull::EndGpuObjectUse(object, a);
}

bool GfxDeviceRecorder::QueryDeviceBoolean() const
{
    Log("QueryDeviceBoolean", true);
    return GfxDeviceNull::QueryDeviceBoolean();
}

void GfxDeviceRecorder::ReleaseGpuObjectResource(GpuFrameObject* object)
{
    Log("ReleaseGpuObjectResource", false, "object", object);
    GfxDeviceNull::ReleaseGpuObjectResource(object);
}

void GfxDeviceRecorder::BeginRenderPass(const RenderPassSetup& setup)
{
    // Attachments are described here once. NextSubPass and EndRenderPass carry no arguments, so
    // the current sub-pass is found by counting the NextSubPass lines since this one.
    Log("BeginRenderPass", false, "setup", setup);
    GfxDeviceNull::BeginRenderPass(setup);
}

void GfxDeviceRecorder::NextSubPass()
{
    Log("NextSubPass", false);
    GfxDeviceNull::NextSubPass();
}

void GfxDeviceRecorder::EndRenderPass()
{
    Log("EndRenderPass", false);
    GfxDeviceNull::EndRenderPass();
}

void GfxDeviceRecorder::FinishThreadedInitialization(bool drivenByWorkerThread)
{
    // The flag is the single trace of how the device is driven. It prints as "true" or "false",
    // not as 1 or 0, since bool has its own overload.
    Log("FinishThreadedInitialization", false, "drivenByWorkerThread", drivenByWorkerThread);
    GfxDeviceNull::FinishThreadedInitialization(drivenByWorkerThread);
}

void GfxDeviceRecorder::SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                             const GpuProgramParamRecord* const parameters[kShaderTypeCount],
                                             const uint8_t* const values[kShaderTypeCount])
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetShadersThreadable", false);
    // Three parallel arrays with kShaderTypeCount entries each, one per stage: entry i of
    // programs, parameters and values belong together. Value blocks print as address numbers, so
    // the constants in them are not in the log, and a stage that has none shows "null".
    entry.Array("programs", programs, kShaderTypeCount);
    entry.Array("parameters", parameters, kShaderTypeCount);
    entry.Array("values", values, kShaderTypeCount);
    entry.Commit();
    GfxDeviceNull::SetShadersThreadable(programs, parameters, values);
}

void* GfxDeviceRecorder::BeginBufferWriteThreadable(GfxBuffer* buffer, size_t offset, size_t size)
{
    // Same arguments as BeginBufferWrite under another name, so the two paths can be told apart in
    // the log. If calls come from several threads, lines stand in the order in which Commit got
    // the lock, and new pointers are numbered in the order NameOf got it, which can vary between
    // runs.
    Log("BeginBufferWriteThreadable", false, "buffer", buffer, "offset", offset, "size", size);
    return GfxDeviceNull::BeginBufferWriteThreadable(buffer, offset, size);
}

void GfxDeviceRecorder::EndBufferWriteThreadable(GfxBuffer* buffer, size_t bytesWritten)
{
    // Ends a write begun through the Threadable form, with the same contents as EndBufferWrite.
    // With writes from several threads, match it to its begin line by the buffer's number and not
    // by the line just above it.
    Log("EndBufferWriteThreadable", false, "buffer", buffer, "bytesWritten", bytesWritten);
    GfxDeviceNull::EndBufferWriteThreadable(buffer, bytesWritten);
}
