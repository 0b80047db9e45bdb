/*
 * Narrows UTF-16 text to bytes; a null source gives an empty string.
 */
#include "ustdlib.h"

char* unics2str(char* psz, const ECHAR* pesz)
{
    if (psz == nullptr)
        return psz;
    if (pesz == nullptr) {
        psz[0] = '\0';
        return psz;
    }
    char* pDst = psz;
    for (;;) {
        const ECHAR ec = *pesz++;
        *pDst++ = ec < 0x100 ? static_cast<char>(static_cast<BYTE>(ec)) : '?';
        // Tested after the store, so the terminator is copied too.
        if (ec == 0)
            break;
    }
    return psz;
}
