// Exact decimal arithmetic on values as the listing spells them, for the
// keys that change a value by another: a sum or a product is worked out
// digit by digit, and only its exact text is read back to a double, so
// that 0 + 0.1 + 0.1 + 0.1 reads back to what "0.3" does. Fixed buffers:
// nothing allocated.
#pragma once

#include <cstdint>

// Enough digits for the sum of any two finite doubles spelled in full
// (from 10^-340 to 10^308) and a product of 17 by 17 digits.
constexpr int DECIMAL_DIGITS = 700;
// A decimal's text: a sign, its digits, "e" and an exponent.
constexpr int DECIMAL_TEXT_MAX = DECIMAL_DIGITS + 16;

struct Decimal {
    bool negative;
    int16_t exponent;  // of the lowest digit
    int16_t count;     // digits in use; none for zero
    uint8_t digits[DECIMAL_DIGITS];  // lowest first
};

// A plain decimal, or one with an exponent ("-12.5", ".5", "5.", "1e+21",
// "5.960464477539063e-8"); false when it holds no digit or anything else.
bool decimal_read(const char* text, Decimal& d);
// r = a + b, r = a x b; false when the result has too many digits.
bool decimal_add(const Decimal& a, const Decimal& b, Decimal& r);
bool decimal_multiply(const Decimal& a, const Decimal& b, Decimal& r);
// To a whole number: to the nearest, halves away from zero.
void decimal_round(Decimal& d);
// "-DIGITSeEXPONENT", which strtod reads to the nearest double.
void decimal_text(const Decimal& d, char text[DECIMAL_TEXT_MAX]);
