#pragma once
// Where an imported sound lives in the projects folder, so that a project file can name it by
// a bare file name:
//   - a file already in the folder is used where it is (never copied onto itself);
//   - a file of the same name with the same bytes is reused;
//   - a file of the same name with other bytes is left alone and the sound goes under a free
//     name ("name-2.ext", "name-3.ext", ...);
//   - otherwise the sound is copied under its own name.
// Copies are whole-file safe saves (ProjectFolder.h). A failed copy names no file: the caller
// keeps what it had.
//
// Thread: any; one placement per folder at a time.
#include <string>

namespace studio
{
    struct SoundPlacement
    {
        bool ok = false;
        std::string fileName; // bare name in the folder
        bool copied = false;  // false: an existing file serves
        std::string error;
        explicit operator bool() const { return ok; }
    };

    SoundPlacement PlaceSoundFile(const std::string& folder, const std::string& sourcePath);
} // namespace studio
