// Wait numbers belong to the shop that gave them: what a logout, a shop lock and a login do to [ORDER].
#pragma once

#include "afxstr.h"
#include <vector>

// One [ORDER] key of a login; remove: the key is deleted.
struct COrderLoginKey {
    const char* key;
    CString value;
    bool remove;
};

// The shop a login names: "bsnum:" and the business number, or "admin:" and the store admin's id,
// without blanks around it.
CString LoginShop(bool businessNumber, const char* first);

// Before a logout or a shop lock deletes the login keys of [POS]: [ORDER] "Shop" names the shop they
// logged in, so that the next login can tell whether it is the same one.
void KeepShopOfNumbering(const char* config);

// The [ORDER] keys a login of shop writes with its own. A login of the same shop (its business number
// or admin id in any case, blanks around it aside), or of one not known to be another (the last login
// used the other mode), goes on with the day's numbers and keeps the shop's StartNo; another shop
// begins again: LastNo 1, without the last shop's LastDate and StartNo.
// *restart tells which.
std::vector<COrderLoginKey> LoginOrderKeys(const char* config, const CString& shop, bool* restart);

// Once the login's keys are stored: the printer settings store follows them. Going on, the day's
// number and date are written back as the store holds them (a LastDate the watchdog deleted too);
// beginning again, the store forgets the last shop's numbers.
void LoginOrderKeysStored(bool restart);
