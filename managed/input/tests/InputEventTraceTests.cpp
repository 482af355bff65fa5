/*
 * Drives an InputEventTrace through its ring, its filters, its enumerator and its file format,
 * reading back after each step what the trace holds. Events are built as raw byte vectors with one
 * repeated payload value, and a walk returns that value for each stored event, so order and
 * survival compare as a plain list of ints. Recording needs an enabled trace with an allocated
 * ring, and file tests go from WriteTo to ReadFrom or LoadFrom. The update mode and the runtime
 * platform are shared by the whole process, so the tests that change them put them back.
 */
#include "input/Devices/InputManager.h"
#include "input/Processors/InputProcessors.h"
#include "input/Traces/InputEventTrace.h"
#include "input/Utilities/InputErrors.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace KolviEngine::InputSystem;
using namespace KolviEngine::InputSystem::LowLevel;

namespace
{
    // An event of `size` bytes whose payload bytes all read `fill`.
    std::vector<uint8_t> MakeEvent(uint16_t size, uint16_t device, uint8_t fill,
                                   Utilities::FourCC type = Utilities::FourCC(u'S', u'T', u'A', u'T'))
    {
        // The whole buffer is filled first and the header copied over its start, so `size` must be
        // at least the size of InputEvent. For Walk to read a fill byte, the event also needs at
        // least one byte past the header.
        std::vector<uint8_t> bytes(size, fill);
        InputEvent header{};
        header.type = type;
        header.sizeInBytes = size;
        header.deviceId = device;
        std::memcpy(bytes.data(), &header, sizeof(header));
        return bytes;
    }
    const InputEvent& AsEvent(const std::vector<uint8_t>& bytes)
    {
        // This is a view, not a copy: the bytes must outlive the reference. A temporary from
        // MakeEvent lives until the end of the full expression, which covers a RecordEvent call
        // but nothing later.
        return *reinterpret_cast<const InputEvent*>(bytes.data());
    }
    // The fill byte of every event the walk finds, oldest first.
    std::vector<int> Walk(const InputEventTrace& trace)
    {
        std::vector<int> fills;
        // A null pointer asks for the oldest event. Each successful call moves the pointer to the
        // next one, and false ends the loop. An event that is only a header has no payload byte to
        // read here, so traces holding one are stepped through by hand.
        for (const InputEvent* e = nullptr; trace.GetNextEvent(e);)
            fills.push_back(reinterpret_cast<const uint8_t*>(e)[InputEvent::kBaseEventSize]);
        return fills;
    }
} // namespace

TEST(InputEventTraceTest, AFullRingDropsItsOldestEventsAndKeepsItsCounts)
{
    // Four events take 4 * 24 = 96 bytes. The 4 bytes left over cannot hold a fifth, so each event
    // from the fifth on pushes out the oldest.
    InputEventTrace trace(100);
    trace.Enable();
    for (int i = 1; i <= 9; ++i)
        trace.RecordEvent(AsEvent(MakeEvent(24, 1, uint8_t(i))));
    // Four 24-byte events fit in 100 bytes: the newest four are held.
    EXPECT_EQ((std::vector<int>{6, 7, 8, 9}), Walk(trace));
    EXPECT_EQ(4, trace.eventCount());
    EXPECT_EQ(96, trace.totalEventSizeInBytes());
    // A bigger event after a wrap still finds its room by dropping as many as it needs.
    trace.RecordEvent(AsEvent(MakeEvent(58, 1, 10)));
    // 58 bytes round up to 60, more than one 24-byte event frees. The test does not fix how many
    // old events remain; it holds the counter to what a walk finds.
    EXPECT_EQ(trace.eventCount(), int64_t(Walk(trace).size()));
    EXPECT_EQ(10, Walk(trace).back());
    // An event's own size stays 58 while the ring spends 60 on it, so the sum has to round each
    // size before it can match the trace's total.
    int64_t bytes = 0;
    for (const InputEvent* e = nullptr; trace.GetNextEvent(e);)
        bytes += AlignTo4(e->sizeInBytes);
    EXPECT_EQ(bytes, trace.totalEventSizeInBytes());
}

