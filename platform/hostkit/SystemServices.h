#pragma once
// Small system services that the shell's platform queries read: physical memory, the
// general pasteboard, network reachability flags, the advertising-identifier manager,
// the backup-exclusion attribute of files, the display gamut, modal alerts and the
// preferred languages.
//
// On this host the answers are host settings with sensible defaults (memory from the
// machine, no network, no advertising framework); tests and the host's
// options change them through the setters.
// Thread: main thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hk
{
    // Reachability flag bits, as the system reports them for an address.
    enum ReachabilityFlag : uint32_t
    {
        kReachabilityReachable = 1u << 1,
        kReachabilityConnectionRequired = 1u << 2,
        kReachabilityIsWWAN = 1u << 18,
    };

    // A modal alert with buttons; the user (a script or a test) presses one.
    class Alert
    {
      public:
        struct Action
        {
            std::string title;
            int style = 0; // 0 default, 1 cancel, 2 destructive
            std::function<void()> handler;
        };
        Alert(std::string title, std::string message) : m_Title(std::move(title)), m_Message(std::move(message)) {}
        void addAction(Action action) { m_Actions.push_back(std::move(action)); }
        const std::string& title() const { return m_Title; }
        const std::string& message() const { return m_Message; }
        const std::vector<Action>& actions() const { return m_Actions; }

        // Shows the alert; it stays presented until an action is pressed. A second
        // alert replaces the first (the first is dismissed without an action).
        static void Present(Alert alert);
        // The presented alert, or null.
        static const Alert* Presented();
        // Presses the presented alert's action of that title: dismisses the alert, then
        // runs the action's handler. False when no such alert or action is presented.
        static bool Press(const std::string& actionTitle);

      private:
        std::string m_Title;
        std::string m_Message;
        std::vector<Action> m_Actions;
    };

    class SystemServices
    {
      public:
        static SystemServices& Current();

        // The user's preferred languages, most preferred first, as language tags ("de-DE",
        // "zh-Hans-CN"). Default: the process's message locale (LC_ALL, else LC_MESSAGES,
        // else LANG; a codeset or modifier is dropped), English for the C locale or none.
        const std::vector<std::string>& preferredLanguages() const { return m_PreferredLanguages; }
        void setPreferredLanguages(std::vector<std::string> languages) { m_PreferredLanguages = std::move(languages); }
        // The language tag of a locale name ("pt_BR.UTF-8" -> "pt-BR"); empty for an
        // empty name, "en" for "C" and "POSIX".
        static std::string LanguageTagOfLocale(const std::string& locale);

        // Bytes of physical memory (default: the machine's).
        uint64_t physicalMemory() const { return m_PhysicalMemory; }
        void setPhysicalMemory(uint64_t bytes) { m_PhysicalMemory = bytes; }

        // The general pasteboard's string; empty with `hasString` false when none. With a
        // backend (the X CLIPBOARD selection of a window), the backend is asked each time
        // and keeps what is set.
        bool pasteboardHasString();
        const std::string& pasteboardString();
        void setPasteboardString(std::string text);
        struct PasteboardBackend
        {
            // The current string; false when there is none (or it could not be read).
            std::function<bool(std::string& text)> read;
            std::function<void(const std::string& text)> write;
        };
        // An empty backend (both null) goes back to the process's own pasteboard.
        void setPasteboardBackend(PasteboardBackend backend) { m_Backend = std::move(backend); }

        // Reachability of the any-address: false when no flags can be read.
        bool reachabilityFlags(uint32_t* flags) const;
        void setReachabilityFlags(bool available, uint32_t flags)
        {
            m_HasReachability = available;
            m_Reachability = flags;
        }

        // The advertising-identifier manager (absent by default).
        bool advertisingManagerAvailable() const { return m_AdvertisingAvailable; }
        const std::string& advertisingIdentifier() const { return m_AdvertisingIdentifier; }
        bool advertisingTrackingEnabled() const { return m_AdvertisingTracking; }
        void setAdvertising(bool available, std::string identifier, bool trackingEnabled)
        {
            m_AdvertisingAvailable = available;
            m_AdvertisingIdentifier = std::move(identifier);
            m_AdvertisingTracking = trackingEnabled;
        }

        // Sets (one byte 1) or removes the file's backup-exclusion attribute
        // ("user.com.apple.MobileBackup"). False when the file system refuses (no such
        // file, no extended attributes). Removing an absent attribute succeeds.
        static bool SetExcludeFromBackup(const std::string& path, bool exclude);
        // Whether the attribute is set to 1.
        static bool IsExcludedFromBackup(const std::string& path);

      private:
        SystemServices();
        uint64_t m_PhysicalMemory = 0;
        std::vector<std::string> m_PreferredLanguages;
        void refreshPasteboard();
        std::string m_Pasteboard;
        bool m_HasPasteboardString = false;
        PasteboardBackend m_Backend;
        bool m_HasReachability = true;
        uint32_t m_Reachability = 0;
        bool m_AdvertisingAvailable = false;
        std::string m_AdvertisingIdentifier;
        bool m_AdvertisingTracking = false;
    };
} // namespace hk
