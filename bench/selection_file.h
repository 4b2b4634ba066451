// The selection folder "viterbi" under the local application-data folder, and
// byte 0 of its file "viterbi.txt": the variant digit '0'..'5' ('0'..'7' on ARM) that the library
// under test runs after its initialize.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bench {

constexpr size_t selectionPathSize = 260;
// Longest accepted application-data folder; with "/viterbi/viterbi.txt" and the
// terminator the file path just fits a path buffer.
constexpr uint32_t longestAppDataPath = 238;

extern const char* const selectionFolderName;  // "viterbi"
extern const char* const selectionFileName;    // "viterbi.txt"

// "<folder><separator><name>" into path (selectionPathSize bytes), cut to fit.
void composePath(char* path, const char* folder, const char* name);

// Returns 0: no usable application-data folder (missing, empty or longer than
// longestAppDataPath), selectionPath empty; 1: no selection folder (or a plain
// file in its place), selectionPath the application-data folder; 2: the selection
// folder exists, selectionPath its path (and its attributes are made normal).
int findSelectionFolder(char* selectionPath);

// 0..5 (ARM 0..7, other families 0..6: the family's highest digit): byte 0 is that digit; -1: any other byte or an empty file; -2: the file
// cannot be opened for reading and updating, or is no regular file (a FIFO, a
// device, a folder), which is never read from.
int readSelection(const char* path);

// Writes byte 0: '0' + value, or 'x' for a negative value. Returns -1 for a value
// above 5 (ARM 7, other families 6; the file is not opened), 0 when the file cannot be opened for
// updating or is no regular file, 1 when the byte is written. Never creates or truncates the file.
int writeSelection(const char* path, int value);

}  // namespace bench
