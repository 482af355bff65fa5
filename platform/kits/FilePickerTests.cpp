/*
 * Exercises the scripted answers, the file picker and export, and the dialog facade, using real
 * files in temporary folders. Most tests follow one path: queue an answer or install an asker,
 * make the request, call RunPendingCallbacks, then look at what the callback received. Because the
 * queue, the asker, the back end and the environment variable belong to the whole process, the
 * fixture or the test itself puts them back. Exports that must be killed or run out of room happen
 * in forked children, and the parent inspects the files left behind.
 */
#include "platform/kits/DialogAnswers.h"
#include "platform/kits/FilePicker.h"
#include "platform/kits/NativeFileDialogs.h"
#include "platform/hostkit/AtomicFile.h"

#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kits;
using testsupport::TemporaryFolder;

namespace
{
    // Gives each test an empty queue, no pending callbacks and no environment answer. The export
    // folder is not reset here, so a test that relies on it sets its own.
    struct Answers : ::testing::Test
    {
        void SetUp() override
        {
            ClearDialogAnswers();
            ::unsetenv("KOLVI_DIALOG_ANSWER");
        }
        void TearDown() override
        {
            // An asker or a pending callback may hold references to locals of the test body, which
            // are gone by now; neither may outlive the test.
            SetDialogAsker(nullptr);
            ClearDialogAnswers();
            ::unsetenv("KOLVI_DIALOG_ANSWER");
        }
    };

    void Write(const std::string& path, const std::string& text)
    {
        // The temporary stream closes at the end of this statement, so the file is complete when
        // the function returns.
        std::ofstream(path) << text;
    }
    // A file that cannot be opened reads as an empty string, so comparing with non-empty text also
    // proves that the file exists.
    std::string Read(const std::string& path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The chunk of a copy at which the forked exporter kills itself.
    int g_KillAtChunk = 0;
    // The hook is passed as a plain function pointer, so its countdown lives in a global. Only
    // ChunkWritten steps count: with 2, the first chunk lowers it to 1 and the second to 0, which
    // kills. SIGKILL cannot be caught, so no destructor or cleanup code of the process runs.
    void KillAtChunk(hk::AtomicWriteStep step)
    {
        if (step == hk::AtomicWriteStep::ChunkWritten && --g_KillAtChunk == 0)
            ::kill(::getpid(), SIGKILL);
    }

    TEST_F(Answers, QueueFirstThenTheEnvironmentElseCancel)
    {
        EXPECT_FALSE(HasDialogAnswer());
        EXPECT_EQ(TakeDialogAnswer(), std::nullopt);
        QueueDialogAnswer(std::string("/a"));
        QueueDialogAnswer(std::nullopt);
        ::setenv("KOLVI_DIALOG_ANSWER", "/env", 1);
        EXPECT_EQ(TakeDialogAnswer(), std::optional<std::string>("/a"));
        // The queued cancel is used up as an answer of its own; it does not fall through to the
        // variable, which is already set.
        EXPECT_EQ(TakeDialogAnswer(), std::nullopt); // the queued cancel
        EXPECT_EQ(TakeDialogAnswer(), std::optional<std::string>("/env"));
        EXPECT_EQ(TakeDialogAnswer(), std::optional<std::string>("/env")); // every question
        ::setenv("KOLVI_DIALOG_ANSWER", "", 1);
        EXPECT_EQ(TakeDialogAnswer(), std::nullopt);
    }

    // A host with a window asks the person only when no scripted answer waits, and what the
    // person confirms goes through the same checks as a scripted answer.
    TEST_F(Answers, TheWindowsDialogAnswersWhatNoScriptAnswered)
    {
        // The requests below share one asker, and `asked` grows by one for each question that
        // reaches it: 0 is the direct question, 1 to 3 the picks, 4 and 5 the exports, 6 the save
        // path and 7 the alert.
        TemporaryFolder tmp("asker");
        Write(tmp.PathOf("p.kolvi"), "project");
        Write(tmp.PathOf("clip.mp4"), "video");
        SetExportFolder(tmp.PathOf("Exports"));
        std::vector<DialogQuestion> asked;
        std::vector<DialogAnswer> replies;
        SetDialogAsker(
            [&](const DialogQuestion& q)
            {
                asked.push_back(q);
                // With no reply left the asker answers none, which is a cancel.
                DialogAnswer a = replies.empty() ? DialogAnswer{} : replies.front();
                if (!replies.empty())
                    replies.erase(replies.begin());
                return a;
            });
        DialogQuestion question;
        question.title = "t";

        QueueDialogAnswer(std::string("/scripted"));
        EXPECT_EQ(AskDialog(question), DialogAnswer("/scripted"));
        ::setenv("KOLVI_DIALOG_ANSWER", "/env", 1);
        EXPECT_EQ(AskDialog(question), DialogAnswer("/env"));
        ::unsetenv("KOLVI_DIALOG_ANSWER");
        // Both scripted answers, from the queue and from the environment, kept the question away
        // from the asker.
        EXPECT_TRUE(asked.empty());
        replies = {std::string("/typed")};
        EXPECT_EQ(AskDialog(question), DialogAnswer("/typed"));
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].title, "t");

