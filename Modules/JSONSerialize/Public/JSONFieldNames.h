#pragma once
// Member names of the engine value types' JSON forms, shared by the reader and
// the writer so that both sides always agree.

namespace JSONFieldNames
{
    // "e" + row + column; the element sits at index column * 4 + row of the matrix.
    inline constexpr const char* kMatrix[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                                "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
    inline constexpr const char* kColorChannels[4] = {"r", "g", "b", "a"};
    inline constexpr const char* kGradientKeys[8] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
    inline constexpr const char* kGradientColorTimes[8] = {"ctime0", "ctime1", "ctime2", "ctime3",
                                                           "ctime4", "ctime5", "ctime6", "ctime7"};
    inline constexpr const char* kGradientAlphaTimes[8] = {"atime0", "atime1", "atime2", "atime3",
                                                           "atime4", "atime5", "atime6", "atime7"};
    // The index right-aligned in two characters.
    inline constexpr const char* kHarmonics[27] = {"sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]",
                                                   "sh[ 7]", "sh[ 8]", "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]",
                                                   "sh[14]", "sh[15]", "sh[16]", "sh[17]", "sh[18]", "sh[19]", "sh[20]",
                                                   "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]"};
} // namespace JSONFieldNames
