// The studio's file dialog facade: what each form hands its back end (the one-extension forms'
// filter rule above all) and what a facade without a back end answers.
#include "app/studio/FileDialogs.h"

#include "xk/register.h"
#include "xk/string.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace file_dialogs_tests
{
    using studio::FilterList;
    using xk::Ref;

    // One line per request, in call order. It is global so that tests can read it without holding
    // the recorder, and it must be cleared between checks because the recorder only appends.
    std::vector<std::string> g_DialogCalls;

    // Gives null a visible mark, so an expected line can tell a missing text from an empty one.
    std::string Text(const Ref<System::String>& s)
    {
        return s ? xk::test::Utf8(s.raw()) : std::string("<null>");
    }

    // "none" for an absent list, else each filter as label:ext,ext.
    std::string Filters(const FilterList& filters)
    {
        if (!filters)
            return "none";
        std::string out = "[";
        for (int32_t i = 0; i < filters->get_Count(); ++i)
        {
            const studio::FileDialogFilter f = filters->get_Item(i);
            // Separators go before every item but the first. A filter with label Sounds and
            // suffixes wav and mp3, followed by one with neither label nor suffixes, prints as
            // [Sounds:wav,mp3;:].
            out += (i ? ";" : "") + Text(f.displayName) + ":";
            // A null suffix list and an empty one print the same, so these lines cannot tell them
            // apart.
            for (int32_t k = 0; f.suffixes && k < f.suffixes->get_Count(); ++k)
                out += (k ? "," : "") + Text(f.suffixes->get_Item(k));
        }
        return out + "]";
    }

    // Writes down every request and answers "picked" (a list of one path, or the path).
    class RecordingDialogBackend : public System::Object, public studio::INativeFileDialogBackend
    {
        XK_CLASS(RecordingDialogBackend, System::Object)
      public:
        // One entry is enough to tell the back end's answer from the facade's own empty list.
        static Ref<xk::List<Ref<System::String>>> Picked()
        {
            Ref<xk::List<Ref<System::String>>> list = xk::New<xk::List<Ref<System::String>>>();
            list->Add(xk::NewStringUtf8("picked"));
            return list;
        }
        // Writes title, directory, filters and the flag in parameter order, so a swapped argument
        // changes the line. With T, D, mp4 and true it reads: PickFiles T D [:mp4] several.
        Ref<xk::List<Ref<System::String>>> PickFiles(Ref<System::String> title, Ref<System::String> directory,
                                                     FilterList filters, bool multiple) override
        {
            g_DialogCalls.push_back("PickFiles " + Text(title) + " " + Text(directory) + " " + Filters(filters) +
                                    (multiple ? " several" : " one"));
            return Picked();
        }
        // Carries no filter part, as folder requests have none.
        Ref<xk::List<Ref<System::String>>> PickFolders(Ref<System::String> title, Ref<System::String> directory,
                                                       bool multiple) override
        {
            g_DialogCalls.push_back("PickFolders " + Text(title) + " " + Text(directory) +
                                    (multiple ? " several" : " one"));
            return Picked();
        }
        // Has the suggested name between directory and filters, and no word for the flag, which
        // this request lacks.
        Ref<System::String> PickSavePath(Ref<System::String> title, Ref<System::String> directory,
                                         Ref<System::String> defaultName, FilterList filters) override
        {
            g_DialogCalls.push_back("PickSavePath " + Text(title) + " " + Text(directory) + " " + Text(defaultName) +
                                    " " + Filters(filters));
            return xk::NewStringUtf8("picked");
        }
        // Notes only whether a callback arrived and never invokes it, so tests using this recorder
        // check the forwarding of asynchronous requests, not their answers.
        void PickFilesAsync(Ref<System::String> title, Ref<System::String> directory, FilterList filters, bool multiple,
                            studio::PathsCallback done) override
        {
            g_DialogCalls.push_back("PickFilesAsync " + Text(title) + " " + Text(directory) + " " + Filters(filters) +
                                    (multiple ? " several" : " one") + (done ? "" : " no-callback"));
        }
        void PickFoldersAsync(Ref<System::String> title, Ref<System::String> directory, bool multiple,
                              studio::PathsCallback done) override
        {
            g_DialogCalls.push_back("PickFoldersAsync " + Text(title) + " " + Text(directory) +
                                    (multiple ? " several" : " one") + (done ? "" : " no-callback"));
        }
        // The missing-callback mark comes last, as in the other asynchronous forms, so a line
        // without it means that `done` was passed on.
        void PickSavePathAsync(Ref<System::String> title, Ref<System::String> directory,
                               Ref<System::String> defaultName, FilterList filters, studio::PathCallback done) override
        {
            g_DialogCalls.push_back("PickSavePathAsync " + Text(title) + " " + Text(directory) + " " +
                                    Text(defaultName) + " " + Filters(filters) + (done ? "" : " no-callback"));
        }
    };
} // namespace file_dialogs_tests

