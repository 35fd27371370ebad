// AES-128 on single blocks through OpenSSL's EVP interface.
#include "fbx/io/FbxBlockCipher.h"

#include <openssl/evp.h>

namespace {

// Each block stands alone (no chaining, no padding): blocks are read and
// rewritten in any order.
EVP_CIPHER_CTX* MakeBlockContext(const unsigned char key[16], bool encrypt)
{
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (!context) return nullptr;
    int ok = encrypt ? EVP_EncryptInit_ex(context, EVP_aes_128_ecb(), nullptr, key, nullptr)
                     : EVP_DecryptInit_ex(context, EVP_aes_128_ecb(), nullptr, key, nullptr);
    // Padding is turned off so each 16-byte update hands its block back at once. On any failure
    // the context is freed, and the null result leaves the cipher unready.
    if (ok != 1 || EVP_CIPHER_CTX_set_padding(context, 0) != 1) {
        EVP_CIPHER_CTX_free(context);
        return nullptr;
    }
    return context;
}

bool RunBlock(void* context, bool encrypt, const unsigned char in[16], unsigned char out[16])
{
    // A null context from a failed setup makes every block operation report false.
    if (!context) return false;
    auto* c = static_cast<EVP_CIPHER_CTX*>(context);
    int length = 0;
    int ok = encrypt ? EVP_EncryptUpdate(c, out, &length, in, 16) : EVP_DecryptUpdate(c, out, &length, in, 16);
    // The update must give back exactly the 16 bytes fed in to count as done.
    return ok == 1 && length == 16;
}

} // namespace

// Each direction gets its own context, either of which is null if its setup failed; the destructor
// frees both.
FbxBlockCipher::FbxBlockCipher(const unsigned char key[16])
    : mEncrypt(MakeBlockContext(key, true)), mDecrypt(MakeBlockContext(key, false))
{
}

FbxBlockCipher::~FbxBlockCipher()
{
    EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(mEncrypt));
    EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(mDecrypt));
}

bool FbxBlockCipher::Encipher(const unsigned char in[16], unsigned char out[16])
{
    return RunBlock(mEncrypt, true, in, out);
}

bool FbxBlockCipher::Decipher(const unsigned char in[16], unsigned char out[16])
{
    return RunBlock(mDecrypt, false, in, out);
}
