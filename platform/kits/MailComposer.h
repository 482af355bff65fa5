#pragma once
// The mail composer and the URL opener in place of the platform's: nothing is sent and no
// desktop handler is launched. A composed mail is written whole as an RFC 5322 message
// ("<outbox>/mail-<time>-<n>.eml", MIME: a UTF-8 text part, each attachment base64 in its own
// part) into the outbox folder of the sandbox home; a mailto link (RFC 6068) becomes the same
// kind of file; any other opened address is appended as one line to the link log there, https
// only (other schemes are refused).
//
// Header fields never carry a line break a caller gave (a subject or address with CR/LF cannot
// add headers); attachments are read when the mail is written, and a mail whose attachment does
// not read is not written at all.
//
// Thread: any; the folders are set once at start-up, before the first mail.

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace kits
{
    struct MailMessage
    {
        std::vector<std::string> to;
        std::vector<std::string> cc;
        std::string subject;
        std::string body;
        bool plainText = true;
        std::vector<std::string> attachments; // file paths
    };

    struct MailResult
    {
        bool ok = false;
        std::string path;  // the written .eml
        std::string error; // what failed
        explicit operator bool() const { return ok; }
    };

    // Where mails and opened links go (the player sets "<home>/Outbox" and
    // "<home>/Outbox/opened-links.log").
    void ConfigureOutbox(const std::string& outboxFolder, const std::string& linkLog);
    const std::string& OutboxFolder();
    const std::string& LinkLogPath();

    // The message's bytes as written; attachments as (file name, bytes).
    struct MailAttachmentData
    {
        std::string fileName;
        std::vector<uint8_t> bytes;
    };
    std::string FormatMail(const MailMessage& mail, const std::vector<MailAttachmentData>& attachments,
                           const std::string& from, std::time_t when, const std::string& boundary);

    // Writes the mail into the configured outbox.
    MailResult ComposeMail(const MailMessage& mail);

    // A mailto link (RFC 6068): recipients of the path and "to", "cc", "subject" and "body"
    // fields, percent-decoded as UTF-8; other fields are ignored. False for no mailto link.
    bool ParseMailto(const std::string& url, MailMessage& out);

    enum class UrlOutcome
    {
        Mailed,  // a mailto written to the outbox
        Logged,  // an https address appended to the link log
        Refused, // another scheme, a damaged link, or nowhere to write
    };
    struct UrlResult
    {
        UrlOutcome outcome = UrlOutcome::Refused;
        std::string detail; // the written file, or why it was refused
    };
    UrlResult OpenUrl(const std::string& url);
} // namespace kits
