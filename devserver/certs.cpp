/*
 * Keeps a small certificate authority and a server certificate signed by it in a state folder.
 * ensureCertificates hands back the stored files while they are still good; otherwise it makes two
 * new keys, has makeCert sign the authority with its own key and the server with the authority's,
 * and stores all four through writePem. The authority must come first, because the server
 * certificate takes its issuer name and key identifier from it.
 */
#include "certs.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "platform/files.h"

namespace fs = std::filesystem;

namespace {

// The IPv4 mask admits all of 127.x.x.x, the IPv6 mask only ::1. Being critical, the extension
// makes a verifier that does not understand it reject the chain.
constexpr const char* kLoopbackOnly =
    "critical,permitted;IP:127.0.0.0/255.0.0.0,permitted;IP:::1/ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff,"
    "permitted;DNS:localhost";

// One deleter with an overload per OpenSSL type, so every early return frees what was made so far.
struct Deleter {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter>;
using CertPtr = std::unique_ptr<X509, Deleter>;
using BioPtr = std::unique_ptr<BIO, Deleter>;

// Turns OpenSSL's config text into an extension. The certificate gets its own copy, so ext is
// freed whether or not adding it worked.
bool addExt(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// A null issuer makes a self-signed authority, with issuerKey then being its own key; otherwise a
// server certificate is made. Returns null if an extension or the signature fails.
CertPtr makeCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long days) {
    CertPtr cert(X509_new());
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the serial number positive within its 16 bytes.
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Starting an hour in the past lets a client whose clock runs slightly behind accept the
    // certificate at once.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 86400);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Dapple devserver"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509* iss = issuer ? issuer : cert.get();
    // The hash is taken over the public key, so the key must be set before this. It also comes
    // first for the authority because "keyid:always" below fails if the issuer has no such
    // identifier.
    bool ok = addExt(cert.get(), iss, NID_subject_key_identifier, "hash");
    if (issuer) {
        ok = ok && addExt(cert.get(), iss, NID_authority_key_identifier, "keyid:always");
        ok = ok && addExt(cert.get(), iss, NID_basic_constraints, "critical,CA:FALSE");
        ok = ok && addExt(cert.get(), iss, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        ok = ok && addExt(cert.get(), iss, NID_ext_key_usage, "serverAuth");
        ok = ok && addExt(cert.get(), iss, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    } else {
        // With pathlen:0 the authority may sign server certificates but no further authority.
        ok = ok && addExt(cert.get(), iss, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        ok = ok && addExt(cert.get(), iss, NID_key_usage, "critical,keyCertSign,cRLSign");
        // Trusting this authority can never vouch for a host beyond the loopback.
        ok = ok && addExt(cert.get(), iss, NID_name_constraints, kLoopbackOnly);
    }
    // Signing comes last because the signature covers every field and extension set above.
    if (!ok || X509_sign(cert.get(), issuerKey, EVP_sha256()) <= 0) return nullptr;
    return cert;
}

// PEM text in memory, then the atomic write: a key file is 0600 from its first byte.
bool writePem(const fs::path& file, X509* cert, EVP_PKEY* key) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio) return false;
    bool ok = cert ? PEM_write_bio_X509(bio.get(), cert) == 1
                   : PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (!ok) return false;
    char* data = nullptr;
    // data points into the BIO's own buffer, so bio has to live until the write is done.
    const long size = BIO_get_mem_data(bio.get(), &data);
    if (size <= 0 || !data) return false;
    return eng::writeFileAtomic(file, std::string_view(data, static_cast<size_t>(size)),
                                cert ? fs::perms(0644) : fs::perms(0600))
        .ok();
}

// A certificate that still has a week to run (and, for the authority, is bound to the loopback).
bool usable(const fs::path& certFile, bool authority) {
    BioPtr bio(BIO_new_file(certFile.c_str(), "r"));
    if (!bio) return false;
    CertPtr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!cert) return false;
    // An authority without name constraints counts as unusable and is made again.
    if (authority && X509_get_ext_by_NID(cert.get(), NID_name_constraints, -1) < 0) return false;
    std::time_t soon = std::time(nullptr) + 7 * 86400;
    // A time that cannot be read compares as 0 and so counts as expired. A 365-day certificate is
    // replaced from about day 358.
    return X509_cmp_time(X509_get0_notAfter(cert.get()), &soon) > 0;
}

}  // namespace

eng::Result<CertFiles> ensureCertificates(const fs::path& stateDir) {
    CertFiles f{stateDir / "ca.pem", stateDir / "ca.key", stateDir / "server.pem", stateDir / "server.key"};
    std::error_code ec;
    // One missing or expiring file renews all four, so a client that trusted the old ca.pem must
    // then be given the new one.
    if (fs::exists(f.caCert, ec) && fs::exists(f.caKey, ec) && fs::exists(f.serverKey, ec) && usable(f.caCert, true) &&
        usable(f.serverCert, false))
        return f;
    KeyPtr caKey(EVP_EC_gen("P-256"));
    KeyPtr serverKey(EVP_EC_gen("P-256"));
    if (!caKey || !serverKey) return eng::Error{"cannot make keys"};
    CertPtr ca = makeCert(caKey.get(), "Dapple devserver CA", nullptr, caKey.get(), 3650);
    if (!ca) return eng::Error{"cannot make the CA certificate"};
    CertPtr server = makeCert(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), 365);
    if (!server) return eng::Error{"cannot make the server certificate"};
    if (!writePem(f.caKey, nullptr, caKey.get()) || !writePem(f.caCert, ca.get(), nullptr) ||
        !writePem(f.serverKey, nullptr, serverKey.get()) || !writePem(f.serverCert, server.get(), nullptr))
        return eng::Error{"cannot write the certificates into " + stateDir.string()};
    return f;
}
