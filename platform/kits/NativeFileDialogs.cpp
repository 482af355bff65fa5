/*
 * Answers file dialogs and alerts without a desktop: a request becomes a DialogQuestion, AskDialog
 * supplies the answer, and the result is returned or handed to PostCallback. The NativeFileDialogs
 * functions test the slot through Missing and then forward to the back end in it, while ShowAlert
 * asks directly and does not depend on the slot. In the built-in back end the Async forms also ask
 * before they return; only the callback waits. The slot, the log sink and the logged flag are
 * plain globals without a lock, so calls and swaps have to stay on one thread.
 */
#include "platform/kits/NativeFileDialogs.h"

#include "platform/kits/DialogAnswers.h"

#include <cstdio>

namespace kits
{
    namespace
    {
        // Flattens the suffixes of all filters into one line and leaves their labels out. The text
        // being empty marks the first suffix: one filter with png and jpg gives "Files: *.png,
        // *.jpg". A null list, or filters without suffixes, give the empty text.
        std::string FilterText(const FilterList* filters)
        {
            std::string text;
            if (filters)
                for (const FileDialogFilter& f : *filters)
                    for (const std::string& suffix : f.suffixes)
                        text += (text.empty() ? "Files: *." : ", *.") + suffix;
            return text;
        }

        // Fills the fields the three file dialogs share; the filter line travels as the message,
        // and the default name is left to PickSavePath.
        DialogQuestion Question(DialogKind kind, const std::string& title, const std::string& directory,
                                const FilterList* filters)
        {
            DialogQuestion q;
            q.kind = kind;
            q.title = title;
            q.directory = directory;
            q.message = FilterText(filters);
            return q;
        }

        // Answers every dialog with the next dialog answer (the window's dialog when the host
        // has one and no scripted answer waits): one path, or none for a cancel.
        class HeadlessBackend final : public INativeFileDialogBackend
        {
          public:
            // The unnamed flag is the request for several files. It has no effect here, because
            // one question yields at most one path.
            std::vector<std::string> PickFiles(const std::string& title, const std::string& directory,
                                               const FilterList* filters, bool) override
            {
                return Paths(Question(DialogKind::OpenFile, title, directory, filters));
            }
            std::vector<std::string> PickFolders(const std::string& title, const std::string& directory, bool) override
            {
                return Paths(Question(DialogKind::OpenFolder, title, directory, nullptr));
            }
            std::string PickSavePath(const std::string& title, const std::string& directory,
                                     const std::string& defaultName, const FilterList* filters) override
            {
                DialogQuestion q = Question(DialogKind::SavePath, title, directory, filters);
                q.defaultName = defaultName;
                // A cancel and an answer of the empty text look the same to the caller, as a
                // single path has no other way to say "none".
                return AskDialog(q).value_or(std::string());
            }
            void PickFilesAsync(const std::string& t, const std::string& d, const FilterList* f, bool m,
                                PathsCallback done) override
            {
                // The question is asked while the arguments are evaluated, so answers are used up
                // in the order of the calls and not in the order the callbacks later run. The
                // filters are needed only during this call.
                Post(PickFiles(t, d, f, m), std::move(done));
            }
            void PickFoldersAsync(const std::string& t, const std::string& d, bool m, PathsCallback done) override
            {
                Post(PickFolders(t, d, m), std::move(done));
            }
            void PickSavePathAsync(const std::string& t, const std::string& d, const std::string& n,
                                   const FilterList* f, PathCallback done) override
            {
                std::string path = PickSavePath(t, d, n, f);
                // The lambda holds its own copy of the path and the callback, since the locals are
                // gone when it runs.
                PostCallback(
                    [done = std::move(done), path]
                    {
                        // An empty std::function throws when called, so a caller that passes no
                        // callback is allowed for here.
                        if (done)
                            done(path);
                    });
            }

          private:
            // Turns the optional answer into the list convention: a present answer is a list of
            // one, a cancel an empty list.
            static std::vector<std::string> Paths(const DialogQuestion& question)
            {
                DialogAnswer a = AskDialog(question);
                return a ? std::vector<std::string>{*a} : std::vector<std::string>{};
            }
            // Both values are moved into the lambda, so the caller's list is not needed once this
            // returns.
            static void Post(std::vector<std::string> paths, PathsCallback done)
            {
                PostCallback(
                    [done = std::move(done), paths = std::move(paths)]
                    {
                        if (done)
                            done(paths);
                    });
            }
        };

        HeadlessBackend g_Headless;
        // Not owned: the pointer starts at the static back end above, and nothing here deletes
        // what it points to. Null is a legal state and means that no back end is installed.
        INativeFileDialogBackend* g_Backend = &g_Headless;
        void (*g_LogSink)(const char*) = nullptr;
        bool g_Logged = false;

        // The cancelled answer of a facade without a back end, logged the first time.
        bool Missing()
        {
            if (g_Backend != nullptr)
                return false;
            if (!g_Logged)
            {
                // Set before the line goes out, so a sink that itself asks for a dialog does not
                // log again.
                g_Logged = true;
                const char* line = "file dialogs: no back end is installed; every dialog answers as cancelled";
                // The sink gets the line without a line break; only the standard error form adds
                // one.
                if (g_LogSink)
                    g_LogSink(line);
                else
                    std::fprintf(stderr, "%s\n", line);
            }
            return true;
        }

