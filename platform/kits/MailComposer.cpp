/*
 * Stores mails as .eml files in an outbox folder and appends https links to a log. OpenUrl tries a
 * link as mailto first: ParseMailto fills a message, then ComposeMail reads its attachments, has
 * FormatMail build the text and writes it under an unused name. A link that does not parse as
 * mailto must be https and becomes one line of the log. ConfigureOutbox has to run before either,
 * as an empty path is refused. One mutex covers folder creation and file writing on both routes.
 */
#include "platform/kits/MailComposer.h"

#include "platform/hostkit/RegularFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace kits
{
    namespace
    {
        std::string g_Outbox, g_LinkLog;
        // Not recursive: ComposeMail takes it itself, so code that already holds it must not call
        // ComposeMail.
        std::mutex g_WriteLock;

        // Header text: line breaks and other controls a caller gave become spaces.
        std::string HeaderSafe(const std::string& text)
        {
            // A CR LF inside a value would end its header and begin another: a subject "Hi\r\nCc:
            // x" stays one line as "Hi  Cc: x".
            std::string out = text;
            for (char& c : out)
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                    c = ' ';
            return out;
        }

        bool IsAscii(const std::string& text)
        {
            for (unsigned char c : text)
                if (c >= 0x80)
                    return false;
            return true;
        }

        // Encodes three bytes as four characters, padding a short last group with '='. A
        // lineLength of 0 means no line breaks; otherwise it should be a multiple of 4, because
        // the column advances by whole groups.
        std::string Base64(const uint8_t* data, size_t size, size_t lineLength)
        {
            static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            std::string out;
            out.reserve(size * 4 / 3 + size / 40 + 8);
            size_t column = 0;
            for (size_t i = 0; i < size; i += 3)
            {
                // Missing bytes count as zero bits. The single byte "M" (0x4D) gives n = 0x4D0000,
                // so the first two indexes are 19 and 16 and the result is "TQ==".
                const uint32_t n = uint32_t(data[i]) << 16 | (i + 1 < size ? uint32_t(data[i + 1]) << 8 : 0) |
                                   (i + 2 < size ? uint32_t(data[i + 2]) : 0);
                out += table[n >> 18 & 63];
                out += table[n >> 12 & 63];
                out += i + 1 < size ? table[n >> 6 & 63] : '=';
                out += i + 2 < size ? table[n & 63] : '=';
                column += 4;
                // Breaks only when more input follows, so the text never ends in a line break. At
                // 76 characters a line holds 57 bytes: 57 bytes make one line, 58 make two.
                if (lineLength != 0 && column >= lineLength && i + 3 < size)
                {
                    out += "\r\n";
                    column = 0;
                }
            }
            return out;
        }

        // An RFC 2047 encoded word for non-ASCII header text.
        std::string EncodedWord(const std::string& text)
        {
            const std::string safe = HeaderSafe(text);
            if (IsAscii(safe))
                return safe;
            // The encoded word must stay on one line, hence the length 0. "é" is the bytes C3 A9
            // and becomes "=?UTF-8?B?w6k=?=".
            return "=?UTF-8?B?" + Base64(reinterpret_cast<const uint8_t*>(safe.data()), safe.size(), 0) + "?=";
        }

        // Skips empty entries, so no stray comma appears. The result is empty when nothing
        // remains, which FormatMail takes as the sign to leave the header out.
        std::string AddressList(const std::vector<std::string>& addresses)
        {
            std::string out;
            for (const std::string& a : addresses)
            {
                const std::string safe = HeaderSafe(a);
                if (safe.empty())
                    continue;
                if (!out.empty())
                    out += ", ";
                out += safe;
            }
            return out;
        }

        // Text with every line ending as CRLF.
        std::string CrLf(const std::string& text)
        {
            std::string out;
            out.reserve(text.size() + text.size() / 40);
            for (size_t i = 0; i < text.size(); ++i)
            {
                const char c = text[i];
                // A CR takes a following LF with it, so "\r\n" stays one line break instead of
                // becoming two; a lone CR or LF becomes a full pair.
                if (c == '\r')
                {
                    out += "\r\n";
                    if (i + 1 < text.size() && text[i + 1] == '\n')
                        ++i;
                }
                else if (c == '\n')
                    out += "\r\n";
                else
                    out += c;
            }
            return out;
        }

        // With no slash the whole path is the name; "/tmp/a.txt" gives "a.txt".
        std::string BaseName(const std::string& path)
        {
            const size_t slash = path.find_last_of('/');
            return slash == std::string::npos ? path : path.substr(slash + 1);
        }

        // The time is broken down as UTC, which is what makes the fixed +0000 zone correct.
        std::string DateHeader(std::time_t when)
        {
            std::tm tm{};
            gmtime_r(&when, &tm);
            char buf[64];
            std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", &tm);
            return buf;
        }

        // Only a regular file, opened without blocking: a FIFO attached waits for no writer.
        // Empty on success, else why the file cannot be attached.
        std::string ReadFile(const std::string& path, std::vector<uint8_t>& out)
        {
            std::string bytes, why;
            const hk::FileReadResult read = hk::ReadRegularFile(path, std::numeric_limits<size_t>::max(), bytes, &why);
            // The text starts with "it" because ComposeMail puts it after the attachment's path
            // and a colon. On failure `out` is left as it was.
            if (read != hk::FileReadResult::Read)
                return "it " + hk::DescribeFileReadResult(read, why);
            out.assign(bytes.begin(), bytes.end());
            return std::string();
        }

        // Creates each missing parent in turn, then the folder itself: "a/b" makes "a" at i = 1
        // and "a/b" at i = 3. Starting at 1 keeps the leading slash of an absolute path from
        // yielding an empty part.
        bool MakeFolder(const std::string& folder)
        {
            if (folder.empty())
                return false;
            for (size_t i = 1; i <= folder.size(); ++i)
                if (i == folder.size() || folder[i] == '/')
                {
                    const std::string part = folder.substr(0, i);
                    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
                        return false;
                }
            // mkdir reports EEXIST for a plain file of that name as well, so the final path is
            // checked to be a directory.
            struct stat st;
            return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }

        // The value 0 to 15 of a hex digit in either case, or -1, which PercentDecode takes as a
        // malformed escape.
        int HexValue(char c)
        {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        }

        // Turns %XX into single bytes: "a%20b" gives "a b". A '+' stays a plus. On false, `out`
        // holds what was decoded before the bad escape.
        bool PercentDecode(const std::string& text, std::string& out)
        {
            out.clear();
            for (size_t i = 0; i < text.size(); ++i)
            {
                if (text[i] != '%')
                {
                    out += text[i];
                    continue;
                }
                // Both digits must be present: "%41" passes with i + 2 = 2 and size 3, while "%4"
                // is refused.
                if (i + 2 >= text.size())
                    return false;
                const int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
                if (hi < 0 || lo < 0)
                    return false;
                out += char(hi * 16 + lo);
                i += 2;
            }
            return true;
        }

        // Appends to `out` and keeps what is there, so several fields can add to one list. Only
        // spaces are trimmed and empty pieces are dropped: "a@x, b@y," adds two addresses.
        void SplitAddresses(const std::string& text, std::vector<std::string>& out)
        {
            size_t start = 0;
            while (start <= text.size())
            {
                size_t comma = text.find(',', start);
                if (comma == std::string::npos)
                    comma = text.size();
                std::string a = text.substr(start, comma - start);
                while (!a.empty() && a.front() == ' ')
                    a.erase(a.begin());
                while (!a.empty() && a.back() == ' ')
                    a.pop_back();
                if (!a.empty())
                    out.push_back(a);
                // When no comma was left, start becomes size + 1 and ends the loop.
                start = comma + 1;
            }
        }
    } // namespace

    // Takes no lock, so it must not run while another thread composes a mail or opens a link.
    void ConfigureOutbox(const std::string& outboxFolder, const std::string& linkLog)
    {
        g_Outbox = outboxFolder;
        g_LinkLog = linkLog;
    }

    const std::string& OutboxFolder()
    {
        return g_Outbox;
    }

    const std::string& LinkLogPath()
    {
        return g_LinkLog;
    }

    // Builds the complete message text from its arguments alone, with no file or clock access. The
    // boundary is used as given and not compared with the contents, so the caller must choose one
    // that does not occur as a delimiter line in the body.
    std::string FormatMail(const MailMessage& mail, const std::vector<MailAttachmentData>& attachments,
                           const std::string& from, std::time_t when, const std::string& boundary)
    {
        std::string m;
        m += "From: " + HeaderSafe(from) + "\r\n";
        // A mail with no recipients is a draft the user addresses in the composer: an empty To
        // header is not a valid address list.
        if (!AddressList(mail.to).empty())
            m += "To: " + AddressList(mail.to) + "\r\n";
        if (!AddressList(mail.cc).empty())
            m += "Cc: " + AddressList(mail.cc) + "\r\n";
        m += "Subject: " + EncodedWord(mail.subject) + "\r\n";
        m += "Date: " + DateHeader(when) + "\r\n";
        m += "MIME-Version: 1.0\r\n";
        // These two headers belong to the whole mail when there are no attachments, and to the
        // first part when there are. The extra CRLF added after them is the blank line that ends a
        // header block.
        const std::string textType = std::string("Content-Type: ") + (mail.plainText ? "text/plain" : "text/html") +
                                     "; charset=UTF-8\r\n" + "Content-Transfer-Encoding: 8bit\r\n";
        if (attachments.empty())
        {
            m += textType + "\r\n" + CrLf(mail.body) + "\r\n";
            return m;
        }
        m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
        m += "--" + boundary + "\r\n" + textType + "\r\n" + CrLf(mail.body) + "\r\n";
        for (const MailAttachmentData& a : attachments)
        {
            const std::string name = HeaderSafe(a.fileName);
            std::string quoted;
            // A quote or backslash would end or escape the quoted name, so each becomes '_':
            // a"b.txt is sent as a_b.txt.
            for (char c : name)
                quoted += (c == '"' || c == '\\') ? '_' : c;
            m += "--" + boundary + "\r\n";
            m += "Content-Type: application/octet-stream; name=\"" + quoted + "\"\r\n";
            m += "Content-Transfer-Encoding: base64\r\n";
            m += "Content-Disposition: attachment; filename=\"" + quoted + "\"\r\n\r\n";
            // Base64 does not end its last line, so the CRLF here is needed to put the next
            // boundary on a line of its own.
            m += Base64(a.bytes.data(), a.bytes.size(), 76) + "\r\n";
        }
        // The trailing "--" marks the last boundary; without it a reader would expect another
        // part.
        m += "--" + boundary + "--\r\n";
        return m;
    }

    // Either leaves one complete file and returns its path, or returns an error. Attachments are
    // read before the lock is taken and before a file is created, so an unreadable one leaves
    // nothing behind and slow reads do not hold up other writers.
    MailResult ComposeMail(const MailMessage& mail)
    {
        MailResult result;
        std::vector<MailAttachmentData> attachments;
        for (const std::string& path : mail.attachments)
        {
            MailAttachmentData a;
            a.fileName = BaseName(path);
            if (const std::string why = ReadFile(path, a.bytes); !why.empty())
            {
                result.error = "cannot read the attachment " + path + ": " + why;
                return result;
            }
            attachments.push_back(std::move(a));
        }
        std::lock_guard<std::mutex> lock(g_WriteLock);
        if (!MakeFolder(g_Outbox))
        {
            result.error = "no outbox folder";
            return result;
        }
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        gmtime_r(&now, &tm);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
        // Counts across all mails of this process and starts again at 1 in the next one, so a name
        // can already be taken when two processes write in the same second.
        static std::atomic<uint32_t> s_Serial{0};
        for (int attempt = 0; attempt < 1000; ++attempt)
        {
            const uint32_t n = ++s_Serial;
            const std::string path = g_Outbox + "/mail-" + stamp + "-" + std::to_string(n) + ".eml";
            // O_EXCL makes the check for an existing file and its creation one step, so an earlier
            // mail is never overwritten. EEXIST moves on to the next serial; other errors end the
            // attempt at once.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0)
            {
                if (errno == EEXIST)
                    continue;
                result.error = "cannot write " + path + ": " + std::strerror(errno);
                return result;
            }
            // Built only now because the boundary carries the serial of the name that was won.
            const std::string text = FormatMail(mail, attachments, "Studio <studio@localhost>", now,
                                                "kolvi-" + std::string(stamp) + "-" + std::to_string(n));
            size_t done = 0;
            // write may take only part of the text or be interrupted by a signal, so it repeats
            // from `done` until all is out or a real error comes.
            while (done < text.size())
            {
                const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0)
                    break;
                done += size_t(w);
            }
            // fsync counts towards success, so errors that appear only when data reaches the disk
            // are reported too. On failure the file is removed, leaving no cut-off mail in the
            // outbox.
            const bool written = done == text.size() && ::fsync(fd) == 0;
            ::close(fd);
            if (!written)
            {
                ::unlink(path.c_str());
                result.error = "cannot write " + path;
                return result;
            }
            result.ok = true;
            result.path = path;
            return result;
        }
        result.error = "no free mail name";
        return result;
    }

    // Resets `out` first, so nothing from an earlier message remains, but a false result can leave
    // it partly filled. True needs at least one To address, from the path or from a "to" field:
    // both "mailto:a@x" and "mailto:?to=a@x" pass.
    bool ParseMailto(const std::string& url, MailMessage& out)
    {
        out = MailMessage{};
        static const char scheme[] = "mailto:";
        if (url.size() < 7)
            return false;
        for (size_t i = 0; i < 7; ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i])
                return false;
        const size_t query = url.find('?', 7);
        std::string to;
        if (!PercentDecode(url.substr(7, query == std::string::npos ? std::string::npos : query - 7), to))
            return false;
        SplitAddresses(to, out.to);
        if (query == std::string::npos)
            return !out.to.empty();
        size_t start = query + 1;
        while (start <= url.size())
        {
            size_t amp = url.find('&', start);
            if (amp == std::string::npos)
                amp = url.size();
            const std::string field = url.substr(start, amp - start);
            start = amp + 1;
            const size_t eq = field.find('=');
            if (eq == std::string::npos)
                continue;
            std::string name, value;
            // Decoding comes after the split at '&' and '=', so escaped separators stay data:
            // "subject=A%26B" gives the subject "A&B".
            if (!PercentDecode(field.substr(0, eq), name) || !PercentDecode(field.substr(eq + 1), value))
                return false;
            for (char& c : name)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            // Repeated "to" and "cc" fields add addresses, while the last "subject" or "body"
            // wins. Other names are ignored, so a link cannot add attachments.
            if (name == "to")
                SplitAddresses(value, out.to);
            else if (name == "cc")
                SplitAddresses(value, out.cc);
            else if (name == "subject")
                out.subject = value;
            else if (name == "body")
                out.body = value;
        }
        return !out.to.empty();
    }

    UrlResult OpenUrl(const std::string& url)
    {
        UrlResult r;
        MailMessage mail;
        // A mailto link that fails to parse falls through to the https test and is refused there.
        if (url.size() >= 7 && ParseMailto(url, mail))
        {
            const MailResult written = ComposeMail(mail);
            r.outcome = written ? UrlOutcome::Mailed : UrlOutcome::Refused;
            r.detail = written ? written.path : written.error;
            return r;
        }
        std::string lower = url.substr(0, 8);
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (lower != "https://" || url.size() <= 8)
        {
            r.detail = "only https and mailto links open";
            return r;
        }
        // The log holds one link a line, so a line break inside a link would read as a second
        // entry. Bytes from 0x80 up are let through.
        for (unsigned char c : url)
            if (c < 0x21 || c == 0x7f)
            {
                r.detail = "a link with spaces or controls";
                return r;
            }
        // Taken only after the mailto branch, since ComposeMail locks the same mutex and would
        // deadlock.
        std::lock_guard<std::mutex> lock(g_WriteLock);
        const size_t slash = g_LinkLog.find_last_of('/');
        // A log name without a slash lies in the current directory and needs no folder made.
        if (g_LinkLog.empty() || (slash != std::string::npos && !MakeFolder(g_LinkLog.substr(0, slash))))
        {
            r.detail = "no link log";
            return r;
        }
        FILE* f = std::fopen(g_LinkLog.c_str(), "a");
        if (f == nullptr)
        {
            r.detail = "cannot open " + g_LinkLog;
            return r;
        }
        const bool ok = std::fprintf(f, "%s\n", url.c_str()) > 0;
        std::fclose(f);
        r.outcome = ok ? UrlOutcome::Logged : UrlOutcome::Refused;
        r.detail = ok ? g_LinkLog : "cannot write " + g_LinkLog;
        return r;
    }
} // namespace kits
