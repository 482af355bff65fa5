#pragma once
// Test support of the lighting code: a fixture that makes game objects with a transform and
// a light, installs graphics settings for one test and puts back what was there, and the
// transfer helpers the serialization tests share, and the shaders' spherical-harmonics sum.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightingClasses.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Math/Vector4.h"

#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace LightingTest
{
    // Engine log messages while it lives.
    class LogCapture
    {
      public:
        struct Entry
        {
            std::string file;
            int32_t instanceID;
        };
        LogCapture()
        {
            Messages().clear();
            EntryList().clear();
            RegisterLogCallback(&Capture);
        }
        ~LogCapture() { UnregisterLogCallback(&Capture); }
        LogCapture(const LogCapture&) = delete;
        LogCapture& operator=(const LogCapture&) = delete;
        size_t Count(const std::string& text) const
        {
            size_t n = 0;
            for (const std::string& m : Messages())
                n += m.find(text) != std::string::npos ? 1 : 0;
            return n;
        }
        // Where each message came from, in the order logged.
        const std::vector<Entry>& Entries() const { return EntryList(); }

      private:
        static std::vector<std::string>& Messages()
        {
            static std::vector<std::string> messages;
            return messages;
        }
        static std::vector<Entry>& EntryList()
        {
            static std::vector<Entry> entries;
            return entries;
        }
        static void Capture(const LogEntry& entry, LogType, bool)
        {
            Messages().emplace_back(entry.message);
            EntryList().push_back({entry.file, entry.instanceID});
        }
    };

    template <class T> std::vector<uint8_t> WriteValue(T& value, uint32_t flags = 0)
    {
        std::vector<uint8_t> bytes;
        MemoryCacheWriter sink(bytes);
        BinaryStreamWrite writer;
        writer.Init(flags).InitWrite(sink);
        SerializeTraits<T>::Transfer(value, writer);
        writer.GetCachedWriter().CompleteWriting();
        return bytes;
    }

    template <class T> size_t ReadValue(T& value, const std::vector<uint8_t>& bytes, uint32_t flags = 0)
    {
        MemoryCacheReader source(bytes);
        BinaryStreamRead reader;
        reader.Init(flags).InitRead(source, 0, bytes.size());
        SerializeTraits<T>::Transfer(value, reader);
        return reader.GetCachedReader().End();
    }

    template <class T> void BuildTree(T& value, TypeTree& tree)
    {
        TypeTreeBuilder builder(tree, 0);
        builder.BeginTransfer("Base", SerializeTraits<T>::GetTypeString(), nullptr, kNoTransferFlags);
        SerializeTraits<T>::Transfer(value, builder);
        builder.EndTransfer();
    }

    // Reads `value` by name from bytes stored with `tree`, under the stored root type name.
    template <class T>
    size_t SafeReadValue(T& value, const TypeTree& tree, const std::vector<uint8_t>& bytes, uint32_t flags = 0)
    {
        MemoryCacheReader source(bytes);
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, bytes.size(), flags).InitRead(source, 0, bytes.size());
        reader.BeginTransfer(CommonString(Base), SerializeTraits<T>::GetTypeString(), nullptr, false);
        SerializeTraits<T>::Transfer(value, reader);
        reader.EndTransfer();
        return reader.GetCachedReader().End();
    }

    // An object read by name from bytes stored with another layout.
    inline void SafeReadObject(Object& object, const TypeTree& tree, const std::vector<uint8_t>& bytes)
    {
        MemoryCacheReader source(bytes);
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, bytes.size(), 0).InitRead(source, 0, bytes.size());
        reader.BeginTransfer(CommonString(Base), object.GetType()->GetName(), nullptr, false);
        object.VirtualRedirectTransfer(reader);
        reader.EndTransfer();
    }

    class Fixture : public ::testing::Test
    {
      protected:
        // Realtime GI is on only where the render pipeline's managed features say yes, so the
        // lighting suites run over the scripting tests' script manager, whichever ran before.
        static void SetUpTestSuite() { StartScriptingTestRuntime(); }
        static void TearDownTestSuite() { StopScriptingTestRuntime(); }
        void SetUp() override
        {
            RegisterObjectModelClasses();
            RegisterTransformModule();
            RegisterLightingClasses();
            GetManagerContext().InitializeClasses();
            m_PreviousSettings = GetManagerFromContext(kGraphicsSettings);
        }

        void TearDown() override
        {
            for (size_t i = m_Made.size(); i-- > 0;)
                GameObjectUtility::DestroyObjectHighLevel(m_Made[i]);
            m_Made.clear();
            SetManagerInContext(kGraphicsSettings, m_PreviousSettings);
            if (m_Device != nullptr)
            {
                SetGfxDevice(m_PreviousDevice);
                KolviDeleteImpl(m_Device, kMemGfxDevice);
                m_Device = nullptr;
            }
            if (m_Settings != nullptr)
                Object::DestroyAndFree(m_Settings);
            m_Settings = nullptr;
        }

        // An active game object with a transform at `position` and an enabled light.
        Light* MakeLight(const char* name, int type, const Vector3f& position = Vector3f(0, 0, 0),
                         const Quaternionf& rotation = Quaternionf())
        {
            GameObject* go = GameObjectUtility::CreateGameObject(name, "Transform", "Light", nullptr);
            EXPECT_NE(go, nullptr);
            m_Made.push_back(go);
            Transform* transform = go->QueryComponent<Transform>();
            transform->SetLocalPosition(position);
            transform->SetLocalRotation(rotation);
            Light* light = go->QueryComponent<Light>();
            light->SetType(type);
            Light::EnsureTransformUpToDate(*light);
            return light;
        }

        // Fresh graphics settings in the manager slot for this test.
        GraphicsSettings& InstallSettings()
        {
            if (m_Settings == nullptr)
            {
                m_Settings = Object::Produce<GraphicsSettings>();
                m_Settings->Reset();
            }
            SetManagerInContext(kGraphicsSettings, m_Settings);
            return *m_Settings;
        }

        // A null device as the current device for this test.
        GfxDevice& InstallNullDevice()
        {
            if (m_Device == nullptr)
            {
                m_PreviousDevice = GetGfxDeviceUnchecked();
                m_Device = KOLVI_NEW(GfxDeviceNull, kMemGfxDevice)(kMemGfxDevice);
                SetGfxDevice(m_Device);
            }
            return *m_Device;
        }

        std::vector<GameObject*> m_Made;
        GfxDeviceNull* m_Device = nullptr;
        GfxDevice* m_PreviousDevice = nullptr;
        GraphicsSettings* m_Settings = nullptr;
        Object* m_PreviousSettings = nullptr;
    };

    // What the shaders compute from the seven spherical-harmonics vectors for one channel
    // (0 red, 1 green, 2 blue) at a unit normal.
    inline float ShadeSH(const Vector4f constants[7], int channel, const Vector3f& n)
    {
        const Vector4f& a = constants[channel];
        const Vector4f& b = constants[3 + channel];
        const float c = channel == 0 ? constants[6].x : channel == 1 ? constants[6].y : constants[6].z;
        return a.x * n.x + a.y * n.y + a.z * n.z + a.w + b.x * n.x * n.y + b.y * n.y * n.z + b.z * n.z * n.z +
               b.w * n.z * n.x + c * (n.x * n.x - n.y * n.y);
    }
} // namespace LightingTest
