// Any file: loaded and saved back, it is the same file byte for byte.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "file/object_file.h"
#include "fuzz/scratch.h"

static ObjectFile file;
static RecordTable table;
static KeptCopy kept;
static uint8_t back[1 << 16];

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A larger input could not be read back whole into back. The cap of 65536 bytes still lies far
    // above LOAD_MAX, so files with a tail beyond the table are tried too.
    if (size > sizeof back) return 0;
    const char* path = scratch_path();
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, data, size) != (ssize_t)size) abort();
    lseek(fd, 0, SEEK_SET);
    object_file_reset(file, path);
    file.handle = fd;
    if (load_table(file, table) != 0) abort();
    if (table.byte_count != (int)(size < LOAD_MAX ? size : LOAD_MAX)) abort();
    // An input of 100 bytes gives one record and a remainder of 32 bytes; one of 7000 bytes stops
    // at 6120, which is 90 records.
    if (table.record_count != table.byte_count / RECORD_SIZE) abort();
    if (memcmp(table.records, data, (size_t)table.byte_count) != 0) abort();
    SaveResult r = save_table(file, table, kept);
    if (r.error || kept.kept || kept.places) abort();
    if (close_object_file(file) != 0) abort();
    fd = open(path, O_RDONLY);  // a save replaced the file
    // The end offset is the file's length, so extra bytes fail here, which comparing the first
    // size bytes would miss.
    if (fd < 0 || lseek(fd, 0, SEEK_END) != (off_t)size) abort();
    if (pread(fd, back, size, 0) != (ssize_t)size || memcmp(back, data, size) != 0) abort();
    close(fd);
    return 0;
}