// clang-format off
XK_BEGIN_CLASS(file_dialogs_tests::RecordingDialogBackend, "KolviStudioTests.dll", "Tests", "RecordingDialogBackend", xk::TA_Public)
    XK_IMPLEMENTS(studio::INativeFileDialogBackend)
    XK_CTOR()
XK_END_CLASS()
// clang-format on

namespace file_dialogs_tests
{
    using studio::NativeFileDialogs;

    // Swaps the facade's static slot for a recorder around each test. The slot outlives the tests,
    // so the back end found there has to be put back afterwards.
    struct FileDialogFacade : ::testing::Test
    {
        void SetUp() override
        {
            // Comes first, ahead of the managed objects created below.
            xk::test::EnsureRuntime();
            // The slot's own filling happens once, before the first request; the test's back
            // end takes its place afterwards.
            NativeFileDialogs::Backend();
            // Saved after the filling, so this holds the kit's back end and not an empty slot when
            // the first test starts.
            m_Installed = NativeFileDialogs::backend;
            NativeFileDialogs::backend = Ref<studio::INativeFileDialogBackend>(xk::New<RecordingDialogBackend>());
            g_DialogCalls.clear();
        }
        // Also undoes the null that the last test leaves in the slot.
        void TearDown() override { NativeFileDialogs::backend = m_Installed; }

        Ref<studio::INativeFileDialogBackend> m_Installed;
    };

    Ref<System::String> S(const char* text)
    {
        return xk::NewStringUtf8(text);
    }

    // An absent or empty extension gives no filter list; any other exactly one filter, with the
    // empty label and that extension; every text reaches the back end unchanged.
    TEST_F(FileDialogFacade, OneExtensionBecomesOneFilterWithTheEmptyLabel)
    {
        struct Case
        {
            const char* name;
            Ref<System::String> extension;
            const char* filters;
        };
        // The last row keeps the dot, the capitals and the trailing space, which pins down that
        // the facade does not tidy extensions. Null and empty must both give no list.
        const Case cases[] = {
            {"absent", nullptr, "none"},
            {"empty", S(""), "none"},
            {"one", S("mp4"), "[:mp4]"},
            {"kept as given", S(".PNG "), "[:.PNG ]"},
        };
        for (const Case& c : cases)
        {
            // Each row starts from an empty record, so the comparison below sees just its own four
            // calls.
            g_DialogCalls.clear();
            // The flag is true here and false in the next call, so both values are seen passing
            // through.
            NativeFileDialogs::PickFiles(S("T"), S("D"), c.extension, true);
            NativeFileDialogs::PickFilesAsync(S("T"), S("D"), c.extension, false, nullptr);
            NativeFileDialogs::PickSavePath(S("T"), S("D"), S("N"), c.extension);
            NativeFileDialogs::PickSavePathAsync(S("T"), S("D"), S("N"), c.extension, nullptr);
            const std::string f = c.filters;
            // Compares the whole vector, so an extra, missing or reordered request fails too. The
            // parentheses around it keep the commas in the braces from being read as macro
            // arguments.
            EXPECT_EQ(g_DialogCalls, (std::vector<std::string>{
                                         "PickFiles T D " + f + " several",
                                         "PickFilesAsync T D " + f + " one no-callback",
                                         "PickSavePath T D N " + f,
                                         "PickSavePathAsync T D N " + f + " no-callback",
                                     }))
                << c.name;
        }
    }