TEST(InputEventTraceTest, EventsTakeTheirSizeRoundedUpAndFiltersSkipWhatTheyShould)
{
    InputEventTrace trace(1024);
    trace.Enable();
    // Recorded while no device filter is set. The filter set below acts on recording only, so this
    // event of device 7 stays in the trace.
    trace.RecordEvent(AsEvent(MakeEvent(38, 7, 1)));
    EXPECT_EQ(40, trace.totalEventSizeInBytes());
    trace.deviceId = 5;
    trace.RecordEvent(AsEvent(MakeEvent(24, 7, 2)));                                            // another device
    trace.RecordEvent(AsEvent(MakeEvent(20, 0, 3, Utilities::FourCC(u'F', u'R', u'M', u'E')))); // a frame
    // This event belongs to the device the filter lets through, so its handled flag is the only
    // reason left for it to be skipped.
    std::vector<uint8_t> handled = MakeEvent(24, 5, 4);
    reinterpret_cast<InputEvent*>(handled.data())->SetHandled(true);
    trace.RecordEvent(AsEvent(handled));
    trace.RecordEvent(AsEvent(MakeEvent(24, 5, 5)));
    // The three are the event from before the filter, the frame event, which passes although its
    // device id is 0, and the last event of device 5.
    EXPECT_EQ(3, trace.eventCount());
    // Stepped by hand because the 20-byte frame event has no fill byte that Walk could read.
    const InputEvent* e = nullptr;
    ASSERT_TRUE(trace.GetNextEvent(e));
    ASSERT_TRUE(trace.GetNextEvent(e));
    EXPECT_EQ(Utilities::FourCC(u'F', u'R', u'M', u'E'), e->type);
    ASSERT_TRUE(trace.GetNextEvent(e));
    EXPECT_EQ(5, e->deviceId);
    EXPECT_FALSE(trace.GetNextEvent(e));
}

TEST(InputEventTraceTest, ARingThatMayGrowDoesSoUntilItWraps)
{
    // The ring starts at 64 bytes and may grow by 64 up to 256. With 32-byte events it grows to
    // 128, 192 and 256, is full at the eighth event, and from the ninth on drops the oldest, which
    // leaves 5 to 12.
    InputEventTrace trace(64, true, 256, 64);
    trace.Enable();
    for (int i = 1; i <= 12; ++i)
        trace.RecordEvent(AsEvent(MakeEvent(32, 1, uint8_t(i))));
    EXPECT_EQ(256, trace.allocatedSizeInBytes());
    EXPECT_EQ((std::vector<int>{5, 6, 7, 8, 9, 10, 11, 12}), Walk(trace));
    // A smaller size after the wrap keeps the newest that fit, in order.
    ASSERT_TRUE(trace.Resize(100));
    // Three events need 96 of the 100 bytes and a fourth would need 128, so 10, 11 and 12 stay.
    EXPECT_EQ((std::vector<int>{10, 11, 12}), Walk(trace));
    EXPECT_EQ(96, trace.totalEventSizeInBytes());
    // Resize refuses a size of zero, while the constructor accepts one and makes an empty ring, as
    // the loop further down shows.
    EXPECT_THROW(trace.Resize(0), ArgumentException);
    // A ring too small for any event is still the size asked for; it holds nothing.
    ASSERT_TRUE(trace.Resize(10));
    EXPECT_EQ(10, trace.allocatedSizeInBytes());
    EXPECT_EQ(0, trace.eventCount());
    EXPECT_EQ(std::vector<int>{}, Walk(trace));
    // The resize cleared the wrap, so the next event grows the ring again, by its step.
    trace.RecordEvent(AsEvent(MakeEvent(32, 1, 13)));
    EXPECT_EQ(10 + 64, trace.allocatedSizeInBytes());
    // Only the new event is found: what the 10-byte ring dropped does not come back when the ring
    // grows.
    EXPECT_EQ((std::vector<int>{13}), Walk(trace));

    // The size given is the size allocated, however small; a negative one makes an empty ring.
    for (const auto& [asked, allocated] : std::vector<std::pair<int64_t, int64_t>>{{12, 12}, {0, 0}, {-64, 0}})
    {
        SCOPED_TRACE(asked);
        InputEventTrace fresh(asked);
        fresh.Enable();
        EXPECT_EQ(allocated, fresh.allocatedSizeInBytes());
        // These rings were not told to grow, so a 32-byte event has no place in 12 or 0 bytes and
        // is dropped without an exception.
        fresh.RecordEvent(AsEvent(MakeEvent(32, 1, 1)));
        EXPECT_EQ(0, fresh.eventCount());
    }

    // A maximum below the ring's own size is the ring's size: an event the ring holds is not
    // refused as larger than the maximum.
    InputEventTrace capped(100, true, 50);
    // The maximum of 50 is raised to 100. Were it kept at 50, the 60-byte event below would be
    // refused although the ring has room for it.
    EXPECT_EQ(100, capped.maxSizeInBytes());
    capped.Enable();
    capped.RecordEvent(AsEvent(MakeEvent(60, 1, 1)));
    EXPECT_EQ((std::vector<int>{1}), Walk(capped));
}

