#include "Modules/Audio/AudioModule.h"
#include "Modules/Audio/AudioTestSupport.h"
#include "Modules/Audio/Public/AudioDownloadStream.h"
#include "Modules/KolviWebRequest/Public/DownloadHandlerAudioClip.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>

namespace
{
    struct ReleaseDownloadHandler
    {
        void operator()(DownloadHandler* h) const { h->Release(); }
    };
    using AudioHandlerRef = std::unique_ptr<DownloadHandlerAudioClip, ReleaseDownloadHandler>;
} // namespace

// The stream the audio module reads names itself by its address and the URL, answers the
// reserved capacity until the body is complete and the received count after, and keeps the
// handler (and its body) alive after the handler's last other reference went.
TEST(DownloadHandlerAudioStream, NamesItselfAndReadsTheBodyItKeepsAlive)
{
    AudioHandlerRef handler(DownloadHandlerAudioClip::Create(nullptr, "http://host/a.wav", 0));
    handler->ReceiveContentLength(64);
    const uint8_t body[] = {'R', 'I', 'F', 'F', 1, 2, 3, 4};
    ASSERT_EQ(handler->ReceiveData(body, sizeof(body)), sizeof(body));

    AudioDownloadStream* stream = handler->CreateAudioStream();
    char address[32];
    std::snprintf(address, sizeof(address), "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(stream));
    EXPECT_EQ(std::string(stream->Name()), std::string(address) + ": http://host/a.wav");
    EXPECT_TRUE(std::regex_match(stream->Name(), std::regex("0x[0-9a-fA-F]+: http://host/a\\.wav")));
    EXPECT_FALSE(stream->DownloadComplete());
    EXPECT_FALSE(stream->Failed());
    EXPECT_EQ(stream->ExpectedSize(), handler->GetReservedBytes());
    EXPECT_EQ(stream->BytesReceived(), sizeof(body));

    handler->CompleteContent();
    EXPECT_TRUE(stream->DownloadComplete());
    EXPECT_TRUE(stream->TotalSizeKnown());
    EXPECT_EQ(stream->ExpectedSize(), sizeof(body));
    EXPECT_EQ(stream->TotalSize(), sizeof(body));

    stream->AddRef();
    handler.reset(); // the stream's reference keeps the handler
    stream->LockData();
    ASSERT_NE(stream->ReceivedData(), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream->ReceivedData()), 4), "RIFF");
    stream->UnlockData();
    stream->Release();
    stream->Release(); // the last one lets the handler go
}

TEST(DownloadHandlerAudioStream, AnAbortedDownloadReadsAsFailed)
{
    AudioHandlerRef handler(DownloadHandlerAudioClip::Create(nullptr, "http://host/b.ogg", 0));
    AudioDownloadStream* stream = handler->CreateAudioStream();
    handler->Abort();
    EXPECT_TRUE(stream->Failed());
    stream->Release();
}

// A downloaded body that does not decode makes no clip, and each later ask tries again.
TEST(DownloadHandlerAudioClip, ABodyThatDoesNotDecodeIsTriedAgainOnTheNextAsk)
{
    AudioModule::Initialize();
    {
        AudioHandlerRef handler(DownloadHandlerAudioClip::Create(nullptr, "http://host/a.wav", 0));
        const uint8_t body[] = {'R', 'I', 'F', 'F', 1, 2, 3, 4};
        ASSERT_EQ(handler->ReceiveData(body, sizeof(body)), sizeof(body));
        handler->CompleteContent();
        AudioTest::LogCapture log;
        EXPECT_EQ(handler->GetAudioClip(), nullptr);
        EXPECT_EQ(handler->GetAudioClip(), nullptr);
        EXPECT_EQ(log.Count("Failed to decode the audio of http://host/a.wav"), 2);
    }
    AudioModule::Cleanup();
}
