#pragma once

#include <QString>

namespace quimo {

// The one error type of the object store. `message` is a short text that is
// safe to log (it never holds field values, only names and SQLite's own text).
struct ObjectStoreError {
    enum class Code {
        sqlite,            // SQLite reported an error (sqliteCode holds it)
        notADatabase,      // the file is not an SQLite database, or is damaged
        noTables,          // an existing file without any tables: what it held is lost
        foreignStore,      // an SQLite database that is not one of our stores
        unmarkedStore,     // our tables but no version mark, and no adoption asked
        newerVersion,      // marked with a version this build does not know
        noMigrationPath,   // older version and no plan (or no stage) to carry it
        structureMismatch, // tables or columns differ from the marked version
        dataCorrupted,     // a stored value cannot be decoded (e.g. unknown enum text)
        invalidKeyPath,    // a key path names no field, or the wrong kind of field
        typeMismatch,      // a value of the wrong type for a field
        constraint,        // a unique or foreign-key constraint refused the save
        recordGone,        // an update hit a row that another context deleted
        readOnly,          // a write on a container opened without writes
        io,                // a file could not be read, copied or made
    };

    Code code = Code::sqlite;
    QString message;
    int sqliteCode = 0;
    int systemErrno = 0; // the operating system's error behind an SQLite error, when it gave one

    static ObjectStoreError make(Code code, const QString &message, int sqliteCode = 0)
    {
        return ObjectStoreError{code, message, sqliteCode};
    }

    // The textual description used in log lines.
    QString description() const;
    // Why a save did not reach the file, as a person reads it after
    // "Quimo couldn't record this move, so nothing was moved: ".
    QString whyNotWritten() const;
};

} // namespace quimo
