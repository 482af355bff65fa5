#pragma once
// Shared fixture of the OpenGL ES device tests: a real GL ES context on the process's EGL
// display (Mesa's surfaceless platform, software rasteriser), made current for the test,
// with the platform's current-context query pointing at it. Tests that need no device
// use the context and an ApiGLES; device tests build on it (GLESDeviceTestSupport.h).
//
// Skips the test when the machine has no EGL display or cannot make the context.
// Also: a counter of calls through the entry-point table (GLCallCounter).
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "platform/eagl/Context.h"
#include "platform/eagl/EglDisplay.h"

#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Core/Services/ShellServices.h"

#include <gtest/gtest.h>

#include <optional>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace glestest
{
    inline ContextHandleGLES CurrentEaglContext()
    {
        return ContextHandleGLES(reinterpret_cast<uintptr_t>(eagl::Context::Current()));
    }

    // Captures log entries (message and mode) and console text while alive; the console
    // text is not printed.
    class LogCapture
    {
      public:
        struct Entry
        {
            std::string message;
            std::string file;
            int mode;
        };
        LogCapture()
        {
            Entries().clear();
            Console().clear();
            SetConsoleLogHook(&Hook);
            RegisterLogCallback(&Capture);
        }
        ~LogCapture()
        {
            UnregisterLogCallback(&Capture);
            SetConsoleLogHook(nullptr);
        }
        LogCapture(const LogCapture&) = delete;
        LogCapture& operator=(const LogCapture&) = delete;
        const std::vector<Entry>& entries() const { return Entries(); }
        const std::string& console() const { return Console(); }
        // Entries whose message contains `text`.
        size_t CountContaining(const std::string& text) const
        {
            size_t n = 0;
            for (const Entry& e : Entries())
                n += e.message.find(text) != std::string::npos ? 1 : 0;
            return n;
        }
        void Clear()
        {
            Entries().clear();
            Console().clear();
        }

      private:
        static std::vector<Entry>& Entries()
        {
            static std::vector<Entry> entries;
            return entries;
        }
        static std::string& Console()
        {
            static std::string console;
            return console;
        }
        static void Capture(const LogEntry& entry, LogType, bool)
        {
            Entries().push_back(Entry{entry.message ? entry.message : "", entry.file ? entry.file : "", entry.mode});
        }
        static int Hook(int, const char* format, va_list args)
        {
            char buffer[4096];
            vsnprintf(buffer, sizeof(buffer), format, args);
            Console() += buffer;
            return 0;
        }
    };

    // A real GL ES context of `m_API` (2 or 3), current for the test.
    class ContextTest : public ::testing::Test
    {
      protected:
        static void SetUpTestSuite()
        {
            // No compiled-shader cache written to $HOME; under CTest the tests share the build's
            // one (cmake/KolviTargets.cmake), and the environment's choice stands.
            setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
            setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
            setenv("LP_NUM_THREADS", "2", 0); // ctest runs tests side by side; pixels do not change
        }
        void SetUp() override
        {
            eagl::UseSurfacelessDisplay();
            if (!eagl::IsAvailable())
                GTEST_SKIP() << "no EGL display on this machine";
            m_Context = eagl::Context::Create(m_API == 2 ? eagl::API::GLES2 : eagl::API::GLES3);
            if (!m_Context)
                GTEST_SKIP() << "no GL ES context on this machine";
            ASSERT_TRUE(eagl::Context::SetCurrent(m_Context.get()));
            m_Shell.emplace(&m_ContextShell);
        }
        void TearDown() override
        {
            eagl::Context::SetCurrent(nullptr);
            m_Shell.reset();
            m_Context.reset();
        }
        eagl::Context* context() const { return m_Context.get(); }

        int m_API = 3;

      private:
        // The shell reports the test's context as current.
        struct ContextShell : NullShellServices
        {
            uint64_t CurrentContextGLES() override { return CurrentEaglContext(); }
        } m_ContextShell;
        std::optional<ScopedService<ShellServices>> m_Shell;

      private:
        std::unique_ptr<eagl::Context> m_Context;
    };

    // The same with an ApiGLES initialised at `m_Level` (1 on ES 2 contexts) and its state
    // reset, as a device would after activating its context. The capability records are
    // fresh for every test.
    class ApiTest : public ContextTest
    {
      protected:
        void SetUp() override
        {
            ContextTest::SetUp();
            if (IsSkipped() || HasFatalFailure())
                return;
            ResetGraphicsCaps();
            m_Api.reset(new ApiGLES());
            int level = m_Level;
            {
                LogCapture quiet; // the device description is not test output
                m_Api->Init(level, m_Options);
            }
            m_Level = level;
            m_Api->ResetState(HandleGLES(), HandleGLES());
            // Capability queries of formats the driver cannot render leave errors behind.
            while (glGetError() != GL_NO_ERROR)
            {
            }
        }
        void TearDown() override
        {
            m_Api.reset();
            ContextTest::TearDown();
        }
        int m_Level = 2;
        // The device options the api is made with (a test sets them before SetUp).
        GfxDeviceOptions m_Options;
        std::unique_ptr<ApiGLES> m_Api;
    };

    namespace detail
    {
        enum SlotIndex
        {
#define KOLVI_TEST_SLOT_X(name) kSlot_##name,
#define KOLVI_TEST_SLOT_T(name, type) kSlot_##name,
            KOLVI_GLES_ENTRY_POINTS(KOLVI_TEST_SLOT_X, KOLVI_TEST_SLOT_T)
#undef KOLVI_TEST_SLOT_X
#undef KOLVI_TEST_SLOT_T
                kSlotCount
        };
        inline const char* const* SlotNames()
        {
            static const char* const names[] = {
#define KOLVI_TEST_SLOT_X(name) #name,
#define KOLVI_TEST_SLOT_T(name, type) #name,
                KOLVI_GLES_ENTRY_POINTS(KOLVI_TEST_SLOT_X, KOLVI_TEST_SLOT_T)
#undef KOLVI_TEST_SLOT_X
#undef KOLVI_TEST_SLOT_T
            };
            return names;
        }
        inline void** RealSlots()
        {
            static void* real[kSlotCount] = {};
            return real;
        }
        inline uint64_t* Counts()
        {
            static uint64_t counts[kSlotCount] = {};
            return counts;
        }
        template <int I, class F> struct Thunk;
        template <int I, class R, class... A> struct Thunk<I, R (*)(A...)>
        {
            static R Call(A... a)
            {
                ++Counts()[I];
                return reinterpret_cast<R (*)(A...)>(RealSlots()[I])(a...);
            }
        };
    } // namespace detail

    // Counts calls through the entry-point table of an ApiGLES: InstallAll wraps every
    // non-null slot with a counting forwarder; the destructor restores the table.
    class GLCallCounter
    {
      public:
        explicit GLCallCounter(ApiGLES& api) : m_Api(api), m_Saved(api.gl) {}
        ~GLCallCounter() { m_Api.gl = m_Saved; }
        GLCallCounter(const GLCallCounter&) = delete;
        GLCallCounter& operator=(const GLCallCounter&) = delete;

        void InstallAll()
        {
            Reset();
#define KOLVI_TEST_WRAP_X(name)                                                                                        \
    if (m_Api.gl.name)                                                                                                 \
    {                                                                                                                  \
        detail::RealSlots()[detail::kSlot_##name] = reinterpret_cast<void*>(m_Api.gl.name);                            \
        m_Api.gl.name = &detail::Thunk<detail::kSlot_##name, decltype(GLFunctionsGLES::name)>::Call;                   \
    }
#define KOLVI_TEST_WRAP_T(name, type) KOLVI_TEST_WRAP_X(name)
            KOLVI_GLES_ENTRY_POINTS(KOLVI_TEST_WRAP_X, KOLVI_TEST_WRAP_T)
#undef KOLVI_TEST_WRAP_X
#undef KOLVI_TEST_WRAP_T
        }
        uint64_t Count(const std::string& name) const
        {
            for (int i = 0; i < detail::kSlotCount; ++i)
                if (name == detail::SlotNames()[i])
                    return detail::Counts()[i];
            ADD_FAILURE() << "no entry point named " << name;
            return 0;
        }
        uint64_t Total() const
        {
            uint64_t total = 0;
            for (int i = 0; i < detail::kSlotCount; ++i)
                total += detail::Counts()[i];
            return total;
        }
        void Reset()
        {
            std::memset(detail::Counts(), 0, sizeof(uint64_t) * detail::kSlotCount);
        }

      private:
        ApiGLES& m_Api;
        GLFunctionsGLES m_Saved;
    };

    // Reads a rectangle of the bound read framebuffer as RGBA8 (GL origin bottom left):
    // pixel (x, y) at index y * width + x, packed R | G << 8 | B << 16 | A << 24.
    inline std::vector<uint32_t> ReadPixelsRGBA(int x, int y, int width, int height)
    {
        std::vector<uint32_t> out(size_t(width) * size_t(height), 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }
    inline uint32_t RGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
    }
} // namespace glestest
