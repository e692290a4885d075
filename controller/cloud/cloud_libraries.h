#pragma once

// The MQTT client library (Eclipse Paho) and the TLS libraries (OpenSSL)
// the cloud connection uses. Mapped at start they take about 1.5 MB of the
// controller's memory, yet only a configured cloud connection, a
// provisioning or a signed WebSocket address ever calls them: they are
// loaded by their run-time names when one of these first needs them.
//
// A file that calls them includes this header after the libraries' own
// headers; their functions are then called through the loaded table. Each
// path into them first asks LoadCloudLibraries and gives up with its text
// when the libraries cannot be loaded.

#include <MQTTAsync.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <string>

#define AMB_CLOUD_MQTT_FUNCTIONS(X)                                                                       \
  X(MQTTAsync_connect)                                                                                    \
  X(MQTTAsync_createWithOptions) X(MQTTAsync_destroy) X(MQTTAsync_disconnect) X(MQTTAsync_free)           \
      X(MQTTAsync_freeMessage) X(MQTTAsync_isConnected) X(MQTTAsync_sendMessage) X(MQTTAsync_setCallbacks) \
          X(MQTTAsync_setTraceCallback) X(MQTTAsync_setTraceLevel) X(MQTTAsync_subscribeMany)              \
              X(MQTTAsync_unsubscribeMany)

#define AMB_CLOUD_SSL_FUNCTIONS(X)                                                                         \
  X(SSL_CTX_check_private_key)                                                                             \
  X(SSL_CTX_free) X(SSL_CTX_load_verify_locations) X(SSL_CTX_new) X(SSL_CTX_set_verify)                    \
      X(SSL_CTX_use_PrivateKey_file) X(SSL_CTX_use_certificate_chain_file) X(SSL_connect) X(SSL_ctrl)      \
          X(SSL_free) X(SSL_get0_param) X(SSL_get1_peer_certificate) X(SSL_get_error)                      \
              X(SSL_get_verify_result) X(SSL_new) X(SSL_read) X(SSL_set1_host) X(SSL_set_fd)               \
                  X(TLS_client_method)

#define AMB_CLOUD_CRYPTO_FUNCTIONS(X)                                                                      \
  X(BIO_free)                                                                                              \
  X(BIO_new_mem_buf) X(ERR_clear_error) X(ERR_peek_last_error) X(ERR_reason_error_string) X(EVP_Digest)   \
      X(EVP_PKEY_free) X(EVP_sha256) X(HMAC) X(PEM_read_bio_PrivateKey) X(PEM_read_bio_X509) X(X509_free)  \
          X(X509_VERIFY_PARAM_set1_ip_asc) X(X509_verify_cert_error_string)

namespace amb {

struct CloudLibraries {
#define AMB_CLOUD_POINTER(name) decltype(&::name) name = nullptr;
  AMB_CLOUD_MQTT_FUNCTIONS(AMB_CLOUD_POINTER)
  AMB_CLOUD_SSL_FUNCTIONS(AMB_CLOUD_POINTER)
  AMB_CLOUD_CRYPTO_FUNCTIONS(AMB_CLOUD_POINTER)
#undef AMB_CLOUD_POINTER
};

// Loads the libraries once (a failed load is tried again at the next
// call): true when they are there; otherwise false with "cloud libraries
// unavailable: " and the reason in `error` (also logged).
bool LoadCloudLibraries(std::string* error);

// The loaded table; only after LoadCloudLibraries answered true.
const CloudLibraries& LoadedCloudLibraries();

}  // namespace amb

