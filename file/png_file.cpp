/*
 * Encodes an RGB picture through libpng into a hidden file in the target's directory, then renames
 * it over the path once it is complete and synced. The sink carries descriptor, offset and first
 * error through libpng's callbacks, so a failed write leaves the encoder by a long jump yet is
 * returned as its own errno. A failure up to the rename removes the hidden file and leaves the
 * path as it was.
 */
#include "file/png_file.h"

#include <errno.h>
#include <fcntl.h>
#include <png.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file/file_io.h"

// Where the encoder writes: the file's descriptor, and the first error.
struct PngSink {
    int fd;
    off_t at;
    int error;
};

// libpng requires that an error handler not return; the jump lands at the setjmp in encode.
static void png_failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
static void png_warned(png_structp, png_const_charp) {}

// The encoder's bytes go straight to the descriptor, each write's failure
// said by its own errno.
static void png_write_bytes(png_structp png, png_bytep bytes, size_t n)
{
    PngSink* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    if (sink->error) return;
    sink->error = write_all(sink->fd, bytes, (long long)n, sink->at);
    sink->at += (off_t)n;
    if (sink->error) png_error(png, "write");
}

static void png_flush_bytes(png_structp) {}

// The encoding into the file; 0, or the errno of the write that failed
// (EIO for what libpng itself refused).
static int encode(PngSink& sink, const uint8_t* rgb, int width, int height)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_warned);
    if (!png) return ENOMEM;
    png_infop info = png_create_info_struct(png);
    // Errors raised by the libpng calls below come back here; png and info are set before the
    // setjmp, so they are still valid to destroy.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return sink.error ? sink.error : EIO;
    }
    png_set_write_fn(png, &sink, png_write_bytes, png_flush_bytes);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    // Rows are packed without padding; widening before multiplying keeps 30000 x 30000 x 3 from
    // overflowing an int.
    for (int y = 0; y < height; y++) png_write_row(png, rgb + (size_t)y * (size_t)width * 3);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return 0;
}

static mode_t new_file_mode()
{
    // The umask can be read only by setting it, so it is put back at once; 022 gives 0644.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

int write_png(const char* path, const uint8_t* rgb, int width, int height)
{
    int dir = open_parent(path);
    if (dir < 0) return errno;
    char name[TEMP_NAME_MAX];
    int fd = create_hidden(dir, "png", name);
    if (fd < 0) {
        int err = errno;
        close_file(dir);
        return err;
    }
    PngSink sink = {fd, 0, 0};
    int err = fchmod(fd, new_file_mode()) == 0 ? 0 : errno;
    if (!err) err = encode(sink, rgb, width, height);
    if (!err) err = sync_file(fd);
    int closed = close_file(fd);
    if (!err) err = closed;
    if (!err && renameat(dir, name, dir, last_part(path)) != 0) err = errno;
    // If this sync fails, an error is returned although the path already names the new picture.
    if (!err)
        err = sync_directory(dir);
    else
        unlinkat(dir, name, 0);
    close_file(dir);
    return err;
}
