#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace devnet {

// A key and a self-signed certificate for 127.0.0.1 and localhost, made when the network
// starts, so that no key is ever kept in the repository or on disk. The certificate alone is
// also written as a PEM file into a temporary directory of this user's, for the client to trust
// (QUIMB_CA_FILE); the directory goes with the object.
class TlsIdentity {
public:
    TlsIdentity();  // throws std::runtime_error when OpenSSL or the file system fails
    ~TlsIdentity();
    TlsIdentity(const TlsIdentity&) = delete;
    TlsIdentity& operator=(const TlsIdentity&) = delete;

    X509* certificate() const { return m_certificate.get(); }
    EVP_PKEY* key() const { return m_key.get(); }
    // The certificate as a PEM file.
    const std::string& certificateFile() const { return m_certificateFile; }

private:
    struct KeyDeleter {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };
    struct CertificateDeleter {
        void operator()(X509* certificate) const { X509_free(certificate); }
    };

    std::unique_ptr<EVP_PKEY, KeyDeleter> m_key;
    std::unique_ptr<X509, CertificateDeleter> m_certificate;
    std::string m_directory;
    std::string m_certificateFile;
};

}  // namespace devnet