        // A pick: the person's path must still be a file of the asked types.
        std::vector<std::optional<std::string>> picked;
        // The first reply fits the asked type, the second exists but is of type file.mp4 and
        // becomes a cancel, and the third is a cancel already.
        replies = {tmp.PathOf("p.kolvi"), tmp.PathOf("clip.mp4"), std::nullopt};
        for (int i = 0; i < 3; ++i)
            PickFile({FileTypeForExtension("kolvi")},
                     [&](const std::optional<std::string>& p) { picked.push_back(p); });
        // The three answers were settled inside PickFile; this run only delivers them, in the
        // order asked.
        RunPendingCallbacks();
        EXPECT_EQ(picked, (std::vector<std::optional<std::string>>{tmp.PathOf("p.kolvi"), std::nullopt, std::nullopt}));
        EXPECT_EQ(asked[1].kind, DialogKind::OpenFile);
        EXPECT_EQ(asked[1].message, "Files: file.kolvi");

        // An export offers the export folder and the file's name; a cancel copies nothing.
        std::vector<bool> exported;
        // The first export goes to the path the person chose. The second is cancelled by a person
        // who was asked, so ExportFile must not fall back to the export folder as it does when
        // nobody is asked.
        replies = {tmp.PathOf("chosen.mp4"), std::nullopt};
        ExportFile(tmp.PathOf("clip.mp4"), [&](bool ok) { exported.push_back(ok); });
        ExportFile(tmp.PathOf("clip.mp4"), [&](bool ok) { exported.push_back(ok); });
        RunPendingCallbacks();
        EXPECT_EQ(exported, (std::vector<bool>{true, false}));
        EXPECT_EQ(Read(tmp.PathOf("chosen.mp4")), "video");
        EXPECT_FALSE(std::ifstream(tmp.PathOf("Exports/clip.mp4")).good());
        // The earlier successful export left no error line; this one comes from the cancel.
        EXPECT_EQ(LastPickerError(), "export: cancelled");
        ASSERT_EQ(asked.size(), 6u);
        EXPECT_EQ(asked[4].kind, DialogKind::SavePath);
        EXPECT_EQ(asked[4].directory, tmp.PathOf("Exports"));
        EXPECT_EQ(asked[4].defaultName, "clip.mp4");

