// Password hashing for encrypted FBX files through OpenSSL's PBKDF2.
#include "fbx/io/FbxPasswordScramble.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <string>

// Default key text, handed to the hashing functions as keyText.
const char* const kFbxPasswordKeyDefault = "veldrun FBX password";

namespace {

// The iteration count is not stored in the result, so changing it makes every stored string stop
// matching.
constexpr int kScrambleIterations = 20000;
constexpr size_t kScrambleSaltBytes = 16;
constexpr size_t kScrambleHashBytes = 32;
// Every stored string starts with this; FbxPasswordMatches refuses strings without it.
constexpr const char* kScrambleTag = "s1$";

// Two lowercase hex digits per byte: 0x3f gives "3f".
std::string ScrambleHex(const unsigned char* bytes, size_t count)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

// Reads exactly 2*length digits and accepts only lowercase, as ScrambleHex writes. The caller has
// already checked the length.
bool ScrambleUnhex(const char* text, size_t length, unsigned char* out)
{
    for (size_t i = 0; i < length; ++i) {
        int value = 0;
        for (int half = 0; half < 2; ++half) {
            char c = text[2 * i + half];
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0) return false;
            value = value * 16 + digit;
        }
        out[i] = static_cast<unsigned char>(value);
    }
    return true;
}

// The key text salts every hash besides the per-password random salt.
bool ScrambleHash(const char* password, const char* keyText, const unsigned char* salt,
                  unsigned char* hash)
{
    std::string fullSalt(keyText ? keyText : "");
    // The NUL separates the key text from the random salt bytes that follow.
    fullSalt.push_back('\0');
    fullSalt.append(reinterpret_cast<const char*>(salt), kScrambleSaltBytes);
    return PKCS5_PBKDF2_HMAC(password, static_cast<int>(std::strlen(password)),
                             reinterpret_cast<const unsigned char*>(fullSalt.data()), static_cast<int>(fullSalt.size()),
                             kScrambleIterations, EVP_sha256(), static_cast<int>(kScrambleHashBytes), hash) == 1;
}

} // namespace

FbxString FbxScramblePassword(const char* password, const char* keyText)
{
    // A null password, or a failure of the random source or the hash, gives an empty string.
    if (!password) return FbxString();
    unsigned char salt[kScrambleSaltBytes];
    unsigned char hash[kScrambleHashBytes];
    if (RAND_bytes(salt, static_cast<int>(sizeof salt)) != 1 || !ScrambleHash(password, keyText, salt, hash))
        return FbxString();
    // Layout "s1$", 32 hex salt digits, "$", 64 hex hash digits: 3 + 32 + 1 + 64 = 100 characters.
    std::string text = std::string(kScrambleTag) + ScrambleHex(salt, sizeof salt) + "$" + ScrambleHex(hash, sizeof hash);
    return FbxString(text.c_str());
}

bool FbxPasswordMatches(const char* stored, const char* password, const char* keyText)
{
    if (!stored || !password) return false;
    const size_t tag = std::strlen(kScrambleTag);
    // Requires exactly 100 characters, the tag and a '$' at index 35 before any decoding.
    if (std::strlen(stored) != tag + 2 * kScrambleSaltBytes + 1 + 2 * kScrambleHashBytes ||
        std::strncmp(stored, kScrambleTag, tag) != 0 || stored[tag + 2 * kScrambleSaltBytes] != '$')
        return false;
    unsigned char salt[kScrambleSaltBytes], expected[kScrambleHashBytes], hash[kScrambleHashBytes];
    if (!ScrambleUnhex(stored + tag, kScrambleSaltBytes, salt) ||
        !ScrambleUnhex(stored + tag + 2 * kScrambleSaltBytes + 1, kScrambleHashBytes, expected) ||
        !ScrambleHash(password, keyText, salt, hash))
        return false;
    // CRYPTO_memcmp takes the same time wherever the bytes differ.
    return CRYPTO_memcmp(hash, expected, sizeof hash) == 0;
}
