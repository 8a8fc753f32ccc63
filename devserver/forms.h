#pragma once
// Form bodies of POST requests, read for real: multipart/form-data (parts in the order sent, with
// their file names and content types) and application/x-www-form-urlencoded.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <httplib.h>

#include "platform/result.h"

struct FormField {
    std::string name;
    std::string value;        // the text, or the file's bytes
    std::string fileName;     // multipart file parts only
    std::string contentType;  // as the part declared it ("" when it declared none)
    bool isFile = false;      // a multipart part that carries a file name
};

struct Form {
    enum class Kind { None, Multipart, UrlEncoded };
    Kind kind = Kind::None;
    std::vector<FormField> fields;  // in the order sent

    // The first field of that name, or null.
    const FormField* find(const std::string& name) const;
    // The first text field of that name; "" when there is none (or it is a file).
    std::string text(const std::string& name) const;
    // The field names in the order sent.
    std::vector<std::string> names() const;
};

inline constexpr std::size_t kMaxFormBytes = 64u << 20;

// Reads the request's body through `reader` (a POST route registered with a content reader).
// Errors: a body over `maxBytes`, a multipart body that does not parse, or another content type.
eng::Result<Form> readForm(const httplib::Request& req, const httplib::ContentReader& reader,
                           std::size_t maxBytes = kMaxFormBytes);

// "a=1&b=x%20y+z": names and values percent-decoded, "+" as a space. A malformed escape is an error.
eng::Result<Form> parseUrlEncoded(std::string_view body);
