// kelmo --list: every value read back from the listing is the file's own
// bits, whatever the file holds; the file is only read.
#include <gtest/gtest.h>

#include <cfloat>
#include <sstream>

#include "file/listing.h"
#include "tests/save_helpers.h"

static const std::string HEADER =
    "kind\treals[0]\treals[1]\treals[2]\treals[3]\treals[4]\treals[5]\treflectance[0]\treflectance[1]\treflectance[2]"
    "\tdiffusion[0]\tdiffusion[1]\tdiffusion[2]\tluminance[0]\tluminance[1]\tluminance[2]";

static double from_bits(uint64_t bits)
{
    double v;
    memcpy(&v, &bits, 8);
    return v;
}

static uint64_t bits_of(double v)
{
    uint64_t bits;
    memcpy(&bits, &v, 8);
    return bits;
}

// ------------------------------------------------------------ reading back

// The listing's spelling of a real, read back to its bits; false when the
// text is no such spelling.
static bool parse_real(const std::string& text, uint64_t* bits)
{
    bool negative = !text.empty() && text[0] == '-';
    std::string rest = text.substr(negative ? 1 : 0);
    uint64_t sign = negative ? 1ull << 63 : 0;
    if (rest == "nan") {
        *bits = sign | 0x7ff8000000000000ull;
        return true;
    }
    if (rest.compare(0, 6, "nan(0x") == 0 && rest.back() == ')') {
        std::string hex = rest.substr(6, rest.size() - 7);
        char* end;
        uint64_t fraction = strtoull(hex.c_str(), &end, 16);
        if (hex.empty() || *end || fraction == 0 || fraction >> 52) return false;
        *bits = sign | 0x7ff0000000000000ull | fraction;
        return true;
    }
    char* end;
    double v = strtod(text.c_str(), &end);
    if (text.empty() || *end) return false;
    *bits = bits_of(v);
    return true;
}

// The significant digits of a decimal spelling.
static int significant_digits(const std::string& text)
{
    std::string digits;
    for (char c : text.substr(0, text.find('e')))
        if (isdigit((unsigned char)c)) digits += c;
    size_t first = digits.find_first_not_of('0'), last = digits.find_last_not_of('0');
    return first == std::string::npos ? 1 : (int)(last - first + 1);
}

// A decimal with one digit fewer that reads back to the same value would
// make the spelling not the shortest.
static bool one_digit_fewer_reads_back(double v, int digits)
{
    if (digits < 2) return false;
    char text[64];
    snprintf(text, sizeof text, "%.*e", digits - 2, v);
    return bits_of(strtod(text, nullptr)) == bits_of(v);
}

static uint32_t bitwise_crc32(const std::string& bytes)
{
    uint32_t crc = 0xffffffffu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (crc & 1 ? 0xEDB88320u : 0);
    }
    return ~crc;
}

static std::vector<std::string> split(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep)) parts.push_back(part);
    if (!s.empty() && s.back() == sep) parts.push_back("");
    return parts;
}

