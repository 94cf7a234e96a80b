#include "file/png_file.h"

#include <errno.h>
#include <fcntl.h>
#include <png.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file/file_io.h"

static void png_failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
static void png_warned(png_structp, png_const_charp) {}

// The encoding into an open stream; 0, or EIO when libpng gave up (a
// failed write says its own errno through the stream).
static int encode(FILE* out, const uint8_t* rgb, int width, int height)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_warned);
    if (!png) return ENOMEM;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return EIO;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    for (int y = 0; y < height; y++) png_write_row(png, rgb + (size_t)y * (size_t)width * 3);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return 0;
}

static mode_t new_file_mode()
{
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
    int err = fchmod(fd, new_file_mode()) == 0 ? 0 : errno;
    FILE* out = err ? nullptr : fdopen(fd, "wb");
    if (!err && !out) err = errno;
    if (!err) {
        errno = 0;
        err = encode(out, rgb, width, height);
        if (fflush(out) != 0 || ferror(out)) err = errno ? errno : EIO;
        if (err == EIO && errno) err = errno;  // the write's own reason, not the encoder's
    }
    if (!err) err = sync_file(fd);
    if (out) {
        if (fclose(out) != 0 && !err) err = errno;
    } else {
        close_file(fd);
    }
    if (!err && renameat(dir, name, dir, last_part(path)) != 0) err = errno;
    if (!err) err = sync_directory(dir);
    else unlinkat(dir, name, 0);
    close_file(dir);
    return err;
}
