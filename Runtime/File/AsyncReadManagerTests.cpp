/*
 * Tests the read service and its open-file cache against real files in a temporary folder and a
 * file system held in memory. The fixture brings the services up and down around each test, and
 * the lifetime test does so by itself. Completions arrive on the worker thread, so callbacks
 * record what they saw in a probe reached through userData and then signal a semaphore. The test
 * thread reads the probe after that signal, which is what keeps the two threads apart.
 */
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/OpenFileCache.h"
#include "Runtime/File/Tests/TestFileServices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/PlatformSemaphore.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileSystem.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
    class AsyncReadTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            m_Services.Acquire();
            // Checked in SetUp, so that a missing folder stops the test before it writes files.
            ASSERT_TRUE(folder.IsValid());
        }
        void TearDown() override { m_Services.Release(); }
        std::string MakeFile(const char* name, size_t size)
        {
            std::string path = dir + "/" + name;
            FileAccessor f;
            f.Open(path.c_str(), kFileModeWrite);
            std::vector<uint8_t> bytes(size);
            // Each byte tells its position: byte i is i * 7 + 3 modulo 256, so byte 10 is 73 and
            // byte 37 wraps to 6. The pattern repeats after 256 bytes.
            for (size_t i = 0; i < size; ++i)
                bytes[i] = uint8_t(i * 7 + 3);
            uint64_t n = 0;
            f.Write(size, bytes.data(), &n);
            return path;
        }
        testsupport::TemporaryFolder folder{"async"};
        // Initialised from folder, so it must stay declared after it.
        std::string dir = folder.Path();
        TestFileServices m_Services;
    };

    // Outcome of requests that end in OnAsyncReadDone. The semaphore must be created before the
    // first request, and lastStatus starts at -1, which is none of the read statuses.
    struct AsyncReadCompletion
    {
        PlatformSemaphore done;
        std::vector<std::string> order;
        int32_t lastStatus = -1;
    };

    void OnAsyncReadDone(AsyncReadCommand& command, int32_t status)
    {
        AsyncReadCompletion* c = static_cast<AsyncReadCompletion*>(command.userData);
        c->order.push_back(command.path.c_str());
        c->lastStatus = status;
        // The service leaves the status alone when a callback is set, so the callback stores it.
        command.status.store(status);
        // Comes last: once signalled, the test thread may read the results and let go of the
        // command.
        c->done.Signal();
    }

    // Error entries logged while registered.
    struct OpenFailureLog
    {
        // The log callback gets no user pointer, so the messages live in a function-local static.
        // They outlast a test and have to be cleared before use.
        static std::vector<std::string>& Messages()
        {
            static std::vector<std::string> messages;
            return messages;
        }
        static void Record(const LogEntry& entry, LogType type, bool)
        {
            if (type == kLogTypeError)
                Messages().push_back(entry.message ? entry.message : "");
        }
    };

    // The reading thread is there from start-up, before anything is queued.
    TEST(AsyncReadManagerLifetime, CreateStartsTheReaderAndDestroyStopsIt)
    {
        // With a service already present, Create would do nothing and the test would observe
        // someone else's instance.
        if (AsyncReadManagerThreaded::Get() != nullptr)
            GTEST_SKIP() << "the read service already exists in this process";
        TestFileServices services;
        services.Acquire();
        ASSERT_NE(AsyncReadManagerThreaded::Get(), nullptr);
        EXPECT_TRUE(AsyncReadManagerThreaded::Get()->IsReaderRunning());
        services.Release();
        EXPECT_EQ(AsyncReadManagerThreaded::Get(), nullptr);
    }

    TEST_F(AsyncReadTest, OpenFileCacheKeepsTheTenMostRecentlyUsed)
    {
        OpenFileCache cache;
        std::vector<std::string> paths;
        for (int i = 0; i < 11; ++i)
            paths.push_back(MakeFile(("f" + std::to_string(i)).c_str(), 4));
        // Eleven files go into ten entries in order, so opening f10 pushes out f0, the one unused
        // for longest.
        for (const std::string& p : paths)
            ASSERT_NE(cache.OpenFile(p.c_str()), nullptr);
        EXPECT_FALSE(cache.IsOpen(paths[0].c_str()));
        for (int i = 1; i < 11; ++i)
            EXPECT_TRUE(cache.IsOpen(paths[i].c_str()));
        ASSERT_NE(cache.OpenFile(paths[0].c_str()), nullptr); // reopened, evicting f1
        EXPECT_FALSE(cache.IsOpen(paths[1].c_str()));

        // A missing path leaves its chosen entry free and closes what that entry held (f2),
        // and says which file it could not open, once.
        std::string missing = dir + "/missing";
        OpenFailureLog::Messages().clear();
        // Registered around the one failing open, so other errors cannot spoil the count of
        // messages.
        ASSERT_TRUE(RegisterLogCallback(&OpenFailureLog::Record));
        EXPECT_EQ(cache.OpenFile(missing.c_str()), nullptr);
        UnregisterLogCallback(&OpenFailureLog::Record);
        EXPECT_FALSE(cache.IsOpen(paths[2].c_str()));
        ASSERT_EQ(OpenFailureLog::Messages().size(), 1u);
        EXPECT_EQ(OpenFailureLog::Messages()[0], "Could not open file " + missing + " for read");
        // Closing a path that was never opened has to be harmless.
        cache.CloseFile((dir + "/never").c_str());
    }

    // Counts closes on their way to the real file system, so the test can tell that a cached file
    // was closed while its handler still existed.
    class CountingMemoryFileSystem : public MemoryFileSystem
    {
      public:
        using MemoryFileSystem::MemoryFileSystem;
        bool Close(FileSystemEntry& entry) override
        {
            ++closes;
            return MemoryFileSystem::Close(entry);
        }
        int closes = 0;
    };

    // Runs both ways a handler can stop serving. In each, the service's listener must close the
    // cached file before the handler is gone; otherwise the cache would keep a file whose handler
    // no longer exists.
    TEST_F(AsyncReadTest, AHandlerThatStopsServingFirstHasItsCachedFilesClosed)
    {
        enum class Removal
        {
            Unmount,
            FileSystemGoes,
        };
        const struct
        {
            const char* name;
            Removal removal;
        } cases[] = {{"unmounted", Removal::Unmount}, {"file system destroyed", Removal::FileSystemGoes}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            auto handler = std::make_unique<CountingMemoryFileSystem>("cachetest:/");
            ASSERT_TRUE(GetFileSystem()->MountHandler(handler.get()));
            {
                // The inner scope ends the writer before the read, so its own close falls before
                // closesBefore is taken.
                FileAccessor writer;
                ASSERT_TRUE(writer.Open("cachetest:/a.bin", kFileModeWrite));
                uint64_t written = 0;
                ASSERT_TRUE(writer.Write(4, "abcd", &written));
            }
            char buffer[4] = {};
            AsyncReadCommand command;
            command.path = "cachetest:/a.bin";
            command.buffer = buffer;
            command.size = 4;
            // Reads on this thread, so the synchronous cache is the one that now holds the file.
            AsyncReadManagerThreaded::Get()->ReadNow(command);
            ASSERT_EQ(command.status.load(), kAsyncReadDone);
            // The read service keeps the file open.
            const int closesBefore = handler->closes;

            if (c.removal == Removal::Unmount)
                EXPECT_TRUE(GetFileSystem()->UnmountHandler(handler.get()));
            else
            {
                // The handler stays mounted while the whole file system goes; a new one is made at
                // once for the code that follows.
                DestroyFileSystem();
                CreateFileSystem();
            }
            EXPECT_EQ(handler->closes, closesBefore + 1) << "closed while the handler still lives";
            // Frees the handler on purpose before the calls below, so a leftover reference would
            // reach freed memory.
            handler.reset();
            // Nothing of the cache refers to the handler any more: these must not reach it.
            AsyncReadManagerThreaded::Get()->CloseCachedFile("cachetest:/a.bin");
            // Destroy also closes both caches after the handler has gone. The new service starts
            // the next case with empty caches and a newly registered listener.
            AsyncReadManagerThreaded::Destroy();
            AsyncReadManagerThreaded::Create();
        }
    }

    TEST_F(AsyncReadTest, RequestCompletesAndCancelledCommandFails)
    {
        std::string path = MakeFile("data", 1000);
        AsyncReadManagerThreaded& manager = *AsyncReadManagerThreaded::Get();
        AsyncReadCompletion completion;
        completion.done.Create();
        std::vector<uint8_t> buffer(100);
        AsyncReadCommand command;
        command.path = path.c_str();
        command.buffer = buffer.data();
        // Starts at 10 to show that the offset is honoured: the first byte must be 73, where a
        // read from 0 would give 3.
        command.offset = 10;
        command.size = 100;
        command.userData = &completion;
        command.callback = &OnAsyncReadDone;
        manager.Request(command);
        // Bounded waits make a lost completion fail the test instead of hanging it.
        ASSERT_TRUE(completion.done.WaitForSignal(5000));
        EXPECT_EQ(completion.lastStatus, kAsyncReadDone);
        EXPECT_EQ(buffer[0], uint8_t(10 * 7 + 3));

        AsyncReadCommand cancelled;
        cancelled.path = path.c_str();
        cancelled.buffer = buffer.data();
        cancelled.size = 1;
        // Set before the request, since the worker looks at the flag when it takes the command. A
        // cancelled command still gets its callback, with the failed status.
        cancelled.cancelled = 1;
        cancelled.userData = &completion;
        cancelled.callback = &OnAsyncReadDone;
        // A marker that the file does not hold at offset 0, where the byte is 3; if it survives,
        // nothing was read.
        buffer[0] = 0xEE;
        manager.Request(cancelled);
        ASSERT_TRUE(completion.done.WaitForSignal(5000));
        EXPECT_EQ(completion.lastStatus, kAsyncReadFailed);
        EXPECT_EQ(buffer[0], 0xEE);

        AsyncReadCommand shortRead;
        shortRead.path = path.c_str();
        shortRead.buffer = buffer.data();
        // Asks for bytes 950 to 1049 of a 1000-byte file. Just 50 exist, and a partial read counts
        // as failed. Without a callback the result lands in status.
        shortRead.offset = 950;
        shortRead.size = 100;
        manager.ReadNow(shortRead);
        EXPECT_EQ(shortRead.status.load(), kAsyncReadFailed);
        completion.done.Destroy();
    }

    // Steers the worker in the order test: entered reports that it is inside the blocking
    // callback, gate lets it out, and finished counts the recorded commands.
    struct OrderProbe
    {
        PlatformSemaphore entered;
        PlatformSemaphore gate;
        PlatformSemaphore finished;
        std::vector<std::string> order;
    };

    // Parks the worker inside a completion callback. No lock is held there, so the test can go on
    // queueing meanwhile.
    void Blocking(AsyncReadCommand& command, int32_t)
    {
        OrderProbe* probe = static_cast<OrderProbe*>(command.userData);
        probe->entered.Signal();
        probe->gate.WaitForSignal(-1);
    }

    void Record(AsyncReadCommand& command, int32_t)
    {
        OrderProbe* probe = static_cast<OrderProbe*>(command.userData);
        probe->order.push_back(command.path.c_str());
        probe->finished.Signal();
    }

    TEST_F(AsyncReadTest, PriorityCommandOvertakesQueuedOnesButNotTheCurrentOne)
    {
        AsyncReadManagerThreaded& manager = *AsyncReadManagerThreaded::Get();
        std::string a = MakeFile("a", 8), b = MakeFile("b", 8), p = MakeFile("p", 8);
        OrderProbe probe;
        probe.entered.Create();
        probe.gate.Create();
        probe.finished.Create();
        // Shared by all four commands: the worker reads one at a time and the contents are not
        // checked.
        uint8_t buffer[8];
        AsyncReadCommand blocker, first, second, urgent;
        auto setup = [&](AsyncReadCommand& c, const std::string& path, AsyncReadCommand::Callback callback)
        {
            c.path = path.c_str();
            c.buffer = buffer;
            c.size = 8;
            c.userData = &probe;
            c.callback = callback;
        };
        setup(blocker, a, &Blocking);
        setup(first, a, &Record);
        setup(second, b, &Record);
        setup(urgent, p, &Record);
        urgent.priority = 1;
        manager.Request(blocker);
        // Waits until the worker is held in the blocker. Without this, it could take commands
        // before all three are queued and the order would depend on timing.
        ASSERT_TRUE(probe.entered.WaitForSignal(5000));
        manager.Request(first);
        manager.Request(second);
        manager.Request(urgent);
        probe.gate.Signal();
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(probe.finished.WaitForSignal(5000));
        // Requested as a, b, p but completed as p, a, b: priority first, then the normal ones in
        // order of arrival. The blocker also reads a, yet leaves no entry because Blocking records
        // nothing.
        EXPECT_EQ(probe.order, (std::vector<std::string>{p, a, b}));
        probe.entered.Destroy();
        probe.gate.Destroy();
        probe.finished.Destroy();
    }

} // namespace