    // Covers the forms that do no conversion: the given list must reach the back end with every
    // filter in order, and its answers must come back to the caller.
    TEST_F(FileDialogFacade, ListFormsAndFoldersPassThrough)
    {
        FilterList list = xk::New<xk::List<studio::FileDialogFilter>>();
        Ref<xk::Array<Ref<System::String>>> sounds = xk::Array<Ref<System::String>>::New(2);
        sounds->at_unchecked(0) = S("wav");
        sounds->at_unchecked(1) = S("mp3");
        list->Add(studio::FileDialogFilter::Make(S("Sounds"), sounds));
        // Exercises `Make` with a null array; the filter stays in the list and prints as a lone
        // colon.
        list->Add(studio::FileDialogFilter::Make(S(""), nullptr));
        const Ref<xk::List<Ref<System::String>>> files = NativeFileDialogs::PickFiles(S("T"), S(""), list, false);
        const Ref<xk::List<Ref<System::String>>> folders = NativeFileDialogs::PickFolders(S("F"), S("/d"), true);
        NativeFileDialogs::PickFoldersAsync(S("F"), S("/d"), false, nullptr);
        // The typed empty reference selects the list form; a bare nullptr would fit the extension
        // form equally well and be ambiguous.
        NativeFileDialogs::PickFiles(S("T"), S(""), FilterList(), false);
        EXPECT_EQ(Text(NativeFileDialogs::PickSavePath(S("T"), S(""), S(""), list)), "picked");
        // Empty texts leave their separators behind: an empty directory shows as two spaces, and
        // an empty directory plus an empty name as three.
        EXPECT_EQ(g_DialogCalls, (std::vector<std::string>{
                                     "PickFiles T  [Sounds:wav,mp3;:] one",
                                     "PickFolders F /d several",
                                     "PickFoldersAsync F /d one no-callback",
                                     "PickFiles T  none one",
                                     "PickSavePath T   [Sounds:wav,mp3;:]",
                                 }));
        // Stops the test on a null list before the counts below dereference it.
        ASSERT_TRUE(files && folders);
        EXPECT_EQ(files->get_Count(), 1);
        EXPECT_EQ(folders->get_Count(), 1);
    }

    // Without a back end every request answers as a cancelled dialog: an empty list (never
    // absent), the empty text, and callbacks with either.
    TEST_F(FileDialogFacade, WithoutABackEndEveryRequestIsCancelled)
    {
        // Keeps the facade's message out of the log; a lambda without captures converts to the
        // plain function pointer the setter takes.
        studio::SetFileDialogLogSinkForTesting([](const char*) {});
        // `SetUp` has already triggered the one filling, so the slot stays null for the requests
        // below.
        NativeFileDialogs::backend = nullptr;
        const Ref<xk::List<Ref<System::String>>> files = NativeFileDialogs::PickFiles(S("T"), S(""), S("mp4"), true);
        const Ref<xk::List<Ref<System::String>>> folders = NativeFileDialogs::PickFolders(S("T"), S(""), true);
        const Ref<System::String> path = NativeFileDialogs::PickSavePath(S("T"), S(""), S(""), S("mp4"));
        ASSERT_TRUE(files && folders && path);
        EXPECT_EQ(files->get_Count(), 0);
        EXPECT_EQ(folders->get_Count(), 0);
        EXPECT_EQ(path->get_Length(), 0);
        // A correct answer adds 1 and a wrong one 100, so the totals separate the failures: two
        // good lists give 2, one good and one bad give 101, and a callback that never ran leaves
        // the sum short.
        int lists = 0, paths = 0;
        auto onList = xk::MakeDelegate<System::Action1<Ref<xk::List<Ref<System::String>>>>>(
            [&lists](Ref<xk::List<Ref<System::String>>> l) { lists += l && l->get_Count() == 0 ? 1 : 100; });
        auto onPath = xk::MakeDelegate<System::Action1<Ref<System::String>>>(
            [&paths](Ref<System::String> p) { paths += p && p->get_Length() == 0 ? 1 : 100; });
        // No waiting is needed before the checks, since without a back end the callbacks run
        // inside these calls.
        NativeFileDialogs::PickFilesAsync(S("T"), S(""), S("mp4"), true, onList);
        NativeFileDialogs::PickFoldersAsync(S("T"), S(""), true, onList);
        NativeFileDialogs::PickSavePathAsync(S("T"), S(""), S(""), S("mp4"), onPath);
        // A null callback has to be tolerated; it adds nothing to `paths`, which therefore stays
        // at 1.
        NativeFileDialogs::PickSavePathAsync(S("T"), S(""), S(""), S("mp4"), nullptr);
        studio::SetFileDialogLogSinkForTesting(nullptr);
        EXPECT_EQ(lists, 2);
        EXPECT_EQ(paths, 1);
        // The recorder left the slot before the first request, so an entry here would mean that a
        // request still reached it.
        EXPECT_TRUE(g_DialogCalls.empty());
    }
} // namespace file_dialogs_tests
