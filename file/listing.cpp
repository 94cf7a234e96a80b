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

constexpr uint64_t SIGN_BIT = 1ull << 63;
constexpr uint64_t EXPONENT_BITS = 0x7ffull << 52;
constexpr uint64_t FRACTION_BITS = (1ull << 52) - 1;
constexpr uint64_t DEFAULT_NAN_FRACTION = 1ull << 51;  // the quiet bit alone

// Whether DIGITS x 10^EXPONENT reads back to the bits of VALUE; BACK gets
// what it reads back to.
static bool reads_back(uint64_t digits, int exponent, double value, double* back)
{
    char text[REAL_TEXT_MAX];
    snprintf(text, sizeof text, "%llue%d", (unsigned long long)digits, exponent);
    *back = strtod(text, nullptr);
    return memcmp(back, &value, sizeof value) == 0;
}

// The fewest significant digits that read back to the bits of MAGNITUDE (not
// negative), of those that do the nearest its exact value, ties to the even
// last digit: DIGITS x 10^EXPONENT. At each length the correctly rounded
// digits (printf's, ties to even) are the nearest; when they do not read
// back, only the next candidate at that length on the value's other side
// can, for what strtod reads back to one double is an interval around it,
// and beyond the rounded digits on their side nothing is nearer. That
// happens at a power of two, whose gap below is half the gap above: 2^-24
// is 5.9604644775390625e-8, its 16 digits 5.960464477539062e-8 fall outside
// the narrow gap, and 5.960464477539063e-8 lies inside the wide one. Next
// to 10^k the candidates below are ten times as close together as above.
// (From libc alone: the C++ library's to_chars would bring all of it into
// the editor.)
static uint64_t fewest_digits(double magnitude, int* exponent)
{
    uint64_t lowest = 1;  // 10^(length - 1), the least of LENGTH digits
    for (int length = 1;; length++, lowest *= 10) {
        char sci[REAL_TEXT_MAX];
        snprintf(sci, sizeof sci, "%.*e", length - 1, magnitude);
        uint64_t digits = 0;
        const char* p = sci;
        for (; *p != 'e'; p++)
            if (*p != '.') digits = 10 * digits + (uint64_t)(*p - '0');
        *exponent = atoi(p + 1) - (length - 1);
        double back;
        // 17 digits always read back.
        if (reads_back(digits, *exponent, magnitude, &back) || length == 17) return digits;
        if (back < magnitude) {
            digits++;
            if (digits == 10 * lowest) digits = lowest, ++*exponent;
        } else {
            if (digits == lowest) digits = 10 * lowest, --*exponent;
            digits--;
        }
        if (reads_back(digits, *exponent, magnitude, &back)) return digits;
    }
}

// The fewest digits laid out as ECMAScript's Number::toString lays them
// out: plain decimals from 1e-6 up to below 1e21 (zeros filling up to the
// point: 92515900686262128 reads back from 92515900686262130), else
// d.ddde+N / d.ddde-N. Leaves errno as it was: strtod sets it for the
// candidates beyond the largest finite value and among the subnormals.
static int decimal_text(bool negative, double magnitude, char text[REAL_TEXT_MAX])
{
    int saved_errno = errno;
    int exponent;
    uint64_t value = fewest_digits(magnitude, &exponent);
    errno = saved_errno;
    char digits[REAL_TEXT_MAX];
    int k = 0;
    for (uint64_t rest = value; k == 0 || rest > 0; rest /= 10) digits[k++] = (char)('0' + rest % 10);
    for (int i = 0; i < k / 2; i++) {
        char c = digits[i];
        digits[i] = digits[k - 1 - i];
        digits[k - 1 - i] = c;
    }
    int n = exponent + k;  // the value is 0.DIGITS x 10^n
    while (k > 1 && digits[k - 1] == '0') k--;  // 10^k as a neighbour is 1 and zeros
    char* out = text;
    if (negative) *out++ = '-';
    auto put_digits = [&](int from, int to) {
        for (int i = from; i < to; i++) *out++ = digits[i];
    };
    auto put_zeros = [&](int count) {
        for (int i = 0; i < count; i++) *out++ = '0';
    };
    if (k <= n && n <= 21) {
        put_digits(0, k);
        put_zeros(n - k);
    } else if (0 < n && n <= 21) {
        put_digits(0, n);
        *out++ = '.';
        put_digits(n, k);
    } else if (-6 < n && n <= 0) {
        *out++ = '0';
        *out++ = '.';
        put_zeros(-n);
        put_digits(0, k);
    } else {
        put_digits(0, 1);
        if (k > 1) *out++ = '.';
        put_digits(1, k);
        out += snprintf(out, (size_t)(text + REAL_TEXT_MAX - out), "e%+d", n - 1);
    }
    *out = '\0';
    return (int)(out - text);
}

int real_text(double value, char text[REAL_TEXT_MAX])
{
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    uint64_t fraction = bits & FRACTION_BITS;
    const char* sign = bits & SIGN_BIT ? "-" : "";
    if ((bits & EXPONENT_BITS) != EXPONENT_BITS) {
        double magnitude;
        uint64_t magnitude_bits = bits & ~SIGN_BIT;
        memcpy(&magnitude, &magnitude_bits, sizeof magnitude);
        return decimal_text(bits & SIGN_BIT, magnitude, text);
    }
    if (fraction == 0) return snprintf(text, REAL_TEXT_MAX, "%sinf", sign);
    if (fraction == DEFAULT_NAN_FRACTION) return snprintf(text, REAL_TEXT_MAX, "%snan", sign);
    return snprintf(text, REAL_TEXT_MAX, "%snan(0x%llx)", sign, (unsigned long long)fraction);
}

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
    return t.byte_count == LOAD_MAX ? write_tail(f.handle, out) : 0;
}
