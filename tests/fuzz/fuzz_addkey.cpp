// AddKey with a random type and a random text (UTF-8 or UTF-16); the store must stay ordered and sound,
// and the number reading must agree with the toolkit's.
#include "TFuzzChecks.h"
#include "core/store/TKeyDataUtil.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    static TKeyDataUtil store;
    if (Size < 2)
        return 0;
    const int type = Data[0] | ((Data[1] & 0x80) << 1); // sometimes above 255: only the low byte counts
    const char *text = reinterpret_cast<const char *>(Data + 2);
    const int length = int(Size - 2);
    const QString key = (Data[1] & 1)
                            ? QString::fromUtf8(text, length)
                            : QString::fromUtf16(reinterpret_cast<const char16_t *>(text), length / 2);
    const TKeyRecord record = TKeyDataUtil::MakeKey(type, key);
    for (const int base : {10, 16}) {
        bool ours = false, qts = false;
        const quint64 value = TKeyDataUtil::ReadNumber(key, base, &ours);
        FuzzRequire(value == key.toULongLong(&qts, base) && ours == qts,
                    "numbers read as toULongLong reads them");
    }
    CheckRecord(record);
    FuzzRequire(record.Type == quint8(type), "type byte");
    store.AddKey(type, key);
    bool held = false;
    for (const TKeyRecord &r : store.GetKeys())
        held = held || r == record;
    FuzzRequire(held, "an equal record is held after AddKey");
    CheckKeyList(store.GetKeys());
    if (store.GetKeys().size() > 2000)
        store.Clear();
    return 0;
}
