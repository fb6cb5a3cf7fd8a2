/*
 * Fills the global pointers for the lifetime of one instance and sets them back to null
 * afterwards. Two instances must not overlap, since both would use the same pointers.
 */
#include "objects/TCoreObjects.h"

#include "core/device/TTorvikDvc.h"
#include "core/store/TKeyDataUtil.h"
#include "core/table/TKeyDataModel.h"
#include "objects/TAppGlobals.h"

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
