// audio.cpp - the speaker's sound on the host's audio device, through SDL.
//
// SDL is loaded at the first sound, not linked: a program that never
// sounds loads no audio library, opens nothing and pays nothing at
// start-up. The device is opened in the background, once per process, so
// that a slow or missing audio server never holds the program up; events
// wait for it meanwhile. When there is no device, the sound is dropped,
// silently. Nothing that SDL or the ALSA library would say reaches the
// user's terminal.
#include "audio.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdlib.h>

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "internal.h"

namespace pcemu::audio {
namespace {

enum class State { kClosed, kOpening, kOpen, kFailed };

// Once the tail of the last sound has been rendered this far, the program
// may end without cutting it off.
constexpr uint64_t kTailNs = 4 * kBufferSamples * detail::kNsPerSecond / kRate;
constexpr uint64_t kLongestDrainNs = 250'000'000;
constexpr uint64_t kDrainPollNs = 2'000'000;

struct Sdl {
  decltype(&SDL_SetHint) set_hint;
  decltype(&SDL_LogSetOutputFunction) log_output;
  decltype(&SDL_InitSubSystem) init;
  decltype(&SDL_QuitSubSystem) quit;
  decltype(&SDL_OpenAudioDevice) open;
  decltype(&SDL_PauseAudioDevice) pause;
  decltype(&SDL_CloseAudioDevice) close;
  decltype(&SDL_TLSCleanup) tls_cleanup;
};

// Never destroyed: SDL's audio thread may still run while the program's
// static objects go away.
struct Host {
  std::mutex mu;
  std::atomic<State> state{State::kClosed};
  bool ending = false;
  std::deque<Event> queue;
  Synth synth;
  uint64_t last_event_ns = 0;
  Sdl sdl{};
  SDL_AudioDeviceID device = 0;
  Host* parents = nullptr;  // a forked child's: kept, never used
};

Host* current = nullptr;

// Around a fork: the audio thread may hold the lock, and the child has no
// audio thread. The child starts afresh: silent if the parent had begun
// with SDL (its device, its threads are the parent's), free to open a
// device of its own if not. The parent's Host stays behind, never used.
void before_fork() { current->mu.lock(); }
void after_fork_parent() { current->mu.unlock(); }
void after_fork_child() {
  const State was = current->state.load();
  Host* const h = new Host;
  h->parents = current;
  current = h;
  if (was != State::kClosed) current->state = State::kFailed;
}

Host& host() {
  static const bool made = [] {
    current = new Host;
    pthread_atfork(before_fork, after_fork_parent, after_fork_child);
    return true;
  }();
  (void)made;
  return *current;
}

extern "C" void quiet_alsa(const char*, int, const char*, int, const char*,
                           ...) {}
extern "C" void quiet_sdl(void*, int, SDL_LogPriority, const char*) {}

// ALSA prints its complaints (no card, no configuration) on standard
// error unless it is given a handler of its own.
void silence_alsa() {
  void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return;
  using Handler =
      void (*)(const char*, int, const char*, int, const char*, ...);
  auto set = reinterpret_cast<int (*)(Handler)>(
      dlsym(lib, "snd_lib_error_set_handler"));
  if (set != nullptr) set(quiet_alsa);
  // The library stays loaded, and with it the handler, for SDL to use.
}

template <typename F>
bool resolve(void* lib, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(lib, name));
  return f != nullptr;
}

bool load_sdl(Sdl& s) {
  void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return false;
  return resolve(lib, "SDL_SetHint", s.set_hint) &&
         resolve(lib, "SDL_LogSetOutputFunction", s.log_output) &&
         resolve(lib, "SDL_InitSubSystem", s.init) &&
         resolve(lib, "SDL_QuitSubSystem", s.quit) &&
         resolve(lib, "SDL_OpenAudioDevice", s.open) &&
         resolve(lib, "SDL_PauseAudioDevice", s.pause) &&
         resolve(lib, "SDL_CloseAudioDevice", s.close) &&
         resolve(lib, "SDL_TLSCleanup", s.tls_cleanup);
}

void callback(void*, Uint8* stream, int len) {
  Host& h = host();
  const uint64_t now = detail::monotonic_ns();
  std::lock_guard lock(h.mu);
  while (!h.queue.empty()) {
    h.synth.add(h.queue.front());
    h.queue.pop_front();
  }
  h.synth.render(reinterpret_cast<int16_t*>(stream),
                 std::size_t(len) / sizeof(int16_t), now);
}

void fail(Host& h) {
  std::lock_guard lock(h.mu);
  h.queue.clear();
  h.state = State::kFailed;
}

// Loads SDL, opens the default audio device and starts it; on the thread
// that the first sound started.
void open_device() {
  Host& h = host();
  Sdl s{};
  silence_alsa();
  if (!load_sdl(s)) return fail(h);
  // What SDL keeps for this thread (its last error) goes with the thread.
  struct Cleanup {
    Sdl& s;
    ~Cleanup() { s.tls_cleanup(); }
  } cleanup{s};
  s.log_output(quiet_sdl, nullptr);
  s.set_hint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  s.set_hint(SDL_HINT_AUDIO_DEVICE_APP_NAME, program_invocation_short_name);
  if (s.init(SDL_INIT_AUDIO) != 0) return fail(h);
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kBufferSamples;
  want.callback = callback;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the device wants.
  const SDL_AudioDeviceID device = s.open(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    s.quit(SDL_INIT_AUDIO);
    return fail(h);
  }
  {
    std::lock_guard lock(h.mu);
    h.sdl = s;
    h.device = device;
    if (!h.ending) {
      h.state = State::kOpen;
      s.pause(device, 0);
      return;
    }
  }
  // The program ended while the device opened.
  s.close(device);
  s.quit(SDL_INIT_AUDIO);
}

// At the program's end: let the last sound play out, a little while at
// most, and close the device.
void finish() {
  Host& h = host();
  const uint64_t deadline = detail::monotonic_ns() + kLongestDrainNs;
  std::unique_lock lock(h.mu);
  h.ending = true;
  if (h.state != State::kOpen) return;
  while (!(h.queue.empty() && h.synth.quiet() &&
           h.synth.rendered_until_ns() >= h.last_event_ns + kTailNs) &&
         detail::monotonic_ns() < deadline) {
    lock.unlock();
    detail::sleep_until(detail::monotonic_ns() + kDrainPollNs);
    lock.lock();
  }
  h.state = State::kClosed;
  lock.unlock();
  h.sdl.close(h.device);
  h.sdl.quit(SDL_INIT_AUDIO);
}

}  // namespace

namespace {
std::function<void(const Event&)> listener;
}  // namespace

void set_listener(std::function<void(const Event&)> l) {
  listener = std::move(l);
}

void post(const Event& e) {
  if (listener) return listener(e);
  Host& h = host();
  State state = h.state.load();
  if (state == State::kFailed) return;
  if (state == State::kClosed) {
    if (e.wave == Wave::kOff) return;  // nothing to hear yet
    std::lock_guard lock(h.mu);
    if (h.ending) return;
    h.state = State::kOpening;
    try {
      std::thread(open_device).detach();
    } catch (const std::system_error&) {
      h.state = State::kFailed;  // no thread to spare: no sound
      return;
    }
    atexit(finish);
  }
  std::lock_guard lock(h.mu);
  if (h.state == State::kFailed || h.ending) return;
  // A device that stopped taking samples (or has not started yet) must
  // not make the queue grow. The oldest change goes to the synthesiser
  // early, not away: what the speaker does later depends on it (a new
  // count means nothing without the tone it changes).
  if (h.queue.size() >= kMaxPending) {
    h.synth.add(h.queue.front());
    h.queue.pop_front();
  }
  h.queue.push_back(e);
  h.last_event_ns = e.at_ns;
}

}  // namespace pcemu::audio
