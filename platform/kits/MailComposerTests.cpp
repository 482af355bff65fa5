/*
 * Checks the mail formatter, the outbox writer, the mailto parser and the link opener through
 * their public functions, with real files under a temporary home. The fixture points the outbox
 * and the link log into that home before a test body runs, so what a test writes can be read back
 * from there. Formatter and parser tests compare values in memory, while the composing and link
 * tests follow the path in the result to the file on disk. The outbox setting is shared by the
 * whole process, so these tests cannot run side by side in one process.
 */
#include "platform/kits/MailComposer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace mail_composer_tests
{
    namespace fs = std::filesystem;

    // Binary mode keeps CR LF pairs as they are on disk, which the header checks rely on. A file
    // that does not open reads as the empty text, so a missing file shows up as a failed
    // comparison and not as an error here.
    std::string ReadText(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    class MailComposerTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // The process id keeps parallel runs of the test program apart, and the test name
            // keeps the tests of one run apart.
            m_Home = fs::temp_directory_path() / ("mail-kit-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
            // Clears what an aborted run with the same process id may have left. Only the home is
            // created afterwards: the Outbox folder is not, so the tests that write also prove
            // that the kit creates it.
            fs::remove_all(m_Home);
            fs::create_directories(m_Home);
            kits::ConfigureOutbox((m_Home / "Outbox").string(), (m_Home / "Outbox/opened-links.log").string());
        }
        void TearDown() override
        {
            // The setting outlives the fixture, so it is taken off this home before the folder is
            // removed.
            kits::ConfigureOutbox("", "");
            fs::remove_all(m_Home);
        }
        fs::path m_Home;
    };

    TEST_F(MailComposerTest, APlainMailIsOneTextPart)
    {
        kits::MailMessage mail;
        mail.to = {"support@kolvi.example"};
        mail.subject = "Studio feedback";
        mail.body = "Device: iPad13,1\nSystem: iOS 14";
        // Time 0 and a fixed boundary make the output repeatable: 0 has to print as the first
        // second of 1970 in UTC, whatever the machine's time zone.
        const std::string text = kits::FormatMail(mail, {}, "Studio <studio@localhost>", 0, "b");
        EXPECT_NE(text.find("From: Studio <studio@localhost>\r\n"), std::string::npos);
        EXPECT_NE(text.find("To: support@kolvi.example\r\n"), std::string::npos);
        EXPECT_NE(text.find("Subject: Studio feedback\r\n"), std::string::npos);
        EXPECT_NE(text.find("Date: Thu, 01 Jan 1970 00:00:00 +0000\r\n"), std::string::npos);
        EXPECT_NE(text.find("MIME-Version: 1.0\r\n"), std::string::npos);
        EXPECT_NE(text.find("Content-Type: text/plain; charset=UTF-8\r\n"), std::string::npos);
        // The leading CR LF pair twice is the blank line that ends the header. The body's bare \n
        // must come out as CR LF, and the last body line gets one too although the caller gave
        // none.
        EXPECT_NE(text.find("\r\n\r\nDevice: iPad13,1\r\nSystem: iOS 14\r\n"), std::string::npos);
        EXPECT_EQ(text.find("multipart"), std::string::npos);
    }

    TEST_F(MailComposerTest, AMailWithoutRecipientsIsADraftWithNoToHeader)
    {
        kits::MailMessage mail;
        mail.subject = "My animation";
        mail.body = "Made with the studio.";
        const std::string text = kits::FormatMail(mail, {}, "x@y", 0, "b");
        // Searching with the line break in front matches a header at the start of a line only, not
        // the same letters inside another field.
        EXPECT_EQ(text.find("\r\nTo:"), std::string::npos);
        EXPECT_NE(text.find("Subject: My animation\r\n"), std::string::npos);
    }

    TEST_F(MailComposerTest, HeadersTakeNoLineBreaksAndNonAsciiIsEncoded)
    {
        kits::MailMessage mail;
        mail.to = {"a@b.example\r\nBcc: victim@c.example"};
        mail.subject = "Hi\r\nBcc: victim@c.example";
        std::string text = kits::FormatMail(mail, {}, "x@y", 0, "b");
        // The words of the forged field may stay inside the value; what must not happen is that
        // they begin a line of their own.
        EXPECT_EQ(text.find("\r\nBcc:"), std::string::npos);
        mail.to = {"a@b.example"};
        mail.subject = "Caf\xc3\xa9";
        text = kits::FormatMail(mail, {}, "x@y", 0, "b");
        // The five bytes 43 61 66 C3 A9 give eight base64 characters, the last one padding, inside
        // an RFC 2047 encoded word.
        EXPECT_NE(text.find("Subject: =?UTF-8?B?Q2Fmw6k=?=\r\n"), std::string::npos);
    }

    TEST_F(MailComposerTest, AttachmentsAreBase64PartsOfAMultipartMail)
    {
        const fs::path first = m_Home / "clip.mp4", second = m_Home / "Project3.kolvi";
        // The literal is split because a hex escape would otherwise swallow the letters after
        // \x02, and the length 6 is given because the leading zero byte would end a C string at
        // once.
        std::ofstream(first, std::ios::binary) << std::string("\x00\x01\x02"
                                                              "abc",
                                                              6);
        std::string big(200, 'x');
        std::ofstream(second, std::ios::binary) << big;
        kits::MailMessage mail;
        mail.to = {"support@kolvi.example"};
        mail.subject = "My animations";
        mail.body = "Two files";
        mail.attachments = {first.string(), second.string()};
        const kits::MailResult r = kits::ComposeMail(mail);
        ASSERT_TRUE(r) << r.error;
        EXPECT_EQ(fs::path(r.path).parent_path(), m_Home / "Outbox");
        EXPECT_EQ(fs::path(r.path).extension(), ".eml");
        const std::string text = ReadText(r.path);
        EXPECT_NE(text.find("Content-Type: multipart/mixed; boundary=\""), std::string::npos);
        // Six bytes are two full groups of three, so the part is eight characters without padding.
        // The blank line straight after the file name also fixes Content-Disposition as the last
        // header of the part.
        EXPECT_NE(text.find("Content-Disposition: attachment; filename=\"clip.mp4\"\r\n\r\nAAECYWJj\r\n"),
                  std::string::npos);
        EXPECT_NE(text.find("filename=\"Project3.kolvi\""), std::string::npos);
        // Base64 lines of at most 76 characters.
        const size_t at = text.find("filename=\"Project3.kolvi\"\r\n\r\n") + 29;
        // The offset 29 is the 25 characters of the file name field plus two CR LF pairs, so the
        // search starts at the first base64 character. 200 bytes encode to 268 characters, that is
        // lines of 76, 76, 76 and 40, so the first line must be full.
        const size_t end = text.find("\r\n", at);
        EXPECT_EQ(end - at, 76u);
        // Another mail gets another file.
        const kits::MailResult again = kits::ComposeMail(mail);
        ASSERT_TRUE(again);
        EXPECT_NE(again.path, r.path);
    }

    TEST_F(MailComposerTest, AMailWithAMissingAttachmentIsNotWritten)
    {
        // A FIFO attached is refused at once (its open used to wait for a writer for ever); a
        // folder is no attachment either.
        ASSERT_EQ(mkfifo((m_Home / "fifo.mp4").c_str(), 0600), 0);
        fs::create_directory(m_Home / "folder.mp4");
        // Errors are matched as a part of the message, so the folder in front of the file name
        // does not matter; the first text includes the system's wording for ENOENT.
        const struct
        {
            const char* name;
            const char* error;
        } cases[] = {
            {"gone.mp4", "gone.mp4: it cannot be read (No such file or directory)"},
            {"fifo.mp4", "fifo.mp4: it is not a regular file"},
            {"folder.mp4", "folder.mp4: it is not a regular file"},
        };
        for (const auto& c : cases)
        {
            kits::MailMessage mail;
            mail.to = {"support@kolvi.example"};
            mail.attachments = {(m_Home / c.name).string()};
            const kits::MailResult r = kits::ComposeMail(mail);
            EXPECT_FALSE(r) << c.name;
            EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
            // Passes whether the outbox was never created or was created and left empty; a partly
            // written mail would fail it.
            EXPECT_FALSE(fs::exists(m_Home / "Outbox") && !fs::is_empty(m_Home / "Outbox")) << c.name;
        }
    }

    TEST_F(MailComposerTest, MailtoLinksAreDecodedAsTheirStandardSays)
    {
        struct Case
        {
            const char* url;
            bool ok;
            std::vector<std::string> to;
            std::string subject, body;
        };
        // The rows fix these rules: the scheme ignores case, %0D%0A becomes a real line break in
        // the body, a plus sign stays a plus sign, recipients may come from the path or from "to",
        // and one broken escape such as %ZZ or %4 rejects the whole link.
        const Case cases[] = {
            {"mailto:support@kolvi.example", true, {"support@kolvi.example"}, "", ""},
            {"mailto:support@kolvi.example?subject=Studio%20support&body=Device%3A%20iPad%0D%0AOK",
             true,
             {"support@kolvi.example"},
             "Studio support",
             "Device: iPad\r\nOK"},
            {"MAILTO:a@x.example,b@y.example?cc=c@z.example", true, {"a@x.example", "b@y.example"}, "", ""},
            {"mailto:?to=a@x.example&subject=caf%C3%A9+x", true, {"a@x.example"}, "caf\xc3\xa9+x", ""},
            {"mailto:a%40x.example?bcc=evil@x.example&body=hi", true, {"a@x.example"}, "", "hi"},
            {"mailto:a@x.example?subject=%ZZ", false, {}, "", ""},
            {"mailto:a@x.example?subject=%4", false, {}, "", ""},
            {"mailto:", false, {}, "", ""},
            {"https://x.example", false, {}, "", ""},
        };
        for (const Case& c : cases)
        {
            kits::MailMessage m;
            EXPECT_EQ(kits::ParseMailto(c.url, m), c.ok) << c.url;
            // The message is not compared after a refusal, so callers should not count on what it
            // then holds.
            if (!c.ok)
                continue;
            EXPECT_EQ(m.to, c.to) << c.url;
            EXPECT_EQ(m.subject, c.subject) << c.url;
            EXPECT_EQ(m.body, c.body) << c.url;
        }
    }

    TEST_F(MailComposerTest, OpenedLinksGoToFiles)
    {
        kits::UrlResult r = kits::OpenUrl("mailto:support@kolvi.example?subject=Help&body=Device%3A%20X");
        // Stops here on failure, since detail would then be a reason and not a path to read.
        ASSERT_EQ(r.outcome, kits::UrlOutcome::Mailed) << r.detail;
        const std::string mail = ReadText(r.detail);
        EXPECT_NE(mail.find("To: support@kolvi.example\r\n"), std::string::npos);
        EXPECT_NE(mail.find("Subject: Help\r\n"), std::string::npos);
        EXPECT_NE(mail.find("Device: X"), std::string::npos);

        EXPECT_EQ(kits::OpenUrl("https://apps.kolvi.example/studio").outcome, kits::UrlOutcome::Logged);
        EXPECT_EQ(kits::OpenUrl("https://www.kolvi.example/a?b=c").outcome, kits::UrlOutcome::Logged);
        for (const char* refused : {"http://www.kolvi.example", "file:///etc/passwd", "https://a b",
                                    "https://x\nforged", "javascript:alert(1)", ""})
            EXPECT_EQ(kits::OpenUrl(refused).outcome, kits::UrlOutcome::Refused) << refused;
        // Comparing the whole log proves the order, one line for each accepted link, and that
        // neither the mailto nor a refused address left a trace.
        EXPECT_EQ(ReadText((m_Home / "Outbox/opened-links.log").string()),
                  "https://apps.kolvi.example/studio\nhttps://www.kolvi.example/a?b=c\n");
    }
} // namespace mail_composer_tests
