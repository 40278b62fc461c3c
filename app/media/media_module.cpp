/*
 * Exports the module's factory table under an unmangled C name, so it can be looked up by name.
 */
#include "media/media_classes.h"
#include "state/media_module.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT const velmora::MediaModule *velmoraMediaModule()
{
    // Entries are matched by position, so their order must follow MediaModule's fields.
    static const velmora::MediaModule module{&velmora::newMediaPlayer, &velmora::newSoundEffectPlayer,
                                             &velmora::newQtAudioRecorder, &velmora::newVideoPlayback,
                                             &velmora::newCodeCamera};
    return &module;
}