static std::string hex_of(const std::string& bytes)
{
    std::string hex;
    char two[3];
    for (unsigned char b : bytes) {
        snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}

static std::string tail_line(const std::string& bytes)
{
    char crc[9];
    snprintf(crc, sizeof crc, "%08x", bitwise_crc32(bytes));
    return "tail\t" + std::to_string(bytes.size()) + " bytes\tcrc32 " + crc;
}

static std::string remainder_line(const std::string& bytes)
{
    char crc[9];
    snprintf(crc, sizeof crc, "%08x", bitwise_crc32(bytes));
    return "remainder\t" + std::to_string(bytes.size()) + " bytes\tcrc32 " + crc + "\t" + hex_of(bytes);
}

// A record line read back into the record's 68 bytes; a failure names the
// column that did not read.
static std::string record_from_line(const std::string& line, std::string* failure)
{
    std::vector<std::string> cells = split(line, '\t');
    if (cells.size() != 16) {
        *failure = "has " + std::to_string(cells.size()) + " cells";
        return "";
    }
    std::string bytes(68, '\0');
    char* end;
    unsigned long kind = cells[0] == "PLANE" ? 2 : cells[0] == "SPHERE" ? 1 : strtoul(cells[0].c_str(), &end, 10);
    bool named = cells[0] == "PLANE" || cells[0] == "SPHERE";
    if (!named && (cells[0].empty() || *end || kind > 65535 || kind == 1 || kind == 2 || !isdigit(cells[0][0])))
        *failure = "kind " + cells[0];
    uint16_t k = (uint16_t)kind;
    memcpy(&bytes[0], &k, 2);
    for (int i = 0; i < 6; i++) {
        uint64_t bits;
        if (!parse_real(cells[1 + i], &bits)) *failure = "real " + cells[1 + i];
        double v = from_bits(bits);
        if (std::isfinite(v) && one_digit_fewer_reads_back(v, significant_digits(cells[1 + i])))
            *failure = "not the shortest: " + cells[1 + i];
        memcpy(&bytes[2 + 8 * i], &bits, 8);
    }
    for (int i = 0; i < 9; i++) {
        long v = strtol(cells[7 + i].c_str(), &end, 10);
        if (cells[7 + i].empty() || *end || v < -32768 || v > 32767) *failure = "integer " + cells[7 + i];
        int16_t s = (int16_t)v;
        memcpy(&bytes[50 + 2 * i], &s, 2);
    }
    return bytes;
}

// ---------------------------------------------------------------- fixtures

static std::string reals_record(uint16_t kind, std::initializer_list<uint64_t> bits, std::vector<int16_t> ints = {})
{
    RecordValues v = {kind, {}, {}};
    int i = 0;
    for (uint64_t b : bits) v.reals[i++] = from_bits(b);
    for (size_t j = 0; j < ints.size(); j++) v.integers[j] = ints[j];
    return record_bytes(v);
}

static std::string doubles_record(uint16_t kind, std::initializer_list<double> reals, std::vector<int16_t> ints = {})
{
    RecordValues v = {kind, {}, {}};
    int i = 0;
    for (double r : reals) v.reals[i++] = r;
    for (size_t j = 0; j < ints.size(); j++) v.integers[j] = ints[j];
    return record_bytes(v);
}

struct Fixture {
    const char* name;
    std::string bytes;
};

static std::vector<Fixture> fixtures()
{
    std::string every_kind;
    for (uint16_t kind : {0, 1, 2, 3, 255, 256, 257, 258, 513, 0x8002, 65535}) every_kind += other(kind, kind);
    return {
        {"the sample scene", read_file(KELMO_SOURCE_DIR "/examples/scene.obj")},
        {"an empty file", ""},
        {"every kind", every_kind},
        {"signed zeros, infinities, NaNs",
         reals_record(PLANE, {0x8000000000000000, 0, 0x7ff0000000000000, 0xfff0000000000000, 0x7ff8000000000000,
                              0xfff8000000000000}) +
             reals_record(SPHERE, {0x7ff8000000000123, 0x7ff0000000000001, 0xfff4000000000000, 0x7fffffffffffffff,
                                   0xffffffffffffffff, 0xfff8000000000001})},
        {"huge, tiny, subnormal",
         doubles_record(PLANE, {1e300, -1e300, DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN}, {-32768, 32767, -1, 0, 1, 100, 255, 256, -256}) +
             doubles_record(SPHERE, {5e-324, -5e-324, from_bits(0x000fffffffffffff), 1e21, 1e-7, 123456789012345680.0}) +
             doubles_record(SPHERE, {0.1, 1.0 / 3, -2.5, 100, 9007199254740993.0, 0.30000000000000004})},
        {"a remainder after two records", sample_scene().substr(0, 2 * 68) + noise(5, 1)},
        {"a remainder and no record", noise(67, 2)},
        {"a remainder of zeros", plane(1) + std::string(30, '\0')},
        {"90 records of noise", noise(6120, 3)},
        {"a full table, then a tail", planes(90) + noise(1000, 4)},
        {"one byte beyond the table", noise(6121, 5)},
        {"noise with a long tail", noise(6120 + 200000, 6)},
    };
}

// ------------------------------------------------------------------- tests

TEST(Listing, EveryValueReadsBackToTheFilesBits)
{
    std::string dir = temp_dir(), path = dir + "/scene.obj";
    RunOptions nobody;  // a file nobody may only read is listed: nothing opens it for writing
    nobody.as_nobody = true;
    nobody.capture_stderr = true;
    for (const Fixture& f : fixtures()) {
        write_file(path, f.bytes);
        chmod(path.c_str(), 0444);
        struct stat before, after;
        stat(path.c_str(), &before);
        RunResult r = run_kelmo({"--list", path}, "y " ESC "y", nobody);
        stat(path.c_str(), &after);
        EXPECT_EQ(r.status, 0) << f.name;
        EXPECT_EQ(r.err, "") << f.name;
        EXPECT_EQ(read_file(path), f.bytes) << f.name;
        EXPECT_TRUE(after.st_mtim.tv_sec == before.st_mtim.tv_sec && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec &&
                    after.st_ctim.tv_sec == before.st_ctim.tv_sec && after.st_ctim.tv_nsec == before.st_ctim.tv_nsec)
            << f.name << ": the file's inode was changed";

        std::vector<std::string> lines = split(r.out, '\n');
        ASSERT_FALSE(lines.empty()) << f.name;
        EXPECT_EQ(lines.back(), "") << f.name << ": the last line ends";
        lines.pop_back();
        ASSERT_FALSE(lines.empty()) << f.name;
        EXPECT_EQ(lines[0], HEADER) << f.name;
        size_t loaded = std::min(f.bytes.size(), (size_t)LOAD_MAX), records = loaded / 68;
        std::vector<std::string> expected_rest;
        if (loaded % 68) expected_rest.push_back(remainder_line(f.bytes.substr(records * 68, loaded % 68)));
        if (f.bytes.size() > (size_t)LOAD_MAX) expected_rest.push_back(tail_line(f.bytes.substr(LOAD_MAX)));
        ASSERT_EQ(lines.size(), 1 + records + expected_rest.size()) << f.name;
        for (size_t i = 0; i < records; i++) {
            std::string failure;
            std::string bytes = record_from_line(lines[1 + i], &failure);
            EXPECT_EQ(failure, "") << f.name << ", record " << i << ": " << lines[1 + i];
            EXPECT_EQ(hex_of(bytes), hex_of(f.bytes.substr(i * 68, 68))) << f.name << ", record " << i << ": " << lines[1 + i];
        }
        for (size_t i = 0; i < expected_rest.size(); i++)
            EXPECT_EQ(lines[1 + records + i], expected_rest[i]) << f.name;
    }
    remove_tree(dir);
}

// From a pipe (a script of up to 60000 bytes comes on one) the tail is what
// comes after the first 6120 bytes, to the end.
TEST(Listing, APipeIsListedAsTheFileWouldBe)
{
    std::string dir = temp_dir(), path = dir + "/scene.obj";
    for (const std::string& bytes : {noise(6120 + 50000, 12), sample_scene() + noise(9, 13), std::string()}) {
        write_file(path, bytes);
        RunResult from_file = run_kelmo({"--list", path}, "");
        RunResult from_pipe = run_kelmo({"--list", "/dev/stdin"}, bytes);
        EXPECT_EQ(from_pipe.status, 0);
        EXPECT_EQ(from_pipe.out, from_file.out);
    }
    remove_tree(dir);
}

// The spelling each kind of value gets, as README and the manual describe it.
TEST(Listing, SpellingOfReals)
{
    struct Case {
        uint64_t bits;
        const char* text;
    } cases[] = {
        {0x0000000000000000, "0"},
        {0x8000000000000000, "-0"},
        {0x7ff0000000000000, "inf"},
        {0xfff0000000000000, "-inf"},
        {0x7ff8000000000000, "nan"},                    // the default quiet NaN
        {0xfff8000000000000, "-nan"},
        {0x7ff0000000000001, "nan(0x1)"},               // signalling: the quiet bit is clear
        {0x7ff8000000000123, "nan(0x8000000000123)"},   // quiet, with a payload
        {0xfff4000000000000, "-nan(0x4000000000000)"},
        {0xffffffffffffffff, "-nan(0xfffffffffffff)"},
        {bits_of(0.1), "0.1"},
        {bits_of(-2.5), "-2.5"},
        {bits_of(100), "100"},
        {bits_of(1.0 / 3), "0.3333333333333333"},
        {bits_of(1e300), "1e+300"},
        {bits_of(1e21), "1e+21"},
        {bits_of(1e-7), "1e-7"}, {bits_of(1e-6), "0.000001"}, {bits_of(1.5e-6), "0.0000015"}, {bits_of(123.456), "123.456"}, {bits_of(1e20), "100000000000000000000"}, {bits_of(92515900686262128.0), "92515900686262130"},
        {bits_of(5e-324), "5e-324"},
        {bits_of(DBL_MAX), "1.7976931348623157e+308"},
        {bits_of(-DBL_MIN), "-2.2250738585072014e-308"},
    };
    for (const Case& c : cases) {
        char text[REAL_TEXT_MAX];
        int n = real_text(from_bits(c.bits), text);
        EXPECT_STREQ(text, c.text) << std::hex << c.bits;
        EXPECT_EQ(n, (int)strlen(c.text));
        uint64_t back;
        EXPECT_TRUE(parse_real(text, &back) && back == c.bits) << text;
    }
}

// Bit patterns of every kind, many: each spelling reads back, and no
// decimal with a digit fewer would.
TEST(Listing, RandomBitsReadBackFromTheShortestSpelling)
{
    const std::string bits = noise(8 * 200000, 11);
    for (size_t at = 0; at < bits.size(); at += 8) {
        uint64_t b;
        memcpy(&b, &bits[at], 8);
        double v = from_bits(b);
        char text[REAL_TEXT_MAX];
        real_text(v, text);
        uint64_t back = 0;
        ASSERT_TRUE(parse_real(text, &back)) << text;
        ASSERT_EQ(back, b) << text;
        if (std::isfinite(v)) {
            ASSERT_FALSE(one_digit_fewer_reads_back(v, significant_digits(text))) << text;
        }
    }
}

TEST(Listing, Crc32IsZipsAndCarriesOverPieces)
{
    const std::string check = "123456789", bytes = noise(100000, 9);
    EXPECT_EQ(crc32_update(0, (const uint8_t*)check.data(), 9), 0xcbf43926u);
    EXPECT_EQ(bitwise_crc32(check), 0xcbf43926u);
    uint32_t crc = 0;
    for (size_t at = 0; at < bytes.size(); at += 777)
        crc = crc32_update(crc, (const uint8_t*)bytes.data() + at, (long long)std::min<size_t>(777, bytes.size() - at));
    EXPECT_EQ(crc, bitwise_crc32(bytes));
}

TEST(Listing, WhatCannotBeReadSaysWhyOnStandardError)
{
    std::string dir = temp_dir(), locked = dir + "/locked.obj", sub = dir + "/sub";
    write_file(locked, plane(1));
    chmod(locked.c_str(), 0000);
    mkdir(sub.c_str(), 0755);
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir + "/missing.obj", "No such file or directory"},
        {dir + "/no/such/dir.obj", "No such file or directory"},
        {locked, "Permission denied"},
        {sub, "Is a directory"},
        {"", "No such file or directory"},
    };
    RunOptions nobody;
    nobody.as_nobody = true;
    nobody.capture_stderr = true;
    for (const Case& c : cases) {
        RunResult r = run_kelmo({"--list", c.path}, "", nobody);
        EXPECT_EQ(r.status, 1) << c.path;
        EXPECT_EQ(r.out, "") << c.path;
        EXPECT_EQ(r.err, "kelmo: " + c.path + ": " + c.reason + "\n") << c.path;
    }
    EXPECT_FALSE(file_exists(dir + "/missing.obj"));
    remove_tree(dir);
}
