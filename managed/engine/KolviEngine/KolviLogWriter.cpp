/*
 * Sends text written to the class library's console to the engine through one internal call. The
 * Write overloads turn their input into a string and pass it to WriteText, which drops null and
 * hands the rest to WriteStringToKolviLogImpl. Nothing is buffered here, so each write is its own
 * engine call.
 */
#include "KolviEngine/KolviLogWriter.h"

#include "xk/exception.h"
#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::KolviLogWriter, "KolviEngine.CoreModule.dll", "KolviEngine", "KolviLogWriter", xk::TA_NotPublic)
    XK_CTOR()
    XK_METHOD(InstallAsConsoleOutput, xk::MA_Public)
    XK_METHOD(WriteText, xk::MA_Public)
    XK_METHOD(WriteStringToKolviLogImpl, xk::MA_Public)
    XK_METHOD(get_Encoding, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD_SIG(Write, void(char16_t), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(Write, void(Ref<System::String>), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(Write, void(Ref<xk::Array<char16_t>>, int32_t, int32_t), xk::MA_Public | xk::MA_Virtual)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(WriteStringToKolviLogImpl, "KolviEngine.KolviLogWriter::WriteStringToKolviLogImpl(System.String)", void(Ref<System::String>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    void KolviLogWriter::InstallAsConsoleOutput()
    {
        System::Console::SetOut(xk::New<KolviLogWriter>());
    }

    void KolviLogWriter::WriteText(Ref<System::String> s)
    {
        // Tests the reference only: an empty string still goes to the engine.
        if (s.raw())
            WriteStringToKolviLogImpl(s);
    }

    void KolviLogWriter::WriteStringToKolviLogImpl(Ref<System::String> s)
    {
        XK_CALL(WriteStringToKolviLogImpl)(s);
    }

    Ref<System::Text::Encoding> KolviLogWriter::get_Encoding()
    {
        return System::Text::Encoding::get_UTF8();
    }

    void KolviLogWriter::Write(char16_t value)
    {
        WriteText(xk::NewString(&value, 1));
    }

    void KolviLogWriter::Write(Ref<System::String> s)
    {
        WriteText(s);
    }

    void KolviLogWriter::Write(Ref<xk::Array<char16_t>> buffer, int32_t index, int32_t count)
    {
        if (!buffer.raw())
            xk::ThrowArgumentNull("buffer");
        // Subtracting in 64 bits avoids the overflow that index + count could have. With length
        // 10, index 8 and count 3, 2 < 3 raises for "count"; index 8 with count 2 passes. An index
        // past the end is also reported as "count".
        if (index < 0 || count < 0 || int64_t(buffer->get_Length()) - index < count)
            xk::ThrowArgumentOutOfRange(index < 0 ? "index" : "count");
        WriteText(xk::NewString(buffer->data() + index, count));
    }
} // namespace KolviEngine
