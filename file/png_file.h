// A picture as a PNG file, written the crash-safe way: a hidden file beside
// it, synced, renamed over it, the directory synced.
#pragma once

#include <cstdint>

// 8-bit RGB, row by row from the top, with an sRGB chunk. The file gets the
// mode a new file would (0666 less the umask). Returns 0 or an errno (EIO
// for what the encoder refused).
int write_png(const char* path, const uint8_t* rgb, int width, int height);
