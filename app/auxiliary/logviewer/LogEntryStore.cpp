/*
 * Turns log messages into stored records, groups repeats and keeps the filtered list a viewer
 * draws. Queued messages wait under a mutex until FrameDrain swaps them out and feeds them to
 * AddEntry, which interns the texts, takes a snapshot, checks the memory cap, updates index,
 * counters and lists, then notifies the host. FrameStatistics runs before FrameDrain in a frame
 * because snapshots copy the heap size and frame-rate text it leaves behind. The filter settings
 * are plain fields, so a change reaches records already stored when RebuildVisible runs.
 */
#include "app/auxiliary/logviewer/LogEntryStore.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <locale.h>
#include <wctype.h>

namespace auxiliary
{
    namespace
    {
        // The store whose per-record notification this thread is sending: the engine reports a
        // missing receiver synchronously on the sending thread.
        thread_local const LogEntryStore* tlNotifyingStore = nullptr;

        // The report is matched in two pieces because the object's name stands between them and
        // varies.
        constexpr const char kMissingReceiverPrefix[] = "SendMessage: object ";
        constexpr const char kMissingReceiverMiddle[] = " does not have receiver for function ";

        bool IsMissingReceiverReport(const std::string& message)
        {
            // rfind with start position 0 can match at the very start of the text, so it is a
            // prefix test that does not scan the whole message.
            return message.rfind(kMissingReceiverPrefix, 0) == 0 &&
                   message.find(kMissingReceiverMiddle) != std::string::npos;
        }

        // One "C.UTF-8" case table for the whole run, whatever locale the host runs under.
        locale_t CaseLocale()
        {
            // A function-local static is initialised once even when several threads arrive
            // together. newlocale answers null when the locale cannot be made, and ToLowerText
            // checks for that.
            static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
            return locale;
        }