// A trace made for one device records that device's events only; disposing it lets go of the
// ring, which the next Enable allocates anew.
TEST(InputEventTraceTest, ATraceOfOneDeviceKeepsItsEventsAndDisposeLetsGoOfTheRing)
{
    // A null of the device pointer type, so that the constructor taking a device is called and not
    // the one taking a size.
    const InputDevice* none = nullptr;
    EXPECT_THROW(InputEventTrace{none}, ArgumentNullException);
    InputManager manager;
    const InputDevice& pad = manager.AddDevice("Gamepad");
    // Event headers hold the device id in 16 bits, so the wider id is narrowed before it goes into
    // an event.
    const uint16_t id = uint16_t(pad.deviceId());
    InputEventTrace trace(&pad, 1024);
    EXPECT_EQ(pad.deviceId(), trace.deviceId);
    trace.Enable(manager);
    trace.RecordEvent(AsEvent(MakeEvent(24, id, 1)));
    trace.RecordEvent(AsEvent(MakeEvent(24, uint16_t(id + 1), 2)));
    EXPECT_EQ((std::vector<int>{1}), Walk(trace));

    // The counter has to rise on disposal too, so that whoever compares it with an earlier value
    // sees that the contents are gone.
    const int32_t before = trace.changeCounter();
    trace.Dispose();
    EXPECT_FALSE(trace.enabled());
    EXPECT_EQ(0, trace.allocatedSizeInBytes());
    EXPECT_EQ(0, trace.eventCount());
    EXPECT_EQ(0, trace.totalEventSizeInBytes());
    EXPECT_GT(trace.changeCounter(), before);
    EXPECT_TRUE(Walk(trace).empty());
    trace.RecordEvent(AsEvent(MakeEvent(24, id, 3)));
    EXPECT_TRUE(Walk(trace).empty()) << "no ring, nothing recorded";
    // Enable brings back the size given at construction, 1024, although disposal had set the
    // allocated size to 0. The device filter still lets this device's events in, and the earlier
    // events stay gone.
    trace.Enable();
    EXPECT_EQ(1024, trace.allocatedSizeInBytes());
    trace.RecordEvent(AsEvent(MakeEvent(24, id, 4)));
    EXPECT_EQ((std::vector<int>{4}), Walk(trace));
}

// An enumerator walks oldest first and refuses to go on once the trace changed under it, or
// after it was disposed; a reset takes the trace as it is now.
TEST(InputEventTraceTest, AnEnumeratorNoticesAChangedTraceAndItsOwnDisposal)
{
    InputEventTrace trace(1024);
    trace.Enable();
    trace.RecordEvent(AsEvent(MakeEvent(24, 1, 1)));
    trace.RecordEvent(AsEvent(MakeEvent(24, 1, 2)));
    // Taken while the trace holds two events; the third, recorded after the first step, is what
    // makes the next step throw.
    InputEventTrace::Enumerator walk = trace.GetEnumerator();
    ASSERT_TRUE(walk.MoveNext());
    EXPECT_EQ(1, reinterpret_cast<const uint8_t*>(walk.Current())[InputEvent::kBaseEventSize]);
    trace.RecordEvent(AsEvent(MakeEvent(24, 1, 3)));
    EXPECT_THROW(walk.MoveNext(), InvalidOperationException) << "changed since";
    walk.Reset();
    // Reset also goes back to the start, so the count takes in the event already visited: 3 and
    // not 2.
    int seen = 0;
    while (walk.MoveNext())
        ++seen;
    EXPECT_EQ(3, seen);
    walk.Dispose();
    EXPECT_THROW(walk.MoveNext(), ObjectDisposedException);
}

