// kelmo --list: every value read back from the listing is the file's own
// bits, whatever the file holds; the file is only read.
#include <gtest/gtest.h>

#include <charconv>
#include <cfloat>
#include <cmath>
#include <random>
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

// ------------------------------------------------- the rule, worked out exactly

// Natural numbers in base 10^9, least significant limb first: just enough
// arithmetic to write out a double's exact value, m x 2^q, digit by digit.
using Natural = std::vector<uint64_t>;
constexpr uint64_t LIMB = 1000000000;

static Natural natural(uint64_t v)
{
    Natural n;
    do {
        n.push_back(v % LIMB);
        v /= LIMB;
    } while (v);
    return n;
}

static Natural times(const Natural& a, const Natural& b)
{
    Natural r(a.size() + b.size() + 1, 0);
    for (size_t i = 0; i < a.size(); i++) {
        uint64_t carry = 0;
        for (size_t j = 0; j < b.size() || carry; j++) {
            uint64_t x = r[i + j] + (j < b.size() ? a[i] * b[j] : 0) + carry;  // < 10^18 + 2 x 10^9
            r[i + j] = x % LIMB;
            carry = x / LIMB;
        }
    }
    while (r.size() > 1 && r.back() == 0) r.pop_back();
    return r;
}

static std::string decimal(const Natural& n)
{
    std::string s = std::to_string(n.back());
    char limb[16];
    for (size_t i = n.size() - 1; i-- > 0;) {
        snprintf(limb, sizeof limb, "%09llu", (unsigned long long)n[i]);
        s += limb;
    }
    return s;
}

// 2^k and 5^k, made once: every double is m x 2^q with q >= -1074.
static const Natural& power(uint64_t base, int k)
{
    static std::vector<Natural> twos{natural(1)}, fives{natural(1)};
    std::vector<Natural>& table = base == 2 ? twos : fives;
    while ((int)table.size() <= k) table.push_back(times(table.back(), natural(base)));
    return table[k];
}

constexpr uint64_t SIGN = 1ull << 63, FRACTION = (1ull << 52) - 1;

// |v| = DIGITS x 10^shift exactly (DIGITS an integer without leading zeros):
// m x 2^q as it is when q >= 0, else as m x 5^-q x 10^q.
static void exact_value(double v, std::string* digits, int* shift)
{
    uint64_t bits = bits_of(v) & ~SIGN, field = bits >> 52, m = bits & FRACTION;
    if (field) m |= 1ull << 52;
    int q = (int)(field ? field : 1) - 1075;
    *digits = decimal(times(natural(m), q >= 0 ? power(2, q) : power(5, -q)));
    *shift = q >= 0 ? 0 : q;
}

static bool reads_back(uint64_t digits, int exponent, double magnitude)
{
    std::string text = std::to_string(digits) + "e" + std::to_string(exponent);
    return bits_of(strtod(text.c_str(), nullptr)) == bits_of(magnitude);
}

// The sign of 2 x 0.FRACTION - k.
static int twice_fraction_against(long long k, const std::string& fraction)
{
    bool zero = fraction.find_first_not_of('0') == std::string::npos;
    if (k <= 0) return zero && k == 0 ? 0 : 1;
    if (k >= 2) return -1;
    if (zero || fraction[0] < '5') return -1;
    if (fraction[0] > '5') return 1;
    return fraction.find_first_not_of('0', 1) == std::string::npos ? 0 : 1;
}

// Which of two candidates lies nearer the value BELOW + 0.FRACTION (all in
// units of the last digit): < 0 a, 0 neither, > 0 b.
static int nearer(uint64_t a, uint64_t b, uint64_t below, const std::string& fraction)
{
    if (a <= below && b <= below) return (a < b) - (a > b);
    if (a > below && b > below) return (a > b) - (a < b);
    if (a > below) return -nearer(b, a, below, fraction);
    // (below - a) + F against (b - below) - F
    return twice_fraction_against((long long)(b - below) - (long long)(below - a), fraction);
}

// |value| = 0.DIGITS x 10^point, DIGITS without a trailing zero ("0" for zero).
struct Decimal {
    std::string digits;
    int point;
    bool operator==(const Decimal& o) const { return digits == o.digits && point == o.point; }
};

static Decimal decimal_of(uint64_t integer, int exponent)  // integer x 10^exponent
{
    std::string d = std::to_string(integer);
    int point = exponent + (int)d.size();
    d.erase(std::max<size_t>(1, d.find_last_not_of('0') + 1));
    return {d, point};
}

