#pragma once
// The stand-in's own certificate authority and server certificate for 127.0.0.1 / localhost.
#include <filesystem>

#include "platform/result.h"

struct CertFiles {
    std::filesystem::path caCert, caKey, serverCert, serverKey;
};

// Makes the CA and the server certificate in `stateDir` unless usable ones are there already.
eng::Result<CertFiles> ensureCertificates(const std::filesystem::path& stateDir);
