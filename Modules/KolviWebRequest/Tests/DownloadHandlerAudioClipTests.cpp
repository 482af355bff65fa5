#include "Modules/Audio/AudioDownloadFile.h"
#include "Modules/Audio/AudioModule.h"
#include "Modules/Audio/AudioTestSupport.h"
#include "Modules/Audio/Public/AudioDownloadStream.h"
#include "Modules/KolviWebRequest/Public/DownloadHandlerAudioClip.h"
#include "Modules/KolviWebRequest/Public/HeaderHelper.h"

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

// The kit reads a download's body as a file opened by the stream's name: the size once it is
// known, reads of the received bytes, seeks only within a whole download.
TEST(DownloadHandlerAudioClip, TheBodyReadsAsAFileOpenedByTheStreamsName)
{
    using namespace AudioDownloadFile;
    AudioTest::LogCapture log;
    unsigned int size = 0;
    void* handle = nullptr;
    void* user = nullptr;
    EXPECT_EQ(Open("nonsense", 0, &size, &handle, &user), ak::kErrInvalidParam);
    EXPECT_EQ(Open("0x0: http://host/a.wav", 0, &size, &handle, &user), ak::kErrInvalidParam);
    EXPECT_EQ(log.Count("Error obtaining IWWWStream from formatted string: nonsense"), 1);
    for (auto op : {+[](void* h) { return Close(h, nullptr); }, +[](void* h) { return Seek(h, 0, nullptr); },
                    +[](void* h)
                    {
                        unsigned int n = 0;
                        return Read(h, nullptr, 1, &n, nullptr);
                    }})
        EXPECT_EQ(op(nullptr), ak::kErrInvalidParam);

    // Part of a body whose length the response gave: reads stop at the received bytes, and
    // no seek is allowed before the rest arrives.
    AudioHandlerRef handler(DownloadHandlerAudioClip::Create(nullptr, "http://host/a.wav", 0));
    HeaderHelper headers;
    headers.SetHeader("Content-Length", "12", true);
    handler->OnReceiveHeaders(headers);
    const uint8_t body[] = {'R', 'I', 'F', 'F', 1, 2, 3, 4};
    ASSERT_EQ(handler->ReceiveData(body, sizeof(body)), sizeof(body));
    AudioDownloadStream* stream = handler->CreateAudioStream();
    ASSERT_EQ(Open(stream->Name(), 0, &size, &handle, &user), ak::kOK);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(user, stream);
    uint8_t got[16] = {};
    unsigned int n = 0;
    EXPECT_EQ(Read(handle, got, 6, &n, nullptr), ak::kOK);
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got), 4), "RIFF");
    EXPECT_EQ(Read(handle, got, 16, &n, nullptr), ak::kOK);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(Seek(handle, 0, nullptr), ak::kErrFileCouldNotSeek);
    // Whole: seeks within it; reads end at its end.
    const uint8_t rest[] = {5, 6, 7, 8};
    ASSERT_EQ(handler->ReceiveData(rest, sizeof(rest)), sizeof(rest));
    handler->CompleteContent();
    EXPECT_EQ(Seek(handle, 13, nullptr), ak::kErrFileEOF);
    EXPECT_EQ(Seek(handle, 10, nullptr), ak::kOK);
    EXPECT_EQ(Read(handle, got, 16, &n, nullptr), ak::kOK);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(got[1], 8);
    EXPECT_EQ(Read(handle, got, 16, &n, nullptr), ak::kErrFileEOF);
    EXPECT_EQ(Close(handle, user), ak::kOK);
    // An aborted download opens as the end of its file.
    handler->Abort();
    EXPECT_EQ(Open(stream->Name(), 0, &size, &handle, &user), ak::kErrFileEOF);
    stream->Release();
}
