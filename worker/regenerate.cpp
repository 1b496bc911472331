// Regeneration: compose a request's song, level it offline, optionally write its suggestions
// into the parameters, record the request, hand the song to the playing engine without ever
// blocking the audio thread, release the old song, refresh the info texts and the display.
#include <memory>
#include <mutex>

#include "engine/loudness.h"
#include "generator/info_texts.h"
#include "generator/song_code.h"
#include "generator/song_generator.h"
#include "worker/composer.h"
#include "worker/display.h"
#include "worker/song_release.h"

namespace mpc {

namespace {

void write(const ValuePort& port, std::int32_t index, float plain) {
    if (port.count > index && port.write != nullptr) port.write(port.context, index, plain);
}

// The song's suggested values, in the order they are written (rows whose parameter does not
// exist are skipped, so a smaller table is tolerated).
void writeSuggestions(const ValuePort& port, const Song& song) {
    write(port, paramDelayMix, song.delayMix);
    write(port, paramDelayTime, static_cast<float>(song.delayTime));
    write(port, paramDelayFeedback, song.delayFeedback);
    write(port, paramReverbMix, song.reverbMix);
    write(port, paramReverbSize, song.reverbSize);
    write(port, paramChorus, song.chorus);
    write(port, paramCrush, song.crush);
    write(port, paramPump, song.pump);
    write(port, paramWobble, song.wobble);
    write(port, paramDrive, song.drive);
    write(port, paramLofi, song.lofi);
    write(port, paramSwing, song.swing);
    for (std::int32_t i = 0; i < trackCount; ++i) {
        write(port, paramEcho + i, song.echoSends[i]);
        write(port, paramSpace + i, song.spaceSends[i]);
        write(port, paramTone + i, 0.5f);    // tone back to the centre
        write(port, paramLength + i, 0.5f);  // length back to the centre
    }
    for (std::int32_t i = 0; i < melodicTrackCount; ++i) write(port, paramOctave + i, 0.0f);
}

// The info rebuild after every new song: all nine strings and the song code, then the nudge of
// their parameters, so hosts that refresh a text only when its value moves show the new song.
// The song code's nudge comes after the nine, which shells may take as the end of a rebuild.
// The nudges go after the lock, so a shell's write hook may read the new texts.
void rebuildInfoTexts(Composer& composer, const RequestState& inPlay) {
    if (composer.currentSong != nullptr) {
        const InfoTexts info = makeInfoTexts(*composer.currentSong, inPlay.request, inPlay.keyHeld);
        std::lock_guard<std::mutex> lock(composer.infoLock);
        for (std::int32_t i = 0; i < infoTextCount; ++i) composer.infoStrings[i] = info.text[i];
        composer.songCode = encodeSongCode({inPlay.request, inPlay.keyHeld, inPlay.heldKey, inPlay.heldMode});
    }
    composer.infoPulse = advanceInfoPulse(composer.infoPulse);
    for (std::int32_t i = 0; i < infoTextCount; ++i) {
        write(composer.port, paramInfoName + i, infoValue(i, composer.infoPulse));
    }
    write(composer.port, paramSongCode, infoValue(infoTextCount, composer.infoPulse));
}

}  // namespace

void regenerate(Composer& composer, const SongRequest& request, bool writeBack, bool keyHeld) {
    // Compose and level: only the new song, the analysis engine and the cells are touched.
    std::unique_ptr<Song> song = std::make_unique<Song>();
    RequestState inPlay;
    {
        std::lock_guard<std::mutex> lock(composer.requestLock);
        inPlay = composer.inPlay;
    }
    generateSong(request, *song, keyHeld, inPlay.heldKey, inPlay.heldMode);
    if (!composer.analysisEngine) {
        composer.analysisEngine = std::make_unique<SoundEngine>();
        setSampleRate(*composer.analysisEngine, analysisRate);
    }
    normalizeSongLevels(*song, *composer.analysisEngine, analysisRate);
    if (writeBack) writeSuggestions(composer.port, *song);

    inPlay.request = request;
    if (!keyHeld) {
        inPlay.heldKey = song->key;
        inPlay.heldMode = song->mode;
    }
    inPlay.keyHeld = keyHeld;
    {
        std::lock_guard<std::mutex> lock(composer.requestLock);
        composer.inPlay = inPlay;
    }

    // Publish, then release the old song once no render call can still be reading it.
    Song* old = composer.currentSong;
    composer.currentSong = song.release();
    composer.engine.song.store(composer.currentSong);
    releaseReplacedSong(composer.workerState, composer.engine, old);

    rebuildInfoTexts(composer, inPlay);
    displayNewSong(composer.displayState, composer.currentSong->visualStyle);
}

}  // namespace mpc
