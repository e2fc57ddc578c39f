// libFuzzer entry: scripts/fuzz-native.sh builds and runs it.
#include "nativefuzz.h"

#include <QCoreApplication>
#include <QtGlobal>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The static's initialiser runs once, on the first input, so Qt messages are already dropped
    // when the readers start.
    static bool quiet = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        return true;
    }();
    (void)quiet;
    return nativeFuzzOne(data, size);
}
