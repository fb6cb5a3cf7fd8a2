#pragma once

#include "core/params/TImportParams.h"

class QSettings;

// The import parameters in the per-user settings store, shared by every front end.
namespace TParamsStore {

extern const char *const Organization;
extern const char *const Application;

// Reads LastDir, FileHasHeader, Separator, KeyColumn and KeyType; absent keys give the defaults.
void Read(const QSettings &Store, TImportParams &Params);
void Write(QSettings &Store, const TImportParams &Params);

} // namespace TParamsStore
