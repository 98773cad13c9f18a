#include "TlsIdentity.h"

#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace devnet {

namespace {

[[noreturn]] void Fail(const char* what) {
    throw std::runtime_error(std::string("devnet: cannot make the TLS certificate: ") + what);
}

void AddExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr) Fail(value);
    const int added = X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
    if (added != 1) Fail(value);
}

}  // namespace

TlsIdentity::TlsIdentity() {
    // P-256: made in an instant, so every test network can have its own.
    m_key.reset(EVP_EC_gen("P-256"));
    if (!m_key) Fail("key");
    m_certificate.reset(X509_new());
    X509* certificate = m_certificate.get();
    if (certificate == nullptr || X509_set_version(certificate, 2) != 1) Fail("certificate");
    // A random serial, so that a client never mixes up two networks' certificates.
    BIGNUM* serial = BN_new();
    if (serial == nullptr || BN_rand(serial, 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
        BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(certificate)) == nullptr) {
        BN_free(serial);
        Fail("serial");
    }
    BN_free(serial);
    // An hour back, against clocks a little apart; a week ahead, longer than any run.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 7L * 24 * 3600);
    X509_NAME* name = X509_get_subject_name(certificate);
    const auto text = [](const char* value) {
        return reinterpret_cast<const unsigned char*>(value);
    };
    if (X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, text("Quimb devnet"), -1, -1, 0) != 1 ||
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, text("127.0.0.1"), -1, -1, 0) != 1 ||
        X509_set_issuer_name(certificate, name) != 1 ||
        X509_set_pubkey(certificate, m_key.get()) != 1)
        Fail("name");
    // Its own authority as well as the server's certificate, as a client's CA file expects.
    AddExtension(certificate, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(certificate, NID_key_usage, "critical,digitalSignature,keyCertSign");
    AddExtension(certificate, NID_ext_key_usage, "serverAuth");
    AddExtension(certificate, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    AddExtension(certificate, NID_subject_key_identifier, "hash");
    if (X509_sign(certificate, m_key.get(), EVP_sha256()) <= 0) Fail("signature");

    std::string pattern = (std::filesystem::temp_directory_path() / "quimb-devnet-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Fail("temporary directory");  // mode 0700
    m_directory = pattern;
    m_certificateFile = m_directory + "/ca.pem";
    std::FILE* file = std::fopen(m_certificateFile.c_str(), "wx");
    bool written = file != nullptr && PEM_write_X509(file, certificate) == 1;
    if (file != nullptr && std::fclose(file) != 0) written = false;
    if (!written) {
        ::unlink(m_certificateFile.c_str());
        ::rmdir(m_directory.c_str());
        Fail(m_certificateFile.c_str());
    }
}

TlsIdentity::~TlsIdentity() {
    ::unlink(m_certificateFile.c_str());
    ::rmdir(m_directory.c_str());
}

}  // namespace devnet
