#pragma once
// AES-128 in CBC mode with PKCS7 padding (OpenSSL libcrypto).
//
// Encrypt turns any text (bytes, the empty text included) into a ciphertext of a positive
// multiple of 16 bytes: the plaintext followed by 1 to 16 padding bytes, each holding the
// padding length. Nothing else is added: no header, no stored initialisation vector, no
// checksum, so the same key, IV and plaintext always give the same bytes.
//
// Decrypt returns the plaintext, or nothing when the input is empty, its length is not a
// multiple of 16, or the padding is invalid after decryption. A wrong key or damaged data is
// found through the padding alone, which lets about 1 in 256 of them through as garbage: a
// caller that needs to trust the result must check its content too (the save layer parses
// its JSON).
//
// The key and the IV must each be exactly 16 bytes. Neither they nor the plaintext are ever
// logged: these functions log nothing and report a reason through `error` instead, which the
// caller may log (the reason never contains key, IV or data).
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Aes128Cbc {
 public:
  static constexpr size_t kBlockSize = 16;
  static constexpr size_t kKeySize = 16;

  // The ciphertext; nullopt (with a reason in `error`) when the key or IV is not 16 bytes or
  // the cipher fails.
  static std::optional<std::string> Encrypt(std::string_view plaintext, std::string_view key16, std::string_view iv16,
                                            std::string* error = nullptr);

  // The plaintext; nullopt (with a reason in `error`) on a bad length, bad padding or a bad
  // key or IV size.
  static std::optional<std::string> Decrypt(std::string_view ciphertext, std::string_view key16, std::string_view iv16,
                                            std::string* error = nullptr);
};

}  // namespace engine
