#pragma once
// The class library's text output: the abstract System.IO.TextWriter, System.Console with
// its replaceable output writer, and System.Text.Encoding with its UTF-8 instance.
//
// Console.Out starts as a writer to the process's standard output (UTF-8); SetOut replaces
// it for every thread (a null writer is refused with ArgumentNullException "newOut").
// Writers are not synchronised: a writer shared between threads must tolerate that.

#include "xk/array.h"
#include "xk/string.h"

namespace System::Text
{
    class Encoding : public Object
    {
        XK_CLASS(Encoding, Object)
      public:
        virtual Ref<String> get_WebName() = 0;
        // The shared UTF-8 encoding.
        static Ref<Encoding> get_UTF8();
    };

    class UTF8Encoding : public Encoding
    {
        XK_CLASS(UTF8Encoding, Encoding)
      public:
        Ref<String> get_WebName() override;
    };
} // namespace System::Text

namespace System::IO
{
    // Derived writers implement Write(char) at least; the base class builds every other
    // write on the three overridable ones, so a writer that overrides Write(string) sees
    // whole texts (a line end arrives as its own "\n").
    class TextWriter : public Object
    {
        XK_CLASS(TextWriter, Object)
      public:
        void ctor() {}
        virtual Ref<Text::Encoding> get_Encoding() = 0;
        virtual void Write(char16_t value) = 0;
        // A null string writes nothing.
        virtual void Write(Ref<String> value);
        // `count` characters from `index`; a null buffer raises ArgumentNullException
        // "buffer", a range outside it ArgumentOutOfRangeException or ArgumentException.
        virtual void Write(Ref<xk::Array<char16_t>> buffer, int32_t index, int32_t count);
        void WriteLine();
        void WriteLine(Ref<String> value);
        void WriteLine(Ref<Object> value);
    };

    // Console.Out before anything replaced it: UTF-8 to standard output, flushed per write.
    class StandardOutputWriter : public TextWriter
    {
        XK_CLASS(StandardOutputWriter, TextWriter)
      public:
        Ref<Text::Encoding> get_Encoding() override;
        void Write(char16_t value) override;
        void Write(Ref<String> value) override;
        using TextWriter::Write;
    };
} // namespace System::IO

namespace System
{
    class Console : public Object
    {
        XK_CLASS(Console, Object)
      public:
        static Ref<IO::TextWriter> get_Out();
        static void SetOut(Ref<IO::TextWriter> newOut);
        static void Write(Ref<String> value);
        static void WriteLine();
        static void WriteLine(Ref<String> value);
        static void WriteLine(Ref<Object> value);

        static inline constinit Ref<IO::TextWriter> s_Out;
    };
} // namespace System
