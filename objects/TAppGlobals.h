#pragma once

class TKeyDataModel;
class TKeyDataUtil;
class TTorvikDvc;

// The application-wide objects of the key data and the device link, for the entry points only (the
// program, the console tool, tests): the parts below them take what they work on by reference. The entry
// point creates them before the main window exists and deletes them after it is gone.
extern TKeyDataModel *KeyDataModel;
extern TKeyDataUtil *KeyDataUtil;
extern TTorvikDvc *TorvikDvc;
