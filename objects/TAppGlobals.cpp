/*
 * The pointers stay null until an entry point creates the objects.
 */
#include "objects/TAppGlobals.h"

TKeyDataModel *KeyDataModel = nullptr;
TKeyDataUtil *KeyDataUtil = nullptr;
TTorvikDvc *TorvikDvc = nullptr;
