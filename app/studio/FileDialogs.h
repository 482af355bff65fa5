#pragma once
// The native file dialog facade as scripts see it: FileDialogFilter (a label and the
// extensions it admits), the back-end interface INativeFileDialogBackend and the static
// NativeFileDialogs, whose ten forms hand every request to the back end in its one slot.
// The slot is filled once, before the first request, with the platform kit's back end
// (kits::NativeFileDialogs: headless answers from the dialog answer queue). Without a back
// end a request answers as a cancelled dialog: an empty list or the empty text (the callback
// too), logged once.
//
// Result conventions: a list of paths is empty, never absent, when nothing was chosen; a
// single path is the empty text when the user cancelled. Main thread.

#include "xk/actions.h"
#include "xk/collections.h"
#include "xk/object.h"
#include "xk/string.h"

namespace studio
{
    using xk::Ref;

    struct FileDialogFilter
    {
        XK_STRUCT(FileDialogFilter)
      public:
        Ref<System::String> displayName;
        Ref<xk::List<Ref<System::String>>> suffixes;

        static FileDialogFilter Make(Ref<System::String> label, Ref<xk::Array<Ref<System::String>>> extensions);
    };

    using FilterList = Ref<xk::List<FileDialogFilter>>;
    using PathsCallback = Ref<System::Action1<Ref<xk::List<Ref<System::String>>>>>;
    using PathCallback = Ref<System::Action1<Ref<System::String>>>;

    class INativeFileDialogBackend
    {
        XK_INTERFACE(INativeFileDialogBackend)
      public:
        virtual Ref<xk::List<Ref<System::String>>> PickFiles(Ref<System::String> title, Ref<System::String> directory,
                                                             FilterList filters, bool multiple) = 0;
        virtual Ref<xk::List<Ref<System::String>>> PickFolders(Ref<System::String> title, Ref<System::String> directory,
                                                               bool multiple) = 0;
        virtual Ref<System::String> PickSavePath(Ref<System::String> title, Ref<System::String> directory,
                                                 Ref<System::String> defaultName, FilterList filters) = 0;
        virtual void PickFilesAsync(Ref<System::String> title, Ref<System::String> directory, FilterList filters,
                                    bool multiple, PathsCallback done) = 0;
        virtual void PickFoldersAsync(Ref<System::String> title, Ref<System::String> directory, bool multiple,
                                      PathsCallback done) = 0;
        virtual void PickSavePathAsync(Ref<System::String> title, Ref<System::String> directory,
                                       Ref<System::String> defaultName, FilterList filters, PathCallback done) = 0;
    };

    // The back end over the platform kit's facade (and so its installed back end).
    class KitFileDialogBackend : public System::Object, public INativeFileDialogBackend
    {
        XK_CLASS(KitFileDialogBackend, System::Object)
      public:
        Ref<xk::List<Ref<System::String>>> PickFiles(Ref<System::String> title, Ref<System::String> directory,
                                                     FilterList filters, bool multiple) override;
        Ref<xk::List<Ref<System::String>>> PickFolders(Ref<System::String> title, Ref<System::String> directory,
                                                       bool multiple) override;
        Ref<System::String> PickSavePath(Ref<System::String> title, Ref<System::String> directory,
                                         Ref<System::String> defaultName, FilterList filters) override;
        void PickFilesAsync(Ref<System::String> title, Ref<System::String> directory, FilterList filters, bool multiple,
                            PathsCallback done) override;
        void PickFoldersAsync(Ref<System::String> title, Ref<System::String> directory, bool multiple,
                              PathsCallback done) override;
        void PickSavePathAsync(Ref<System::String> title, Ref<System::String> directory,
                               Ref<System::String> defaultName, FilterList filters, PathCallback done) override;
    };

    class NativeFileDialogs : public System::Object
    {
        XK_CLASS(NativeFileDialogs, System::Object)
      public:
        static inline constinit Ref<INativeFileDialogBackend> backend;

        static Ref<xk::List<Ref<System::String>>> PickFiles(Ref<System::String> title, Ref<System::String> directory,
                                                            Ref<System::String> extension, bool multiple);
        static Ref<xk::List<Ref<System::String>>> PickFiles(Ref<System::String> title, Ref<System::String> directory,
                                                            FilterList filters, bool multiple);
        static void PickFilesAsync(Ref<System::String> title, Ref<System::String> directory,
                                   Ref<System::String> extension, bool multiple, PathsCallback done);
        static void PickFilesAsync(Ref<System::String> title, Ref<System::String> directory, FilterList filters,
                                   bool multiple, PathsCallback done);
        static Ref<xk::List<Ref<System::String>>> PickFolders(Ref<System::String> title, Ref<System::String> directory,
                                                              bool multiple);
        static void PickFoldersAsync(Ref<System::String> title, Ref<System::String> directory, bool multiple,
                                     PathsCallback done);
        static Ref<System::String> PickSavePath(Ref<System::String> title, Ref<System::String> directory,
                                                Ref<System::String> defaultName, Ref<System::String> extension);
        static Ref<System::String> PickSavePath(Ref<System::String> title, Ref<System::String> directory,
                                                Ref<System::String> defaultName, FilterList filters);
        static void PickSavePathAsync(Ref<System::String> title, Ref<System::String> directory,
                                      Ref<System::String> defaultName, Ref<System::String> extension,
                                      PathCallback done);
        static void PickSavePathAsync(Ref<System::String> title, Ref<System::String> directory,
                                      Ref<System::String> defaultName, FilterList filters, PathCallback done);

        // An absent or empty extension: no filter list; another: one filter, the empty label.
        static FilterList FiltersFor(Ref<System::String> extension);
        // The installed back end (filled on first use); null when there is none.
        static INativeFileDialogBackend* Backend();
    };

    // Tests: where the missing back end's one line goes (null: the engine's log).
    void SetFileDialogLogSinkForTesting(void (*sink)(const char* line));
} // namespace studio
