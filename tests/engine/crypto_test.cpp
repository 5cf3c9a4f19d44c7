/*
 * Checks AES-128 in CBC mode with block padding in three ways: against ciphertexts from an
 * independent tool, by round trips over awkward lengths and bytes, and by the reasons given for
 * refused input. Encrypt and Decrypt return an optional that is empty on failure, with the reason
 * written to an optional error string.
 */
#include "engine/platform/crypto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/hex.h"

using engine::Aes128Cbc;

namespace {

using testing_support::Hex;
using testing_support::Unhex;

// Both are used as raw bytes and must be exactly 16 long. The reference ciphertexts hold only for
// this pair, so changing either means making them again.
const std::string kKey = "0123456789abcdef";
const std::string kIv = "fedcba9876543210";

}  // namespace

// Reference ciphertexts made with `openssl enc -aes-128-cbc -K <hex key> -iv <hex iv>` for the
// key "0123456789abcdef" and IV "fedcba9876543210".
TEST(Aes128Cbc, MatchesReferenceCiphertexts) {
  struct Case {
    std::string plaintext;
    std::string cipherHex;
  };
  const std::vector<Case> cases = {
      {"", "3c492cedd954cc383f3d3ee93e728484"},  // padding block only
      {"{\"currency\":250}",                     // exactly one block: a whole padding block follows
       "3221137beb71e925d2e444ac1d93548aef15e9cd6f3551b0d5a7d17aff3cb849"},
      {"{\"levelIndex\":3,\"ownedVehicleIDs\":[\"bike_a\"]}",
       "738f69e1da81f395686a0a2e039e801ead0a65e662a2ed9b89b533ca40ac3ac5dfe99bdb1be87d33d3a36f7afa485004"},
  };
  for (const auto& c : cases) {
    auto cipher = Aes128Cbc::Encrypt(c.plaintext, kKey, kIv);
    ASSERT_TRUE(cipher.has_value()) << c.plaintext;
    EXPECT_EQ(Hex(*cipher), c.cipherHex) << c.plaintext;
    // Decrypts the reference rather than the output above, so a mistake shared by both directions
    // can't cancel itself out.
    auto plain = Aes128Cbc::Decrypt(Unhex(c.cipherHex), kKey, kIv);
    ASSERT_TRUE(plain.has_value()) << c.plaintext;
    EXPECT_EQ(*plain, c.plaintext);
  }
}

TEST(Aes128Cbc, RoundTripsAnyBytes) {
  std::string binary;
  // Covers every byte value, including zero, which would cut the text short if it were handled as
  // a C string.
  for (int i = 0; i < 256; ++i) binary += char(i);
  const std::vector<std::string> cases = {
      "a",    std::string(15, 'x'),       std::string(16, 'x'), std::string(17, 'x'), std::string(100000, 'z'),
      binary, "caf\xc3\xa9 \xe2\x82\xac",
  };
  for (const auto& plaintext : cases) {
    auto cipher = Aes128Cbc::Encrypt(plaintext, kKey, kIv);
    ASSERT_TRUE(cipher.has_value());
    // Padding adds 1 to 16 bytes, never none: 15 bytes become 16, while 16 and 17 both become 32.
    EXPECT_EQ(cipher->size(), (plaintext.size() / 16 + 1) * 16);
    auto plain = Aes128Cbc::Decrypt(*cipher, kKey, kIv);
    ASSERT_TRUE(plain.has_value()) << plaintext.size();
    EXPECT_EQ(*plain, plaintext);
  }
}

TEST(Aes128Cbc, RejectsBadInputWithAReasonThatHoldsNoSecret) {
  // The 45 bytes of text encrypt to 48, three blocks, the last ending in 3 bytes of padding.
  const std::string good = *Aes128Cbc::Encrypt("{\"levelIndex\":3,\"ownedVehicleIDs\":[\"bike_a\"]}", kKey, kIv);
  std::string flipped = good;
  flipped.back() = char(flipped.back() ^ 0x55);
  struct Case {
    const char* name;
    std::string data;
    std::string key;
    std::string iv;
    const char* reason;
  };
  // Wrong lengths are told apart from bad contents. With the last block dropped the length is
  // still valid, but the text then ends in 's' (115), which can't be a padding length of 1 to 16.
  // A wrong key of the right length also shows up only as bad padding.
  const std::vector<Case> cases = {
      {"empty", "", kKey, kIv, "no data"},
      {"one byte short", good.substr(0, good.size() - 1), kKey, kIv, "not a multiple of 16"},
      {"one byte long", good + "x", kKey, kIv, "not a multiple of 16"},
      {"last block dropped", good.substr(0, good.size() - 16), kKey, kIv, "padding"},
      {"last byte damaged", flipped, kKey, kIv, "padding"},
      {"wrong key", good, "0123456789abcdeX", kIv, "padding"},
      {"short key", good, "0123456789abcde", kIv, "key"},
      {"long iv", good, kKey, kIv + "0", "initialisation vector"},
  };
  for (const auto& c : cases) {
    // A fresh string for each case, so an earlier message can't satisfy the check.
    std::string error;
    EXPECT_FALSE(Aes128Cbc::Decrypt(c.data, c.key, c.iv, &error).has_value()) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    // Messages may end up in logs, so neither the key nor the IV may be quoted in them.
    EXPECT_EQ(error.find(kKey), std::string::npos) << c.name;
    EXPECT_EQ(error.find(kIv), std::string::npos) << c.name;
  }

  // Encrypt checks key and IV lengths too, and names the one at fault.
  std::string error;
  EXPECT_FALSE(Aes128Cbc::Encrypt("x", "short", kIv, &error).has_value());
  EXPECT_NE(error.find("key"), std::string::npos);
  EXPECT_FALSE(Aes128Cbc::Encrypt("x", kKey, "", &error).has_value());
  EXPECT_NE(error.find("initialisation vector"), std::string::npos);
}
