/*
 * Exports a C-named entry point answering one static table of the engine's four functions, built
 * on first call.
 */
#include "call_engine/gst_support.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT const velmora::CallEngineModule *velmoraCallEngine()
{
    static const velmora::CallEngineModule module{&velmora::gst::openMedia, &velmora::gst::captureScreen,
                                                  &velmora::gst::newPeerConnection, &velmora::gst::receivedMedia};
    return &module;
}
