/*
 * Defines OpenSSL functions under their own names, so that code compiled against the OpenSSL
 * headers, Boost.Asio's included, links without libssl. Each definition looks up the real function
 * by name at its first call, keeps the pointer and passes its arguments on. The lookups share one
 * library handle, opened by whichever comes first, libraryAvailable or a forwarded call. Callers
 * have to ask libraryAvailable first, because it reports a missing library with false, while a
 * forwarded call ends the process.
 */
#include "platform/net/TlsLibrary.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <string>
#include <type_traits>

#include "platform/base/Log.h"
#include "platform/base/SharedLibrary.h"

namespace lumetto::tls {

namespace {

// Two steps, because # turns its argument into text without expanding it. LUMETTO_STRINGIFY
// expands OPENSSL_SHLIB_VERSION first, so headers that define it as 3 give "libssl.so.3"; with one
// step the file name would end in the macro's own name.
#define LUMETTO_STRINGIFY2(x) #x
#define LUMETTO_STRINGIFY(x) LUMETTO_STRINGIFY2(x)

// The major version the headers are from: its functions are the ones compiled against.
constexpr const char* soname = "libssl.so." LUMETTO_STRINGIFY(OPENSSL_SHLIB_VERSION);

// libssl brings libcrypto with it; a lookup in libssl finds the functions of both.
const SharedLibrary& library() {
    // A function-local static is constructed once, even when several threads come here together. A
    // failed open is kept as well: no later call tries again.
    static const SharedLibrary ssl(soname);
    return ssl;
}

// Function is a plain function type such as int(SSL*), and the result is never null, since a
// failed lookup aborts. The forwarders have many result types and no common value that could tell
// a caller the function is missing.
template <class Function>
Function* forwarded(const char* name) {
    Function* function = nullptr;
    // A missing library and a missing symbol both end here, so an OpenSSL build without one of the
    // listed functions fails at that function's first call, not at start.
    if (!library().find(function, name)) {
        logLine(std::string(soname) + " could not be opened or has no " + name);
        std::abort();
    }
    return function;
}

}  // namespace

bool libraryAvailable() {
    // The static's initializer runs once, so a missing library is logged here once however often
    // callers ask.
    static const bool available = [] {
        if (!library().isOpen()) logLine(std::string(soname) + " could not be opened");
        return library().isOpen();
    }();
    return available;
}

}  // namespace lumetto::tls

