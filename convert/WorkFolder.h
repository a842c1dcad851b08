#pragma once

#include <QString>

#include "base/Outcome.h"
#include "base/Platform.h"

// T: the TEMP variable when set and non-empty, else the platform's temporary folder.
QString TemporaryFolder();

// The user's own folder's name inside T (or the fallback): one per user of the machine
// (another user's, given their id).
QString WorkFolderName(const QString& userId = Platform::UserId());

// Opens the user's own folder inside T for the encoder and its two fixed files, created with
// owner-only access, and gives the path that reaches it for the rest of the batch. When T
// cannot hold it (somebody else took its name first, or programs may not run there) the same
// folder is made inside the fallback folder instead, which only the user can write. Fails
// (PermissionDenied) when neither can be used, with T's reason.
Outcome<QString> PrivateWorkFolder(Platform::PrivateFolder& folder, const QString& temporaryFolder,
                                   const QString& fallbackFolder);

// The fallback: the user's own cache folder.
QString FallbackWorkParent();
