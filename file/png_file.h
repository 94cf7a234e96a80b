// A picture as a PNG file. A file is written the crash-safe way: a file
// beside it with no name (or a hidden one), synced, named and renamed over
// it, the directory synced. A FIFO or a device other than a terminal is
// written into as it is, as `cat > OUT` would.
#pragma once

#include <limits.h>

#include <cstdint>

#include "file/new_file.h"

// Where the picture goes, made ready before it is drawn, so that a place
// that cannot take it is refused at once: a new file, or a FIFO or a
// device as it is (dir -1).
using PngTarget = NewFile;

enum PngRefusal {
    PNG_READY,
    PNG_NOT_REGULAR,  // a directory, a socket, a block device
    PNG_TERMINAL,
    PNG_NO_NEW_FILE,  // no new file can be made in the directory of real
    PNG_FAILED,       // the errno alone says why
};

struct PngReadiness {
    PngRefusal refusal;
    int error;  // the errno, for PNG_NO_NEW_FILE and PNG_FAILED
};

PngReadiness open_png_target(const char* path, PngTarget& t);
// 8-bit RGB, row by row from the top, with an sRGB chunk, into the target,
// which is closed: 0 or an errno (EIO for what the encoder refused). A file
// that replaces one keeps its mode; a new one gets the mode a new file would
// (0666 less the umask); one that fails leaves nothing behind, and the old
// file (if any) as it was.
int write_png(PngTarget& t, const uint8_t* rgb, int width, int height);
// Closes a target no picture goes to, leaving nothing behind (real stays).
void drop_png_target(PngTarget& t);