        // The facade's save form and an alert say what they ask.
        replies = {std::string("/out.mp4"), std::string("yes")};
        // The save form returns its path directly, without a run of pending callbacks, while the
        // alert below needs one.
        EXPECT_EQ(NativeFileDialogs::PickSavePath("Save file", "/d", "n", "mp4"), "/out.mp4");
        std::string alertAnswer;
        DialogFacade::ShowAlert("Export?", "m", "No", "Export", [&](const std::string& a) { alertAnswer = a; });
        RunPendingCallbacks();
        // The callback receives the asker's text as given, here neither of the two button labels.
        EXPECT_EQ(alertAnswer, "yes");
        ASSERT_EQ(asked.size(), 8u);
        EXPECT_EQ(asked[6].kind, DialogKind::SavePath);
        EXPECT_EQ(asked[6].title, "Save file");
        EXPECT_EQ(asked[6].directory, "/d");
        EXPECT_EQ(asked[6].defaultName, "n");
        EXPECT_EQ(asked[6].message, "Files: *.mp4");
        EXPECT_EQ(asked[7].kind, DialogKind::Alert);
        EXPECT_EQ(asked[7].confirmLabel, "Export");
        EXPECT_EQ(asked[7].cancelLabel, "No");
    }

    TEST_F(Answers, PicksAnswerOnTheNextRunWithAFileOfTheAskedTypes)
    {
        TemporaryFolder tmp("picker");
        Write(tmp.PathOf("p.kolvi"), "project");
        // The upper-case extension is deliberate: FileTypeForExtension lowers it, so s.WAV has the
        // type file.wav.
        Write(tmp.PathOf("s.WAV"), "sound");
        EXPECT_EQ(FileTypeForExtension("WAV"), "file.wav");
        EXPECT_EQ(FileTypeForExtension(".kolvi"), "file.kolvi");
        EXPECT_EQ(FileTypeForExtension(""), "");
        const std::vector<std::string> projects = {FileTypeForExtension("kolvi")};
        struct Case
        {
            const char* name;
            std::optional<std::string> answer;
            std::vector<std::string> types;
            std::optional<std::string> picked;
        };
        // The folder case passes an empty type list, which accepts any type, so only the
        // regular-file check can turn it down. The missing file has the right extension and fails
        // that same check.
        const Case cases[] = {
            {"a project", tmp.PathOf("p.kolvi"), projects, tmp.PathOf("p.kolvi")},
            {"cancelled", std::nullopt, projects, std::nullopt},
            {"another type", tmp.PathOf("s.WAV"), projects, std::nullopt},
            {"a sound, either case", tmp.PathOf("s.WAV"), {"file.mp3", "file.wav"}, tmp.PathOf("s.WAV")},
            {"missing file", tmp.PathOf("gone.kolvi"), projects, std::nullopt},
            {"a folder", tmp.Path(), {}, std::nullopt},
        };
        for (const Case& c : cases)
        {
            QueueDialogAnswer(c.answer);
            int calls = 0;
            // The marker tells a callback that delivered none from one that never ran.
            std::optional<std::string> got = std::string("unset");
            EXPECT_EQ(PickFile(c.types,
                               [&](const std::optional<std::string>& p)
                               {
                                   ++calls;
                                   got = p;
                               }),
                      PickerPermission::Granted);
            // PickFile has the answer at this point but has only posted the callback; the next
            // line delivers exactly that one.
            EXPECT_EQ(calls, 0) << c.name << ": answered inside the call";
            EXPECT_EQ(RunPendingCallbacks(), 1);
            EXPECT_EQ(calls, 1) << c.name;
            EXPECT_EQ(got, c.picked) << c.name;
        }
        // No answer at all: a pick cancels.
        std::optional<std::string> got = std::string("unset");
        PickFile(projects, [&](const std::optional<std::string>& p) { got = p; });
        RunPendingCallbacks();
        EXPECT_EQ(got, std::nullopt);
    }

    TEST_F(Answers, ExportsCopyToTheAnswerOrIntoTheExportFolder)
    {
        TemporaryFolder tmp("export");
        Write(tmp.PathOf("clip.mp4"), "video");
        SetExportFolder(tmp.PathOf("Documents/Exports"));
        std::vector<bool> results;
        auto record = [&](bool ok) { results.push_back(ok); };
        // Neither an answer nor an asker exists, so the file goes to the export folder, which
        // ExportFile creates first.
        ExportFile(tmp.PathOf("clip.mp4"), record);
        // The answer is consumed by the next export alone; the two after it find the queue empty
        // and aim at the export folder again.
        QueueDialogAnswer(tmp.PathOf("chosen.mp4"));
        ExportFile(tmp.PathOf("clip.mp4"), record);
        // A FIFO to export is no file: refused at once (its open used to wait for a writer).
        ASSERT_EQ(::mkfifo(tmp.PathOf("fifo.mp4").c_str(), 0600), 0);
        ExportFile(tmp.PathOf("fifo.mp4"), record);
        // Read before the next export, as each export overwrites the cause.
        EXPECT_EQ(LastExportCause(), "not a file");
        ExportFile(tmp.PathOf("missing.mp4"), record);
        // Only the export folder is created on demand. A destination given as an answer needs an
        // existing parent folder, so this copy fails.
        QueueDialogAnswer(tmp.PathOf("no/such/folder/x.mp4"));
        ExportFile(tmp.PathOf("clip.mp4"), record);
        RunPendingCallbacks();
        // One result per export in the order of the calls: export folder, chosen path, FIFO,
        // missing source, missing folder.
        EXPECT_EQ(results, (std::vector<bool>{true, true, false, false, false}));
        EXPECT_EQ(Read(tmp.PathOf("Documents/Exports/clip.mp4")), "video");
        EXPECT_EQ(Read(tmp.PathOf("chosen.mp4")), "video");
        // The error line names the destination of the latest failure, so it must mention x.mp4 and
        // not the missing source before it.
        EXPECT_NE(LastPickerError().find("x.mp4"), std::string::npos);
    }

    // An export killed at any chunk of its copy leaves the file it would replace as it was and
    // nothing beside it: the copy has no name until it is whole.
    TEST_F(Answers, AnExportKilledWhileItCopiesLeavesTheOldFileAndNothingElse)
    {
        TemporaryFolder tmp("killed");
        // Three full chunks give three points to kill at. At the last one all the bytes are
        // written, yet the old file must still be in place.
        Write(tmp.PathOf("clip.mp4"), std::string(3 * hk::kAtomicWriteChunk, 'v'));
        ASSERT_TRUE(std::filesystem::create_directories(tmp.PathOf("Exports")));
        Write(tmp.PathOf("Exports/clip.mp4"), "old");
        SetExportFolder(tmp.PathOf("Exports"));
        for (int chunk = 1; chunk <= 3; ++chunk)
        {
            // The signal ends only the child, and the hook and countdown set there do not reach
            // this process. Each round therefore starts with no hook left over from the last.
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0)
            {
                g_KillAtChunk = chunk;
                hk::SetAtomicWriteHookForTesting(&KillAtChunk);
                // A null callback is allowed: ExportFile tests it before calling. If the hook
                // never fires, the child goes on to _exit, which skips the destructors of the test
                // objects it inherited, and the parent sees a normal exit instead of the signal.
                ExportFile(tmp.PathOf("clip.mp4"), nullptr);
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "chunk " << chunk;
            // Comparing inside EXPECT_TRUE keeps a failure from printing several chunks of file
            // content.
            EXPECT_TRUE(Read(tmp.PathOf("Exports/clip.mp4")) == "old") << "chunk " << chunk;
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(tmp.PathOf("Exports")))
                names.push_back(entry.path().filename().string());
            // A leftover of the interrupted copy would appear as a second name.
            EXPECT_EQ(names, std::vector<std::string>{"clip.mp4"}) << "chunk " << chunk;
        }
    }

    TEST_F(Answers, DialogFacadeFormsAndTheirFilterLists)
    {
        // Stands in for the back end and writes down which form was called and with which filters.
        // Its asynchronous forms call `done` at once, so this test needs no RunPendingCallbacks.
        struct Recorder final : INativeFileDialogBackend
        {
            std::vector<std::string> calls;
            // A null list is noted as "none". Otherwise each filter adds its name in brackets and
            // then its suffixes, so a filter without a name shows as "[]".
            void Note(const char* op, const FilterList* f)
            {
                std::string s = op;
                if (!f)
                    s += " none";
                else
                    for (const FileDialogFilter& x : *f)
                    {
                        s += " [" + x.displayName + "]";
                        for (const std::string& e : x.suffixes)
                            s += " " + e;
                    }
                calls.push_back(s);
            }
            std::vector<std::string> PickFiles(const std::string&, const std::string&, const FilterList* f,
                                               bool) override
            {
                Note("files", f);
                return {"/a"};
            }
            std::vector<std::string> PickFolders(const std::string&, const std::string&, bool) override
            {
                Note("folders", nullptr);
                return {};
            }
            std::string PickSavePath(const std::string&, const std::string&, const std::string&,
                                     const FilterList* f) override
            {
                Note("save", f);
                return "/s";
            }
            void PickFilesAsync(const std::string&, const std::string&, const FilterList* f, bool,
                                PathsCallback done) override
            {
                Note("files-async", f);
                done({"/b"});
            }
            void PickFoldersAsync(const std::string&, const std::string&, bool, PathsCallback done) override
            {
                Note("folders-async", nullptr);
                done({});
            }
            void PickSavePathAsync(const std::string&, const std::string&, const std::string&, const FilterList* f,
                                   PathCallback done) override
            {
                Note("save-async", f);
                done("");
            }
        } recorder;
        // The recorder is a local, so the previous back end has to be restored before this scope
        // ends.
        INativeFileDialogBackend* old = NativeFileDialogs::SwapBackendForTesting(&recorder);
        EXPECT_EQ(NativeFileDialogs::PickFiles("t", "", "", false), std::vector<std::string>{"/a"});
        // The form that takes a suffix as text reaches the back end as a list of one unnamed
        // filter, while the empty text above arrives as no list at all.
        NativeFileDialogs::PickFiles("t", "", "mp4", true);
        const FilterList two = {FileDialogFilter("Sounds", {"wav", "mp3"})};
        NativeFileDialogs::PickFiles("t", "", &two, false);
        NativeFileDialogs::PickFilesAsync("t", "", "png", false, [](const std::vector<std::string>&) {});
        NativeFileDialogs::PickFolders("t", "", true);
        NativeFileDialogs::PickFoldersAsync("t", "", false, [](const std::vector<std::string>&) {});
        EXPECT_EQ(NativeFileDialogs::PickSavePath("t", "", "", "mp4"), "/s");
        NativeFileDialogs::PickSavePathAsync("t", "", "", "", [](const std::string&) {});
        NativeFileDialogs::SwapBackendForTesting(old);
        // The entries are in call order, so this checks the routing of all eight calls as well as
        // the filters they carried.
        EXPECT_EQ(recorder.calls, (std::vector<std::string>{"files none", "files [] mp4", "files [Sounds] wav mp3",
                                                            "files-async [] png", "folders none", "folders-async none",
                                                            "save [] mp4", "save-async none"}));
    }

    TEST_F(Answers, WithoutABackEndEveryDialogAnswersCancelledAndLogsOnce)
    {
        // The log sink below is a lambda without captures, which can still reach a static. Since a
        // static outlives the test, it is cleared for a repeated run in the same process.
        static std::vector<std::string> lines;
        lines.clear();
        NativeFileDialogs::SetLogSinkForTesting([](const char* line) { lines.push_back(line); });
        INativeFileDialogBackend* old = NativeFileDialogs::SwapBackendForTesting(nullptr);
        // Queued to show that a dialog without a back end does not consume a waiting answer; the
        // last check of this test finds it still there.
        QueueDialogAnswer(std::string("/never/read"));
        EXPECT_TRUE(NativeFileDialogs::PickFiles("t", "", "png", false).empty());
        EXPECT_TRUE(NativeFileDialogs::PickFolders("t", "", false).empty());
        EXPECT_EQ(NativeFileDialogs::PickSavePath("t", "", "", "mp4"), "");
        int calls = 0;
        // Adds one only when the path is empty, so a total of 2 means that both callbacks ran and
        // both were cancels.
        NativeFileDialogs::PickSavePathAsync("t", "", "", "mp4", [&](const std::string& p) { calls += p.empty(); });
        NativeFileDialogs::PickFilesAsync("t", "", "", false,
                                          [&](const std::vector<std::string>& p) { calls += p.empty(); });
        RunPendingCallbacks();
        NativeFileDialogs::SwapBackendForTesting(old);
        NativeFileDialogs::SetLogSinkForTesting(nullptr);
        EXPECT_EQ(calls, 2);
        // Five dialogs were refused, three direct and two asynchronous, yet only one line was
        // logged.
        EXPECT_EQ(lines.size(), 1u);
        EXPECT_TRUE(HasDialogAnswer()); // the answer waits for a real dialog
    }

    TEST_F(Answers, HeadlessDialogsAndAlertsTakeTheNextAnswer)
    {
        QueueDialogAnswer(std::string("/picked.png"));
        EXPECT_EQ(NativeFileDialogs::PickFiles("t", "", "png", false), std::vector<std::string>{"/picked.png"});
        // The first pick used up the only answer, so this one is cancelled and returns an empty
        // list.
        EXPECT_TRUE(NativeFileDialogs::PickFiles("t", "", "png", false).empty());
        QueueDialogAnswer(std::string("/out.mp4"));
        std::string saved = "unset", alert = "unset", cancelled = "unset";
        // Requests and answers pair up in order: the save path gets /out.mp4, the first alert gets
        // Export and the second alert finds nothing left.
        NativeFileDialogs::PickSavePathAsync("t", "", "", "mp4", [&](const std::string& p) { saved = p; });
        QueueDialogAnswer(std::string("Export"));
        DialogFacade::ShowAlert("Export?", "", "", "Export", [&](const std::string& a) { alert = a; });
        DialogFacade::ShowAlert("Export?", "", "", "Export", [&](const std::string& a) { cancelled = a; });
        // The answer was waiting, but its callback must not run inside the request.
        EXPECT_EQ(saved, "unset");
        EXPECT_EQ(RunPendingCallbacks(), 3);
        EXPECT_EQ(saved, "/out.mp4");
        EXPECT_EQ(alert, "Export");
        EXPECT_EQ(cancelled, "");
    }

    // The export copy meets a disk that fills up: the child process may write only `limit`
    // bytes to any file (the kernel refuses the rest, as a full disk does). The export of that
    // name from before must survive a copy that fails, and no temporary stays beside it.
    struct CopyOutcome
    {
        bool ok = false;
        std::string cause;
    };

    // Runs one export under a file size limit in a forked child, because the limit applies to the
    // whole process and would hamper the tests that follow. The child sends its result back
    // through a pipe: the first character is 1 or 0 for success, the rest is the cause, so a full
    // success is just "1".
    CopyOutcome ExportInChild(const std::string& from, const std::string& to, rlim_t limit)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return {false, "no pipe"};
        const pid_t child = ::fork();
        if (child == 0)
        {
            ::close(fds[0]);
            ::signal(SIGXFSZ, SIG_IGN);
            // Going past the limit normally raises SIGXFSZ, which would end the child. With the
            // signal ignored, the write fails with EFBIG instead and ExportFile can report it.
            const rlimit cap{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &cap);
            QueueDialogAnswer(to);
            bool ok = false;
            ExportFile(from, [&](bool success) { ok = success; });
            // Without this run the callback stays pending and `ok` would be false even after a
            // good copy.
            RunPendingCallbacks();
            // The size limit concerns files and not pipes, so the report gets through even with a
            // limit of 0.
            const std::string report = (ok ? "1" : "0") + LastExportCause();
            (void)!::write(fds[1], report.data(), report.size());
            ::_exit(0);
        }
        ::close(fds[1]);
        // The parent has closed its own write end by now; while that stayed open, the loop below
        // would never see the end of the data.
        std::string report;
        char buf[256];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
            report.append(buf, size_t(n));
        ::close(fds[0]);
        // Waiting comes after the reading, so the child can never be stuck on a full pipe while
        // the parent waits for it. It also reaps the child.
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child that died before reporting leaves nothing to read; this also guards report[0]
        // below.
        if (report.empty())
            return {false, "the child reported nothing"};
        return {report[0] == '1', report.substr(1)};
    }

    TEST_F(Answers, AnExportCopyThatFailsKeepsTheExportBefore)
    {
        TemporaryFolder tmp("export-full");
        // Well above the 36864 bytes of the first case, so that copy is cut off partway and not at
        // its start.
        const std::string video(200000, 'v');
        Write(tmp.PathOf("new.mp4"), video);
        struct Case
        {
            const char* name;
            rlim_t limit;
            bool ok;
            const char* cause;
            bool replaced;
        };
        // The limit yields EFBIG, which ExportFile reports in the system's own words; only ENOSPC
        // and EDQUOT become "not enough free space".
        const Case cases[] = {
            {"the disk fills after 36 KB", 36864, false, std::strerror(EFBIG), false},
            {"nothing can be written", 0, false, std::strerror(EFBIG), false},
            {"room for all of it", RLIM_INFINITY, true, "", true},
        };
        for (const Case& c : cases)
        {
            // Written anew for each case, so every copy has an old export to lose.
            Write(tmp.PathOf("Export.mp4"), "the good export");
            const CopyOutcome got = ExportInChild(tmp.PathOf("new.mp4"), tmp.PathOf("Export.mp4"), c.limit);
            EXPECT_EQ(got.ok, c.ok) << c.name;
            EXPECT_EQ(got.cause, c.cause) << c.name;
            const std::string now = Read(tmp.PathOf("Export.mp4"));
            // Prints the size on a failure instead of 200000 characters.
            EXPECT_TRUE(now == (c.replaced ? video : "the good export")) << c.name << ": " << now.size() << " bytes";
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(tmp.Path()))
                names.push_back(entry.path().filename().string());
            // A directory is listed in no particular order, so the names are sorted before the
            // comparison.
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, (std::vector<std::string>{"Export.mp4", "new.mp4"})) << c.name;
        }
    }

} // namespace
