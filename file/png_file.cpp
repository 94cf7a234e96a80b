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

static void png_failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
static void png_warned(png_structp, png_const_charp) {}

// The encoder's bytes go straight to the descriptor, each write's failure
// said by its own errno.
static void png_write_bytes(png_structp png, png_bytep bytes, size_t n)
{
    PngSink* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    if (sink->error) return;
    sink->error = write_all(sink->fd, bytes, (long long)n, sink->at);
    if (sink->at != AT_ITS_PLACE) sink->at += (off_t)n;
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
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return sink.error ? sink.error : EIO;
    }
    png_set_write_fn(png, &sink, png_write_bytes, png_flush_bytes);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    for (int y = 0; y < height; y++) png_write_row(png, rgb + (size_t)y * (size_t)width * 3);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return 0;
}

// A FIFO or a device, opened as `cat > OUT` opens it: a FIFO waits for its
// reader; a device is opened without waiting (a serial line for its
// carrier), then written to as any.
static PngReadiness open_as_it_is(const char* path, const struct stat& seen, PngTarget& t)
{
    bool device = S_ISCHR(seen.st_mode);
    int fd = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC | (device ? O_NONBLOCK : 0));
    if (fd < 0) return {PNG_FAILED, errno};
    struct stat st;
    int flags;
    PngReadiness r = {PNG_READY, 0};
    if (fstat(fd, &st) != 0)
        r = {PNG_FAILED, errno};
    else if (st.st_dev != seen.st_dev || st.st_ino != seen.st_ino)
        r = {PNG_FAILED, EAGAIN};  // another file came to the path meanwhile
    else if (isatty(fd))
        r = {PNG_TERMINAL, 0};
    else if (device && ((flags = fcntl(fd, F_GETFL)) < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0))
        r = {PNG_FAILED, errno};
    if (r.refusal == PNG_READY)
        t.fd = fd;
    else
        close_file(fd);
    return r;
}

PngReadiness open_png_target(const char* path, PngTarget& t)
{
    new_file_reset(t);
    struct stat st;
    int err = errno_of(stat(path, &st));
    if (err == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) return open_as_it_is(path, st, t);
    if (err == 0 && !S_ISREG(st.st_mode)) return {PNG_NOT_REGULAR, 0};
    NewFileStart start = open_new_file(path, err, err == 0 ? st.st_mode & 0777 : new_file_mode(), "png", t);
    switch (start.refusal) {
    case NEW_FILE_READY: return {PNG_READY, 0};
    case NEW_FILE_NO_ROOM_IN_DIRECTORY: return {PNG_NO_NEW_FILE, start.error};
    case NEW_FILE_FAILED: break;
    }
    return {PNG_FAILED, start.error};
}

void drop_png_target(PngTarget& t) { drop_new_file(t); }

int write_png(PngTarget& t, const uint8_t* rgb, int width, int height)
{
    PngSink sink = {t.fd, t.dir < 0 ? AT_ITS_PLACE : 0, 0};
    int err = encode(sink, rgb, width, height);
    if (err == 0 && t.dir >= 0) return put_new_file(t, REPLACING, false);
    // A FIFO or a device is done with its close; a failed file is dropped.
    if (err == 0) {
        err = close_file(t.fd);
        t.fd = -1;
    }
    drop_png_target(t);
    return err;
}
