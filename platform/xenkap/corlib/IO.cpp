// Text writers, the console and the UTF-8 encoding.
#include "xk/exception.h"
#include "xk/io.h"
#include "xk/register.h"
#include "xk/utf8.h"

#include <cstdio>

using namespace xk::literals;

namespace System::Text
{
    Ref<Encoding> Encoding::get_UTF8()
    {
        // constinit makes the null starting value part of static initialisation, so the test below
        // needs no guard or earlier setup.
        static constinit Ref<Encoding> s_UTF8;
        if (!s_UTF8.raw())
        {
            Ref<Encoding> made = xk::New<UTF8Encoding>();
            // The exchange succeeds only while the slot is still null. Casting the slot to void**
            // requires Ref to be laid out as a single raw pointer.
            void* expected = nullptr;
            // Losing the race keeps the first instance; the other is collected.
            __atomic_compare_exchange_n(reinterpret_cast<void**>(&s_UTF8), &expected, made.raw(), false,
                                        __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
        }
        return s_UTF8;
    }

    Ref<String> UTF8Encoding::get_WebName()
    {
        return u"utf-8"_s;
    }
} // namespace System::Text

namespace System::IO
{
    // Default path for strings: sends one UTF-16 unit at a time to the char overload, so a writer
    // that overrides only that overload still receives strings. An override of the char overload
    // that forwards to this one would recurse without end, so such a writer must override both.
    // Null writes nothing.
    void TextWriter::Write(Ref<String> value)
    {
        if (!value.raw())
            return;
        for (int32_t i = 0; i < value->get_Length(); ++i)
            Write(value->data()[i]);
    }

    void TextWriter::Write(Ref<xk::Array<char16_t>> buffer, int32_t index, int32_t count)
    {
        if (!buffer.raw())
            xk::ThrowArgumentNull("buffer");
        if (index < 0)
            xk::ThrowArgumentOutOfRange("index");
        if (count < 0)
            xk::ThrowArgumentOutOfRange("count");
        // Subtracts instead of testing index + count, which could overflow int32. With length 5,
        // index 3 and count 3, 2 < 3 throws; index 5 with count 0 passes and writes nothing.
        if (int64_t(buffer->get_Length()) - index < count)
            xk::ThrowArgument("Offset and length were out of bounds for the array or count is greater than the "
                              "number of elements from index to the end of the source collection.");
        // The checks above keep index + i inside the array, which the unchecked access depends on.
        for (int32_t i = 0; i < count; ++i)
            Write(buffer->at_unchecked(index + i));
    }

    void TextWriter::WriteLine()
    {
        // The line ending is a single "\n" on every platform, and it goes through the string
        // overload of Write.
        Write(u"\n"_s);
    }

    void TextWriter::WriteLine(Ref<String> value)
    {
        // Text and line ending are two separate Write calls, so output from another thread can
        // land between them. A null value yields just the line ending.
        Write(value);
        WriteLine();
    }

    void TextWriter::WriteLine(Ref<Object> value)
    {
        // A null object becomes a null string and so prints an empty line, without calling
        // ToString.
        WriteLine(value.raw() ? value->ToString() : Ref<String>());
    }

    Ref<Text::Encoding> StandardOutputWriter::get_Encoding()
    {
        return Text::Encoding::get_UTF8();
    }

    void StandardOutputWriter::Write(char16_t value)
    {
        // Wraps the unit in a one-character string so that conversion and output live in one
        // place. The string overload must therefore never call back into this one.
        Write(xk::NewString(&value, 1));
    }

