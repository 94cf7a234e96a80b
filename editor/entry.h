// Numeric field entry: the text typed into one field, key by key. Every key
// that would break a value's format or limit is dropped without a sound;
// Enter stores, Esc stores nothing.
#pragma once

#include <cstdint>

#include "model/fields.h"
#include "model/table.h"

struct Entry {
    const EntryFamily* family;  // nullptr: no entry under way
    int16_t record;             // the record it edits
    int16_t offset;             // where the value lies in the record
    int16_t line;               // the document line it stands on
    int16_t field_col;          // the field's first column
    char text[9];
    int8_t text_len;
    bool point_seen, minus_seen;
    int16_t stored_in;  // after Enter: the records the value went into (the marked ones of its kind, when its record is)
};

enum EntryStep : uint8_t { ENTRY_GOES_ON, ENTRY_STORED, ENTRY_ABANDONED };

void start_entry(Entry& e, const Field& field, int record, int line);
// Takes one whole key; on Enter the value goes into the table.
EntryStep entry_key(Entry& e, RecordTable& t, int key);
// The column where the next accepted character goes.
inline int echo_col(const Entry& e) { return e.field_col + e.text_len; }
