/*
 * Drives a private upload manager against a real temporary file and a null graphics device. Each
 * request carries a Probe as its user data, in which the two callbacks record what they were given
 * and how often they were called. The test thread plays the device thread: uploads happen only
 * inside its own Slice or Wait calls, while reads may complete on another thread. The tests cover
 * the bytes delivered, failures, empty reads, the step answers, slot and ring shortage, reuse of
 * request records and the ring's size. A separate test checks where the current settings come
 * from.
 */
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/Core/Services/PlayerStartupServices.h"

#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/File/Tests/TestFileServices.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace
{
    // What the callbacks of one request saw.
    struct Probe
    {
        // Atomic because the read callback may run on the file-read thread while the test polls.
        std::atomic<int> readCalls{0};
        std::atomic<int> uploadCalls{0};
        std::atomic<bool> readSucceeded{false};
        std::vector<uint8_t> bytes;
        bool extraBehindRead = false;
        // Answers of the upload callback, one per call; afterwards Finished.
        std::vector<AsyncUploadStep> steps;
        // Slice number of each upload call.
        std::vector<int> calledInSlice;
        // Points at the fixture's slice counter, so that an upload call can note the slice it ran
        // in.
        int* currentSlice = nullptr;
    };

    JobFence ReadComplete(bool success, const AsyncUploadParams& params)
    {
        Probe& probe = *static_cast<Probe*>(params.userData);
        probe.readSucceeded = success;
        if (success)
        {
            // Copied here because the ring block is given back when the request completes, before
            // the test looks at the bytes.
            probe.bytes.assign(params.buffer, params.buffer + params.readSize);
            probe.extraBehindRead = params.extraSize == 0 ? params.extraBuffer == nullptr
                                                          : params.extraBuffer == params.buffer + params.readSize;
        }
        // Raised last: a test that sees the count move can then read the other fields written
        // above.
        ++probe.readCalls;
        // An empty fence, so the upload becomes ready without a job in between.
        return JobFence();
    }

    AsyncUploadStep Upload(GfxDevice&, const AsyncUploadParams& params)
    {
        Probe& probe = *static_cast<Probe*>(params.userData);
        // The count before the increment is this call's index into steps: with two steps, calls 0
        // and 1 take them and call 2 answers Finished.
        const size_t call = size_t(probe.uploadCalls++);
        probe.calledInSlice.push_back(probe.currentSlice != nullptr ? *probe.currentSlice : 0);
        return call < probe.steps.size() ? probe.steps[call] : kAsyncUploadFinished;
    }

    class AsyncUploadManagerTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            m_Services.Acquire();
            ASSERT_TRUE(m_Folder.IsValid());
            m_File = m_Folder.Path() + "/data.bin";
            FileAccessor f;
            f.Open(m_File.c_str(), kFileModeWrite);
            std::vector<uint8_t> bytes(4096);
            // A pattern that shows which offset a byte came from: offset 100 gives 703, which is
            // 191 as a byte. It repeats every 256 bytes.
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = uint8_t(i * 7 + 3);
            uint64_t written = 0;
            f.Write(bytes.size(), bytes.data(), &written);
        }
        void TearDown() override { m_Services.Release(); }

        // The probe must outlive the request, since its address is the user data. A null path
        // stands for the fixture's data file; an empty string is passed on as it is.
        AsyncUploadHandle Queue(Probe& probe, uint32_t offset, uint32_t size, uint32_t extra = 0,
                                const char* path = nullptr)
        {
            AsyncUploadCallbacks callbacks;
            callbacks.readComplete = &ReadComplete;
            callbacks.upload = &Upload;
            callbacks.userData = &probe;
            probe.currentSlice = &m_Slice;
            return m_Manager.QueueUpload(path != nullptr ? path : m_File.c_str(), offset, size, extra, callbacks);
        }
        void Slice(int ms, const AsyncUploadSettings& settings = AsyncUploadSettings())
        {
            // Raised before the slice runs, so upload calls inside it record the new number.
            // Slices run by Wait do not count.
            ++m_Slice;
            m_Manager.AsyncResourceUpload(m_Device, ms, settings);
        }
        void Wait(const AsyncUploadHandle& handle, const AsyncUploadSettings& settings = AsyncUploadSettings())
        {
            m_Manager.WaitForUpload(m_Device, handle.request, handle.version, settings);
        }
        // The same formula as in SetUp; the two must change together.
        static uint8_t FileByte(size_t i) { return uint8_t(i * 7 + 3); }

        testsupport::TemporaryFolder m_Folder{"async-upload"};
        std::string m_File;
        TestFileServices m_Services;
        GfxDeviceNull m_Device;
        // One manager per test, so each starts without a ring or a configured size. Declared after
        // the device and the folder, so it is destroyed before them.
        AsyncUploadManager m_Manager;
        int m_Slice = 0;
    };

    // Runs three ranges through one manager, so the later cases also use a ring that already
    // exists.
    TEST_F(AsyncUploadManagerTest, ReadsTheRangeIntoTheRingAndUploadsItOnce)
    {
        struct Case
        {
            const char* name;
            uint32_t offset, size, extra;
        };
        const Case cases[] = {
            {"whole file", 0, 4096, 0},
            {"inner range with scratch behind it", 100, 37, 12},
            {"last byte", 4095, 1, 0},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Probe probe;
            const AsyncUploadHandle handle = Queue(probe, c.offset, c.size, c.extra);
            // Holds even if the read is already over, because the upload needs a slice and none
            // has run since the request was queued.
            EXPECT_FALSE(m_Manager.IsUploadDone(handle));
            Wait(handle);
            EXPECT_TRUE(m_Manager.IsUploadDone(handle));
            EXPECT_EQ(1, probe.readCalls.load());
            EXPECT_EQ(1, probe.uploadCalls.load());
            ASSERT_TRUE(probe.readSucceeded);
            ASSERT_EQ(c.size, probe.bytes.size());
            for (uint32_t i = 0; i < c.size; ++i)
                ASSERT_EQ(FileByte(c.offset + i), probe.bytes[i]) << i;
            // For the case with 37 bytes read and 12 extra, the scratch must start at buffer + 37;
            // without extra bytes its pointer must be null.
            EXPECT_TRUE(probe.extraBehindRead);
            EXPECT_EQ(0, m_Manager.GetPendingCount());
        }
    }

    // Shows that queueing alone starts nothing: the request stays pending and no ring exists until
    // Wait runs the first slice.
    TEST_F(AsyncUploadManagerTest, NothingIsReadBeforeTheFirstSliceConfiguresTheRing)
    {
        Probe probe;
        const AsyncUploadHandle handle = Queue(probe, 0, 64);
        EXPECT_EQ(1, m_Manager.GetPendingCount());
        EXPECT_EQ(0, probe.readCalls.load());
        EXPECT_EQ(0u, m_Manager.GetRingCapacity());
        AsyncUploadSettings settings;
        settings.bufferSizeMB = 1;
        Wait(handle, settings);
        EXPECT_EQ(1, probe.readCalls.load());
        // The 64 bytes and the 8 byte header need far less than the configured 1 MB, so the ring
        // gets the configured size and, being persistent, keeps it when idle.
        EXPECT_EQ(1048576u, m_Manager.GetRingCapacity()) << "persistent at the configured size";
    }

    // Three ways to fail, each of which must reach the owner as one readComplete(false) and still
    // finish the handle, or Wait would not return.
    TEST_F(AsyncUploadManagerTest, FailuresCompleteTheHandleWithoutAnUpload)
    {
        struct Case
        {
            const char* name;
            const char* path;
            uint32_t offset, size, extra;
        };
        const std::string missing = m_Folder.Path() + "/missing.bin";
        // The second range asks for bytes 4000 to 4199 of a file of 4096, so the read comes up
        // short. In the third, 0xFFFFFFF0 + 0x100 does not fit in 32 bits; the total is held at
        // 0xFFFFFFFF and the request fails before it takes a slot.
        const Case cases[] = {
            {"missing file", missing.c_str(), 0, 16, 0},
            {"range past the end", nullptr, 4000, 200, 0},
            {"larger than any ring may grow", nullptr, 0, 0xFFFFFFF0u, 0x100u},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Probe probe;
            const AsyncUploadHandle handle = Queue(probe, c.offset, c.size, c.extra, c.path);
            Wait(handle);
            EXPECT_TRUE(m_Manager.IsUploadDone(handle));
            EXPECT_EQ(1, probe.readCalls.load());
            EXPECT_FALSE(probe.readSucceeded);
            EXPECT_EQ(0, probe.uploadCalls.load());
            // The first two cases make the default ring of 16 MB. The third must leave it at that
            // size.
            EXPECT_LE(m_Manager.GetRingCapacity(), 16u * 1048576u) << "the ring never grows for a failed request";
        }
    }

    // With nothing to read, the request skips both slot and ring, so the path is never opened, yet
    // both callbacks run as for a successful read.
    TEST_F(AsyncUploadManagerTest, AnEmptyReadTakesNoRingAndIsUploaded)
    {
        Probe probe;
        const AsyncUploadHandle handle = Queue(probe, 0, 0, 0, "");
        AsyncUploadSettings settings;
        settings.persistentBuffer = false;
        Wait(handle, settings);
        EXPECT_EQ(1, probe.uploadCalls.load());
        EXPECT_TRUE(probe.readSucceeded);
        EXPECT_EQ(0u, m_Manager.GetRingCapacity());
    }

    // Each case lists the answers of the upload callback and the slice in which each call is
    // expected. There is one call more than there are answers, because the last call finishes the
    // request.
    TEST_F(AsyncUploadManagerTest, StepAnswersDecideWhenTheUploadIsCalledAgain)
    {
        struct Case
        {
            const char* name;
            int sliceMs;
            std::vector<AsyncUploadStep> steps;
            std::vector<int> expectedSlices; // the slice of each call, counted from the first
        };
        // The mixed case in steps: the first call continues and the second, in the same slice,
        // answers later. The third call comes in the next slice and continues, and the fourth
        // finishes there, which gives 1, 1, 2, 2. The slices of 1000 ms keep the time budget from
        // ending a slice early.
        const Case cases[] = {
            {"continue runs again in the same slice", 1000, {kAsyncUploadContinue, kAsyncUploadContinue}, {1, 1, 1}},
            {"later waits for the next slice", 1000, {kAsyncUploadLater, kAsyncUploadLater}, {1, 2, 3}},
            {"mixed", 1000, {kAsyncUploadContinue, kAsyncUploadLater, kAsyncUploadContinue}, {1, 1, 2, 2}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Probe probe;
            probe.steps = c.steps;
            const AsyncUploadHandle handle = Queue(probe, 0, 8);
            // The first slice configures the ring and starts the read; slices of 0 ms go on
            // moving requests but never call an upload.
            Slice(0);
            while (probe.readCalls.load() == 0)
                Slice(0);
            // The read is over by now, so this slice could call the upload if 0 ms allowed it.
            Slice(0);
            EXPECT_EQ(0, probe.uploadCalls.load()) << "a slice of 0 ms runs no upload";
            // The ready item may arrive a little after readCalls has moved, so some slices can
            // pass without a call; the numbering below leaves them out.
            while (!m_Manager.IsUploadDone(handle))
                Slice(c.sliceMs);
            // Numbered from the slice of the first call.
            std::vector<int> slices;
            // Calls in slices 9, 9, 10 and 10 become 1, 1, 2 and 2.
            for (int s : probe.calledInSlice)
                slices.push_back(s - probe.calledInSlice.front() + 1);
            EXPECT_EQ(c.expectedSlices, slices);
        }
    }

    // Puts both limits under pressure: 41 requests for 32 slots, and blocks of 64 + 200000 + 8 =
    // 200072 bytes, of which at most five fit into 1 MB. The rest must wait at the head or in the
    // queue until uploads free their blocks.
    TEST_F(AsyncUploadManagerTest, ManyRequestsShareTheSlotsAndAllArriveInOrder)
    {
        // More than the read slots at once, in a ring that holds only a few of them.
        const int count = AsyncUploadManager::kReadSlotCount + 9;
        // Sized once and never grown: the requests hold the probes' addresses, and a Probe with
        // its atomics cannot be moved.
        std::vector<Probe> probes(count);
        std::vector<AsyncUploadHandle> handles;
        for (int i = 0; i < count; ++i)
            handles.push_back(Queue(probes[size_t(i)], uint32_t(i * 64), 64, 200000));
        AsyncUploadSettings settings;
        settings.bufferSizeMB = 1;
        // Waiting for one handle also runs the uploads of others, so a later Wait may return
        // without running a slice.
        for (const AsyncUploadHandle& handle : handles)
            Wait(handle, settings);
        for (int i = 0; i < count; ++i)
        {
            SCOPED_TRACE(i);
            const Probe& probe = probes[size_t(i)];
            ASSERT_TRUE(probe.readSucceeded);
            ASSERT_EQ(64u, probe.bytes.size());
            // The last request reads from offset 40 * 64 = 2560, so every range lies inside the
            // 4096 bytes of the file.
            EXPECT_EQ(FileByte(size_t(i) * 64), probe.bytes[0]);
            EXPECT_EQ(1, probe.uploadCalls.load());
        }
        EXPECT_EQ(0, m_Manager.GetPendingCount());
    }

    // A handle is a record and a version. The first request completes and moves the record's
    // version from 1 to 2; the second takes the same record with version 2, so the old handle must
    // still read as done and the new one as not done.
    TEST_F(AsyncUploadManagerTest, AnOldHandleStaysCompleteWhenItsRecordServesAgain)
    {
        Probe first;
        const AsyncUploadHandle old = Queue(first, 0, 4);
        Wait(old);
        Probe second;
        const AsyncUploadHandle reused = Queue(second, 4, 4);
        EXPECT_EQ(old.request, reused.request) << "the freed record is taken again";
        EXPECT_NE(old.version, reused.version);
        EXPECT_TRUE(m_Manager.IsUploadDone(old));
        EXPECT_FALSE(m_Manager.IsUploadDone(reused));
        Wait(reused);
        EXPECT_TRUE(m_Manager.IsUploadDone(reused));
        EXPECT_TRUE(m_Manager.IsUploadDone(AsyncUploadHandle())) << "nothing queued";
    }

    // The cases run in order on one manager, and each inherits the ring the one before it left.
    TEST_F(AsyncUploadManagerTest, TheRingFollowsTheBufferSettings)
    {
        struct Case
        {
            const char* name;
            int32_t sizeMB;
            bool persistent;
            uint64_t capacityAfter;
        };
        // The last case: with 0 MB configured, 4096 bytes and the header need a ring of 4104. That
        // differs from the configured size of 0, so the ring is dropped when idle although
        // persistent is set.
        const Case cases[] = {
            {"persistent at 1 MB", 1, true, 1048576},
            {"the size changed: the idle ring goes, the next request makes the new size", 2, true, 2097152},
            {"not persistent: released when idle", 2, false, 0},
            {"a request larger than the buffer gets a ring of its own size, released once idle", 0, true, 0},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            AsyncUploadSettings settings;
            settings.bufferSizeMB = c.sizeMB;
            settings.persistentBuffer = c.persistent;
            // The settings apply at a slice: an idle ring of another size or kind goes there.
            Slice(0, settings);
            Probe probe;
            Wait(Queue(probe, 0, 4096), settings);
            // One more pass over the idle ring with the same settings: a persistent ring of the
            // configured size must survive it.
            Slice(0, settings);
            EXPECT_EQ(c.capacityAfter, m_Manager.GetRingCapacity());
        }
    }

    // Checks the path from the settings service through the shared atomics and back to a plain
    // settings value.
    TEST(AsyncUploadSettingsTest, TheCurrentSettingsAreTheQualityLevelsOrTheDefaults)
    {
        // A service with values that all differ from the defaults, so a field that is not passed
        // on shows up.
        class FixedQuality : public AsyncUploadSettingsService
        {
          public:
            bool CurrentSettings(AsyncUploadSettings& settings, int& timeSliceMs) override
            {
                settings.bufferSizeMB = 4;
                settings.persistentBuffer = false;
                timeSliceMs = 7;
                return true;
            }
        };
        FixedQuality quality;
        struct Case
        {
            const char* name;
            AsyncUploadSettingsService* service;
            int32_t sizeMB;
            bool persistent;
            int timeSliceMs;
        };
        const Case cases[] = {
            {"without a quality level: the defaults", nullptr, 16, true, 2},
            {"the quality level's", &quality, 4, false, 7},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const ScopedService<AsyncUploadSettingsService> installed(c.service);
            // A value that neither case expects, which proves that the call writes the slice.
            int timeSliceMs = -1;
            const AsyncUploadSettings settings =
                LoadAsyncUploadSettings(UpdateCurrentAsyncUploadSettings(&timeSliceMs));
            EXPECT_EQ(c.sizeMB, settings.bufferSizeMB);
            EXPECT_EQ(c.persistent, settings.persistentBuffer);
            EXPECT_EQ(c.timeSliceMs, timeSliceMs);
        }
    }

} // namespace
