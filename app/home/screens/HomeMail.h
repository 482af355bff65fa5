#pragma once
// The support mail link and the feedback mails:
//   - SupportMail opens a mailto link to the support address whose body names the device model
//     and the operating system;
//   - FeedbackComposer composes, through the mail-composer kit, a feedback mail (product name,
//     device model and operating system in its body) behind the swipe gate, or a mail with one,
//     two or a named attached file.
// Main thread.

#include "KolviEngine/MonoBehaviour.h"

#include <string>

namespace studio
{
    struct StudioContext;
    using xk::Ref;

    class SupportMail : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(SupportMail, KolviEngine::MonoBehaviour)
      public:
        Ref<System::String> supportAddress;

        // UI operation.
        void OpenSupportMail();
        static Ref<System::String> EscapeForUrl(Ref<System::String> text);
    };

    class FeedbackComposer : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(FeedbackComposer, KolviEngine::MonoBehaviour)
      public:
        // The drawing screen every FeedbackComposer works with (null: it went).
        static void Attach(StudioContext* studio);
        static inline constinit Ref<FeedbackComposer> instance;

        Ref<System::String> supportAddress;
        Ref<System::String> attachmentPath;
        Ref<System::String> secondAttachmentPath;

        void Awake();
        void OnDestroy();
        // UI operations.
        void RequestFeedback();
        void SendFeedback();
        void SendWithAttachment(Ref<System::String> path);
        void SendWithAttachments(Ref<System::String> first, Ref<System::String> second);
        // The mail by the first keyword `kind` holds: "feedback", "attachments" (two files),
        // "attachment" (one), else `kind` is the file to attach. False when it was not written.
        bool Compose(Ref<System::String> kind);
    };

    // The feedback body: product, device model and operating system once each, in that order.
    std::string FeedbackBody(const std::string& product, const std::string& model, const std::string& system);
} // namespace studio
