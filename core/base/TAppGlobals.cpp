/*
 * Defines the application-wide pointers, null until their objects are created.
 */
#include "core/base/TAppGlobals.h"

TSound *Sound = nullptr;
TKeyDataModel *KeyDataModel = nullptr;
TKeyDataUtil *KeyDataUtil = nullptr;
TTorvikDvc *TorvikDvc = nullptr;
