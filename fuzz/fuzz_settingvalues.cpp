#include "fuzz/settingstargets.h"

#include <QGuiApplication>

// Fonts and system colours are drawn with the application's palette and fonts: an offscreen
// application is made once, as the window has one.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Its own arguments: the fuzzer's are not Qt's to take.
    static int argc = 1;
    static char name[] = "fuzz_settingvalues";
    static char* argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzztargets::settingValues(data, size);
}
