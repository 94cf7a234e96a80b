#include "model/real_text.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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
