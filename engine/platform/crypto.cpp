/*
 * Turns bytes into AES-128-CBC ciphertext and back through one shared routine over OpenSSL's EVP
 * interface. Encrypt and Decrypt are thin entries that call Run with a direction flag, Decrypt
 * only after rejecting lengths that cannot be whole blocks. Run checks the sizes, sets up a fresh
 * context and feeds the data through update and final, so no state is kept between calls.
 */
#include "engine/platform/crypto.h"

#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace engine {

namespace {

struct CtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

const unsigned char* Bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Runs one whole encryption or decryption. `encrypt` 1 or 0, as EVP_CipherInit_ex takes it.
std::optional<std::string> Run(int encrypt, std::string_view input, std::string_view key, std::string_view iv,
                               std::string* error) {
  // EVP takes the key and IV as bare pointers without lengths, so a shorter one would be read past
  // its end.
  if (key.size() != Aes128Cbc::kKeySize) {
    SetError(error, "the key is not 16 bytes");
    return std::nullopt;
  }
  if (iv.size() != Aes128Cbc::kBlockSize) {
    SetError(error, "the initialisation vector is not 16 bytes");
    return std::nullopt;
  }
  // EVP counts in int; leaving room for one block keeps the input length and the padded output
  // length within INT_MAX.
  if (input.size() > size_t(INT_MAX) - Aes128Cbc::kBlockSize) {
    SetError(error, "the data is too large");
    return std::nullopt;
  }
  CtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, Bytes(key), Bytes(iv), encrypt) != 1) {
    SetError(error, "the cipher could not be set up");
    return std::nullopt;
  }
  // PKCS7 padding is EVP's default; set it anyway so the format never depends on a default.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 1);

  // Padding adds at most one block: 16 input bytes encrypt to 32, and so do 20.
  std::string out(input.size() + Aes128Cbc::kBlockSize, '\0');
  int written = 0;
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_CipherUpdate(ctx.get(), dst, &written, Bytes(input), int(input.size())) != 1) {
    SetError(error, encrypt ? "encryption failed" : "decryption failed");
    return std::nullopt;
  }
  int last = 0;
  // When decrypting, the last block is held back until this call, which checks and strips its
  // padding.
  if (EVP_CipherFinal_ex(ctx.get(), dst + written, &last) != 1) {
    SetError(error, encrypt ? "encryption failed" : "padding is invalid (wrong key or damaged data)");
    return std::nullopt;
  }
  out.resize(size_t(written) + size_t(last));
  return out;
}

}  // namespace

std::optional<std::string> Aes128Cbc::Encrypt(std::string_view plaintext, std::string_view key16, std::string_view iv16,
                                              std::string* error) {
  return Run(1, plaintext, key16, iv16, error);
}

std::optional<std::string> Aes128Cbc::Decrypt(std::string_view ciphertext, std::string_view key16,
                                              std::string_view iv16, std::string* error) {
  // Zero is a multiple of 16, so the length test below would let empty input through.
  if (ciphertext.empty()) {
    SetError(error, "there is no data");
    return std::nullopt;
  }
  if (ciphertext.size() % kBlockSize != 0) {
    SetError(error, "the data length " + std::to_string(ciphertext.size()) + " is not a multiple of 16");
    return std::nullopt;
  }
  return Run(0, ciphertext, key16, iv16, error);
}

}  // namespace engine
