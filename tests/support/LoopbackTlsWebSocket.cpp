// All socket work runs as completion handlers on one io_context thread; the records are shared with the test
// thread under one mutex.
#include "support/LoopbackTlsWebSocket.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace lumetto::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = beast::error_code;

namespace {

// OpenSSL reports failure through return values, so a checked step passes its result here and a
// failure becomes an exception naming that step.
void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

// Key and certificate are freed by OpenSSL's own functions when this goes. The PEM text is a
// separate copy, so writing it to a file later needs no OpenSSL call.
struct Credentials {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, EVP_PKEY_free};
    std::unique_ptr<X509, decltype(&X509_free)> certificate{nullptr, X509_free};
    std::string certificatePem;
};

void addExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate stands as both issuer and subject because it signs itself. The "hash" value
    // is computed from the subject's public key, so that key must be set before this is called for
    // it.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    // Position -1 appends. X509_add_ext stores a copy, so the extension made here still has to be
    // freed.
    require(extension && X509_add_ext(certificate, extension, -1), "extension");
    X509_EXTENSION_free(extension);
}

Credentials makeSelfSigned(const std::string& subjectAltNames) {
    Credentials made;
    made.key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    require(made.key != nullptr, "key");
    made.certificate.reset(X509_new());
    X509* certificate = made.certificate.get();
    require(certificate && X509_set_version(certificate, X509_VERSION_3), "version");
    // A distinct serial and name per certificate, so one is never taken for another's issuer.
    unsigned char serial[8];
    require(RAND_bytes(serial, sizeof serial) == 1, "serial");
    // The bytes are read as big-endian, so this clears the number's top bit: a first byte of 0xe3
    // becomes 0x63. The DER integer then needs no extra leading zero byte to stay positive.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    require(number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate)), "serial");
    char* hex = BN_bn2hex(number);
    std::string commonName = std::string("Lumetto loopback ") + hex;
    OPENSSL_free(hex);
    BN_free(number);
    // Valid from one hour ago until one day ahead; the early start tolerates a client clock that
    // runs slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_NAME* name = X509_get_subject_name(certificate);
    require(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0),
            "name");
    // Issuer and subject carry the same name, as a self-signed certificate requires. The name must
    // be complete by now, since the issuer gets a copy of it.
    require(X509_set_issuer_name(certificate, name) && X509_set_pubkey(certificate, made.key.get()), "issuer");
    addExtension(certificate, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate, NID_subject_key_identifier, "hash");
    addExtension(certificate, NID_subject_alt_name, subjectAltNames.c_str());
    // Signing comes after every field and extension is set, because the signature covers them all.
    // The call returns the signature's length, hence the test for more than zero.
    require(X509_sign(certificate, made.key.get(), EVP_sha256()) > 0, "signature");

    std::unique_ptr<BIO, decltype(&BIO_free)> pem(BIO_new(BIO_s_mem()), BIO_free);
    require(pem && PEM_write_bio_X509(pem.get(), certificate), "PEM");
    char* bytes = nullptr;
    // The pointer leads into the BIO's own buffer, which has no terminating zero, so the text is
    // copied by length before the BIO is freed.
    long length = BIO_get_mem_data(pem.get(), &bytes);
    made.certificatePem.assign(bytes, static_cast<std::size_t>(length));
    return made;
}

class Session;

}  // namespace

struct LoopbackTlsWebSocket::Impl {
    // Outlives the io_context, whose end destroys the sessions still waiting.
    asio::ssl::context tls{asio::ssl::context::tls_server};
    asio::io_context io;
    tcp::acceptor acceptor{io};
    Credentials credentials;
    std::thread thread;

    // Guards the three lists below. Handlers append to them on the io thread, and the getters
    // return copies made under the lock, so a test holds a stable snapshot.
    mutable std::mutex mutex;
    std::vector<TlsUpgrade> upgrades;
    std::vector<std::string> texts;
    std::vector<std::uint16_t> closeCodes;

    void accept();
};

namespace {

// One client connection. Each pending handler holds a shared_ptr to the session, and nothing else
// keeps it; when a handler returns without starting another operation, the session is destroyed
// and its socket closes.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(LoopbackTlsWebSocket::Impl& server, tcp::socket socket) : server_(server), ws_(std::move(socket), server.tls) {}