// The loader itself names the table's members as they are.
#ifndef AMB_CLOUD_LIBRARIES_LOADER
#define MQTTAsync_connect (::amb::LoadedCloudLibraries().MQTTAsync_connect)
#define MQTTAsync_createWithOptions (::amb::LoadedCloudLibraries().MQTTAsync_createWithOptions)
#define MQTTAsync_destroy (::amb::LoadedCloudLibraries().MQTTAsync_destroy)
#define MQTTAsync_disconnect (::amb::LoadedCloudLibraries().MQTTAsync_disconnect)
#define MQTTAsync_free (::amb::LoadedCloudLibraries().MQTTAsync_free)
#define MQTTAsync_freeMessage (::amb::LoadedCloudLibraries().MQTTAsync_freeMessage)
#define MQTTAsync_isConnected (::amb::LoadedCloudLibraries().MQTTAsync_isConnected)
#define MQTTAsync_sendMessage (::amb::LoadedCloudLibraries().MQTTAsync_sendMessage)
#define MQTTAsync_setCallbacks (::amb::LoadedCloudLibraries().MQTTAsync_setCallbacks)
#define MQTTAsync_setTraceCallback (::amb::LoadedCloudLibraries().MQTTAsync_setTraceCallback)
#define MQTTAsync_setTraceLevel (::amb::LoadedCloudLibraries().MQTTAsync_setTraceLevel)
#define MQTTAsync_subscribeMany (::amb::LoadedCloudLibraries().MQTTAsync_subscribeMany)
#define MQTTAsync_unsubscribeMany (::amb::LoadedCloudLibraries().MQTTAsync_unsubscribeMany)
#define SSL_CTX_check_private_key (::amb::LoadedCloudLibraries().SSL_CTX_check_private_key)
#define SSL_CTX_free (::amb::LoadedCloudLibraries().SSL_CTX_free)
#define SSL_CTX_load_verify_locations (::amb::LoadedCloudLibraries().SSL_CTX_load_verify_locations)
#define SSL_CTX_new (::amb::LoadedCloudLibraries().SSL_CTX_new)
#define SSL_CTX_set_verify (::amb::LoadedCloudLibraries().SSL_CTX_set_verify)
#define SSL_CTX_use_PrivateKey_file (::amb::LoadedCloudLibraries().SSL_CTX_use_PrivateKey_file)
#define SSL_CTX_use_certificate_chain_file (::amb::LoadedCloudLibraries().SSL_CTX_use_certificate_chain_file)
#define SSL_connect (::amb::LoadedCloudLibraries().SSL_connect)
#define SSL_ctrl (::amb::LoadedCloudLibraries().SSL_ctrl)
#define SSL_free (::amb::LoadedCloudLibraries().SSL_free)
#define SSL_get0_param (::amb::LoadedCloudLibraries().SSL_get0_param)
#define SSL_get1_peer_certificate (::amb::LoadedCloudLibraries().SSL_get1_peer_certificate)
#define SSL_get_error (::amb::LoadedCloudLibraries().SSL_get_error)
#define SSL_get_verify_result (::amb::LoadedCloudLibraries().SSL_get_verify_result)
#define SSL_new (::amb::LoadedCloudLibraries().SSL_new)
#define SSL_read (::amb::LoadedCloudLibraries().SSL_read)
#define SSL_set1_host (::amb::LoadedCloudLibraries().SSL_set1_host)
#define SSL_set_fd (::amb::LoadedCloudLibraries().SSL_set_fd)
#define TLS_client_method (::amb::LoadedCloudLibraries().TLS_client_method)
#define BIO_free (::amb::LoadedCloudLibraries().BIO_free)
#define BIO_new_mem_buf (::amb::LoadedCloudLibraries().BIO_new_mem_buf)
#define ERR_clear_error (::amb::LoadedCloudLibraries().ERR_clear_error)
#define ERR_peek_last_error (::amb::LoadedCloudLibraries().ERR_peek_last_error)
#define ERR_reason_error_string (::amb::LoadedCloudLibraries().ERR_reason_error_string)
#define EVP_Digest (::amb::LoadedCloudLibraries().EVP_Digest)
#define EVP_PKEY_free (::amb::LoadedCloudLibraries().EVP_PKEY_free)
#define EVP_sha256 (::amb::LoadedCloudLibraries().EVP_sha256)
#define HMAC (::amb::LoadedCloudLibraries().HMAC)
#define PEM_read_bio_PrivateKey (::amb::LoadedCloudLibraries().PEM_read_bio_PrivateKey)
#define PEM_read_bio_X509 (::amb::LoadedCloudLibraries().PEM_read_bio_X509)
#define X509_free (::amb::LoadedCloudLibraries().X509_free)
#define X509_VERIFY_PARAM_set1_ip_asc (::amb::LoadedCloudLibraries().X509_VERIFY_PARAM_set1_ip_asc)
#define X509_verify_cert_error_string (::amb::LoadedCloudLibraries().X509_verify_cert_error_string)
#endif
