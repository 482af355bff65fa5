#pragma once
// Analytics events collected in containers: the session header of the events, an optional
// group text and the event lines, mirrored on disk as one folder per container in the
// archive folder, so that a later run sends what an earlier one left behind.
//
// A container folder is named "<id>.<hash>": the id (seconds since 1970 x 100000 + a
// process-wide 16-bit sequence) in decimal and the XXH32 (seed 0x8f37154b) of the session
// text as eight lower-case hexadecimal digits. It holds "s" (the session text), "g" (the
// group text, when not empty), "p" (the read position, when not 0), "c" (the event count),
// "e" (the event lines) and, once the container is finished, the empty marker "d". The event
// lines file: "(s)|<session>" and "(g)|<group>" when not empty, then one line per event,
// "(<flags>)<text>" when its flags are not 0, else the text; every line ends with a line feed.
//
// Every file is written whole and atomically (a temporary file, flushed, renamed over it).
// Reading trusts nothing on disk: each file is bounded (kMaxEventFileBytes for "e",
// kMaxHeaderFileBytes for the others), lines longer than kMaxEventLineBytes, more than
// kMaxEventsPerContainer events, a read position that is not a decimal no larger than the
// event count, or a name without an id make the container bad (Load fails, and the caller
// removes it); nothing is read past a file's end.
//
// Thread: the analytics worker; the sequence counter is the only shared state (atomic).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace KolviEngine::Analytics
{
    constexpr uint32_t kSessionHashSeed = 0x8f37154b;
    constexpr size_t kMaxEventFileBytes = size_t(16) << 20;
    constexpr size_t kMaxHeaderFileBytes = size_t(64) << 10;
    constexpr size_t kMaxEventLineBytes = size_t(1) << 20;
    constexpr size_t kMaxEventsPerContainer = 100000;

    struct EventLines
    {
        std::string sessionLine;
        std::string groupLine;
        std::vector<std::string> texts;
        std::vector<int32_t> flags;

        void Clear();
        size_t Count() const { return texts.size(); }
    };

    // The "e" file's bytes.
    std::string FormatEventLines(const EventLines& lines);

    // Parses the "e" file in pieces of any size (each Feed may end inside a line). A line
    // past the bounds marks the whole file damaged; bytes after the last line feed are
    // dropped by Finish.
    class EventLinesReader
    {
      public:
        explicit EventLinesReader(EventLines& out) : m_Out(out) {}
        void Feed(const char* bytes, size_t size);
        // False when the file was damaged.
        bool Finish();
        bool damaged() const { return m_Damaged; }

      private:
        void Line(const char* begin, size_t size);
        EventLines& m_Out;
        std::string m_Partial;
        bool m_Damaged = false;
    };

    // "%llu.%08x" of the id and the XXH32 of the session text.
    std::string ContainerName(uint64_t id, const std::string& session);
    // The decimal digits at the name's start after optional blanks (0 when none or too many).
    uint64_t ParseId(const std::string& name);
    // The hexadecimal digits after the first "." (0 when there is none).
    uint32_t ParseSessionKey(const std::string& name);

    // The next value of the process-wide sequence (post-increment, wrapping at 65536).
    uint16_t NextSequence();

    class EventProducer;

    class EventContainer
    {
      public:
        std::string folder;
        std::string name;
        EventProducer* owner = nullptr;
        std::string group;
        std::string session;
        EventLines lines;
        bool busy = false;
        bool eventsDirty = false;
        bool headerDirty = false;
        bool held = false;
        uint64_t id = 0;
        uint32_t time = 0;
        uint16_t sequence = 0;
        uint64_t readPosition = 0;

        // `nowMs`: the analytics clock, milliseconds since 1970 (assigns the id when 0).
        void AddLine(const std::string& text, int32_t flags, uint64_t nowMs);
        void SetSession(const std::string& text);
        void SetGroup(const std::string& text);
        const std::string& GetSession() const { return session.empty() ? lines.sessionLine : session; }
        const std::string& GetGroup() const { return group.empty() ? lines.groupLine : group; }

        bool Save(uint64_t nowMs);
        // `buffer` of `size` bytes is scratch memory for reading "e" in pieces.
        bool Load(const std::string& containerName, char* buffer, size_t size);
        bool SaveReadPosition();
        void Reset();

        static bool IsFinished(const std::string& folder, const std::string& name);
        static bool SetFinished(const std::string& folder, const std::string& name);
        static bool Remove(const std::string& folder, const std::string& name);
        // The container folders of the archive folder by ascending id (of equal ids the first).
        static std::vector<std::string> ListArchive(const std::string& folder);

      private:
        void AssignId(uint64_t nowMs);
        std::string Path(const char* file) const;
    };
} // namespace KolviEngine::Analytics
