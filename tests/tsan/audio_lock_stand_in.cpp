// The runtime's audio lock for the ThreadSanitizer build, which leaves the
// console model out: one re-entrant mutex, as the real lock is to the mixer
// (the producer's wait for the sample ring does not matter here).
#include <mutex>

#include "runtime/snes/audio_lock.h"

static std::recursive_mutex s_lock;

extern "C" void RtlApuLock(void) { s_lock.lock(); }
extern "C" void RtlApuUnlock(void) { s_lock.unlock(); }
