// The listing of an object file. Nothing is decoded into meaning: the kind
// is named only when it is exactly PLANE or SPHERE, and every real keeps its
// bits, NaN payloads included, so a diff of two listings shows every byte
// that differs between two files' tables.
#include "file/listing.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>


static const char header[] =
    "kind\treals[0]\treals[1]\treals[2]\treals[3]\treals[4]\treals[5]"
    "\treflectance[0]\treflectance[1]\treflectance[2]\tdiffusion[0]\tdiffusion[1]\tdiffusion[2]"
    "\tluminance[0]\tluminance[1]\tluminance[2]\n";

// ---------------------------------------------------------------- CRC-32

struct CrcTable {
    uint32_t entry[256];
    constexpr CrcTable() : entry()
    {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entry[i] = c;
        }
    }
};
static constexpr CrcTable crc_table;

uint32_t crc32_update(uint32_t crc, const uint8_t* bytes, long long n)
{
    crc = ~crc;
    for (long long i = 0; i < n; i++) crc = crc_table.entry[(crc ^ bytes[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

// ---------------------------------------------------------------- lines

static void write_kind(uint16_t kind, FILE* out)
{
    if (kind == PLANE)
        fputs("PLANE", out);
    else if (kind == SPHERE)
        fputs("SPHERE", out);
    else
        fprintf(out, "%u", (unsigned)kind);
}

static void write_record(const ObjectRecord& r, FILE* out)
{
    write_kind(r.kind, out);
    char text[REAL_TEXT_MAX];
    for (int i = 0; i < 6; i++) {
        real_text(r.reals[i], text);
        fprintf(out, "\t%s", text);
    }
    for (int i = 0; i < 3; i++) fprintf(out, "\t%d", r.reflectance[i]);
    for (int i = 0; i < 3; i++) fprintf(out, "\t%d", r.diffusion[i]);
    for (int i = 0; i < 3; i++) fprintf(out, "\t%d", r.luminance[i]);
    fputc('\n', out);
}

static void write_remainder(const uint8_t* bytes, int n, FILE* out)
{
    fprintf(out, "remainder\t%d bytes\tcrc32 %08x\t", n, (unsigned)crc32_update(0, bytes, n));
    for (int i = 0; i < n; i++) fprintf(out, "%02x", bytes[i]);
    fputc('\n', out);
}

// The bytes beyond the first 6120, read on from where the load stopped to
// the end, so that what is summed is what the file holds now.
static int write_tail(int fd, FILE* out)
{
    static uint8_t buffer[1 << 16];
    long long length = 0;
    uint32_t crc = 0;
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        crc = crc32_update(crc, buffer, n);
        length += n;
    }
    if (length > 0) fprintf(out, "tail\t%lld bytes\tcrc32 %08x\n", length, (unsigned)crc);
    return 0;
}

int write_listing(ObjectFile& f, RecordTable& t, FILE* out)
{
    if (int err = load_table(f, t)) return err;
    fputs(header, out);
    for (int i = 0; i < t.record_count; i++) write_record(t.records[i], out);
    if (int n = remainder_bytes(t)) write_remainder(table_bytes(t) + RECORD_SIZE * t.record_count, n, out);
    if (t.byte_count != LOAD_MAX) return 0;
    // The tail may be long, or come from a pipe or a device that does not
    // end: the lines read so far are out before it is summed. Where they
    // cannot be written, nothing will be, and out says why.
    if (fflush(out) != 0) return 0;
    return write_tail(f.handle, out);
}
