// audio.cpp - the speaker's sound on the host's audio device, through SDL.
//
// SDL is loaded at the first sound, not linked: a program that never
// sounds loads no audio library, opens nothing and pays nothing at
// start-up. The device is opened in the background, once per process, so
// that a slow or missing audio server never holds the program up; events
// wait for it meanwhile. When there is no device, the sound is dropped,
// silently. Nothing that SDL or the ALSA library say during the library's
// own calls of them reaches the user's terminal; their process-wide
// settings (SDL's log output and hints, ALSA's error handler) are the
// program's again once those calls are done.
#include "audio.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <mutex>
#include <string>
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
  decltype(&SDL_GetHint) get_hint;
  decltype(&SDL_ResetHint) reset_hint;  // since SDL 2.24; may be missing
  decltype(&SDL_LogGetOutputFunction) log_get_output;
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

// ALSA's error handler, a process-wide variable of libasound.
using AlsaHandler = void (*)(const char*, int, const char*, int, const char*,
                             ...);
struct Alsa {
  AlsaHandler* handler = nullptr;  // snd_lib_error
  int (*set)(AlsaHandler) = nullptr;
};

// The library's own calls of SDL (and through it of ALSA) run with their
// messages dropped: SDL's log output and ALSA's error handler are the
// library's for the length of the calls, and the program's again after
// them. What other threads have SDL or ALSA say meanwhile goes on to the
// program's own output. Two SDL hints the library sets for its calls are
// put back too. One borrowing at a time (quiet_mu).
std::mutex quiet_mu;
thread_local bool in_library_call = false;
SDL_LogOutputFunction program_log = nullptr;
void* program_log_data = nullptr;
AlsaHandler program_alsa = nullptr;

void quiet_sdl(void*, int category, SDL_LogPriority priority,
               const char* message) {
  if (!in_library_call && program_log != nullptr) {
    program_log(program_log_data, category, priority, message);
  }
}

void quiet_alsa(const char* file, int line, const char* function, int err,
                const char* fmt, ...) {
  if (in_library_call || program_alsa == nullptr) return;
  char text[1024];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  program_alsa(file, line, function, err, "%s", text);
}

// libasound, if there is one: SDL's ALSA driver uses it.
Alsa load_alsa() {
  static const Alsa alsa = [] {
    Alsa a;
    // The library stays loaded, for SDL to use.
    void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return a;
    a.handler = reinterpret_cast<AlsaHandler*>(dlsym(lib, "snd_lib_error"));
    a.set = reinterpret_cast<int (*)(AlsaHandler)>(
        dlsym(lib, "snd_lib_error_set_handler"));
    if (a.handler == nullptr || a.set == nullptr) a = Alsa{};
    return a;
  }();
  return alsa;
}

class Quiet {
 public:
  explicit Quiet(const Sdl& s) : s_(s), alsa_(load_alsa()), lock_(quiet_mu) {
    in_library_call = true;
    s_.log_get_output(&program_log, &program_log_data);
    s_.log_output(quiet_sdl, nullptr);
    if (alsa_.set != nullptr) {
      program_alsa = *alsa_.handler;
      alsa_.set(quiet_alsa);
    }
    for (Hint& h : hints_) {
      const char* was = s_.get_hint(h.name);
      h.had = was != nullptr;
      if (h.had) h.was = was;
    }
    s_.set_hint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    s_.set_hint(SDL_HINT_AUDIO_DEVICE_APP_NAME, program_invocation_short_name);
  }
  ~Quiet() {
    for (const Hint& h : hints_) {
      if (h.had) {
        s_.set_hint(h.name, h.was.c_str());
      } else if (s_.reset_hint != nullptr) {
        s_.reset_hint(h.name);
      }
    }
    // Unless the program has set one of its own meanwhile.
    if (alsa_.set != nullptr && *alsa_.handler == quiet_alsa) {
      alsa_.set(program_alsa);
    }
    SDL_LogOutputFunction now = nullptr;
    void* now_data = nullptr;
    s_.log_get_output(&now, &now_data);
    if (now == quiet_sdl) s_.log_output(program_log, program_log_data);
    in_library_call = false;
  }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;

 private:
  struct Hint {
    const char* name;
    bool had = false;
    std::string was;
  };
  const Sdl& s_;
  const Alsa alsa_;
  std::lock_guard<std::mutex> lock_;
  Hint hints_[2] = {{SDL_HINT_NO_SIGNAL_HANDLERS, false, {}},
                    {SDL_HINT_AUDIO_DEVICE_APP_NAME, false, {}}};
};

template <typename F>
bool resolve(void* lib, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(lib, name));
  return f != nullptr;
}

bool load_sdl(Sdl& s) {
  void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return false;
  resolve(lib, "SDL_ResetHint", s.reset_hint);
  return resolve(lib, "SDL_SetHint", s.set_hint) &&
         resolve(lib, "SDL_GetHint", s.get_hint) &&
         resolve(lib, "SDL_LogGetOutputFunction", s.log_get_output) &&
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

// Starts SDL's audio and opens the default device: 0 if there is none.
SDL_AudioDeviceID open_default(const Sdl& s) {
  const Quiet quiet(s);
  if (s.init(SDL_INIT_AUDIO) != 0) return 0;
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kBufferSamples;
  want.callback = callback;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the device wants.
  const SDL_AudioDeviceID device = s.open(nullptr, 0, &want, &have, 0);
  if (device == 0) s.quit(SDL_INIT_AUDIO);
  return device;
}

void close_device(const Sdl& s, SDL_AudioDeviceID device) {
  const Quiet quiet(s);
  s.close(device);
  s.quit(SDL_INIT_AUDIO);
}

// Loads SDL, opens the default audio device and starts it; on the thread
// that the first sound started.
void open_device() {
  Host& h = host();
  Sdl s{};
  if (!load_sdl(s)) return fail(h);
  // What SDL keeps for this thread (its last error) goes with the thread.
  struct Cleanup {
    Sdl& s;
    ~Cleanup() { s.tls_cleanup(); }
  } cleanup{s};
  const SDL_AudioDeviceID device = open_default(s);
  if (device == 0) return fail(h);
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
  close_device(s, device);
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
  close_device(h.sdl, h.device);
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
    // The opener takes no signal (it starts with every one blocked), so
    // that the program's handlers run on the program's own threads.
    sigset_t all, was;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &was);
    try {
      std::thread(open_device).detach();
    } catch (const std::system_error&) {
      h.state = State::kFailed;  // no thread to spare: no sound
    }
    pthread_sigmask(SIG_SETMASK, &was, nullptr);
    if (h.state == State::kFailed) return;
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