        // The one-extension form's filter list; null for none.
        const FilterList* FiltersOf(const std::string& extension, FilterList& storage)
        {
            if (extension.empty())
                return nullptr;
            storage = {FileDialogFilter("", {extension})};
            return &storage;
        }
    } // namespace

    namespace NativeFileDialogs
    {
        std::vector<std::string> PickFiles(const std::string& title, const std::string& directory,
                                           const std::string& extension, bool multiple)
        {
            FilterList storage;
            // The pointer type of FiltersOf selects the other overload, which does the slot test;
            // testing here as well would do it twice.
            return PickFiles(title, directory, FiltersOf(extension, storage), multiple);
        }
        std::vector<std::string> PickFiles(const std::string& title, const std::string& directory,
                                           const FilterList* filters, bool multiple)
        {
            return Missing() ? std::vector<std::string>{} : g_Backend->PickFiles(title, directory, filters, multiple);
        }
        void PickFilesAsync(const std::string& title, const std::string& directory, const std::string& extension,
                            bool multiple, PathsCallback done)
        {
            // This list ends with the call, although the callback may run later. A back end that
            // needs the filters after PickFilesAsync returns has to copy them.
            FilterList storage;
            PickFilesAsync(title, directory, FiltersOf(extension, storage), multiple, std::move(done));
        }
        void PickFilesAsync(const std::string& title, const std::string& directory, const FilterList* filters,
                            bool multiple, PathsCallback done)
        {
            if (!Missing())
                return g_Backend->PickFilesAsync(title, directory, filters, multiple, std::move(done));
            // The cancelled answer is posted too and not called directly, so a caller sees the
            // same order with or without a back end: first this function returns, then the
            // callback runs.
            PostCallback(
                [done = std::move(done)]
                {
                    if (done)
                        done({});
                });
        }
        std::vector<std::string> PickFolders(const std::string& title, const std::string& directory, bool multiple)
        {
            // Folders have no filters, so there is no extension overload; the cancelled answer is
            // the empty list as for files.
            return Missing() ? std::vector<std::string>{} : g_Backend->PickFolders(title, directory, multiple);
        }
        void PickFoldersAsync(const std::string& title, const std::string& directory, bool multiple, PathsCallback done)
        {
            if (!Missing())
                return g_Backend->PickFoldersAsync(title, directory, multiple, std::move(done));
            // Only the callback is captured, and the empty list is built when it runs.
            PostCallback(
                [done = std::move(done)]
                {
                    if (done)
                        done({});
                });
        }
        std::string PickSavePath(const std::string& title, const std::string& directory, const std::string& defaultName,
                                 const std::string& extension)
        {
            FilterList storage;
            return PickSavePath(title, directory, defaultName, FiltersOf(extension, storage));
        }
        std::string PickSavePath(const std::string& title, const std::string& directory, const std::string& defaultName,
                                 const FilterList* filters)
        {
            // The conditional evaluates just one side, so the null slot is never dereferenced.
            return Missing() ? std::string() : g_Backend->PickSavePath(title, directory, defaultName, filters);
        }
        void PickSavePathAsync(const std::string& title, const std::string& directory, const std::string& defaultName,
                               const std::string& extension, PathCallback done)
        {
            // As with PickFilesAsync, the filter storage does not outlive this call.
            FilterList storage;
            PickSavePathAsync(title, directory, defaultName, FiltersOf(extension, storage), std::move(done));
        }
        void PickSavePathAsync(const std::string& title, const std::string& directory, const std::string& defaultName,
                               const FilterList* filters, PathCallback done)
        {
            if (!Missing())
                return g_Backend->PickSavePathAsync(title, directory, defaultName, filters, std::move(done));
            // A save dialog reports a cancel as the empty text, where the list forms pass an empty
            // list.
            PostCallback(
                [done = std::move(done)]
                {
                    if (done)
                        done(std::string());
                });
        }

        // Returns the previous back end so that a test can put it back; the new one must stay
        // alive while it is in the slot. Clearing the flag lets the missing back end be logged
        // once more after each swap, even a swap to null again.
        INativeFileDialogBackend* SwapBackendForTesting(INativeFileDialogBackend* backend)
        {
            INativeFileDialogBackend* old = g_Backend;
            g_Backend = backend;
            g_Logged = false;
            return old;
        }
        // The pointer is kept until the next call, and null goes back to standard error. It does
        // not reset the logged flag, so a line already logged is not repeated to a new sink.
        void SetLogSinkForTesting(void (*sink)(const char* line))
        {
            g_LogSink = sink;
        }
    } // namespace NativeFileDialogs

    namespace DialogFacade
    {
        void ShowAlert(const std::string& title, const std::string& message, const std::string& cancelLabel,
                       const std::string& confirmLabel, PathCallback done)
        {
            DialogQuestion q;
            q.kind = DialogKind::Alert;
            q.title = title;
            q.message = message;
            q.cancelLabel = cancelLabel;
            q.confirmLabel = confirmLabel;
            // Asked at once, before the function returns. The answer is passed on as text and is
            // not compared with the two labels, so telling confirm from cancel is up to the
            // callback.
            std::string answer = AskDialog(q).value_or(std::string());
            PostCallback(
                [done = std::move(done), answer]
                {
                    if (done)
                        done(answer);
                });
        }
    } // namespace DialogFacade
} // namespace kits
