/*
 * Turns the body of a POST into a Form. readForm() chooses by content type: multipart parts go
 * straight into fields as they arrive, while a URL-encoded body is gathered whole and then split
 * and decoded by parseUrlEncoded(). Size is counted while data comes in, so reading stops at the
 * chunk that passes the limit. Failures come back as eng::Error with a message.
 */
#include "forms.h"

#include <optional>

namespace {

std::optional<int> hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

eng::Result<std::string> percentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%') {
            // Both digits must lie inside the text. For "%20", i is 0 and 0 + 2 < 3 holds, and the
            // digits 2 and 0 give 2 * 16 + 0 = 32, a space; "%2" fails the test and is an error.
            auto hi = i + 2 < s.size() ? hexDigit(s[i + 1]) : std::nullopt;
            auto lo = i + 2 < s.size() ? hexDigit(s[i + 2]) : std::nullopt;
            if (!hi || !lo) return eng::Error{"malformed percent escape in a form"};
            out += static_cast<char>(*hi * 16 + *lo);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

const FormField* Form::find(const std::string& name) const {
    for (const auto& f : fields)
        if (f.name == name) return &f;
    return nullptr;
}

std::string Form::text(const std::string& name) const {
    const FormField* f = find(name);
    // Only the first field of that name counts: if it is a file the answer is "", even when a text
    // field of the same name follows.
    return f && !f->isFile ? f->value : std::string();
}

std::vector<std::string> Form::names() const {
    std::vector<std::string> out;
    for (const auto& f : fields) out.push_back(f.name);
    return out;
}

eng::Result<Form> parseUrlEncoded(std::string_view body) {
    Form form;
    form.kind = Form::Kind::UrlEncoded;
    while (!body.empty()) {
        const auto amp = body.find('&');
        const std::string_view pair = body.substr(0, amp);
        body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
        if (pair.empty()) continue;
        const auto eq = pair.find('=');
        // Splitting comes before decoding, so an escaped "&" or "=" stays part of its name or
        // value. A pair without "=", such as "flag", is a name with an empty value.
        auto name = percentDecode(pair.substr(0, eq));
        auto value = percentDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        if (!name) return eng::Error{name.error()};
        if (!value) return eng::Error{value.error()};
        form.fields.push_back({*name, *value, "", "", false});
    }
    return form;
}

eng::Result<Form> readForm(const httplib::Request& req, const httplib::ContentReader& reader, std::size_t maxBytes) {
    const std::string type = req.get_header_value("Content-Type");
    std::size_t total = 0;
    // The running total covers the whole body, not one field; for multipart it counts the content
    // of the parts, not their headers.
    auto bounded = [&](std::size_t n) {
        total += n;
        return total <= maxBytes;
    };
    if (req.is_multipart_form_data()) {
        Form form;
        form.kind = Form::Kind::Multipart;
        const bool ok = reader(
            [&](const httplib::MultipartFormData& part) {
                // Opens the field that the content callback below then appends to, chunk by chunk.
                form.fields.push_back({part.name, "", part.filename, part.content_type, !part.filename.empty()});
                return true;
            },
            [&](const char* data, std::size_t n) {
                // Returning false makes the reader stop and report failure; the total then tells
                // an oversize body from a malformed one.
                if (!bounded(n) || form.fields.empty()) return false;
                form.fields.back().value.append(data, n);
                return true;
            });
        if (!ok) return eng::Error{total > maxBytes ? "form body too large" : "malformed multipart form"};
        return form;
    }
    if (startsWith(type, "application/x-www-form-urlencoded")) {
        std::string body;
        const bool ok = reader([&](const char* data, std::size_t n) {
            if (!bounded(n)) return false;
            body.append(data, n);
            return true;
        });
        if (!ok) return eng::Error{"form body too large"};
        return parseUrlEncoded(body);
    }
    return eng::Error{"not a form (Content-Type \"" + type + "\")"};
}
