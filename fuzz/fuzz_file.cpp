// Any file: loaded and saved back, it is the same file byte for byte.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>


#include "driver/table.h"
#include "fuzz/scratch.h"

static uint8_t back[1 << 16];

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > sizeof back) return 0;
    const char* path = scratch_path();
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, data, size) != (ssize_t)size) abort();
    lseek(fd, 0, SEEK_SET);
    memset(&table, 0, sizeof table);
    table.file_handle = fd;
    table.path = path;
    load_table();
    if (table.error) abort();
    if (table.byte_count != (int)(size < 6120 ? size : 6120)) abort();
    if (table.record_count != table.byte_count / 68) abort();
    if (memcmp(table.records, data, (size_t)table.byte_count) != 0) abort();
    save_table();
    if (table.error) abort();
    close(fd);
    fd = open(path, O_RDONLY);
    if (fd < 0 || lseek(fd, 0, SEEK_END) != (off_t)size) abort();
    if (pread(fd, back, size, 0) != (ssize_t)size || memcmp(back, data, size) != 0) abort();
    close(fd);
    return 0;
}
