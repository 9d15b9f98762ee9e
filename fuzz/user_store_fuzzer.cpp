// Arbitrary bytes in place of the store file: it must open (or start empty), read, write and flush.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "stage/base/log.h"
#include "stage/system/user_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const std::string dir = [] {
        char pattern[] = "/tmp/ludo-store-fuzz-XXXXXX";
        stage::setLogToStderr(false);
        return std::string(mkdtemp(pattern));
    }();
    const std::string path = dir + "/UserDefault.sqlite";
    // Start clean: the store moves a broken file aside, and those copies would pile up.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(entry.path());
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    stage::UserStore store;
    store.openFile(path);
    (void)store.getIntegerForKey("pqlaaxycefrtvytpge_0", 0);
    (void)store.getStringForKey("w09ukadf798up09ouije", "");
    (void)store.getBoolForKey("isHaveSaveData", false);
    store.setIntegerForKey("pqlaaxycefrtvytpge_0", 1);
    store.flush();
    store.close();
    return 0;
}
