#include <SDL.h>
#include <SDL_mixer.h>

#include "stage/system/audio_backend.h"
#include "stage/system/file_utils.h"

namespace stage {

namespace {

// 1024 frames at 44.1 kHz: about 23 ms from play to ear, a buffer that even a slow device keeps filled.
constexpr int kFrequency = 44100;
constexpr int kChannels = 2;
constexpr int kBufferFrames = 1024;

double chunkSeconds(const Mix_Chunk& chunk) {
    int frequency = 0;
    int channels = 0;
    Uint16 format = 0;
    if (!Mix_QuerySpec(&frequency, &format, &channels) || frequency <= 0 || channels <= 0) return 0;
    const double bytesPerSecond = static_cast<double>(frequency) * channels * (SDL_AUDIO_BITSIZE(format) / 8);
    return chunk.alen / bytesPerSecond;
}

}  // namespace

std::string mixerError() {
    std::string text = SDL_GetError();
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
    }
    return text.empty() ? "unknown error" : text;
}

bool openMixer(const char* driver, std::string& error) {
    if (driver) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
    const bool initialised = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    // The override is for this one start: the next open goes back to the environment's choice.
    if (driver) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (!initialised) {
        error = mixerError();
        return false;
    }
    if (Mix_OpenAudio(kFrequency, MIX_DEFAULT_FORMAT, kChannels, kBufferFrames) != 0) {
        error = mixerError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // Decoders are loaded on demand by the loaders anyway; asking early only saves the first load the lookup.
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    return true;
}

void closeMixer() {
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::shared_ptr<AudioClip> AudioClip::load(const std::string& path, double streamingThreshold, std::string& error) {
    std::shared_ptr<AudioClip> clip(new AudioClip());
    if (!FileUtils::readFile(path, FileKind::Sound, clip->bytes_, error)) return nullptr;
    if (clip->bytes_.empty()) {
        error = "it is empty";
        return nullptr;
    }
    // Probing as a stream reads only the headers (and, for some MP3s, scans the frames); a short file is then
    // decoded whole instead.
    if (Mix_Music* music = Mix_LoadMUS_RW(SDL_RWFromConstMem(clip->bytes_.data(), clip->size()), 1)) {
        const double seconds = Mix_MusicDuration(music);
        if (seconds >= streamingThreshold && seconds > 0) {
            clip->music_ = music;
            clip->duration_ = seconds;
            return clip;
        }
        Mix_FreeMusic(music);
    }
    if (!clip->chunk(error)) return nullptr;
    std::vector<std::uint8_t>().swap(clip->bytes_);
    clip->duration_ = chunkSeconds(*clip->chunk_);
    return clip;
}

Mix_Chunk* AudioClip::chunk(std::string& error) {
    if (chunk_) return chunk_;
    Mix_Chunk* decoded = Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes_.data(), size()), 1);
    if (!decoded) {
        error = mixerError();
        return nullptr;
    }
    // The device loops a chunk by rewinding it; with no samples it would rewind for ever in the audio thread.
    if (decoded->alen == 0) {
        Mix_FreeChunk(decoded);
        error = "it holds no samples";
        return nullptr;
    }
    chunk_ = decoded;
    return chunk_;
}

// The stream reads the bytes until it is freed: it goes first (bytes_ is a member, freed after this body).
AudioClip::~AudioClip() {
    if (chunk_) Mix_FreeChunk(chunk_);
    if (music_) Mix_FreeMusic(music_);
}

}  // namespace stage
