#pragma once

#include <QString>

namespace quimo {

// Why a message of the hosted service could not be read or written. Every
// decoder and encoder of the service's wire types reports through this one
// value; the transport maps `sortResponse` onto its own decoding error.
struct WireError {
    enum class Kind {
        syntax,        // the bytes are not JSON (the JSON reader's error)
        dataCorrupted, // JSON, but not a value the type accepts ("Unsupported JSON value")
        keyNotFound,   // a required key is missing
        valueNotFound, // a required key holds null
        typeMismatch,  // a key holds a value of another JSON type, or an unknown enum text
        encoding,      // a value cannot be written as JSON (a non-finite number)
        sortResponse,  // the plain sort reply has the wrong shape; `message` is the exact text
    };

    Kind kind = Kind::dataCorrupted;
    QString message;    // what went wrong, without the path
    QString codingPath; // where, e.g. "moved[1].to"; empty at the top level

    // One line for logs and callers: "keyNotFound at moved[1]: key \"to\" not found".
    QString text() const;

    bool operator==(const WireError &) const = default;
};

} // namespace quimo