// Each definition must match the header's declaration, so the compiler checks every signature.
#define LUMETTO_FORWARD(result, name, parameters, arguments)                                                \
    extern "C" result name parameters {                                                                     \
        static const auto real = lumetto::tls::forwarded<std::remove_pointer_t<decltype(&::name)>>(#name); \
        return real arguments;                                                                              \
    }

// For this line the macro defines BIO_ctrl itself: decltype takes the function type from the
// header, #name gives the lookup string, and the last group makes the call real(bp, cmd, larg,
// parg). The pointer is a static of that function, so later calls skip the lookup. An OpenSSL
// function the program starts to use needs a line here, or it stays undefined at link time. Header
// macros count by what they expand to: SSL_set_tlsext_host_name needs SSL_ctrl, and OPENSSL_free
// needs CRYPTO_free.
LUMETTO_FORWARD(long, BIO_ctrl, (BIO * bp, int cmd, long larg, void* parg), (bp, cmd, larg, parg))
LUMETTO_FORWARD(size_t, BIO_ctrl_pending, (BIO * b), (b))
LUMETTO_FORWARD(int, BIO_free, (BIO * a), (a))
LUMETTO_FORWARD(int, BIO_new_bio_pair, (BIO * *bio1, size_t writebuf1, BIO** bio2, size_t writebuf2),
                (bio1, writebuf1, bio2, writebuf2))
LUMETTO_FORWARD(int, BIO_read, (BIO * b, void* data, int dlen), (b, data, dlen))
LUMETTO_FORWARD(int, BIO_write, (BIO * b, const void* data, int dlen), (b, data, dlen))
LUMETTO_FORWARD(void, CRYPTO_free, (void* ptr, const char* file, int line), (ptr, file, line))
LUMETTO_FORWARD(void, ERR_clear_error, (void), ())
LUMETTO_FORWARD(unsigned long, ERR_get_error, (void), ())
LUMETTO_FORWARD(const char*, ERR_reason_error_string, (unsigned long e), (e))
LUMETTO_FORWARD(int, EVP_DigestVerify,
                (EVP_MD_CTX * ctx, const unsigned char* sigret, size_t siglen, const unsigned char* tbs, size_t tbslen),
                (ctx, sigret, siglen, tbs, tbslen))
LUMETTO_FORWARD(int, EVP_DigestVerifyInit,
                (EVP_MD_CTX * ctx, EVP_PKEY_CTX** pctx, const EVP_MD* type, ENGINE* e, EVP_PKEY* pkey),
                (ctx, pctx, type, e, pkey))
LUMETTO_FORWARD(void, EVP_MD_CTX_free, (EVP_MD_CTX * ctx), (ctx))
LUMETTO_FORWARD(EVP_MD_CTX*, EVP_MD_CTX_new, (void), ())
LUMETTO_FORWARD(void, EVP_PKEY_free, (EVP_PKEY * pkey), (pkey))
LUMETTO_FORWARD(EVP_PKEY*, EVP_PKEY_new_raw_public_key, (int type, ENGINE* e, const unsigned char* pub, size_t len),
                (type, e, pub, len))
LUMETTO_FORWARD(long, SSL_CTX_ctrl, (SSL_CTX * ctx, int cmd, long larg, void* parg), (ctx, cmd, larg, parg))
LUMETTO_FORWARD(void, SSL_CTX_free, (SSL_CTX * ctx), (ctx))
LUMETTO_FORWARD(void*, SSL_CTX_get_default_passwd_cb_userdata, (SSL_CTX * ctx), (ctx))
LUMETTO_FORWARD(void*, SSL_CTX_get_ex_data, (const SSL_CTX* ssl, int idx), (ssl, idx))
LUMETTO_FORWARD(SSL_verify_cb, SSL_CTX_get_verify_callback, (const SSL_CTX* ctx), (ctx))
LUMETTO_FORWARD(SSL_CTX*, SSL_CTX_new, (const SSL_METHOD* meth), (meth))
LUMETTO_FORWARD(void, SSL_CTX_set_default_passwd_cb_userdata, (SSL_CTX * ctx, void* u), (ctx, u))
LUMETTO_FORWARD(int, SSL_CTX_set_default_verify_paths, (SSL_CTX * ctx), (ctx))
LUMETTO_FORWARD(int, SSL_CTX_set_ex_data, (SSL_CTX * ssl, int idx, void* data), (ssl, idx, data))
LUMETTO_FORWARD(uint64_t, SSL_CTX_set_options, (SSL_CTX * ctx, uint64_t op), (ctx, op))
LUMETTO_FORWARD(void, SSL_CTX_set_verify, (SSL_CTX * ctx, int mode, SSL_verify_cb callback), (ctx, mode, callback))
LUMETTO_FORWARD(int, SSL_accept, (SSL * ssl), (ssl))
LUMETTO_FORWARD(int, SSL_connect, (SSL * ssl), (ssl))
LUMETTO_FORWARD(long, SSL_ctrl, (SSL * ssl, int cmd, long larg, void* parg), (ssl, cmd, larg, parg))
LUMETTO_FORWARD(void, SSL_free, (SSL * ssl), (ssl))
LUMETTO_FORWARD(int, SSL_get_error, (const SSL* s, int ret_code), (s, ret_code))
LUMETTO_FORWARD(void*, SSL_get_ex_data, (const SSL* ssl, int idx), (ssl, idx))
LUMETTO_FORWARD(int, SSL_get_ex_data_X509_STORE_CTX_idx, (void), ())
LUMETTO_FORWARD(int, SSL_get_shutdown, (const SSL* ssl), (ssl))
LUMETTO_FORWARD(SSL_verify_cb, SSL_get_verify_callback, (const SSL* s), (s))
LUMETTO_FORWARD(int, SSL_get_verify_mode, (const SSL* s), (s))
LUMETTO_FORWARD(SSL*, SSL_new, (SSL_CTX * ctx), (ctx))
LUMETTO_FORWARD(int, SSL_read, (SSL * ssl, void* buf, int num), (ssl, buf, num))
LUMETTO_FORWARD(void, SSL_set_bio, (SSL * s, BIO* rbio, BIO* wbio), (s, rbio, wbio))
LUMETTO_FORWARD(int, SSL_set_ex_data, (SSL * ssl, int idx, void* data), (ssl, idx, data))
LUMETTO_FORWARD(void, SSL_set_verify, (SSL * s, int mode, SSL_verify_cb callback), (s, mode, callback))
LUMETTO_FORWARD(int, SSL_shutdown, (SSL * s), (s))
LUMETTO_FORWARD(int, SSL_write, (SSL * ssl, const void* buf, int num), (ssl, buf, num))
LUMETTO_FORWARD(const SSL_METHOD*, TLS_client_method, (void), ())
LUMETTO_FORWARD(const SSL_METHOD*, TLS_method, (void), ())
LUMETTO_FORWARD(const SSL_METHOD*, TLS_server_method, (void), ())
LUMETTO_FORWARD(X509*, X509_STORE_CTX_get_current_cert, (const X509_STORE_CTX* ctx), (ctx))
LUMETTO_FORWARD(int, X509_STORE_CTX_get_error_depth, (const X509_STORE_CTX* ctx), (ctx))
LUMETTO_FORWARD(void*, X509_STORE_CTX_get_ex_data, (const X509_STORE_CTX* ctx, int idx), (ctx, idx))
LUMETTO_FORWARD(int, X509_check_host, (X509 * x, const char* chk, size_t chklen, unsigned int flags, char** peername),
                (x, chk, chklen, flags, peername))
LUMETTO_FORWARD(int, X509_check_ip_asc, (X509 * x, const char* ipasc, unsigned int flags), (x, ipasc, flags))