TEST(InputEventTraceTest, ASavedTraceReadsBackEqual)
{
    InputEventTrace trace(1024);
    trace.Enable();
    // The id 3 is the one the events below carry, which ties the description to them.
    const InputEventTrace::DeviceInfo pad{3, "Gamepad", Utilities::FourCC(u'G', u'P', u'A', u'D'), 28, ""};
    trace.RecordEvent(AsEvent(MakeEvent(38, 3, 9)), &pad);
    trace.RecordEvent(AsEvent(MakeEvent(24, 3, 8)), &pad);
    const std::vector<uint8_t> file = trace.WriteTo();
    // The 32-byte header, then each event's own bytes.
    ASSERT_GT(file.size(), 32u + 38u + 24u);
    // The file holds the event's 38 bytes just as they were recorded, header included, so
    // recording may not stamp or change them.
    EXPECT_EQ(0, std::memcmp(file.data() + 32, MakeEvent(38, 3, 9).data(), 38));

    // The ring starts at 16 bytes, too small for even one of the events. Loading has to enlarge it
    // to the 40 + 24 = 64 bytes they need.
    InputEventTrace loaded(16);
    loaded.ReadFrom(file.data(), file.size());
    EXPECT_EQ(2, loaded.eventCount());
    EXPECT_EQ(64, loaded.totalEventSizeInBytes());
    EXPECT_EQ((std::vector<int>{9, 8}), Walk(loaded));
    // The same description was passed with both events, yet the file carries it once.
    ASSERT_EQ(1u, loaded.deviceInfos().size());
    EXPECT_EQ("Gamepad", loaded.deviceInfos()[0].layout);
    EXPECT_EQ(28, loaded.deviceInfos()[0].stateSizeInBytes);
    // Writing the loaded trace gives the same bytes again, so a load loses nothing that the file
    // stores.
    EXPECT_EQ(file, loaded.WriteTo());
}

// A recording that grew past a megabyte (the input recorder's grows to 10 MiB) loads back
// whole from its file.
TEST(InputEventTraceTest, ARecordingOfSeveralMegabytesLoadsBackWhole)
{
    InputEventTrace trace(1024 * 1024, true, 10 * 1024 * 1024);
    trace.Enable();
    // 1000 is already a multiple of 4, so 3000 events take exactly 3,000,000 bytes, above the
    // 2,097,152 checked below and well under the 10 MiB maximum.
    const std::vector<uint8_t> event = MakeEvent(1000, 2, 6);
    constexpr int kEvents = 3000;
    for (int i = 0; i < kEvents; ++i)
        trace.RecordEvent(AsEvent(event));
    ASSERT_EQ(kEvents, trace.eventCount());
    ASSERT_GT(trace.totalEventSizeInBytes(), 2 * 1024 * 1024);
    // The process id in the name keeps test processes that run side by side from writing to the
    // same file.
    const std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "-several-megabytes.ievt";
    trace.WriteTo(path);
    const std::unique_ptr<InputEventTrace> loaded = InputEventTrace::LoadFrom(path);
    // The events are in memory by now. Removing the file before the checks leaves nothing behind
    // when one of them fails.
    std::remove(path.c_str());
    EXPECT_EQ(kEvents, loaded->eventCount());
    EXPECT_EQ(trace.totalEventSizeInBytes(), loaded->totalEventSizeInBytes());
    EXPECT_EQ(std::vector<int>(kEvents, 6), Walk(*loaded));
}

