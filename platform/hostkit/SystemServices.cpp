/*
 * Keeps one process-wide set of host answers and one slot for the presented alert, both as
 * function-local statics built on first use. The constructor takes languages and memory size from
 * the environment and the machine, and setters may overwrite them later. Pasteboard queries pass
 * through refreshPasteboard, which asks a readable backend before each answer. The backup
 * functions hold no state and work directly on the file's extended attribute.
 */
#include "platform/hostkit/SystemServices.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <memory>

namespace hk
{
    namespace
    {
        const char kBackupAttribute[] = "user.com.apple.MobileBackup";

        std::unique_ptr<Alert>& PresentedAlert()
        {
            static std::unique_ptr<Alert> s_Alert;
            return s_Alert;
        }
    } // namespace

    void Alert::Present(Alert alert)
    {
        PresentedAlert() = std::make_unique<Alert>(std::move(alert));
    }

    const Alert* Alert::Presented()
    {
        return PresentedAlert().get();
    }

    bool Alert::Press(const std::string& actionTitle)
    {
        std::unique_ptr<Alert>& slot = PresentedAlert();
        if (!slot)
            return false;
        for (const Action& action : slot->m_Actions)
        {
            if (action.title != actionTitle)
                continue;
            // The handler may present another alert: take this one out first.
            std::function<void()> handler = action.handler;
            // Destroys the alert and `action` with it, so the handler had to be copied and the
            // loop must end in this pass.
            slot.reset();
            if (handler)
                handler();
            return true;
        }
        return false;
    }

    std::string SystemServices::LanguageTagOfLocale(const std::string& locale)
    {
        std::string name = locale.substr(0, locale.find_first_of(".@"));
        if (name.empty())
            return std::string();
        if (name == "C" || name == "POSIX")
            return "en";
        // "pt_BR.UTF-8" has become "pt_BR" here and splits into "pt" and "BR"; with no underscore
        // the whole name is the language.
        std::string language = name.substr(0, name.find('_'));
        std::string region = name.size() > language.size() ? name.substr(language.size() + 1) : std::string();
        for (char& c : language)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        for (char& c : region)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        // Chinese names its script: simplified where the region writes it, else traditional.
        if (language == "zh" && !region.empty())
        {
            // "zh_TW" gives "zh-Hant-TW" and "zh_CN" gives "zh-Hans-CN"; a bare "zh" gets no
            // script.
            const bool traditional = region == "TW" || region == "HK" || region == "MO";
            language += traditional ? "-Hant" : "-Hans";
        }
        return region.empty() ? language : language + "-" + region;
    }

    SystemServices::SystemServices()
    {
        for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        {
            const char* value = std::getenv(variable);
            if (value == nullptr || value[0] == '\0')
                continue;
            const std::string tag = LanguageTagOfLocale(value);
            if (!tag.empty())
                m_PreferredLanguages.push_back(tag);
            // The first non-empty variable decides alone: if it yields no tag, the later ones are
            // not tried and English is used.
            break;
        }
        if (m_PreferredLanguages.empty())
            m_PreferredLanguages.push_back("en");
        long pages = sysconf(_SC_PHYS_PAGES);
        long pageSize = sysconf(_SC_PAGE_SIZE);
        // sysconf returns -1 on failure, and then the size stays 0. Widening before the product
        // keeps it from overflowing a 32-bit long.
        if (pages > 0 && pageSize > 0)
            m_PhysicalMemory = uint64_t(pages) * uint64_t(pageSize);
    }

    SystemServices& SystemServices::Current()
    {
        static SystemServices s_Services;
        return s_Services;
    }

    bool SystemServices::reachabilityFlags(uint32_t* flags) const
    {
        if (!m_HasReachability)
            return false;
        *flags = m_Reachability;
        return true;
    }

    bool SystemServices::SetExcludeFromBackup(const std::string& path, bool exclude)
    {
        if (exclude)
        {
            const unsigned char one = 1;
            return setxattr(path.c_str(), kBackupAttribute, &one, 1, 0) == 0;
        }
        if (removexattr(path.c_str(), kBackupAttribute) == 0)
            return true;
        // A missing attribute counts as removed only if the file exists. errno is tested first
        // because access may overwrite it.
        return errno == ENODATA && access(path.c_str(), F_OK) == 0;
    }

    bool SystemServices::IsExcludedFromBackup(const std::string& path)
    {
        unsigned char value = 0;
        // The value must be exactly one byte: an empty one returns 0, and a longer one fails
        // because the buffer is too small.
        return getxattr(path.c_str(), kBackupAttribute, &value, 1) == 1 && value == 1;
    }
    void SystemServices::refreshPasteboard()
    {
        // Without a reader the stored members are themselves the pasteboard and must stay as they
        // are.
        if (!m_Backend.read)
            return;
        std::string text;
        m_HasPasteboardString = m_Backend.read(text);
        m_Pasteboard = m_HasPasteboardString ? std::move(text) : std::string();
    }

    bool SystemServices::pasteboardHasString()
    {
        refreshPasteboard();
        return m_HasPasteboardString;
    }

    const std::string& SystemServices::pasteboardString()
    {
        refreshPasteboard();
        // The reference is to the member, so a later query or set changes the text behind it.
        return m_Pasteboard;
    }

    void SystemServices::setPasteboardString(std::string text)
    {
        m_Pasteboard = std::move(text);
        m_HasPasteboardString = true;
        if (m_Backend.write)
            m_Backend.write(m_Pasteboard);
    }
} // namespace hk
