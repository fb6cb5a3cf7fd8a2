#pragma once

class TSound;
class TKeyDataModel;
class TKeyDataUtil;
class TTorvikDvc;

// The application-wide objects. The entry point creates them before the main window exists and deletes
// them after it is gone, so every other part may rely on them while the window lives.
extern TSound *Sound;
extern TKeyDataModel *KeyDataModel;
extern TKeyDataUtil *KeyDataUtil;
extern TTorvikDvc *TorvikDvc;
