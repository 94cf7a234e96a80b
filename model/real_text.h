// A real spelled so that it reads back to its bits: the listing's spelling,
// and the status line's.
#pragma once

// The longest spelling of a real: "-nan(0x" and 13 hex digits and ")", or a
// shortest round-trip decimal, which needs at most 25 characters
// ("-0.0000012345678901234567").
constexpr int REAL_TEXT_MAX = 32;

// The spelling of a real in a listing, with its length:
// - finite: the fewest significant digits that strtod reads back to the same
//   bits, of those the nearest the exact value (ties: the even last digit;
//   2^-24 is "5.960464477539063e-8", not its correctly rounded 16 digits,
//   which do not read back), as a plain decimal from 1e-6 up to below 1e21,
//   else with an exponent ("0.1", "-0", "200", "0.000001",
//   "92515900686262130", "1e+21", "1e-7", "5e-324");
// - infinite: "inf", "-inf";
// - NaN: "nan" or "-nan" for the default quiet NaN (fraction 0x8000000000000),
//   else "nan(0xF)" or "-nan(0xF)" with F the 52 fraction bits in lowercase hex,
//   the quiet bit included. (glibc's strtod reads this spelling but sets the
//   quiet bit, so a signalling NaN needs a reader that takes F as it stands.)
int real_text(double value, char text[REAL_TEXT_MAX]);
