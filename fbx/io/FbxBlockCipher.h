#pragma once
// One 16-byte block enciphered or deciphered at a time with AES-128 from
// OpenSSL's libcrypto; nothing of the cipher is written here.
#include <cstdint>

class FbxBlockCipher
{
public:
    explicit FbxBlockCipher(const unsigned char key[16]);
    ~FbxBlockCipher();
    FbxBlockCipher(const FbxBlockCipher&) = delete;
    FbxBlockCipher& operator=(const FbxBlockCipher&) = delete;

    // False when the library could not set the key up; the block
    // operations then fail too.
    bool IsReady() const { return mEncrypt && mDecrypt; }
    bool Encipher(const unsigned char in[16], unsigned char out[16]);
    bool Decipher(const unsigned char in[16], unsigned char out[16]);

private:
    // EVP_CIPHER_CTX, kept opaque so that callers need no OpenSSL header.
    void* mEncrypt = nullptr;
    void* mDecrypt = nullptr;
};
