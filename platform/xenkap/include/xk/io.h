#pragma once
// The class library's text output: the abstract System.IO.TextWriter, System.Console with
// its replaceable output writer, and System.Text.Encoding with its UTF-8 instance; and byte
// streams: the abstract System.IO.Stream and System.IO.MemoryStream over a byte array.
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

    enum class SeekOrigin : int32_t
    {
        Begin = 0,
        Current = 1,
        End = 2,
    };

    // Derived streams say what they can do and implement what they can; the base class's
    // Read, Write, Seek and Length raise NotSupportedException.
    class Stream : public Object
    {
        XK_CLASS(Stream, Object)
      public:
        void ctor() {}
        virtual bool get_CanRead() = 0;
        virtual bool get_CanSeek() = 0;
        virtual bool get_CanWrite() = 0;
        virtual int64_t get_Length();
        virtual int64_t get_Position();
        virtual int32_t Read(Ref<xk::Array<uint8_t>> buffer, int32_t offset, int32_t count);
        virtual void Write(Ref<xk::Array<uint8_t>> buffer, int32_t offset, int32_t count);
        virtual int64_t Seek(int64_t offset, SeekOrigin origin);
    };

    // A fixed byte array read (and written when `writable`) in place; reads stop at its end,
    // a write past it or a seek before its start raises. A null buffer raises
    // ArgumentNullException "buffer".
    class MemoryStream : public Stream
    {
        XK_CLASS(MemoryStream, Stream)
      public:
        Ref<xk::Array<uint8_t>> _buffer;
        int64_t _position = 0;
        bool _writable = true;

        void ctor(Ref<xk::Array<uint8_t>> buffer);
        void ctor(Ref<xk::Array<uint8_t>> buffer, bool writable);
        bool get_CanRead() override { return true; }
        bool get_CanSeek() override { return true; }
        bool get_CanWrite() override { return _writable; }
        int64_t get_Length() override;
        int64_t get_Position() override { return _position; }
        int32_t Read(Ref<xk::Array<uint8_t>> buffer, int32_t offset, int32_t count) override;
        void Write(Ref<xk::Array<uint8_t>> buffer, int32_t offset, int32_t count) override;
        int64_t Seek(int64_t offset, SeekOrigin origin) override;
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
