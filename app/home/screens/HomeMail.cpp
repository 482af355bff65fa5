/*
 * Writes the home screen's mails in two ways. SupportMail builds a mailto link and opens it
 * through the engine, while FeedbackComposer fills a message for the platform's mail composer.
 * RequestFeedback reaches SendFeedback only through a swipe gate; the two attachment methods store
 * their paths in fields and go straight on. All three end in Compose, where the kind text selects
 * recipient, subject, body and attachments. The link to the drawing screen is shared by all
 * composers and decides whose gate is asked.
 */
#include "HomeMail.h"

#include "GatePanel.h"
#include "HomeShared.h"
#include "KolviEngine/Application.h"
#include "KolviEngine/SystemInfo.h"
#include "KolviEngine/WWW.h"
#include "ProjectStore.h"
#include "StudioContext.h"
#include "platform/kits/MailComposer.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(studio::SupportMail, "Assembly-CSharp.dll", "", "SupportMail", xk::TA_Public)
    XK_FIELD(supportAddress, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(OpenSupportMail, xk::MA_Public)
    XK_STATIC_METHOD_SIG(EscapeForUrl, Ref<System::String>(Ref<System::String>), xk::MA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(studio::FeedbackComposer, "Assembly-CSharp.dll", "", "FeedbackComposer", xk::TA_Public)
    XK_FIELD(supportAddress, xk::FA_Public)
    XK_FIELD(attachmentPath, xk::FA_Public)
    XK_FIELD(secondAttachmentPath, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(RequestFeedback, xk::MA_Public)
    XK_METHOD(SendFeedback, xk::MA_Public)
    XK_METHOD(SendWithAttachment, xk::MA_Public)
    XK_METHOD(SendWithAttachments, xk::MA_Public)
    XK_METHOD(Compose, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace studio
{
    namespace
    {
        // The drawing screen these behaviours work with (see StudioLink), handed over by the
        // screen for every FeedbackComposer of the scene.
        StudioLink s_MailLink;

        constexpr const char* kFeedbackKeyword = "feedback";
        constexpr const char* kOneAttachmentKeyword = "attach-one";
        constexpr const char* kTwoAttachmentKeyword = "attach-two";
        constexpr const char* kSupportSubject = "Studio support";
        constexpr const char* kFeedbackSubject = "Studio feedback";

        std::string DeviceModel()
        {
            return Utf8(KolviEngine::SystemInfo::get_deviceModel());
        }

        std::string OperatingSystem()
        {
            return Utf8(KolviEngine::SystemInfo::get_operatingSystem());
        }
    } // namespace

    // The leading line breaks leave the writer room above the divider, with the device details
    // below it.
    std::string FeedbackBody(const std::string& product, const std::string& model, const std::string& system)
    {
        return "\n\n\n----\nApp: " + product + "\nDevice: " + model + "\nSystem: " + system + "\n";
    }

    Ref<System::String> SupportMail::EscapeForUrl(Ref<System::String> text)
    {
        // The engine's escaping writes a space as "+", which a mail link reads as a plus.
        Ref<System::String> escaped = KolviEngine::WWW::EscapeURL(text);
        // A real plus is already escaped at this point, so only spaces are changed: "a b+c"
        // becomes "a+b%2bc" and then "a%20b%2bc". A null result is passed on as it is.
        return escaped.raw() ? escaped->Replace(Str("+"), Str("%20")) : escaped;
    }

    void SupportMail::OpenSupportMail()
    {
        const std::string body = "\n\n\nDevice: " + DeviceModel() + "\nSystem: " + OperatingSystem() + "\n";
        // Subject and body are escaped separately, before joining, so that their spaces and line
        // breaks survive and no character of theirs is read as part of the link's "?" and "&"
        // structure.
        const std::string link = "mailto:" + Utf8(supportAddress) +
                                 "?subject=" + Utf8(EscapeForUrl(Str(kSupportSubject))) +
                                 "&body=" + Utf8(EscapeForUrl(Str(body)));
        HomeLog("[Home] support mail");
        KolviEngine::Application::OpenURL(Str(link));
    }

    void FeedbackComposer::Awake()
    {
        instance = this;
    }

    void FeedbackComposer::OnDestroy()
    {
        // A composer that has been replaced as instance must not clear the newer one's slot.
        if (instance.raw() == this)
            instance = nullptr;
    }

    void FeedbackComposer::RequestFeedback()
    {
        // The feedback mail is for grown-ups: it is written only past the swipe gate, the
        // studio's (the project store's) or the home screen's.
        Ref<FeedbackComposer> self = this;
        // The action may run long after this call returns, so it holds a counted reference to the
        // composer instead of a bare pointer.
        auto send = [self] { self->SendFeedback(); };
        // The studio's gate comes first when a project store is linked, and the home screen's
        // panel is tried only without one. If that is missing too, Open returns false and no mail
        // is written.
        if (Ref<ProjectStore> store = s_MailLink.store())
            store->OpenGate(send);
        else if (!GatePanel::Open(send))
            HomeError("[Home] feedback refused: no swipe gate in this scene");
    }

    void FeedbackComposer::SendFeedback()
    {
        Compose(Str(kFeedbackKeyword));
    }

    void FeedbackComposer::SendWithAttachment(Ref<System::String> path)
    {
        // Compose takes only the kind, so the path travels through this field and must be stored
        // before the call. A path left in secondAttachmentPath is not sent with this kind.
        attachmentPath = path;
        Compose(Str(kOneAttachmentKeyword));
    }

    void FeedbackComposer::SendWithAttachments(Ref<System::String> first, Ref<System::String> second)
    {
        // Both fields are written on each call, so neither path can come from an earlier mail.
        attachmentPath = first;
        secondAttachmentPath = second;
        Compose(Str(kTwoAttachmentKeyword));
    }

    namespace
    {
        // The studio's own files live in the persistent data folder: a relative path names one
        // there (scene buttons carry bare file names).
        std::string AttachmentFile(const std::string& path)
        {
            // An empty path stays empty so that Compose can leave it out; with the folder in front
            // it would look like a file. An absolute path is kept.
            if (path.empty() || path.front() == '/')
                return path;
            // For example, "clip.gif" becomes the data folder followed by "/clip.gif".
            return Utf8(KolviEngine::Application::get_persistentDataPath()) + "/" + path;
        }
    } // namespace

    // Builds the message for one kind and returns whether the composer accepted it. The kind is
    // one of the keywords above or, failing those, the name of a file to attach.
    bool FeedbackComposer::Compose(Ref<System::String> kindText)
    {
        const std::string kind = Utf8(kindText);
        kits::MailMessage mail;
        mail.plainText = true;
        // Both paths are resolved up front, but only the branch for a kind decides which of them
        // are attached.
        const std::string first = AttachmentFile(Utf8(attachmentPath)),
                          second = AttachmentFile(Utf8(secondAttachmentPath));
        // The keywords are searched for inside the text and the first match wins, so the order of
        // these branches matters when adding a kind.
        if (kind.find(kFeedbackKeyword) != std::string::npos)
        {
            // Only the feedback mail goes to support: a shared animation is an unaddressed draft.
            mail.to.push_back(Utf8(supportAddress));
            mail.subject = kFeedbackSubject;
            mail.body =
                FeedbackBody(Utf8(KolviEngine::Application::get_productName()), DeviceModel(), OperatingSystem());
        }
        else if (kind.find(kOneAttachmentKeyword) != std::string::npos)
        {
            mail.subject = "My animation";
            mail.body = "Made with the studio on " + DeviceModel() + ".\n";
            // An empty path leaves the draft without an attachment instead of failing.
            if (!first.empty())
                mail.attachments.push_back(first);
        }
        else if (kind.find(kTwoAttachmentKeyword) != std::string::npos)
        {
            mail.subject = "My animations";
            mail.body = "Made with the studio on " + DeviceModel() + ".\n";
            // Keeps the order first, second. With only the second path set, the mail carries that
            // one file.
            for (const std::string& p : {first, second})
                if (!p.empty())
                    mail.attachments.push_back(p);
        }
        else
        {
            mail.subject = "A file from the studio";
            mail.body = "Sent from the studio on " + DeviceModel() + ".\n";
            // Here the kind text itself is the path, resolved like the others; an empty text gives
            // a mail with no file.
            if (!kind.empty())
                mail.attachments.push_back(AttachmentFile(kind));
        }
        const kits::MailResult r = kits::ComposeMail(mail);
        // A failure is logged with its reason and returned as false; the Send methods ignore that
        // result, so the log is their only trace of it.
        if (!r)
        {
            HomeError("[Home] mail not written: " + r.error);
            return false;
        }
        HomeLog("[Home] mail written " + r.path);
        return true;
    }

    void FeedbackComposer::Attach(StudioContext* studio)
    {
        // RequestFeedback reads the project store through this link, so attaching a studio changes
        // which gate guards the feedback mail.
        s_MailLink.Attach(studio);
    }
} // namespace studio