TEST(InputEventTraceTest, LoadFromReadsAFileIntoANewTrace)
{
    InputEventTrace trace(1024);
    trace.Enable();
    trace.RecordEvent(InputEventTrace::FrameBeginEvent::Create(2.5).baseEvent);
    trace.RecordEvent(AsEvent(MakeEvent(24, 3, 8)));
    const std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "-load-from.ievt";
    trace.WriteTo(path);
    const std::unique_ptr<InputEventTrace> loaded = InputEventTrace::LoadFrom(path);
    EXPECT_EQ(2, loaded->eventCount());
    // The loaded trace has a maximum of 1 MiB, although its two events need only a few dozen
    // bytes.
    EXPECT_EQ(1024 * 1024, loaded->maxSizeInBytes());
    const InputEvent* first = nullptr;
    ASSERT_TRUE(loaded->GetNextEvent(first));
    EXPECT_EQ(InputEventTrace::FrameBeginEvent::Type, first->type);
    EXPECT_EQ(InputEvent::kBaseEventSize, first->sizeInBytes);
    // Removing the file also prepares the first refused row below, which needs this path to name
    // nothing.
    std::remove(path.c_str());
    // A missing file, a folder or a FIFO is refused at once (the FIFO's open used to wait for
    // a writer for ever).
    const std::string fifo = ::testing::TempDir() + std::to_string(::getpid()) + "-load-from-fifo.ievt";
    // mkfifo fails when the name already exists, so a leftover from an earlier run with the same
    // process id has to go first.
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct
    {
        std::string path;
        const char* error;
    } refused[] = {
        {path, "could not open the input trace"},
        {::testing::TempDir(), "is not a regular file"},
        {fifo, "is not a regular file"},
    };
    for (const auto& c : refused)
    {
        // The exception is caught by hand because its message matters: it has to name the right
        // one of the two reasons. An exception of another type leaves the loop and fails the test.
        try
        {
            InputEventTrace::LoadFrom(c.path);
            ADD_FAILURE() << c.path << " was read";
        }
        catch (const InputOutputError& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
    std::remove(fifo.c_str());
}

TEST(InputEventTraceTest, AFileThatLiesIsRefusedAndTheTraceKeepsWhatItHad)
{
    InputEventTrace source(1024);
    source.Enable();
    source.RecordEvent(AsEvent(MakeEvent(24, 1, 1)));
    const std::vector<uint8_t> good = source.WriteTo();
    // Each case starts from the same good file and overwrites one field, so that field alone
    // decides the refusal. The event starts at byte 32 with its size at 36, and the device count
    // follows its 24 bytes, at 56.
    auto patched = [&](size_t at, const void* value, size_t size)
    {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + at, value, size);
        return bytes;
    };
    const int32_t xxxx = int32_t(Utilities::FourCC(u'X', u'X', u'X', u'X'));
    const int32_t two = 2;
    const uint64_t huge = uint64_t(1) << 40;
    const uint64_t overTheMost = InputEventTrace::kMaxFileEventBytes + 4;
    const uint16_t tiny = 12;
    const uint16_t long_ = 200;
    const int32_t devices = 1 << 20;
    // The last case keeps 40 bytes: the whole 32-byte file header and only the first 8 bytes of
    // the event.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"magic XXXX", patched(0, &xxxx, 4)},
        {"version 2", patched(4, &two, 4)},
        {"event bytes the file does not hold", patched(24, &huge, 8)},
        {"more than 256 MiB of events", patched(24, &overTheMost, 8)},
        {"an event smaller than its header", patched(36, &tiny, 2)},
        {"an event past the events", patched(36, &long_, 2)},
        {"a million devices", patched(32 + 24, &devices, 4)},
        {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
    };
    for (const Case& c : cases)
    {
        // Every case gets a fresh trace with one event of its own. That event must survive the
        // refusal, so ReadFrom may replace the contents only once the whole input has passed.
        InputEventTrace trace(1024);
        trace.Enable();
        trace.RecordEvent(AsEvent(MakeEvent(24, 1, 7)));
        EXPECT_THROW(trace.ReadFrom(c.bytes.data(), c.bytes.size()), InputOutputError) << c.name;
        EXPECT_EQ((std::vector<int>{7}), Walk(trace)) << c.name;
    }
}

TEST(InputEventTraceTest, TheFileMarksFixedUpdatesAndALoadKeepsARingBigEnough)
{
    // The settings belong to the whole process. This copy is written back after the loop so that
    // later tests see the mode they expect.
    const InputSettings saved = InputSettings::current();
    struct Row
    {
        EventProcessingMode mode;
        int32_t flags;
    } rows[] = {
        {EventProcessingMode::InDynamicUpdate, 0},
        {EventProcessingMode::InFixedUpdate, 1},
        {EventProcessingMode::Manually, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(int32_t(row.mode));
        InputSettings::current().updateMode = row.mode;
        InputEventTrace trace(1024);
        trace.Enable();
        trace.RecordEvent(AsEvent(MakeEvent(24, 1, 1)));
        const std::vector<uint8_t> file = trace.WriteTo();
        // Starts at -1, which no row expects, so the check passes only if the flags really came
        // from bytes 8 to 11 of the file.
        int32_t flags = -1;
        std::memcpy(&flags, file.data() + 8, sizeof(flags));
        EXPECT_EQ(row.flags, flags);
    }
    InputSettings::current() = saved;

    InputEventTrace source(1024);
    source.Enable();
    source.RecordEvent(AsEvent(MakeEvent(38, 1, 1)));
    const std::vector<uint8_t> file = source.WriteTo();
    // A ring that holds the file's 40 bytes keeps its size; a smaller one takes exactly 40.
    struct Size
    {
        int64_t before;
        int64_t after;
    } sizes[] = {{1024, 1024}, {40, 40}, {24, 40}};
    for (const Size& size : sizes)
    {
        SCOPED_TRACE(size.before);
        InputEventTrace trace(size.before);
        trace.Enable();
        // This event must be gone after the load, because ReadFrom replaces the contents and does
        // not append to them.
        trace.RecordEvent(AsEvent(MakeEvent(24, 1, 7)));
        trace.ReadFrom(file.data(), file.size());
        EXPECT_EQ(size.after, trace.allocatedSizeInBytes());
        EXPECT_EQ((std::vector<int>{1}), Walk(trace));
        EXPECT_EQ(40, trace.totalEventSizeInBytes());
        // Recording goes on after a load. The 1024-byte ring has room for both events, while a
        // ring of exactly 40 bytes must drop the loaded one to take 24 more.
        trace.RecordEvent(AsEvent(MakeEvent(24, 1, 2)));
        EXPECT_EQ((size.after > 40 ? std::vector<int>{1, 2} : std::vector<int>{2}), Walk(trace));
    }
}

TEST(InputEventTraceTest, TheFileSaysWhichPlatformWroteItAndReadsBackWhateverItSays)
{
    // The platform is a plain function pointer, so a row's lambda may not capture anything.
    struct Row
    {
        const char* name;
        int32_t (*platform)();
        int32_t field;
    } rows[] = {
        // Files written without a host platform (and by earlier versions) say 0.
        {"no host platform", nullptr, 0},
        {"the player's platform", [] { return int32_t(8); }, 8},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        InputEventTrace::InstallRuntimePlatform(row.platform);
        InputEventTrace trace(1024);
        trace.Enable();
        trace.RecordEvent(AsEvent(MakeEvent(24, 1, 5)));
        const std::vector<uint8_t> file = trace.WriteTo();
        // The platform is taken away right after writing. The load below therefore runs without
        // one and must accept the file whatever its platform field says.
        InputEventTrace::InstallRuntimePlatform(nullptr);
        int32_t field = -1;
        // The platform field is the four bytes after the flags, at 12.
        std::memcpy(&field, file.data() + 12, sizeof(field));
        EXPECT_EQ(row.field, field);
        InputEventTrace loaded(1024);
        loaded.ReadFrom(file.data(), file.size());
        EXPECT_EQ((std::vector<int>{5}), Walk(loaded));
    }
}
