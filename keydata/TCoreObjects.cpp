/*
 * Creates the key table model, the key list and the device object together, and deletes them in
 * the reverse order of their creation.
 */
#include "keydata/TCoreObjects.h"

#include "device/TTorvikDvc.h"
#include "keydata/TAppGlobals.h"
#include "keydata/TKeyDataModel.h"
#include "keydata/TKeyDataUtil.h"

TCoreObjects::TCoreObjects()
{
    KeyDataModel = new TKeyDataModel(nullptr);
    KeyDataUtil = new TKeyDataUtil;
    TorvikDvc = new TTorvikDvc(nullptr);
}

TCoreObjects::~TCoreObjects()
{
    delete TorvikDvc;
    delete KeyDataUtil;
    delete KeyDataModel;
    TorvikDvc = nullptr;
    KeyDataUtil = nullptr;
    KeyDataModel = nullptr;
}