// From the exact value, length by length: the candidates of n significant
// digits are the multiples of 10^(L-n+1) from 10^L to 10^(L+1), L the
// place of the leading digit (any other decimal of n digits lies beyond
// one of those two ends, and what strtod reads back to one double is an
// interval, so it reads back only if that end does, which is nearer).
// Walking away from the value on each side until a candidate does not
// read back gives every one that does; the first length with any gives
// the nearest of them, ties to the even last digit.
static Decimal fewest_digits(double magnitude)
{
    if (magnitude == 0) return {"0", 1};
    std::string exact;
    int shift;
    exact_value(magnitude, &exact, &shift);
    int leading = (int)exact.size() - 1 + shift;
    uint64_t lowest = 1;
    for (int n = 1; n <= 17; n++, lowest *= 10) {
        std::string head = (exact + std::string(n, '0')).substr(0, n);
        std::string fraction = exact.size() > (size_t)n ? exact.substr(n) : "";
        uint64_t below = std::stoull(head);  // value = below + 0.fraction units
        int unit = leading - n + 1;
        std::vector<uint64_t> found;
        for (uint64_t c = below; c >= lowest && reads_back(c, unit, magnitude); c--) found.push_back(c);
        for (uint64_t c = below + 1; c <= 10 * lowest && reads_back(c, unit, magnitude); c++) found.push_back(c);
        if (found.empty()) continue;
        uint64_t best = found[0];
        for (uint64_t c : found) {
            int side = nearer(best, c, below, fraction);
            if (side > 0 || (side == 0 && c % 2 == 0)) best = c;
        }
        return decimal_of(best, unit);
    }
    ADD_FAILURE() << "no 17 digits read back to " << std::hexfloat << magnitude;
    return {"", 0};
}

// The C++ library's shortest scientific digits, where it has them for
// doubles: a second opinion on the reference, by another method (Ryu).
static bool library_digits(double magnitude, Decimal* d)
{
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    char text[64];
    std::to_chars_result r = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
    *r.ptr = '\0';
    const char* e = strchr(text, 'e');
    std::string digits;
    for (const char* p = text; p < e; p++)
        if (*p != '.') digits += *p;
    *d = decimal_of(std::stoull(digits), atoi(e + 1) - (int)digits.size() + 1);
    return true;
#else
    (void)magnitude;
    (void)d;
    return false;
#endif
}

// README's layout of the digits: a plain decimal from 1e-6 up to below 1e21
// (zeros filling up to the point), else d.ddde+N or d.ddde-N.
static std::string laid_out(bool negative, const Decimal& d)
{
    std::string s = negative ? "-" : "";
    const std::string& g = d.digits;
    int k = (int)g.size(), p = d.point;
    if (g == "0") return s + "0";
    if (-5 <= p && p <= 21) {
        if (p >= k) return s + g + std::string(p - k, '0');
        if (p > 0) return s + g.substr(0, p) + "." + g.substr(p);
        return s + "0." + std::string(-p, '0') + g;
    }
    s += g.substr(0, 1);
    if (k > 1) s += "." + g.substr(1);
    return s + (p - 1 < 0 ? "e-" : "e+") + std::to_string(std::abs(p - 1));
}

// The listing's text for a real, by the rule, worked out without the
// listing's code; DIGITS, when given, gets the digits of a finite one.
static std::string expected_text(uint64_t bits, Decimal* digits = nullptr)
{
    std::string sign = bits & SIGN ? "-" : "";
    uint64_t fraction = bits & FRACTION;
    if ((bits >> 52 & 0x7ff) != 0x7ff) {
        Decimal d = fewest_digits(from_bits(bits & ~SIGN));
        if (digits) *digits = d;
        return laid_out(bits & SIGN, d);
    }
    if (fraction == 0) return sign + "inf";
    if (fraction == 1ull << 51) return sign + "nan";
    char nan[32];
    snprintf(nan, sizeof nan, "nan(0x%llx)", (unsigned long long)fraction);
    return sign + nan;
}

