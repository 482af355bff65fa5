#pragma once
// LogEntryStore: the log viewer's capture and entry store. Every message the engine's log
// reports becomes a CapturedLog with a StatsSnapshot of the moment it was stored; repeats of a
// (message, stack trace) pair are grouped on the pair's first record; counters, a memory
// estimate with a cap that empties the whole store, the filtered list the viewer shows, the
// per-frame statistics and writing the store to a file.
//
// Contract:
// - Threads: CaptureQueued may be called on any thread (the engine's threaded log event). All
//   other members are main-thread only.
// - The drain (FrameUpdate) takes the pending list out under its lock and stores the records
//   after releasing it: a message logged while storing (the cap notice, a receiver's log line)
//   queues for the next drain; it neither re-enters a held lock nor grows the list being walked.
// - The engine's report of a missing receiver for the store's own per-record notification is
//   not captured again, so a viewer without receivers does not feed itself forever. The
//   store's own notice that it passed its memory cap and was cleared arrives as the first
//   record of the emptied store; under a cap the notice passes by itself, it is dropped
//   without clearing and announcing again, which would repeat on every drain.
// - A memory cap that cannot hold one entry (0 or less, not a number) is refused with one
//   warning; the cap stays as it was.
// - Failure: a save that cannot be written is logged as an error and answered false; the store
//   is unchanged.
// - Ownership: records live as long as the store or until ClearAll; the pointers in
//   UniqueEntries and VisibleEntries point into AllEntries. Interned texts are never freed.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace auxiliary
{
    // The engine's log type codes.
    enum class LogType : int32_t
    {
        Error = 0,
        Assert = 1,
        Warning = 2,
        Log = 3,
        Exception = 4,
    };

    // The member name of a log type ("Error", "Assert", "Warning", "Log", "Exception"); other
    // codes answer their number.
    std::string LogTypeName(LogType type);

    struct CapturedLog
    {
        int32_t count = 1;
        LogType type = LogType::Log;
        // Interned: equal texts share one instance.
        const std::string* message = nullptr;
        const std::string* stackTrace = nullptr;
        int32_t snapshotIndex = 0;

        // Bytes charged to the store for the record itself.
        float MemoryEstimate() const;
    };

    struct StatsSnapshot
    {
        float time = 0.0f;
        // Build-list index of the active scene; 255 for a scene outside the list.
        uint8_t sceneIndex = 0;
        float heapMB = 0.0f;
        float framesPerSecond = 0.0f;
        std::string framesPerSecondText;

        static constexpr int32_t kMemorySize = 13;
        static constexpr uint8_t kOutsideBuildList = 255;
    };

    // A map of maps (outer key -> inner key -> value), the store's index from message and stack
    // trace to a pair's first record.
    template <typename Outer, typename Inner, typename Value> class NestedKeyMap
    {
      public:
        // The inner map of the key, inserted empty when absent.
        std::unordered_map<Inner, Value>& operator[](const Outer& key) { return maps[key]; }
        // False when the outer key is absent; inserts nothing.
        bool Contains(const Outer& outer, const Inner& inner) const
        {
            auto it = maps.find(outer);
            return it != maps.end() && it->second.count(inner) != 0;
        }
        const Value* Find(const Outer& outer, const Inner& inner) const
        {
            auto it = maps.find(outer);
            if (it == maps.end())
                return nullptr;
            auto found = it->second.find(inner);
            return found == it->second.end() ? nullptr : &found->second;
        }
        void Clear() { maps.clear(); }

      private:
        std::unordered_map<Outer, std::unordered_map<Inner, Value>> maps;
    };

    // The size of one list row, kept by the viewer's drawing.
    struct UnitSize
    {
        float x = 32.0f;
        float y = 32.0f;
    };

    // What the store asks of the engine. The viewer behaviour gives the engine's own calls;
    // tests give a recorder.
    class LogStoreHost
    {
      public:
        virtual ~LogStoreHost() = default;
        virtual float RealTimeSinceStartup() = 0;
        // -1 when the active scene is not in the build list.
        virtual int32_t ActiveSceneBuildIndex() = 0;
        virtual std::string ActiveSceneName() = 0;
        virtual int32_t SceneCountInBuildList() = 0;
        // Managed heap in bytes, without forcing a collection.
        virtual int64_t ManagedHeapBytes() = 0;
        virtual void CollectGarbage() = 0;
        virtual float ScreenHeight() = 0;
        virtual std::string PersistentDataPath() = 0;
        // Writing to the engine log; the log reports the message back through CaptureQueued.
        virtual void LogPlain(const std::string& text) = 0;
        virtual void LogWarning(const std::string& text) = 0;
        virtual void LogError(const std::string& text) = 0;
        virtual void LogException(const std::string& what) = 0;
        // The per-record notification to the viewer's object, receiver required. A receiver's
        // exception reaches the store, which logs it.
        virtual void NotifyEntryAdded(const CapturedLog& record) = 0;
    };

    class LogEntryStore
    {
      public:
        explicit LogEntryStore(LogStoreHost& host);
        ~LogEntryStore();
        LogEntryStore(const LogEntryStore&) = delete;
        LogEntryStore& operator=(const LogEntryStore&) = delete;

        // Any thread: queue one message for the next drain.
        void CaptureQueued(const std::string& message, const std::string& stackTrace, LogType type);
        // Main thread: store at once.
        void CaptureNow(const std::string& message, const std::string& stackTrace, LogType type);
        void AddEntry(const std::string& message, const std::string& stackTrace, LogType type);

        // The per-frame store work: statistics, scene names, the drain, the frame rate. The
        // viewer's update runs the two halves apart, its opening checks between them.
        void FrameUpdate();
        // The frame-rate text, the managed heap and the active scene's slot in the name table.
        void FrameStatistics();
        // The queued records stored in order, then the frame-rate window.
        void FrameDrain();
        void TakeSnapshot();
        void ClearAll();
        void RebuildVisible();
        void UpdateFirstVisible();
        // Writes every record as a line "Type<sep>message<sep>stack"; false (and logged) when
        // the file cannot be written.
        bool SaveEntriesToFile();
        std::string SavePath();
        // The copy button's text: the selected record's message, two newlines, its stack.
        std::string SelectionText() const;
        std::string SceneName(uint8_t sceneIndex) const;
        bool Admits(const CapturedLog& record) const;

        const std::vector<std::unique_ptr<CapturedLog>>& AllEntries() const { return allEntries; }
        const std::vector<CapturedLog*>& UniqueEntries() const { return uniqueEntries; }
        const std::vector<CapturedLog*>& VisibleEntries() const { return visibleEntries; }
        const std::vector<StatsSnapshot>& Snapshots() const { return snapshots; }
        size_t PendingCount();
        float TotalMemoryMB() const { return entriesMemoryMB + snapshotsMemoryMB; }
        // False (and one warning) for a cap that cannot hold one entry: memoryCapMB is kept.
        bool SetMemoryCap(float megabytes);

        int32_t messageCount = 0, warningCount = 0, errorCount = 0;
        int32_t uniqueMessageCount = 0, uniqueWarningCount = 0, uniqueErrorCount = 0;
        float entriesMemoryMB = 0.0f;
        float snapshotsMemoryMB = 0.0f;
        float managedHeapMB = 0.0f;
        float memoryCapMB = 20.0f;
        float framesPerSecond = 0.0f;
        std::string framesPerSecondText;
        bool includeMessages = true, includeWarnings = true, includeErrors = true;
        bool groupDuplicates = false;
        std::string searchText;
        CapturedLog* selectedEntry = nullptr;
        // The list's layout, kept by the viewer's drawing.
        UnitSize unitSize;
        float listScrollY = 0.0f;
        int32_t firstVisibleIndex = 0;

        static const char* const kDetailNumberFormat;
        static const char* const kShortNumberFormat;
        static const char* const kClockNumberFormat;
        static const char* const kFileName;
        static const char* const kSeparator;
        static const char* const kOutsideScenePlaceholder;
        static const char* const kNothingSelected;
        // The smallest entry's charge: empty texts interned, the record and its snapshot.
        static constexpr float kSmallestEntryMB =
            (8.0f + 8.0f + 12.0f + StatsSnapshot::kMemorySize) / 1024.0f / 1024.0f;

        // The scene-name table, shared by every store of the run.
        static std::vector<std::string>& SceneNames();

      private:
        const std::string* Intern(const std::string& text, float& cost);
        CapturedLog* FirstRecordOf(const CapturedLog& record) const;
        void CountType(LogType type, int32_t& messages, int32_t& warnings, int32_t& errors);

        LogStoreHost& host;
        std::vector<StatsSnapshot> snapshots;
        std::vector<std::unique_ptr<CapturedLog>> allEntries;
        std::vector<CapturedLog*> uniqueEntries;
        std::vector<CapturedLog*> visibleEntries;
        NestedKeyMap<const std::string*, const std::string*, CapturedLog*> entryIndex;
        std::unordered_set<std::string> internedText;

        // A queued record keeps its texts until the drain interns them.
        struct PendingLog
        {
            std::string message;
            std::string stackTrace;
            LogType type;
        };
        std::mutex pendingLock;
        std::vector<PendingLog> pendingEntries;

        // The last notice of clearing at the cap, which arrives back as a record.
        std::string lastCapNotice;

        int32_t frameCounter = 0;
        bool firstFrame = true;
        float windowStart = 0.0f;
    };
} // namespace auxiliary
