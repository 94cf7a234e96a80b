// Numeric field entry: the text typed into one field, key by key. Every key
// that would break a value's format or limit is dropped without a sound;
// Enter stores, Esc stores nothing. A relative entry, opened by '+' or '*',
// takes an amount that the stored value is changed by, worked out exactly
// on the values as the listing spells them.
#pragma once

#include <cstdint>

#include "model/fields.h"
#include "model/real_text.h"
#include "model/table.h"

struct Entry {
    const EntryFamily* family;  // nullptr: no entry under way
    int16_t record;             // the record it edits
    int16_t offset;             // where the value lies in the record
    int16_t line;               // the document line it stands on
    int16_t field_col;          // the field's first column
    char text[9];               // a relative entry's: the amount, after its sign
    int8_t text_len;
    bool point_seen, minus_seen;
    char relative;  // '+' or '*' of a relative entry, else 0
    int16_t stored_in;  // after Enter: the records the value went into (the marked ones of its kind, when its record is)
    int16_t refused_record;  // after a refused Enter: the lowest record whose result breaks the rule
};

// ENTRY_BREAKS_RULE: Enter found a result the field's rule refuses; the
// entry goes on.
enum EntryStep : uint8_t { ENTRY_GOES_ON, ENTRY_STORED, ENTRY_ABANDONED, ENTRY_BREAKS_RULE };

// Why a key was not taken into the text.
enum EntryReason : uint8_t {
    ENTRY_FITS,
    ENTRY_PAST_RULE,            // an integer past its limit, or a sign or point in one
    ENTRY_NO_SIGN,              // '-' in a radius
    ENTRY_MINUS_FIRST,          // '-' after the text's start
    ENTRY_DIGITS_BEFORE_POINT,  // one digit more than the family takes before the point
    ENTRY_TOO_LONG,             // the field's width reached
    ENTRY_ONE_POINT,            // a second point
    ENTRY_NO_MEANING,           // a key no entry takes
};

void start_entry(Entry& e, const Field& field, int record, int line);
// The entry of an amount after sign ('+' or '*').
void start_relative_entry(Entry& e, const Field& field, int record, int line, char sign);

// What a stored value gives changed by an amount (op '+' or '*').
enum ChangeOutcome : uint8_t { CHANGE_GIVES, CHANGE_BREAKS_RULE, CHANGE_NOT_A_NUMBER, CHANGE_NO_AMOUNT };
struct ChangedValue {
    ChangeOutcome outcome;
    double value;             // the nearest double to the exact result; an integer's rounded
    char text[REAL_TEXT_MAX];  // it as the listing spells it
};
ChangedValue changed_value(const RecordTable& t, int record, int offset, const EntryFamily& f, char op,
                           const char* amount);
// The result of a relative entry as it stands.
inline ChangedValue entry_result(const Entry& e, const RecordTable& t)
{
    return changed_value(t, e.record, e.offset, *e.family, e.relative, e.text);
}
// The value at offset changed by the amount in record, or, when it is
// marked, in every marked record of its kind, each from its own value: one
// change, or none when a result breaks the field's rule (refused says where);
// with join, part of the latest change when that stored into the same records.
StoreResult store_changed(RecordTable& t, int record, int offset, const EntryFamily& f, char op, const char* amount,
                          bool join = false);
// A result into the table, as its field holds it; joined to the latest
// change of that field when join is set.
void store_result(RecordTable& t, int record, int offset, const EntryFamily& f, double value, bool join = false);
// Takes one whole key; on Enter the value goes into the table.
// why, when given, gets the reason a key was refused.
EntryStep entry_key(Entry& e, RecordTable& t, int key, EntryReason* why = nullptr);
// The column where the next accepted character goes.
// A relative entry's sign counts; the field shows at most its width.
inline int echo_col(const Entry& e)
{
    int len = (e.relative != 0) + e.text_len;
    return e.field_col + (len < e.family->width ? len : e.family->width);
}