        // Encodes one code point in one to four bytes, the first carrying the length and the top
        // bits, the others six bits apiece. U+00E9 is below 0x800: 0xC0 | (0xE9 >> 6) gives C3 and
        // 0x80 | (0xE9 & 0x3F) gives A9.
        void AppendUtf8(std::string& out, uint32_t c)
        {
            if (c < 0x80)
                out += static_cast<char>(c);
            else if (c < 0x800)
            {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
            else if (c < 0x10000)
            {
                out += static_cast<char>(0xE0 | (c >> 12));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
            else
            {
                out += static_cast<char>(0xF0 | (c >> 18));
                out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }

        // Lower-cases every letter of a UTF-8 text, not only A to Z, so that a search finds
        // "Échec" by "échec". Bytes that do not form a character pass through unchanged.
        std::string ToLowerText(const std::string& text)
        {
            const locale_t locale = CaseLocale();
            std::string out;
            out.reserve(text.size());
            const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
            const size_t size = text.size();
            for (size_t i = 0; i < size;)
            {
                const unsigned char lead = bytes[i];
                // The top bits of the first byte give the length of the sequence: C3 >> 5 is 6, so
                // two bytes. A stray continuation byte (80 to BF) matches no pattern and gets 0,
                // which marks it as not a character.
                size_t length = lead < 0x80           ? 1
                                : (lead >> 5) == 0x6  ? 2
                                : (lead >> 4) == 0xE  ? 3
                                : (lead >> 3) == 0x1E ? 4
                                                      : 0;
                uint32_t c = length == 1   ? lead
                             : length == 2 ? (lead & 0x1F)
                             : length == 3 ? (lead & 0x0F)
                                           : (lead & 0x07);
                // The size test comes before the continuation bytes are read, so a sequence cut
                // off at the end of the text is not read past its end.
                bool whole = length != 0 && i + length <= size;
                for (size_t k = 1; whole && k < length; ++k)
                {
                    if ((bytes[i + k] & 0xC0) != 0x80)
                        whole = false;
                    else
                        c = (c << 6) | (bytes[i + k] & 0x3F);
                }
                if (!whole)
                {
                    // One byte is copied and the scan moves on by one, not by the announced
                    // length, so a valid character right after a broken lead byte is still
                    // recognised.
                    out += static_cast<char>(lead);
                    ++i;
                    continue;
                }
                // A to Z are folded by arithmetic and need no locale. Without a locale the longer
                // characters are copied as they are, so the search still ignores case for A to Z.
                if (c < 0x80)
                    out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
                else if (locale != static_cast<locale_t>(nullptr))
                    AppendUtf8(out, static_cast<uint32_t>(towlower_l(static_cast<wint_t>(c), locale)));
                else
                    out.append(text, i, length);
                i += length;
            }
            return out;
        }

        std::string FormatFloat(const char* format, float value)
        {
            char buffer[64];
            // snprintf cuts the text at the buffer's size and still terminates it.
            std::snprintf(buffer, sizeof buffer, format, static_cast<double>(value));
            return buffer;
        }

        constexpr float kBytesPerMB = 1024.0f * 1024.0f;
    } // namespace

    const char* const LogEntryStore::kDetailNumberFormat = "%.2f";
    const char* const LogEntryStore::kShortNumberFormat = "%.1f";
    const char* const LogEntryStore::kClockNumberFormat = "%.0f";
    const char* const LogEntryStore::kFileName = "LogViewer.txt";
    const char* const LogEntryStore::kSeparator = " | ";
    const char* const LogEntryStore::kOutsideScenePlaceholder = "(scene not in build)";
    const char* const LogEntryStore::kNothingSelected = "No log entry is selected.";

    std::string LogTypeName(LogType type)
    {
        // There is no default branch: a code outside the enum leaves the switch and is answered as
        // its number, so code 7 gives "7".
        switch (type)
        {
        case LogType::Error:
            return "Error";
        case LogType::Assert:
            return "Assert";
        case LogType::Warning:
            return "Warning";
        case LogType::Log:
            return "Log";
        case LogType::Exception:
            return "Exception";
        }
        return std::to_string(static_cast<int32_t>(type));
    }

    float CapturedLog::MemoryEstimate() const
    {
        // A record whose texts are not set yet counts them as empty. Two bytes are charged per
        // char of text plus 12 for the record, so "Loaded" with stack "a" gives (6 + 1) * 2 + 12 =
        // 26. Repeats are charged this too, although they share their texts.
        const size_t messageLength = message ? message->size() : 0;
        const size_t stackLength = stackTrace ? stackTrace->size() : 0;
        return static_cast<float>((messageLength + stackLength) * 2 + 12);
    }

    LogEntryStore::LogEntryStore(LogStoreHost& host) : host(host)
    {
        std::vector<std::string>& names = SceneNames();
        const int32_t sceneCount = host.SceneCountInBuildList();
        // The name table is shared between stores, so it is sized just when still empty; a later
        // store keeps the names already found.
        if (names.empty() && sceneCount > 0)
            names.resize(static_cast<size_t>(sceneCount));
    }

    LogEntryStore::~LogEntryStore() = default;

    std::vector<std::string>& LogEntryStore::SceneNames()
    {
        static std::vector<std::string> names;
        return names;
    }

    void LogEntryStore::CaptureQueued(const std::string& message, const std::string& stackTrace, LogType type)
    {
        // The flag is thread-local, so the report is dropped just while this thread is inside this
        // store's own notification. The same text from another thread, or at another moment, is
        // queued like the rest.
        if (tlNotifyingStore == this && IsMissingReceiverReport(message))
            return;
        std::lock_guard<std::mutex> hold(pendingLock);
        pendingEntries.push_back(PendingLog{message, stackTrace, type});
    }

    void LogEntryStore::CaptureNow(const std::string& message, const std::string& stackTrace, LogType type)
    {
        // Bypasses the queue, so the record is stored ahead of messages still waiting for the
        // drain.
        AddEntry(message, stackTrace, type);
    }

    size_t LogEntryStore::PendingCount()
    {
        // Reading the size needs the lock too, since another thread may be pushing at that moment.
        std::lock_guard<std::mutex> hold(pendingLock);
        return pendingEntries.size();
    }

    bool LogEntryStore::SetMemoryCap(float megabytes)
    {
        // Written so that a value that is not a number is refused too.
        if (!(megabytes >= kSmallestEntryMB))
        {
            // The warning goes through the host's log, so it can come back as a record of its own
            // under the cap that was kept.
            host.LogWarning("Log viewer: a memory cap of " + FormatFloat("%g", megabytes) +
                            " MB cannot hold one entry; the cap stays at " +
                            FormatFloat(kShortNumberFormat, memoryCapMB) + " MB.");
            return false;
        }
        memoryCapMB = megabytes;
        return true;
    }

    // Returns the shared instance of a text and adds to cost when the text is new: "Loaded" costs
    // 6 * 2 + 8 = 20 the first time and nothing later. An unordered_set does not move its elements
    // when it grows, so the pointers stay valid and comparing two of them compares the texts.
    const std::string* LogEntryStore::Intern(const std::string& text, float& cost)
    {
        auto [it, inserted] = internedText.insert(text);
        if (inserted)
            cost += static_cast<float>((text.empty() ? 0 : text.size() * 2) + 8);
        return &*it;
    }

    // Takes the counters by reference so that the totals and the per-pair counts follow one rule.
    // Whatever is neither a warning nor a plain log counts as an error, assertions and exceptions
    // included.
    void LogEntryStore::CountType(LogType type, int32_t& messages, int32_t& warnings, int32_t& errors)
    {
        if (type == LogType::Warning)
            ++warnings;
        else if (type == LogType::Log)
            ++messages;
        else
            ++errors;
    }

    bool LogEntryStore::Admits(const CapturedLog& record) const
    {
        switch (record.type)
        {
        case LogType::Warning:
            return includeWarnings;
        case LogType::Log:
            return includeMessages;
        case LogType::Error:
        case LogType::Assert:
        case LogType::Exception:
            return includeErrors;
        }
        // A code outside the enum belongs to no switch and is shown whatever the switches say.
        return true;
    }

    void LogEntryStore::AddEntry(const std::string& messageText, const std::string& stackText, LogType type)
    {
        float cost = 0.0f;
        const std::string* message = Intern(messageText, cost);
        const std::string* stack = Intern(stackText, cost);
        // The snapshot is taken before the record is built, because the record's snapshotIndex is
        // the position of the last snapshot.
        TakeSnapshot();

        auto record = std::make_unique<CapturedLog>();
        record->type = type;
        record->message = message;
        record->stackTrace = stack;
        record->snapshotIndex = static_cast<int32_t>(snapshots.size()) - 1;
        entriesMemoryMB += (cost + record->MemoryEstimate()) / 1024.0f / 1024.0f;

        // The new record and its snapshot are already in the sum, but the record is in no list
        // yet, so returning from this branch simply drops it. A total exactly at the cap is kept.
        if (entriesMemoryMB + snapshotsMemoryMB > memoryCapMB)
        {
            // The store's own notice passing the cap on an empty store would clear it and
            // announce it again on every drain: it goes without a word.
            const bool ownNoticeAlone = allEntries.empty() && *message == lastCapNotice;
            // ownNoticeAlone has to be worked out before this call, which empties allEntries. The
            // message pointer outlives the clearing because interned texts stay.
            ClearAll();
            if (ownNoticeAlone)
                return;
            lastCapNotice = "Log viewer: the log passed its memory cap of " +
                            FormatFloat(kShortNumberFormat, memoryCapMB) + " MB and was cleared.";
            // lastCapNotice is set before the text goes to the host, so the copy that comes back
            // can be recognised when it is stored.
            host.LogPlain(lastCapNotice);
            return;
        }

        // The raw pointer is taken before the record is moved into allEntries. The move hands over
        // ownership without changing the record's address, so the other lists and the index can
        // share it.
        CapturedLog* stored = record.get();
        bool isNew = false;
        // The keys are interned pointers, so looking up a pair compares addresses rather than
        // whole texts.
        auto& inner = entryIndex[message];
        auto found = inner.find(stack);
        if (found != inner.end())
        {
            // Just the pair's first record counts the repeats; the repeat itself is still stored
            // below with its own count of 1.
            ++found->second->count;
        }
        else
        {
            isNew = true;
            uniqueEntries.push_back(stored);
            inner.emplace(stack, stored);
            CountType(type, uniqueMessageCount, uniqueWarningCount, uniqueErrorCount);
        }
        CountType(type, messageCount, warningCount, errorCount);
        allEntries.push_back(std::move(record));

        // Applies the same tests as RebuildVisible, so a list grown by arrivals equals one built
        // afresh under the same settings. With grouping on, a repeat adds no row.
        if ((!groupDuplicates || isNew) && Admits(*stored) &&
            (searchText.empty() || ToLowerText(*message).find(ToLowerText(searchText)) != std::string::npos))
        {
            visibleEntries.push_back(stored);
            UpdateFirstVisible();
            // Estimates the rows that fit in three quarters of the screen: a height of 640 with
            // rows of 32 gives 15. If the first visible row lies within that many rows of the end,
            // the list moves down one row and follows the new entry; otherwise the reader's
            // position is left alone.
            const int32_t rowsOnScreen = static_cast<int32_t>(host.ScreenHeight() * 0.75f / unitSize.y);
            if (firstVisibleIndex >= static_cast<int32_t>(visibleEntries.size()) - rowsOnScreen)
                listScrollY += unitSize.y;
        }

        // Set just around the notification and reset on each way out. If it stayed set, a later
        // missing-receiver report from the application's own sends on this thread would be
        // dropped.
        tlNotifyingStore = this;
        try
        {
            host.NotifyEntryAdded(*stored);
        }
        catch (const std::exception& error)
        {
            // Reset before logging, since the host's log may call CaptureQueued on this thread
            // straight away. The record is already stored by now, so a failing receiver does not
            // lose it.
            tlNotifyingStore = nullptr;
            host.LogException(error.what());
            return;
        }
        catch (...)
        {
            tlNotifyingStore = nullptr;
            host.LogException("unknown exception");
            return;
        }
        tlNotifyingStore = nullptr;
    }

    // Records the moment of storing, not of logging: a queued message gets the time and scene of
    // its drain. Heap size and frame rate are copied from the last values the frame work computed.
    void LogEntryStore::TakeSnapshot()
    {
        const int32_t buildIndex = host.ActiveSceneBuildIndex();
        StatsSnapshot snapshot;
        snapshot.time = host.RealTimeSinceStartup();
        snapshot.sceneIndex = buildIndex < 0 ? StatsSnapshot::kOutsideBuildList : static_cast<uint8_t>(buildIndex);
        snapshot.heapMB = managedHeapMB;
        snapshot.framesPerSecond = framesPerSecond;
        snapshot.framesPerSecondText = framesPerSecondText;
        snapshots.push_back(std::move(snapshot));
        // Recomputed from the number of snapshots rather than added up, so 100 snapshots are
        // charged 100 * 13 = 1300 bytes without rounding drift.
        snapshotsMemoryMB = static_cast<float>(snapshots.size()) * StatsSnapshot::kMemorySize / 1024.0f / 1024.0f;
    }

    // Empties records, snapshots, index and counters. The pending queue, the interned texts, the
    // filter settings and the scroll position stay as they are.
    void LogEntryStore::ClearAll()
    {
        // The plain pointers into allEntries are dropped before the records they point to are
        // destroyed.
        selectedEntry = nullptr;
        visibleEntries.clear();
        uniqueEntries.clear();
        entryIndex.Clear();
        allEntries.clear();
        entriesMemoryMB = 0.0f;
        snapshotsMemoryMB = 0.0f;
        messageCount = warningCount = errorCount = 0;
        uniqueMessageCount = uniqueWarningCount = uniqueErrorCount = 0;
        snapshots.clear();
        host.CollectGarbage();
        selectedEntry = nullptr;
    }

    // Finds the record that carries the repeat count for a pair; for a first record that is the
    // record itself. Null means the pair is not in the index.
    CapturedLog* LogEntryStore::FirstRecordOf(const CapturedLog& record) const
    {
        CapturedLog* const* first = entryIndex.Find(record.message, record.stackTrace);
        return first ? *first : nullptr;
    }

    void LogEntryStore::RebuildVisible()
    {
        // The search text is lower-cased once here instead of once for each record.
        const std::string needle = ToLowerText(searchText);
        visibleEntries.clear();
        auto consider = [&](CapturedLog* record)
        {
            if (!Admits(*record))
                return;
            if (!needle.empty() && ToLowerText(*record->message).find(needle) == std::string::npos)
                return;
            visibleEntries.push_back(record);
        };
        if (groupDuplicates)
            for (CapturedLog* record : uniqueEntries)
                consider(record);
        else
            for (const auto& record : allEntries)
                consider(record.get());

        if (!selectedEntry)
            return;
        // Puts a record's row at the top of the list: the fourth visible record, index 3, with
        // rows of 32 gives 96. Answers false and leaves the scroll alone when the filter hides the
        // record.
        auto scrollTo = [&](const CapturedLog* record)
        {
            auto it = std::find(visibleEntries.begin(), visibleEntries.end(), record);
            if (it == visibleEntries.end())
                return false;
            listScrollY = static_cast<float>(it - visibleEntries.begin()) * unitSize.y;
            return true;
        };
        // A repeat hidden by grouping is not in the list, so its pair's first record stands in for
        // it. If that is filtered out as well, the scroll position stays.
        if (!scrollTo(selectedEntry))
            if (const CapturedLog* first = FirstRecordOf(*selectedEntry))
                scrollTo(first);
    }

    void LogEntryStore::UpdateFirstVisible()
    {
        // unitSize.y must not be zero. The cast drops the part row: a scroll of 500 with rows of
        // 32 gives 15.
        const int32_t index = static_cast<int32_t>(listScrollY / unitSize.y);
        // The upper bound is the list's size, one past the last row, so an empty list gives 0.
        // Code that uses the index to read a row has to allow for that.
        firstVisibleIndex = std::clamp(index, 0, static_cast<int32_t>(visibleEntries.size()));
    }

    void LogEntryStore::FrameUpdate()
    {
        FrameStatistics();
        FrameDrain();
    }

    void LogEntryStore::FrameStatistics()
    {
        // Formats the rate left by an earlier FrameDrain, so the text trails a newly measured rate
        // until the next call.
        framesPerSecondText = FormatFloat(kDetailNumberFormat, framesPerSecond);
        managedHeapMB = static_cast<float>(host.ManagedHeapBytes()) / kBytesPerMB;

        const int32_t buildIndex = host.ActiveSceneBuildIndex();
        std::vector<std::string>& names = SceneNames();
        if (buildIndex >= 0)
        {
            // The table grows to reach the index: build index 4 in a table of 2 makes it 5 long,
            // with empty names between.
            if (static_cast<size_t>(buildIndex) >= names.size())
                names.resize(static_cast<size_t>(buildIndex) + 1);
            // The scene's name is asked for while its slot is empty, not again in later frames.
            if (names[static_cast<size_t>(buildIndex)].empty())
                names[static_cast<size_t>(buildIndex)] = host.ActiveSceneName();
        }
    }

    void LogEntryStore::FrameDrain()
    {
        std::vector<PendingLog> drained;
        {
            std::lock_guard<std::mutex> hold(pendingLock);
            // The swap keeps the lock short and leaves pendingEntries empty, so logging threads
            // wait for a pointer exchange and not for the storing.
            drained.swap(pendingEntries);
        }
        for (const PendingLog& pending : drained)
            AddEntry(pending.message, pending.stackTrace, pending.type);

        const float now = host.RealTimeSinceStartup();
        if (firstFrame)
        {
            // The first frame just opens the window and is not counted, as there is no earlier
            // time to measure from.
            firstFrame = false;
            windowStart = now;
            frameCounter = 0;
            return;
        }
        ++frameCounter;
        const float elapsed = now - windowStart;
        // Both conditions must hold before a rate is taken. At 60 frames a second the time
        // decides, at the 16th frame; at 10 a second the count decides, and 11 frames in 1.1
        // seconds give 10. Until then the previous rate stands.
        if (elapsed > 0.25f && frameCounter >= 11)
        {
            framesPerSecond = static_cast<float>(frameCounter) / elapsed;
            windowStart = now;
            frameCounter = 0;
        }
    }

    std::string LogEntryStore::SceneName(uint8_t sceneIndex) const
    {
        if (sceneIndex == StatsSnapshot::kOutsideBuildList)
            return kOutsideScenePlaceholder;
        const std::vector<std::string>& names = SceneNames();
        // An index beyond the table gives an empty name, and so does a scene that has not been
        // active during a FrameStatistics call yet.
        return sceneIndex < names.size() ? names[sceneIndex] : std::string();
    }

    std::string LogEntryStore::SavePath()
    {
        std::string path = host.PersistentDataPath();
        // Adds the slash just where it is missing; an empty folder leaves the bare file name, a
        // relative path.
        if (!path.empty() && path.back() != '/')
            path += '/';
        return path + kFileName;
    }

    bool LogEntryStore::SaveEntriesToFile()
    {
        const std::string path = SavePath();
        host.LogPlain("Log viewer: saving the log to " + path);
        // The result is ignored because a file that does not exist yet is the normal first case.
        std::remove(path.c_str());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (out)
        {
            // Texts are written as they are, so a stack trace of several lines takes several lines
            // in the file.
            for (const auto& record : allEntries)
                out << LogTypeName(record->type) << kSeparator << *record->message << kSeparator << *record->stackTrace
                    << '\n';
            // Closing writes out what is still buffered, so a failure at that point also shows in
            // the stream's state tested below.
            out.close();
        }
        if (!out)
        {
            // Read before the message is put together, since later library calls may change errno.
            const int cause = errno;
            host.LogError("Log viewer: the log was not saved to " + path + ": " +
                          (cause ? std::strerror(cause) : "write failed"));
            return false;
        }
        return true;
    }

    std::string LogEntryStore::SelectionText() const
    {
        if (!selectedEntry)
            return kNothingSelected;
        return *selectedEntry->message + "\n\n" + *selectedEntry->stackTrace;
    }
} // namespace auxiliary
