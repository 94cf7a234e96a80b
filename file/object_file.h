// The object file: loading the record table from it, saving the table back
// crash-safely, and keeping copies of the edits when that cannot be done.
// Each operation reports by its result: 0 or an errno (or SAVE_CHANGED).
#pragma once

#include <errno.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>

#include "model/table.h"

// Why a save did not happen, besides an errno.
constexpr int SAVE_CHANGED = -1;  // the path no longer names the file that was loaded
constexpr int SAVE_CHANGED_SINCE_SAVE = -5;  // the same, of the file a save of this run wrote
constexpr int SAVE_UNKEPT = -3;   // writing in place needs a kept copy first, and none could be kept
constexpr int SAVE_NO_NAME = -4;  // every name a hidden file may have in a directory is taken

// Why a hidden file could not be made: create_hidden's errno, where EEXIST
// means that every name it tries is taken.
inline int hidden_file_failure(int err) { return err == EEXIST ? SAVE_NO_NAME : err; }

// The open object file, as it was loaded or last saved: a save checks
// against it, and a save that went through brings it up to date, so that
// the next one goes on exactly as after an opening.
struct ObjectFile {
    const char* path;     // as typed (on the command line, or at "Write to")
    char typed[PATH_MAX]; // the path a "Write to" gave, which path then names
    int handle;
    bool read_only;       // the file could be opened only for reading
    int open_errno;       // why it could not be opened for writing
    int head_bytes;       // the bytes the table came with or last saved: the file's first
    long long tail_bytes; // the bytes after them, kept as they are
    struct stat loaded;   // the file as it was loaded or last saved
    bool unsteady;        // it kept changing while it was read: no save may go over it
    int saves;            // the saves of this run that went through
    char real_path[PATH_MAX];     // the file's own path, found at loading: names its copies elsewhere
    uint8_t as_loaded[TABLE_BYTES_MAX];  // its first head_bytes, to put back when writing in place fails
};

void object_file_reset(ObjectFile& f, const char* path);

// Why an opening failed, besides an errno.
constexpr int OPEN_NOTHING_THERE = -6;  // no file, not even a dangling link: one may be made
constexpr int OPEN_NOT_REGULAR = -7;

// What the file is opened for. To edit: a regular file, for reading and
// writing, or for reading where writing is refused (read_only and
// open_errno say so); what else stands at a path is never opened (a FIFO
// would wait for a writer, a device may act on an open). To render: a
// regular file, for reading. To list: whatever it is, for reading, as a
// filter reads it.
enum OpenFor { OPEN_TO_EDIT, OPEN_TO_RENDER, OPEN_TO_LIST };

// Opens the file at path (reset first); 0, or an errno, OPEN_NOTHING_THERE
// or OPEN_NOT_REGULAR. The editor's file is a directory: EISDIR.
int open_object_file(ObjectFile& f, const char* path, OpenFor purpose);
// A new, empty file for editing where nothing was: 0 or an errno.
int create_object_file(ObjectFile& f);

// What a failure code says to the user.
const char* failure_text(int error);

// Reads the table from the file's handle; a failed read leaves an empty table.
// A file that changes while it is read is read again, up to three times.
int load_table(ObjectFile& f, RecordTable& t);
// The path that names the file itself, into real_path (load_table takes it).
void take_real_path(ObjectFile& f);
// SAVE_CHANGED, or SAVE_CHANGED_SINCE_SAVE once this run has saved the file.
int file_changed(const ObjectFile& f);

// The places a copy may be kept in: beside the file, $HOME, $TMPDIR, /tmp.
constexpr int KEEP_PLACES = 4;
constexpr int SHOWN_NAME_MAX = PATH_MAX + NAME_MAX + 2;

// A copy of the edits, kept when the table could not go into the file: its
// name as the user finds it, or, when none could be written, every place
// tried with the reason it failed there.
struct KeptCopy {
    bool kept;
    char name[SHOWN_NAME_MAX];
    int leaf;  // where its own name starts in name, after the directory
    dev_t dir_dev;  // the directory it was written into, to find it again by
    ino_t dir_ino;
    // The copy holds the table alone, not the file's tail_bytes beyond the
    // first 6120 (the file no longer had them as they were loaded): why, else 0.
    int tail_error;
    int places;
    char place[KEEP_PLACES][PATH_MAX];
    int place_error[KEEP_PLACES];
};

void kept_copy_reset(KeptCopy& k);

struct SaveResult {
    int error;          // 0: saved
    int restore_error;  // writing in place failed, and so did putting the old bytes back: why
    char dir[PATH_MAX];  // SAVE_NO_NAME: the directory, as the path names it, said after failure_text's words
};

// Writes the table back, by the same rules however often it is called: a
// save that went through brings f up to date with the file as saved. A
// failed save leaves the file as it was; writing in place leaves its kept
// copy (k says where), and the mark beside it when the old bytes could not
// be put back. Whether the edits are to be kept elsewhere is the caller's.
SaveResult save_table(ObjectFile& f, const RecordTable& t, KeptCopy& k);

