#pragma once

#include "core/delivery/TFtpTarget.h"

#include <QString>

// The FTP passwords in the system's keychain (the Secret Service or KWallet, the Windows credential store),
// one for each user at an address; never in the settings file. Without a keychain, or while it is turned
// off, nothing is kept and the password is asked each time.
namespace TFtpPasswords {

// Tests turn it off: a run must neither read nor fill the keychain of the user who runs it.
void SetUsable(bool Usable);
bool Usable();
// The kept password of Target's user at its address; empty when none is kept or there is no keychain.
QString Read(const TFtpTarget &Target);
// Keeps Target's password; false when there is no keychain to keep it in.
bool Write(const TFtpTarget &Target);

} // namespace TFtpPasswords
