/*
 * Turns bytes into MD5 text and checks a form's "hash" field against it through sameSecret, which
 * wants the exact same characters.
 */
#include "signing.h"

#include <openssl/evp.h>

#include "store.h"

std::string md5Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_md5(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        // High half first: byte 0x3f becomes "3f".
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

bool signedWith(const Form& form, const std::vector<std::string>& parts) {
    std::string joined;
    for (const auto& p : parts) joined += p;
    return sameSecret(form.text("hash"), md5Hex(joined));
}
