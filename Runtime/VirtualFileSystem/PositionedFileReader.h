#pragma once
// A read-only descriptor of a plain device file, for positioned reads that neither use nor
// move a file position. Readers of one large file (the bundle archive) use it in place of
// seek-then-read through the virtual file system: one system call per read, and no shared
// position for threads to fight over.
//
// Threads: ReadAt may be called from several threads at once; Open and Close by one owner
// while no read runs.
// Failure: Open answers false (nothing logged) when the path is not an absolute path of a
// regular file that can be opened for reading.

#include <cstdint>

class PositionedFileReader
{
  public:
    PositionedFileReader() = default;
    PositionedFileReader(const PositionedFileReader&) = delete;
    PositionedFileReader& operator=(const PositionedFileReader&) = delete;
    ~PositionedFileReader() { Close(); }

    bool Open(const char* absolutePath);
    void Close();
    bool IsOpen() const { return m_Descriptor >= 0; }
    // The file's size when it was opened.
    uint64_t GetSize() const { return m_Size; }

    // Reads up to size bytes at position; fewer only at the end of the file. False on a
    // system error (outRead then holds what arrived before it).
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* outRead) const;

  private:
    int m_Descriptor = -1;
    uint64_t m_Size = 0;
};
