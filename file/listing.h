// The object file as text, for people, scripts and diffs: a header line, one
// tab-separated line per record of the table, then a line each for the
// remainder after the last record and for the bytes beyond the first 6120.
// Every value is spelled so that it reads back to the bits it came from.
#pragma once

#include <cstdint>
#include <cstdio>

#include "file/object_file.h"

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

// CRC-32 as zip and PNG compute it (reflected 0xEDB88320, start and end
// inverted), carried over pieces: crc32_update(0, ...) starts.
uint32_t crc32_update(uint32_t crc, const uint8_t* bytes, long long n);

// Loads the table from the file's handle (at offset 0) and writes its listing
// to out, reading the tail on to its end. Returns 0 or the errno of a read;
// what out makes of the writes is out's to tell (ferror).
int write_listing(ObjectFile& f, RecordTable& t, FILE* out);
