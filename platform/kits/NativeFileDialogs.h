#pragma once
// The native file dialog facade: scripts ask for files to open, folders, or a path to save
// to, waiting for the answer or through a callback; every request goes to the one back end
// in the facade's slot. Here the slot holds the kit's back end, which answers from the
// dialog answers (DialogAnswers.h: a script's answer, else the window's dialog): the next
// answer is the one chosen path, none cancels.
// Without a back end every request answers as a cancelled dialog (an empty list, the empty
// text, the callback with either) and the first such request is logged.
//
// Result conventions: a list is empty, never absent, when nothing was chosen; a single path
// is the empty text when the user cancelled. Callbacks run from RunPendingCallbacks.
// Thread: main thread.
#include <functional>
#include <string>
#include <vector>

namespace kits
{
    struct FileDialogFilter
    {
        FileDialogFilter(std::string label, std::vector<std::string> extensions)
            : displayName(std::move(label)), suffixes(std::move(extensions))
        {
        }
        std::string displayName;
        std::vector<std::string> suffixes;
    };

    using FilterList = std::vector<FileDialogFilter>;
    using PathsCallback = std::function<void(const std::vector<std::string>& paths)>;
    using PathCallback = std::function<void(const std::string& path)>;

    // `filters` may be null (no filter list).
    class INativeFileDialogBackend
    {
      public:
        virtual ~INativeFileDialogBackend() = default;
        virtual std::vector<std::string> PickFiles(const std::string& title, const std::string& directory,
                                                   const FilterList* filters, bool multiple) = 0;
        virtual std::vector<std::string> PickFolders(const std::string& title, const std::string& directory,
                                                     bool multiple) = 0;
        virtual std::string PickSavePath(const std::string& title, const std::string& directory,
                                         const std::string& defaultName, const FilterList* filters) = 0;
        virtual void PickFilesAsync(const std::string& title, const std::string& directory, const FilterList* filters,
                                    bool multiple, PathsCallback done) = 0;
        virtual void PickFoldersAsync(const std::string& title, const std::string& directory, bool multiple,
                                      PathsCallback done) = 0;
        virtual void PickSavePathAsync(const std::string& title, const std::string& directory,
                                       const std::string& defaultName, const FilterList* filters,
                                       PathCallback done) = 0;
    };

    namespace NativeFileDialogs
    {
        // An absent or empty extension gives no filter list; another gives one filter with
        // the empty label and that one extension.
        std::vector<std::string> PickFiles(const std::string& title, const std::string& directory,
                                           const std::string& extension, bool multiple);
        std::vector<std::string> PickFiles(const std::string& title, const std::string& directory,
                                           const FilterList* filters, bool multiple);
        void PickFilesAsync(const std::string& title, const std::string& directory, const std::string& extension,
                            bool multiple, PathsCallback done);
        void PickFilesAsync(const std::string& title, const std::string& directory, const FilterList* filters,
                            bool multiple, PathsCallback done);
        std::vector<std::string> PickFolders(const std::string& title, const std::string& directory, bool multiple);
        void PickFoldersAsync(const std::string& title, const std::string& directory, bool multiple,
                              PathsCallback done);
        std::string PickSavePath(const std::string& title, const std::string& directory, const std::string& defaultName,
                                 const std::string& extension);
        std::string PickSavePath(const std::string& title, const std::string& directory, const std::string& defaultName,
                                 const FilterList* filters);
        void PickSavePathAsync(const std::string& title, const std::string& directory, const std::string& defaultName,
                               const std::string& extension, PathCallback done);
        void PickSavePathAsync(const std::string& title, const std::string& directory, const std::string& defaultName,
                               const FilterList* filters, PathCallback done);

        // Tests: the back end in the slot (null empties it) and what it was; the log sink of
        // the missing back end's one line (null: standard error).
        INativeFileDialogBackend* SwapBackendForTesting(INativeFileDialogBackend* backend);
        void SetLogSinkForTesting(void (*sink)(const char* line));
    } // namespace NativeFileDialogs

    // Native alerts with a cancel and a confirm button. Headless: the next dialog answer is
    // the text answered (a cancel answers the empty text); the callback runs from
    // RunPendingCallbacks.
    namespace DialogFacade
    {
        void ShowAlert(const std::string& title, const std::string& message, const std::string& cancelLabel,
                       const std::string& confirmLabel, PathCallback done);
    } // namespace DialogFacade
} // namespace kits