// What is wrong with real_text's spelling of BITS, or "": it must be the
// rule's, as long as it says, and read back; and the C++ library, where it
// can, must find the same digits as the reference.
static std::string spelling_failure(uint64_t bits)
{
    char text[REAL_TEXT_MAX];
    int n = real_text(from_bits(bits), text);
    Decimal digits{"", 0}, library{"", 0};
    std::string expected = expected_text(bits, &digits);
    char hex[24];
    snprintf(hex, sizeof hex, "%016llx", (unsigned long long)bits);
    uint64_t back = 0;
    if (text != expected) return std::string(hex) + ": " + text + ", not " + expected;
    if (n != (int)strlen(text) || n >= REAL_TEXT_MAX) return std::string(hex) + ": the length " + std::to_string(n);
    if (!parse_real(text, &back) || back != bits) return std::string(hex) + ": " + text + " does not read back";
    double magnitude = from_bits(bits & ~SIGN);
    if (std::isfinite(magnitude) && magnitude != 0 && library_digits(magnitude, &library) && !(library == digits))
        return std::string(hex) + ": the C++ library's digits are " + library.digits;
    return "";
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
        else if (cells[1 + i] != expected_text(bits))
            *failure = "not the rule's spelling: " + cells[1 + i] + ", not " + expected_text(bits);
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

// The spelling each kind of value gets, as README and the manual describe
// it; the reference of the rule spells them so too.
// The header and the records come out as soon as they are read, before
// the tail ends: from a pipe whose writer stays open, and from a device
// whose tail never ends.
TEST(Listing, TheRecordsComeOutBeforeTheTailEnds)
{
    std::string dir = temp_dir(), path = dir + "/scene.obj";
    const std::string first = planes(90) + noise(500, 14), later = noise(70000, 15);
    write_file(path, first + later);
    const std::string whole = run_kelmo({"--list", path}, "").out;
    const std::string records = whole.substr(0, whole.rfind("tail\t"));
    ASSERT_EQ(records.substr(0, HEADER.size()), HEADER);
    RunResult piped = run_kelmo_steps({"--list", "/dev/stdin"}, {{"", nullptr, first}, {records, nullptr, later}});
    EXPECT_TRUE(piped.missing.empty()) << "the records did not come while the pipe was open; " << piped.out.size()
                                       << " bytes came, not " << records.size();
    EXPECT_EQ(piped.status, 0);
    EXPECT_TRUE(piped.out == whole) << "a pipe's listing is not the file's";

    std::string zeros = HEADER + "\n";
    for (int i = 0; i < 90; i++) zeros += "0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\n";
    RunResult endless = run_kelmo_steps({"--list", "/dev/zero"}, {{zeros, [](pid_t pid) { kill(pid, SIGTERM); }, ""}});
    EXPECT_TRUE(endless.missing.empty()) << "the records of zeros did not come; " << endless.out.size() << " bytes came";
    EXPECT_TRUE(endless.out == zeros) << endless.out;
    remove_tree(dir);
}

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
        {0x7ff8000000000000, "nan"},  // the default quiet NaN
        {0xfff8000000000000, "-nan"},
        {0x7ff0000000000001, "nan(0x1)"},  // signalling: the quiet bit is clear
        {0x7ff8000000000123, "nan(0x8000000000123)"},  // quiet, with a payload
        {0xfff4000000000000, "-nan(0x4000000000000)"},
        {0xffffffffffffffff, "-nan(0xfffffffffffff)"},
        {bits_of(0.1), "0.1"},
        {bits_of(-2.5), "-2.5"},
        {bits_of(100), "100"},
        {bits_of(1.0 / 3), "0.3333333333333333"},
        {bits_of(123.456), "123.456"},
        // either side of the plain layout
        {bits_of(1e300), "1e+300"},
        {0x444b1ae4d6e2ef51, "1.0000000000000001e+21"},  // the next after 1e21
        {bits_of(1e21), "1e+21"},
        {0x444b1ae4d6e2ef4f, "999999999999999900000"},  // the last before 1e21
        {bits_of(1e20), "100000000000000000000"},
        {bits_of(92515900686262128.0), "92515900686262130"},  // zeros fill up to the point
        {0x3eb0c6f7a0b5ed8e, "0.0000010000000000000002"},  // the next after 1e-6
        {bits_of(1e-6), "0.000001"},
        {0x3eb0c6f7a0b5ed8c, "9.999999999999997e-7"},  // the last before 1e-6
        {bits_of(1e-7), "1e-7"},
        {bits_of(1.5e-6), "0.0000015"},
        {bits_of(-1.2345678901234567e-6), "-0.0000012345678901234567"},  // the longest
        {bits_of(5e-324), "5e-324"},
        {bits_of(DBL_MAX), "1.7976931348623157e+308"},
        {bits_of(-DBL_MIN), "-2.2250738585072014e-308"},
        // Powers of two whose correctly rounded digits at the fewest length
        // fall in the narrow gap below and do not read back, while one unit
        // more in the last digit does.
        {0x3e70000000000000, "5.960464477539063e-8"},  // 2^-24 = 5.9604644775390625e-8
        {0xbe70000000000000, "-5.960464477539063e-8"},
        {bits_of(7.1202363472230444e-307), "7.120236347223045e-307"},  // 2^-1017
        {0x0100000000000000, "7.291122019556398e-304"},  // 2^-1007
        {0x3d30000000000000, "5.684341886080802e-14"},  // 2^-44
        {0x4580000000000000, "6.189700196426902e+26"},  // 2^89
        {0xfcf0000000000000, "-6.386688990511104e+293"},  // -2^976, the largest of them
    };
    for (const Case& c : cases) {
        char text[REAL_TEXT_MAX];
        errno = EDOM;  // strtod's ERANGE, for the candidates out of range, stays inside
        int n = real_text(from_bits(c.bits), text);
        EXPECT_EQ(errno, EDOM) << std::hex << c.bits;
        EXPECT_STREQ(text, c.text) << std::hex << c.bits;
        EXPECT_EQ(n, (int)strlen(c.text));
        EXPECT_EQ(expected_text(c.bits), c.text) << std::hex << c.bits;
        uint64_t back;
        EXPECT_TRUE(parse_real(text, &back) && back == c.bits) << text;
    }
}