    void StandardOutputWriter::Write(Ref<String> value)
    {
        // Returns before the flush as well, so writing null or an empty string does not touch
        // stdout.
        if (!value.raw() || value->get_Length() == 0)
            return;
        // Converts the string as a whole rather than by unit as the base class does, so both
        // halves of a surrogate pair reach the converter together.
        const std::string utf8 = xk::Utf8Of(value);
        // Written by size, not as a C string, so an embedded U+0000 does not cut the text short.
        std::fwrite(utf8.data(), 1, utf8.size(), stdout);
        // Flushed on every write, so text appears at once even when stdout is a pipe or file with
        // full buffering. The price is a flush per call, which makes many small writes slow.
        std::fflush(stdout);
    }
} // namespace System::IO

namespace System
{
    // Creates the standard output writer on first use, unless SetOut has already installed another
    // one.
    Ref<IO::TextWriter> Console::get_Out()
    {
        if (!s_Out.raw())
        {
            Ref<IO::TextWriter> made = xk::New<IO::StandardOutputWriter>();
            void* expected = nullptr;
            // Swaps only from null, so a writer that SetOut or another thread installed in the
            // meantime is kept and the one made here is dropped.
            __atomic_compare_exchange_n(reinterpret_cast<void**>(&s_Out), &expected, made.raw(), false,
                                        __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
        }
        // Reads the slot again instead of returning made, so a thread that lost the exchange gets
        // the installed writer. The acquire load pairs with the release store in SetOut, making
        // the writer's contents visible along with its pointer.
        return Ref<IO::TextWriter>::FromRaw(__atomic_load_n(reinterpret_cast<void**>(&s_Out), __ATOMIC_ACQUIRE));
    }

    void Console::SetOut(Ref<IO::TextWriter> newOut)
    {
        // Null in s_Out means "not created yet", so storing it would make the next get_Out install
        // a standard output writer.
        if (!newOut.raw())
            xk::ThrowArgumentNull("newOut");
        __atomic_store_n(reinterpret_cast<void**>(&s_Out), newOut.raw(), __ATOMIC_RELEASE);
    }

    void Console::Write(Ref<String> value)
    {
        // The writer is fetched anew on each call and not cached, so a SetOut takes effect from
        // the next write on. The WriteLine overloads work the same way.
        get_Out()->Write(value);
    }

    void Console::WriteLine()
    {
        get_Out()->WriteLine();
    }

    void Console::WriteLine(Ref<String> value)
    {
        get_Out()->WriteLine(value);
    }

    void Console::WriteLine(Ref<Object> value)
    {
        // Conversion to text is left to TextWriter, which calls ToString and treats null as an
        // empty line.
        get_Out()->WriteLine(value);
    }
} // namespace System

// clang-format off
XK_BEGIN_CLASS(System::Text::Encoding, "mscorlib.dll", "System.Text", "Encoding", xk::TA_Public | xk::TA_Abstract | xk::TA_Serializable)
    XK_METHOD(get_WebName, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_UTF8, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(System::Text::UTF8Encoding, "mscorlib.dll", "System.Text", "UTF8Encoding", xk::TA_Public | xk::TA_Serializable)
    XK_CTOR()
    XK_METHOD(get_WebName, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(System::IO::TextWriter, "mscorlib.dll", "System.IO", "TextWriter", xk::TA_Public | xk::TA_Abstract | xk::TA_Serializable)
    XK_CTOR()
    XK_METHOD(get_Encoding, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD_SIG(Write, void(char16_t), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(Write, void(Ref<System::String>), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(Write, void(Ref<xk::Array<char16_t>>, int32_t, int32_t), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(WriteLine, void(), xk::MA_Public)
    XK_METHOD_SIG(WriteLine, void(Ref<System::String>), xk::MA_Public)
    XK_METHOD_SIG(WriteLine, void(Ref<System::Object>), xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_ENUM(System::IO::SeekOrigin, "mscorlib.dll", "System.IO", "SeekOrigin", xk::TA_Public | xk::TA_Serializable)
    XK_ENUM_VALUE(Begin) XK_ENUM_VALUE(Current) XK_ENUM_VALUE(End)
XK_END_CLASS()
XK_BEGIN_CLASS(System::IO::Stream, "mscorlib.dll", "System.IO", "Stream", xk::TA_Public | xk::TA_Abstract | xk::TA_Serializable)
    XK_CTOR()
    XK_METHOD(get_CanRead, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_CanSeek, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_CanWrite, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_Length, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_Position, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(Read, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Write, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Seek, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(System::IO::MemoryStream, "mscorlib.dll", "System.IO", "MemoryStream", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(_buffer, xk::FA_Private)
    XK_FIELD(_position, xk::FA_Private)
    XK_FIELD(_writable, xk::FA_Private)
    XK_CTOR_SIG(void(Ref<xk::Array<uint8_t>>))
    XK_CTOR_SIG(void(Ref<xk::Array<uint8_t>>, bool))
    XK_METHOD(get_CanRead, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_CanSeek, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_CanWrite, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_Length, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_Position, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(Read, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Write, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Seek, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(System::IO::StandardOutputWriter, "mscorlib.dll", "System.IO", "StandardOutputWriter", xk::TA_NotPublic | xk::TA_Sealed)
    XK_CTOR()
    XK_METHOD(get_Encoding, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD_SIG(Write, void(char16_t), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(Write, void(Ref<System::String>), xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(System::Console, "mscorlib.dll", "System", "Console", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_FIELD(s_Out, xk::FA_Private)
    XK_METHOD(get_Out, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(SetOut, xk::MA_Public)
    XK_STATIC_METHOD_SIG(Write, void(Ref<System::String>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(WriteLine, void(), xk::MA_Public)
    XK_STATIC_METHOD_SIG(WriteLine, void(Ref<System::String>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(WriteLine, void(Ref<System::Object>), xk::MA_Public)
XK_END_CLASS()
    // clang-format on
