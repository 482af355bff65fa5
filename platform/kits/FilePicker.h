#pragma once
// The native file picker kit: file types of extensions, picking one file to open, and
// handing a finished file to the system's export. The user's part comes from the dialog
// answers (DialogAnswers.h): a pick takes the next answer as the chosen path (none cancels);
// an export takes it as the destination path. An export nobody is asked about (headless,
// no scripted answer) copies the file into the export folder (Documents/Exports/ of the
// sandbox); a person at a window is offered that folder and may cancel.
//
// Callbacks run on the main thread from RunPendingCallbacks (DialogAnswers.h), never inside
// the call that asked: a caller's state is settled when its answer comes. Thread: main
// thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kits
{
    // What the kit answers on asking: the platform's permission to show its picker.
    enum class PickerPermission
    {
        Granted,
        Denied,
    };

    // The system type of files with `extension` (without a dot, any case): "file.<ext>",
    // lower case; empty for an empty extension.
    std::string FileTypeForExtension(const std::string& extension);

    // The chosen path, or none when the user cancelled.
    using PickCallback = std::function<void(const std::optional<std::string>& path)>;
    PickerPermission PickFile(const std::vector<std::string>& fileTypes, PickCallback done);

    // The copy replaces a file of the destination's name only once it is whole: a failed
    // one (a full disk) leaves the file that was there.
    using ExportCallback = std::function<void(bool success)>;
    PickerPermission ExportFile(const std::string& path, ExportCallback done);

    // Where an export without an answer goes (created when needed).
    void SetExportFolder(const std::string& folder);
    const std::string& ExportFolder();

    // The log line of a pick or export that failed (a copy that did not work, a picked file
    // of another type), for the host's log; none yet when empty.
    std::string LastPickerError();
    // Why the last export failed, in words for the user ("not enough free space",
    // "cancelled", the system's text of the error); empty after one that worked.
    std::string LastExportCause();
} // namespace kits