// The file as a save (or a "Write to") left it, held as an opening holds it:
// the table's bytes its head, its identity and times the ones to check
// against next, counted as a save. fd is the new file that a rename made the
// file (the old handle is closed), or the handle itself.
void hold_as_saved(ObjectFile& f, const RecordTable& t, int fd, bool with_tail);

// "Write to": the table into another file, which the editing goes on with.
// What stands at the path decides what is asked first.
enum WriteTarget { WRITE_NEW, WRITE_OVER_ANOTHER, WRITE_THE_OPEN_FILE };
// Which, or (as the result) why the path cannot be written to: an errno
// (EISDIR for a directory), OPEN_NOT_REGULAR.
int look_at_target(const ObjectFile& f, const char* path, WriteTarget* target);
// The new file made as a save makes one (beside it, synced, renamed; its
// links followed), with the mode of the file it replaces or a new file's.
// The bytes after the head go too while the open file still holds them as
// it was loaded and they can be read; else *tail_error says why (else 0).
// On success f is the new file,
// held as an opening holds it, and counted as a save. 0 or an errno
// (EEXIST: a file came to a new name meanwhile).
int write_table_to(ObjectFile& f, const RecordTable& t, const char* path, WriteTarget target, int* tail_error);

// Writes the new content into a kept copy: NAME.save (or NAME.save.1, ...)
// beside the file, else in $HOME, in $TMPDIR, in /tmp, under a name made
// from the file's real path; never over an existing file, and under its name
// only once it is complete and synced, mode 0600. True when k names a copy.
bool keep_table(const ObjectFile& f, const RecordTable& t, KeptCopy& k);

// The directory a kept copy is in, open (or -1, errno set); the calls that
// follow work in it, so that no path grows too long on the way.
int open_copy_directory(const KeptCopy& k);
// The kept copy for reading, or -1 with errno set.
int open_kept_copy(int dir_fd, const KeptCopy& k);
// Before an in-place save writes a byte: a synced mark beside the copy that
// tells the next opening, should the save not finish, where the whole new
// content is. 0 or an errno. Cleared once the file is whole again.
int mark_unfinished(int dir_fd, const ObjectFile& f, const KeptCopy& k);
void clear_unfinished(int dir_fd, const KeptCopy& k);
// The copy and its mark, once the file holds the edits.
void remove_kept_copy(int dir_fd, const KeptCopy& k);
// A copy no longer needed (the file holds what it did, and the edits are
// still in the editor) removed, and k reset.
void discard_kept_copy(KeptCopy& k);
// A save that went through supersedes the marks that earlier, unfinished
// saves of this file left: the file is whole, and newer than their copies.
// A mark is this file's when it names the file's real path; a mark of the
// same name that names another file is left alone.
void clear_unfinished_marks(const ObjectFile& f);

// What an opening tells of copies of this file that earlier runs kept and
// this user owns: how many, the newest few, and the newest copy left by an
// in-place save of this file (its mark names this file) that may not have
// finished.
constexpr int EARLIER_SHOWN = 3;
struct EarlierCopy {
    char name[SHOWN_NAME_MAX];
    struct timespec written;
};
struct EarlierCopies {
    int count;
    EarlierCopy newest[EARLIER_SHOWN];  // newest first
    bool unfinished;
    EarlierCopy unfinished_save;
};

// Finds every copy of this file in the places a keep writes to: a small
// directory is read, a large one not; there every name a copy may have is
// looked up, so that no directory costs more than those look-ups.
void find_kept_copies(const ObjectFile& f, EarlierCopies& e);

// Closes the handle; returns 0 or the errno of a failed close.
int close_object_file(ObjectFile& f);

// The new content (the table, then the bytes after the file's head when
// with_tail, their holes kept) into fd from offset 0, the length set and the
// data synced. fd is a new file, a kept copy, or the object file itself,
// written in place.
// *tail_unread is set when the bytes after the head could not be read.
int write_content(int fd, const ObjectFile& f, const RecordTable& t, bool with_tail, bool* tail_unread = nullptr);
// The same, with tail bytes read from a place of the caller's: writing in
// place a table that grew over the old tail takes it from the kept copy.
struct TailSource {
    int fd;
    off_t at;
    long long bytes;
};
int write_content_from(int fd, const RecordTable& t, TailSource tail, bool in_place, bool* tail_unread = nullptr);
// The content into a new file (a kept copy, a "Write to"). The bytes after
// the head come from the open file while it is as loaded, before the copy
// and after it (*tail_error 0 on the way in); when they cannot be had the
// file holds the table alone, and *tail_error says why.
int write_content_if_whole(int fd, const ObjectFile& f, const RecordTable& t, int* tail_error);

// Whether the path still names the file as it was loaded or last saved: 0,
// file_changed's code, or the errno of a failed look.
int check_unchanged(const ObjectFile& f);
// Whether the open file is still as loaded, so that its bytes after the
// head are those the table came with: 0 or file_changed's code.
int tail_as_loaded(const ObjectFile& f);