// Every power of two, normal and subnormal, of either sign: where the
// correctly rounded digits most often fail to read back, the gap below a
// power of two being half the gap above it.
TEST(Listing, EveryPowerOfTwoHasTheFewestDigitsNearestItsValue)
{
    int checked = 0, wrong = 0;
    for (int q = -1074; q <= 1023; q++) {
        uint64_t magnitude = q >= -1022 ? (uint64_t)(q + 1023) << 52 : 1ull << (q + 1074);
        for (uint64_t sign : {uint64_t(0), SIGN}) {
            std::string failure = spelling_failure(sign | magnitude);
            checked++;
            if (failure.empty()) continue;
            if (++wrong <= 10) ADD_FAILURE() << "2^" << q << ": " << failure;
        }
    }
    EXPECT_EQ(checked, 2 * 2098);
    EXPECT_EQ(wrong, 0) << "of " << checked;
}

// Random bit patterns of every kind, 100,000 of them.
TEST(Listing, RandomBitsOfEveryKindHaveTheFewestDigitsNearestTheirValue)
{
    std::mt19937_64 random(20261225);
    auto low_bits = [&](int most) { return random() & ((1ull << (random() % (most + 1))) - 1); };
    auto near = [&](uint64_t bits, int most) {  // within 2^most steps either side, either sign
        uint64_t step = low_bits(most);
        return (random() & SIGN) | (random() & 1 ? bits + step : bits - step);
    };
    auto with_exponent = [&](uint64_t field) { return (random() & (SIGN | FRACTION)) | field << 52; };
    struct Kind {
        const char* name;
        std::function<uint64_t()> bits;
    } kinds[] = {
        {"any bits", [&] { return random(); }},
        {"subnormal", [&] { return with_exponent(0); }},
        {"zeros and the smallest subnormals", [&] { return (random() & SIGN) | low_bits(20); }},
        {"either side of the smallest normal", [&] { return near(bits_of(DBL_MIN), 30); }},
        {"the largest finite", [&] { return (random() & SIGN) | (bits_of(DBL_MAX) ^ low_bits(52)); }},
        {"near 1e-6", [&] { return near(bits_of(1e-6), 45); }},
        {"near 1e21", [&] { return near(bits_of(1e21), 45); }},
        {"near a power of ten",
         [&] { return near(bits_of(strtod(("1e" + std::to_string((int)(random() % 632) - 323)).c_str(), nullptr)), 8); }},
        {"few bits: whole numbers and short fractions",
         [&] { return with_exponent(1023 - 60 + random() % 150) & ~((1ull << (32 + random() % 21)) - 1); }},
        {"infinities and NaNs", [&] { return (random() & SIGN) | 0x7ffull << 52 | (random() % 4 ? low_bits(52) : 1ull << 51); }},
    };
    int total = 0;
    for (const Kind& kind : kinds) {
        int wrong = 0;
        for (int i = 0; i < 10000; i++, total++) {
            std::string failure = spelling_failure(kind.bits());
            if (failure.empty()) continue;
            if (++wrong <= 5) ADD_FAILURE() << kind.name << ": " << failure;
        }
        EXPECT_EQ(wrong, 0) << kind.name << ", of 10000";
    }
    EXPECT_EQ(total, 100000);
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
