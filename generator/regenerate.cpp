// Regeneration: compose a request's song, level it offline, optionally write its suggestions
// into the parameters, record the request, hand the song to the playing engine without ever
// blocking the audio thread, release the old song, refresh the info texts and the display.
#include <memory>
#include <mutex>

#include "engine/loudness.h"
#include "generator/info_texts.h"
#include "generator/song_generator.h"
#include "plugin/veldmoor.h"
#include "worker/display.h"
#include "worker/song_release.h"

namespace mpc {

namespace {

// The song's suggested values, in the order they are written (rows whose parameter does not
// exist are skipped, so a smaller table is tolerated).
void writeSuggestions(Veldmoor& plugin, const Song& song) {
    auto write = [&plugin](std::int32_t index, float plain) {
        if (plugin.parameterCount() > index) plugin.setPlainValue(index, plain);
    };
    write(paramDelayMix, song.delayMix);
    write(paramDelayTime, static_cast<float>(song.delayTime));
    write(paramDelayFeedback, song.delayFeedback);
    write(paramReverbMix, song.reverbMix);
    write(paramReverbSize, song.reverbSize);
    write(paramChorus, song.chorus);
    write(paramCrush, song.crush);
    write(paramPump, song.pump);
    write(paramWobble, song.wobble);
    write(paramDrive, song.drive);
    write(paramLofi, song.lofi);
    write(paramSwing, song.swing);
    for (std::int32_t i = 0; i < trackCount; ++i) {
        write(paramEcho + i, song.echoSends[i]);
        write(paramSpace + i, song.spaceSends[i]);
        write(paramTone + i, 0.5f);    // tone back to the centre
        write(paramLength + i, 0.5f);  // length back to the centre
    }
    for (std::int32_t i = 0; i < melodicTrackCount; ++i) write(paramOctave + i, 0.0f);
}

}  // namespace

void Veldmoor::regenerate(const SongRequest& request, bool writeBack, bool keyHeldArg) {
    // Compose and level: only the new song, the analysis engine and the cells are touched.
    std::unique_ptr<Song> song = std::make_unique<Song>();
    generateSong(request, *song, keyHeldArg, heldKey, heldMode);
    if (!analysisEngine) {
        analysisEngine = std::make_unique<SoundEngine>();
        setSampleRate(*analysisEngine, analysisRate);
    }
    normalizeSongLevels(*song, *analysisEngine, analysisRate);
    if (writeBack) writeSuggestions(*this, *song);

    {
        std::lock_guard<std::mutex> lock(requestLock);
        currentRequest = request;
        if (!keyHeldArg) {
            heldKey = song->key;
            heldMode = song->mode;
        }
        keyHeld = keyHeldArg;
    }

    // Publish, then release the old song once no render call can still be reading it.
    Song* old = currentSong;
    currentSong = song.release();
    engine->song.store(currentSong);
    releaseReplacedSong(workerState, *engine, old);

    buildInfoTexts();
    displayNewSong(displayState, currentSong->visualStyle);
}

// The info rebuild after every new song: all nine strings, then the nudge of their parameters,
// under infoLock. It sits here, beside its only caller, so the pure text builder stays free of the
// plug-in object.
void Veldmoor::buildInfoTexts() {
    std::lock_guard<std::mutex> lock(infoLock);
    if (currentSong != nullptr) {
        const InfoTexts info = makeInfoTexts(*currentSong, currentRequest, keyHeld);
        for (std::int32_t i = 0; i < infoTextCount && i < infoParamCount; ++i) infoStrings[i] = info.text[i];
    }
    infoPulse = advanceInfoPulse(infoPulse);
    for (std::int32_t i = 0; i < infoTextCount; ++i) {
        if (parameterCount() > firstInfoParam + i) setNormalizedValue(firstInfoParam + i, infoValue(i, infoPulse));
    }
}

}  // namespace mpc
