#pragma once
// The shared fixture of the graphics device tests: a recording device made the current
// and the real device, fresh capabilities, direct threading mode, and the log lines and
// console prints of the test collected for checks. Everything is put back afterwards.
//
// Test-only header.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

// Collects error and warning entries and console prints while it lives.
class GfxLogCapture
{
  public:
    GfxLogCapture()
    {
        Instance() = this;
        RegisterLogCallback(&OnLog);
        SetConsoleLogHook(&OnConsole);
    }
    ~GfxLogCapture()
    {
        UnregisterLogCallback(&OnLog);
        SetConsoleLogHook(nullptr);
        Instance() = nullptr;
    }
    GfxLogCapture(const GfxLogCapture&) = delete;
    GfxLogCapture& operator=(const GfxLogCapture&) = delete;

    const std::vector<std::string>& Messages() const { return m_Messages; }
    const std::vector<std::string>& Prints() const { return m_Prints; }
    // Log entries containing `text`.
    int Count(const std::string& text) const { return CountIn(m_Messages, text); }
    // Console prints (LogPrintf) containing `text`.
    int CountPrints(const std::string& text) const { return CountIn(m_Prints, text); }
    void Clear()
    {
        m_Messages.clear();
        m_Prints.clear();
    }

  private:
    static int CountIn(const std::vector<std::string>& lines, const std::string& text)
    {
        int count = 0;
        for (const std::string& line : lines)
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    static GfxLogCapture*& Instance()
    {
        static GfxLogCapture* instance = nullptr;
        return instance;
    }
    static void OnLog(const LogEntry& entry, LogType, bool)
    {
        if (GfxLogCapture* capture = Instance())
            capture->m_Messages.push_back(entry.message);
    }
    static int OnConsole(int, const char* format, va_list args)
    {
        char buffer[1024];
        vsnprintf(buffer, sizeof(buffer), format, args);
        if (GfxLogCapture* capture = Instance())
            capture->m_Prints.push_back(buffer);
        return 0;
    }

    std::vector<std::string> m_Messages;
    std::vector<std::string> m_Prints;
};

inline Matrix4x4f GfxTestTranslation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

class GfxDeviceTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ResetGraphicsCaps();
        m_PreviousMode = GetGfxThreadingMode();
        SetGfxThreadingMode(kGfxThreadingModeDirectDevice);
        m_PreviousDevice = GetGfxDeviceUnchecked();
        m_PreviousReal = GetRealGfxDeviceAlt();
        device = KOLVI_NEW(GfxDeviceRecorder, kMemGfxDevice)(kMemGfxDevice);
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        device->ClearLog();
        log.Clear();
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        KolviDeleteImpl(device, kMemGfxDevice);
        SetGfxDevice(m_PreviousDevice);
        SetRealGfxDevice(m_PreviousReal);
        SetGfxThreadingMode(m_PreviousMode);
        ResetGraphicsCaps();
    }

    // The recorded operations (queries left out) that start with `prefix`.
    std::vector<std::string> Recorded(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& line : device->GetOperations())
            if (line.compare(0, prefix.size(), prefix) == 0)
                out.push_back(line);
        return out;
    }

    GfxDeviceRecorder* device = nullptr;
    GfxLogCapture log;

  private:
    GfxThreadingMode m_PreviousMode = kGfxThreadingModeDirectDevice;
    GfxDevice* m_PreviousDevice = nullptr;
    GfxDevice* m_PreviousReal = nullptr;
};
