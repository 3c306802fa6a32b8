#pragma once
// The sound library's calls the effects use (SDL_mixer). On the desktop the library is opened
// when the first sound is near, not when the program is loaded: it brings the players of every
// music format with it (MIDI's among them, with its own sound servers), and mapping and linking
// them all took milliseconds of every start before the first frame. A page links it in.
#include <SDL_mixer.h>

namespace velmora {

struct SoundLibrary {
  decltype(&::Mix_OpenAudio) OpenAudio = nullptr;
  decltype(&::Mix_QuerySpec) QuerySpec = nullptr;
  decltype(&::Mix_AllocateChannels) AllocateChannels = nullptr;
  decltype(&::Mix_SetPostMix) SetPostMix = nullptr;
  decltype(&::Mix_CloseAudio) CloseAudio = nullptr;
  decltype(&::Mix_LoadWAV_RW) LoadWAV_RW = nullptr;
  decltype(&::Mix_FreeChunk) FreeChunk = nullptr;
  decltype(&::Mix_PlayChannel) PlayChannel = nullptr;
  decltype(&::Mix_HaltChannel) HaltChannel = nullptr;
  decltype(&::Mix_Volume) Volume = nullptr;
  decltype(&::Mix_Playing) Playing = nullptr;
};

// The library, opened by the first caller (any thread; later callers wait for it and share
// it); null, said once on stderr, when it cannot be opened or lacks a call.
const SoundLibrary* OpenSoundLibrary();

}  // namespace velmora
