#pragma once

// Whether any library of the calls' media engine (GStreamer's webrtc stack, libnice) is in
// this process.

#include <dlfcn.h>

namespace velmora::test {

inline bool callEngineLibrariesLoaded()
{
    for (const char *soname : {"libgstreamer-1.0.so.0", "libgstwebrtc-1.0.so.0", "libnice.so.10"}) {
        if (void *handle = dlopen(soname, RTLD_NOW | RTLD_NOLOAD)) {
            dlclose(handle);
            return true;
        }
    }
    return false;
}

} // namespace velmora::test
