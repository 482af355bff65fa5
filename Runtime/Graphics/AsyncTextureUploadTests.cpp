#include "Runtime/Graphics/AsyncTextureUpload.h"

#include "Runtime/Core/Services/PlayerStartupServices.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/File/Tests/TestFileServices.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Graphics/TextureTestFixture.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
    class AsyncTextureUploadTest : public TextureTest
    {
      protected:
        void SetUp() override
        {
            TextureTest::SetUp();
            m_Services.Acquire();
            // Stored stream paths are relative to the data folder: this folder plays it.
            m_DataFolder = std::make_unique<ScopedCurrentDirectory>(m_Folder.Path().c_str());
        }
        void TearDown() override
        {
            m_DataFolder.reset();
            m_Services.Release();
            TextureTest::TearDown();
        }
        // The stored path of a resource file of `size` bytes.
        std::string WriteFile(size_t size)
        {
            const std::string path = m_Folder.PathOf(kResourceName);
            FILE* file = fopen(path.c_str(), "wb");
            std::vector<uint8_t> bytes(size);
            for (size_t i = 0; i < size; ++i)
                bytes[i] = uint8_t(i * 7 + 1);
            fwrite(bytes.data(), 1, bytes.size(), file);
            fclose(file);
            return kResourceName;
        }
        // Queues the texture's stream data and waits for its upload on the recording device.
        void Upload(Texture& texture, int mipSkip)
        {
            const AsyncUploadHandle handle = QueueAsyncTextureUpload(texture, mipSkip, false);
            ASSERT_FALSE(handle.IsNull());
            GetAsyncUploadManager().WaitForUpload(*device, handle.request, handle.version, AsyncUploadSettings());
        }
        std::vector<std::string> Calls(const std::string& name)
        {
            std::vector<std::string> out;
            for (const std::string& line : device->GetLog())
                if (line.rfind(name, 0) == 0)
                    out.push_back(line);
            return out;
        }

        static constexpr const char* kResourceName = "sharedassets0.resource";
        testsupport::TemporaryFolder m_Folder{"async-texture-upload"};
        std::unique_ptr<ScopedCurrentDirectory> m_DataFolder;
        TestFileServices m_Services;
    };

    TEST_F(AsyncTextureUploadTest, ACoarserStartReadsAndUploadsOnlyTheSmallerMips)
    {
        // 64 x 64 RGBA with its chain: 21844 bytes.
        Texture2D* texture = NewTexture2D(64, 64, kTexFormatRGBA32, kTextureCreationMipChain);
        StreamingInfo info;
        info.path = WriteFile(30000).c_str();
        info.offset = 100;
        info.size = 21844;
        texture->SetStreamData(info);
        device->ClearLog();
        Upload(*texture, 2);
        const std::vector<std::string> uploads = Calls("UploadTexture2D");
        ASSERT_EQ(uploads.size(), 1u);
        // Starting at mip 2: 16 x 16 and smaller, 1364 bytes in 5 mips.
        EXPECT_NE(uploads[0].find("size=1364, width=16, height=16"), std::string::npos) << uploads[0];
        EXPECT_NE(uploads[0].find("mipCount=5"), std::string::npos) << uploads[0];
        // Never under 8 pixels a side: asked for mip 4 (4 x 4), it starts at mip 3.
        device->ClearLog();
        Upload(*texture, 4);
        const std::vector<std::string> limited = Calls("UploadTexture2D");
        ASSERT_EQ(limited.size(), 1u);
        EXPECT_NE(limited[0].find("size=340, width=8, height=8"), std::string::npos) << limited[0];
    }

    TEST_F(AsyncTextureUploadTest, TheMasterLimitDropsTheLargestMipsOfEveryCubeFace)
    {
        Cubemap* cube = Object::Produce<Cubemap>();
        ASSERT_TRUE(cube->InitTextureFromGraphicsFormat(16, 16, kFormatRGBA8_UNorm, kTextureCreationMipChain));
        StreamingInfo info;
        info.path = WriteFile(6 * 1364).c_str();
        info.size = 6 * 1364;
        cube->SetStreamData(info);
        Texture::SetMasterTextureLimit(1, false);
        device->ClearLog();
        Upload(*cube, 0);
        const std::vector<std::string> uploads = Calls("UploadTextureCube");
        ASSERT_EQ(uploads.size(), 1u);
        // Each face keeps 8 x 8 and smaller: 256 + 64 + 16 + 4 bytes in 4 mips.
        EXPECT_NE(uploads[0].find("faceDataSize=340"), std::string::npos) << uploads[0];
        EXPECT_NE(uploads[0].find("edge=8"), std::string::npos) << uploads[0];
        EXPECT_NE(uploads[0].find("mipCount=4"), std::string::npos) << uploads[0];
        Object::DestroyAndFree(cube);
    }

    TEST_F(AsyncTextureUploadTest, AStreamPathOutOfTheDataFolderIsNeverOpened)
    {
        // A file beside the data folder that a damaged record points at, and two out of the bundle.
        const std::string secret = std::filesystem::path(m_Folder.Path()).filename().string() + "-secret.res";
        {
            FILE* file = fopen((m_Folder.Path() + "/../" + secret).c_str(), "wb");
            ASSERT_NE(file, nullptr);
            const std::vector<uint8_t> bytes(16384, 0xAB);
            fwrite(bytes.data(), 1, bytes.size(), file);
            fclose(file);
        }
        for (const std::string& path :
             {"../" + secret, std::string("../../../../etc/passwd"), std::string("/etc/passwd")})
        {
            Texture2D* texture = NewTexture2D(64, 64, kTexFormatRGBA32, kTextureCreationNone);
            StreamingInfo info;
            info.path = path.c_str();
            info.size = 64 * 64 * 4;
            texture->SetStreamData(info);
            device->ClearLog();
            log.Clear();
            EXPECT_TRUE(QueueAsyncTextureUpload(*texture, 0, false).IsNull()) << path;
            EXPECT_EQ(log.Count("a path outside the data folder"), 1) << path;
            EXPECT_TRUE(Calls("UploadTexture2D").empty()) << path;
        }
        std::remove((m_Folder.Path() + "/../" + secret).c_str());
    }

    // A streamed texture whose data could not be queued says it has none, once, and stays off the device.
    TEST_F(AsyncTextureUploadTest, AStreamedTextureWhoseDataCannotBeQueuedSaysItHasNone)
    {
        Texture2D* texture = NewTexture2D(64, 64, kTexFormatRGBA32, kTextureCreationNone);
        StreamingInfo info;
        info.path = "/etc/passwd";
        info.size = 64 * 64 * 4;
        texture->SetStreamData(info);
        device->ClearLog();
        log.Clear();
        EXPECT_FALSE(texture->CompleteStreamedUpload());
        EXPECT_EQ(log.Count("No texture data available. Please mark the texture readable or don't instantiate it."), 1);
        EXPECT_TRUE(Calls("UploadTexture2D").empty());
    }

    // A texture destroyed while its read is still queued waits for the upload before its
    // device textures and IDs go: the read's callback writes through the texture, and the
    // device would otherwise take the upload into an ID it may have given out again.
    TEST_F(AsyncTextureUploadTest, ATextureDestroyedWithItsUploadPendingWaitsForIt)
    {
        Texture2D* texture = NewTexture2D(16, 16, kTexFormatRGBA32, kTextureCreationNone);
        texture->SetIsReadable(false);
        StreamingInfo info;
        info.path = WriteFile(16 * 16 * 4).c_str();
        info.size = 16 * 16 * 4;
        texture->SetStreamData(info);
        texture->AwakeFromLoadThreaded();
        ASSERT_TRUE(texture->IsAsyncUploadPending());
        const AsyncUploadHandle handle = GetUploadHandle(*texture);
        const std::atomic<uint32_t>* record = GetUploadVersionRecord(handle);
        ASSERT_NE(record, nullptr);
        device->ClearLog();
        Forget(texture);
        Object::DestroyAndFree(texture);
        EXPECT_NE(handle.version, record->load()) << "the upload finished before the texture went";
        const std::vector<std::string> uploads = Calls("UploadTexture2D");
        ASSERT_EQ(uploads.size(), 1u);
        EXPECT_NE(uploads[0].find("width=16, height=16"), std::string::npos) << uploads[0];
    }

    // A volume loaded in the background with its pixels left in the resource file starts their
    // read on the loading thread; the main thread's awake then only waits for the upload.
    TEST_F(AsyncTextureUploadTest, AVolumeLoadedInTheBackgroundStartsItsReadThere)
    {
        GetGraphicsCaps().supports3DTextures = true;
        Texture3D* source = Object::Produce<Texture3D>();
        ASSERT_TRUE(source->InitTexture(4, 4, 4, kFormatRGBA8_UNorm, 0, 1));
        source->SetIsReadable(false);
        StreamingInfo info;
        info.path = WriteFile(1000).c_str();
        info.offset = 16;
        info.size = 256;
        source->SetStreamData(info);
        std::vector<uint8_t> bytes;
        WriteObjectToVector(*source, bytes);
        // As the build stores it: the pixels only in the resource file ("image data" empty).
        bool cut = false;
        for (size_t i = 0; i + 4 + 256 <= bytes.size() && !cut; ++i)
        {
            int32_t length;
            std::memcpy(&length, &bytes[i], 4);
            if (length == 256 && bytes[i + 4] == 0xCD && bytes[i + 4 + 255] == 0xCD)
            {
                const int32_t none = 0;
                std::memcpy(&bytes[i], &none, 4);
                bytes.erase(bytes.begin() + std::ptrdiff_t(i + 4), bytes.begin() + std::ptrdiff_t(i + 4 + 256));
                cut = true;
            }
        }
        ASSERT_TRUE(cut);
        Texture3D* loaded = Object::Produce<Texture3D>();
        ReadObjectFromVector(*loaded, bytes);
        ASSERT_EQ(loaded->GetData(), nullptr);
        device->ClearLog();
        log.Clear();
        EXPECT_TRUE(GetUploadHandle(*loaded).IsNull()) << "nothing queued yet";
        loaded->AwakeFromLoadThreaded();
        EXPECT_TRUE(loaded->IsAsyncUploadPending()) << "queued by the loading thread";
        // The loader watches the handle's version word until the upload has completed.
        const AsyncUploadHandle handle = GetUploadHandle(*loaded);
        ASSERT_FALSE(handle.IsNull());
        const std::atomic<uint32_t>* record = GetUploadVersionRecord(handle);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(handle.version, record->load());
        loaded->AwakeFromLoad(AwakeFromLoadMode(kDidLoadFromDisk | kDidLoadThreaded));
        EXPECT_FALSE(loaded->IsAsyncUploadPending());
        EXPECT_NE(handle.version, record->load());
        const std::vector<std::string> uploads = Calls("UploadTexture3D");
        ASSERT_EQ(uploads.size(), 1u);
        EXPECT_NE(uploads[0].find("width=4, height=4, depth=4"), std::string::npos) << uploads[0];
        EXPECT_EQ(log.Count("async texture load"), 0);
        Object::DestroyAndFree(loaded);
        Object::DestroyAndFree(source);
    }

    // A load that waits for its objects' uploads gives them some upload time even where the
    // quality level gives none; the frame's own slice keeps the level's.
    TEST_F(AsyncTextureUploadTest, AWaitingLoadGivesUploadsTimeWhereTheQualityLevelGivesNone)
    {
        class NoUploadTime : public AsyncUploadSettingsService
        {
          public:
            bool CurrentSettings(AsyncUploadSettings&, int& timeSliceMs) override
            {
                timeSliceMs = 0;
                return true;
            }
        } quality;
        const ScopedService<AsyncUploadSettingsService> installed(&quality);
        device->ClearLog();
        UpdateAsyncUploads();
        UpdateAsyncUploads(1);
        const std::vector<std::string> calls = Calls("ProcessAsyncUploads");
        ASSERT_EQ(2u, calls.size());
        EXPECT_NE(std::string::npos, calls[0].find("timeSliceMs=0")) << calls[0];
        EXPECT_NE(std::string::npos, calls[1].find("timeSliceMs=1")) << calls[1];
    }

    // An upload line without its pixel address and with the texture named by its role.
    std::string UploadShape(std::string line, const Texture& texture)
    {
        // With the comma that ends the field: "tex12" is also the start of "tex1207".
        const std::string main = "texture=tex" + std::to_string(texture.GetTextureID().m_ID) + ",";
        const std::string unscaled = "texture=tex" + std::to_string(texture.GetUnscaledTextureID().m_ID) + ",";
        size_t at = line.find(main);
        if (at != std::string::npos)
            line.replace(at, main.size(), "texture=main,");
        else if ((at = line.find(unscaled)) != std::string::npos)
            line.replace(at, unscaled.size(), "texture=unscaled,");
        const size_t pixels = line.find("pixels=");
        if (pixels != std::string::npos)
            line.erase(pixels, line.find(',', pixels) - pixels);
        return line;
    }

    // Data the device cannot sample as stored is converted after the read and uploaded as the
    // direct upload does it: a scaled image under the texture's ID and the padded copy under
    // the unscaled ID, or (the always-padded usage) the padded image alone.
    TEST_F(AsyncTextureUploadTest, DataTheDeviceCannotTakeAsStoredIsConvertedAndUploadedAsFromMemory)
    {
        struct Case
        {
            const char* name;
            int npotSupport;
            int usageMode;
            size_t uploads;
            bool paddedCopy;
        } cases[] = {
            {"scaled with a padded copy", 1, kTexUsageDefault, 2, true},
            {"always padded", 1, kTexUsageAlwaysPadded, 1, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            GetGraphicsCaps().npotSupport = c.npotSupport;
            // 300 x 200 RGBA with the device size's chain.
            Texture2D* direct = NewTexture2D(300, 200, kTexFormatRGBA32, kTextureCreationMipChain);
            direct->SetUsageMode(c.usageMode);
            direct->SetIsReadable(false); // as streamed textures are
            device->ClearLog();
            direct->Apply(false, false);
            std::vector<std::string> expected;
            for (const std::string& line : Calls("UploadTexture2D"))
                expected.push_back(UploadShape(line, *direct));
            ASSERT_EQ(expected.size(), c.uploads);

            Texture2D* streamed = NewTexture2D(300, 200, kTexFormatRGBA32, kTextureCreationMipChain);
            streamed->SetUsageMode(c.usageMode);
            streamed->SetIsReadable(false);
            StreamingInfo info;
            const uint32_t size = uint32_t(streamed->GetCompleteImageSize());
            info.path = WriteFile(size).c_str();
            info.size = size;
            streamed->SetStreamData(info);
            device->ClearLog();
            log.Clear();
            Upload(*streamed, 0);
            std::vector<std::string> uploaded;
            for (const std::string& line : Calls("UploadTexture2D"))
                uploaded.push_back(UploadShape(line, *streamed));
            EXPECT_EQ(uploaded, expected);
            EXPECT_EQ(log.Count("async texture load"), 0);
            EXPECT_EQ(streamed->GetTextureID() != streamed->GetUnscaledTextureID(), c.paddedCopy);
            EXPECT_FLOAT_EQ(streamed->GetTexelSize().x, direct->GetTexelSize().x);
        }
        GetGraphicsCaps().npotSupport = 2;
    }

} // namespace
