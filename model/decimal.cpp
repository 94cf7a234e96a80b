/*
 * Works in decimal on digit arrays held lowest digit first, so that a digit's index plus the
 * exponent is its power of ten. Text is read into that form, added, multiplied or rounded there,
 * and written out again as digits with an exponent. New values pass through trim, so zero is a
 * count of 0 with no sign, whatever exponent is left. Sums and products clear r before reading the
 * operands, so r must be neither a nor b.
 */
#include "model/decimal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Zeros at the top take no room; zero has no sign.
static void trim(Decimal& d)
{
    while (d.count > 0 && d.digits[d.count - 1] == 0) d.count--;
    if (d.count == 0) d.negative = false;
}

bool decimal_read(const char* text, Decimal& d)
{
    memset(&d, 0, sizeof d);
    const char* p = text;
    if (*p == '-') d.negative = true, p++;
    // Digits are read top first, then turned round.
    int count = 0, after_point = 0;
    bool point = false, any = false;
    for (; is_digit(*p) || (*p == '.' && !point); p++) {
        if (*p == '.') {
            point = true;
            continue;
        }
        any = true;
        // Leading and trailing zeros take room here too, since trim runs only after the whole text
        // is read.
        if (count == DECIMAL_DIGITS) return false;
        d.digits[count++] = (uint8_t)(*p - '0');
        after_point += point;
    }
    int exponent = 0;
    if (any && (*p == 'e' || *p == 'E')) {
        char* end;
        exponent = (int)strtol(p + 1, &end, 10);
        p = end;
    }
    if (!any || *p != '\0') return false;
    for (int i = 0; i < count / 2; i++) {
        uint8_t top = d.digits[i];
        d.digits[i] = d.digits[count - 1 - i];
        d.digits[count - 1 - i] = top;
    }
    d.count = (int16_t)count;
    // "12.50" gives the digits 1250 with two after the point, so the exponent is -2; only zeros at
    // the top are trimmed, and the low one stays.
    d.exponent = (int16_t)(exponent - after_point);
    trim(d);
    return true;
}

// The digit of d that stands for 10^place.
static int digit_at(const Decimal& d, int place)
{
    int i = place - d.exponent;
    return i >= 0 && i < d.count ? d.digits[i] : 0;
}

// |a| against |b|: negative, zero or positive.
static int compare_magnitudes(const Decimal& a, const Decimal& b, int low, int high)
{
    for (int place = high; place >= low; place--) {
        int diff = digit_at(a, place) - digit_at(b, place);
        if (diff) return diff;
    }
    return 0;
}

// Zero counts as place 0, so its leftover exponent can't widen the span of a sum.
static int lowest_place(const Decimal& d) { return d.count ? d.exponent : 0; }
static int highest_place(const Decimal& d) { return d.count ? d.exponent + d.count - 1 : 0; }

bool decimal_add(const Decimal& a, const Decimal& b, Decimal& r)
{
    int low = lowest_place(a) < lowest_place(b) ? lowest_place(a) : lowest_place(b);
    // One place more than either operand has, for the last carry.
    int high = (highest_place(a) > highest_place(b) ? highest_place(a) : highest_place(b)) + 1;
    if (high - low + 1 > DECIMAL_DIGITS) return false;
    // The larger magnitude first: a difference then never borrows past the top.
    bool swap = a.negative != b.negative && compare_magnitudes(a, b, low, high) < 0;
    const Decimal& big = swap ? b : a;
    const Decimal& small = swap ? a : b;
    int sign = a.negative == b.negative ? 1 : -1;
    memset(&r, 0, sizeof r);
    r.negative = big.negative;
    r.exponent = (int16_t)low;
    int carry = 0;
    for (int place = low; place <= high; place++) {
        int v = digit_at(big, place) + sign * digit_at(small, place) + carry;
        // v runs from -10 to 19. In 12 - 5 the units give -3: carry -1, digit 7; the tens then
        // give 1 - 1 = 0, which trim removes.
        carry = v < 0 ? -1 : v / 10;
        r.digits[place - low] = (uint8_t)(v - 10 * carry);
    }
    r.count = (int16_t)(high - low + 1);
    trim(r);
    return true;
}

bool decimal_multiply(const Decimal& a, const Decimal& b, Decimal& r)
{
    memset(&r, 0, sizeof r);
    if (a.count + b.count > DECIMAL_DIGITS) return false;
    r.negative = a.negative != b.negative;
    r.exponent = (int16_t)(a.exponent + b.exponent);
    r.count = (int16_t)(a.count + b.count);
    for (int i = 0; i < a.count; i++) {
        int carry = 0;
        for (int j = 0; j < b.count; j++) {
            int v = r.digits[i + j] + a.digits[i] * b.digits[j] + carry;
            r.digits[i + j] = (uint8_t)(v % 10);
            carry = v / 10;
        }
        // Row i is the first to reach digit i + b.count, still 0 here, so the carry, at most 9,
        // settles there.
        for (int k = i + b.count; carry; k++) {
            int v = r.digits[k] + carry;
            r.digits[k] = (uint8_t)(v % 10);
            carry = v / 10;
        }
    }
    trim(r);
    return true;
}

void decimal_round(Decimal& d)
{
    if (d.exponent >= 0 || d.count == 0) return;
    int drop = -d.exponent;
    // The highest dropped digit decides; with drop beyond count that digit is a zero, as in 0.05.
    bool up = drop <= d.count && d.digits[drop - 1] >= 5;
    int kept = d.count > drop ? d.count - drop : 0;
    memmove(d.digits, d.digits + (d.count > drop ? drop : d.count), (size_t)kept);
    d.count = (int16_t)kept;
    d.exponent = 0;
    for (int i = 0; up; i++) {
        // 9.5 keeps 9, which turns to 0 and carries into a new top digit: 10. There is room, as
        // rounding up means at least one digit was dropped.
        if (i == d.count) d.digits[d.count++] = 0;
        up = ++d.digits[i] == 10;
        if (up) d.digits[i] = 0;
    }
    trim(d);
}

void decimal_text(const Decimal& d, char text[DECIMAL_TEXT_MAX])
{
    int n = 0;
    if (d.negative) text[n++] = '-';
    if (d.count == 0) text[n++] = '0';
    for (int i = d.count - 1; i >= 0; i--) text[n++] = (char)('0' + d.digits[i]);
    snprintf(text + n, (size_t)(DECIMAL_TEXT_MAX - n), "e%d", d.count ? d.exponent : 0);
}