    void run() {
        auto self = shared_from_this();
        ws_.next_layer().async_handshake(asio::ssl::stream_base::server, [self](error_code ec) {
            if (ec) return;
            // The HTTP request is read here, not by the WebSocket stream, so that its target can
            // be recorded. A request that is no upgrade ends the connection without an answer.
            http::async_read(self->ws_.next_layer(), self->buffer_, self->request_, [self](error_code ec, std::size_t) {
                if (ec || !websocket::is_upgrade(self->request_)) return;
                const char* sni = SSL_get_servername(self->ws_.next_layer().native_handle(), TLSEXT_NAMETYPE_host_name);
                {
                    // The entry is stored before the upgrade is answered, so a client that has
                    // seen the answer can rely on finding it in the list.
                    std::lock_guard lock(self->server_.mutex);
                    self->server_.upgrades.push_back({sni ? sni : "", std::string(self->request_.target())});
                }
                self->ws_.async_accept(self->request_, [self](error_code ec) {
                    if (!ec) self->read();
                });
            });
        });
    }

private:
    void read() {
        auto self = shared_from_this();
        ws_.async_read(buffer_, [self](error_code ec, std::size_t) {
            if (ec) {
                // This error means the close handshake finished, and reason() then holds the code
                // the peer sent. After other errors, such as a dropped connection, no code is
                // recorded.
                if (ec == websocket::error::closed) {
                    std::lock_guard lock(self->server_.mutex);
                    self->server_.closeCodes.push_back(static_cast<std::uint16_t>(self->ws_.reason().code));
                }
                return;
            }
            // The text moves to a member because the asynchronous write needs its bytes until it
            // completes. The buffer is then emptied, since the next read would append to what is
            // left in it.
            self->echo_ = beast::buffers_to_string(self->buffer_.data());
            self->buffer_.consume(self->buffer_.size());
            {
                // Recorded before the echo goes out: a test that has received the echo finds the
                // text already listed.
                std::lock_guard lock(self->server_.mutex);
                self->server_.texts.push_back(self->echo_);
            }
            self->ws_.text(true);
            // The next read starts only once this write has finished, so echo_ is not overwritten
            // while it is being sent.
            self->ws_.async_write(asio::buffer(self->echo_), [self](error_code ec, std::size_t) {
                if (!ec) self->read();
            });
        });
    }

    LoopbackTlsWebSocket::Impl& server_;
    // WebSocket over TLS over TCP; next_layer() is therefore the TLS stream, used for the
    // handshake and the first request.
    websocket::stream<beast::ssl_stream<tcp::socket>> ws_;
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
    std::string echo_;
};

}  // namespace

void LoopbackTlsWebSocket::Impl::accept() {
    acceptor.async_accept([this](error_code ec, tcp::socket socket) {
        if (ec) return;
        // The session must already be owned by a shared_ptr when run() calls shared_from_this().
        // run() only starts the handshake and returns, so the next client can be awaited at once.
        std::make_shared<Session>(*this, std::move(socket))->run();
        accept();
    });
}

LoopbackTlsWebSocket::LoopbackTlsWebSocket(const std::string& subjectAltNames) : impl_(std::make_unique<Impl>()) {
    impl_->credentials = makeSelfSigned(subjectAltNames);
    // The certificate goes in first, so that OpenSSL can reject a private key that does not belong
    // to it.
    require(SSL_CTX_use_certificate(impl_->tls.native_handle(), impl_->credentials.certificate.get()) == 1 &&
                SSL_CTX_use_PrivateKey(impl_->tls.native_handle(), impl_->credentials.key.get()) == 1,
            "server context");
    // Port 0 lets the system pick a free port; the real number is known only after the bind, when
    // port_ is read back.
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen();
    port_ = impl_->acceptor.local_endpoint().port();
    // An accept must be pending before the thread starts, because io.run() returns as soon as it
    // has no work.
    impl_->accept();
    impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

LoopbackTlsWebSocket::~LoopbackTlsWebSocket() {
    // Stopping makes run() return even with operations pending. The join must come before impl_ is
    // freed, as the thread still uses it.
    impl_->io.stop();
    impl_->thread.join();
}

void LoopbackTlsWebSocket::writeCertificate(const std::filesystem::path& path) const {
    std::ofstream out(path, std::ios::binary);
    out << impl_->credentials.certificatePem;
    // The flush brings out errors that buffering would hide; a file that could not be opened fails
    // here too.
    require(static_cast<bool>(out.flush()), "write");
}

std::vector<TlsUpgrade> LoopbackTlsWebSocket::upgrades() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->upgrades;
}

std::vector<std::string> LoopbackTlsWebSocket::receivedTexts() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->texts;
}

std::vector<std::uint16_t> LoopbackTlsWebSocket::closeCodes() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->closeCodes;
}

}  // namespace lumetto::test
