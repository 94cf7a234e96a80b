// The object file as text, for people, scripts and diffs: a header line, one
// tab-separated line per record of the table, then a line each for the
// remainder after the last record and for the bytes beyond the first 6120.
// Every value is spelled so that it reads back to the bits it came from.
#pragma once

#include <cstdint>
#include <cstdio>

#include "file/object_file.h"
#include "model/real_text.h"

// CRC-32 as zip and PNG compute it (reflected 0xEDB88320, start and end
// inverted), carried over pieces: crc32_update(0, ...) starts.
uint32_t crc32_update(uint32_t crc, const uint8_t* bytes, long long n);

// Loads the table from the file's handle (at offset 0) and writes its listing
// to out, reading the tail on to its end; the lines before the tail's are
// flushed as soon as the table is read. Returns 0 or the errno of a read;
// what out makes of the writes is out's to tell (ferror).
int write_listing(ObjectFile& f, RecordTable& t, FILE* out);
