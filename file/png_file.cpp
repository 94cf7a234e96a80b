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

static void target_reset(PngTarget& t)
{
    t.fd = -1;
    t.dir = -1;
    t.unnamed = false;
    t.temp[0] = 0;
    t.real[0] = 0;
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

// The new file beside the one it replaces, its links followed, with the
// mode of the file it replaces (its owner chose it), or for a new one the
// mode a new file gets.
static PngReadiness open_new_file(const char* path, int stat_error, mode_t mode, PngTarget& t)
{
    if (int err = follow_links(path, t.real)) return {PNG_FAILED, err};
    // "DIR/" names no file, whatever is there.
    if (*last_part(t.real) == 0) return {PNG_FAILED, stat_error ? stat_error : EISDIR};
    t.dir = open_parent(t.real);
    if (t.dir < 0) return {PNG_NO_NEW_FILE, errno};
    t.fd = create_unnamed(t.dir);
    t.unnamed = t.fd >= 0;
    if (t.fd < 0 && errno == EOPNOTSUPP) t.fd = create_hidden(t.dir, "png", t.temp);
    int err = t.fd < 0 ? errno : errno_of(fchmod(t.fd, mode));
    if (err) {
        drop_png_target(t);
        return {PNG_NO_NEW_FILE, err};
    }
    return {PNG_READY, 0};
}

PngReadiness open_png_target(const char* path, PngTarget& t)
{
    target_reset(t);
    struct stat st;
    int err = errno_of(stat(path, &st));
    if (err == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) return open_as_it_is(path, st, t);
    if (err == 0 && !S_ISREG(st.st_mode)) return {PNG_NOT_REGULAR, 0};
    return open_new_file(path, err, err == 0 ? st.st_mode & 0777 : new_file_mode(), t);
}

void drop_png_target(PngTarget& t)
{
    if (t.fd >= 0) close_file(t.fd);
    if (t.dir >= 0 && t.temp[0]) unlinkat(t.dir, t.temp, 0);
    if (t.dir >= 0) close_file(t.dir);
    t.fd = t.dir = -1;
    t.temp[0] = 0;
}

// The new file synced, named, and renamed over the old; a failure before the
// rename leaves the old file, and removes the new one.
static int replace(PngTarget& t)
{
    int err = sync_file(t.fd);
    if (!err && t.unnamed) err = name_hidden(t.dir, t.fd, "png", t.temp);
    int closed = close_file(t.fd);
    t.fd = -1;
    if (!err) err = closed;
    if (!err && renameat(t.dir, t.temp, t.dir, last_part(t.real)) != 0) err = errno;
    if (!err) {
        t.temp[0] = 0;  // it is the file now
        err = sync_directory(t.dir);
    }
    drop_png_target(t);
    return err;
}

int write_png(PngTarget& t, const uint8_t* rgb, int width, int height)
{
    PngSink sink = {t.fd, t.dir < 0 ? AT_ITS_PLACE : 0, 0};
    int err = encode(sink, rgb, width, height);
    if (err == 0 && t.dir >= 0) return replace(t);
    // A FIFO or a device is done with its close; a failed file is dropped.
    if (err == 0) {
        err = close_file(t.fd);
        t.fd = -1;
    }
    drop_png_target(t);
    return err;
}
