/* sdl_host - a program of its own on SDL and ALSA that also beeps through
 * the library: its SDL log output and ALSA error handler must be its own
 * again once the library has opened the audio device.
 *
 *   sdl_host default   SDL's own log output; prints an SDL_Log line on
 *                      standard error after the beep
 *   sdl_host own       a log output of the program's, set before the beep;
 *                      it must still be the one that SDL_Log reaches
 *
 * Ends 0 when all is as the program had it, else prints what differs and
 * ends 1. */
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "zul.h"

typedef void (*alsa_handler)(const char *, int, const char *, int, const char *,
                             ...);

static int heard;

static void own_output(void *data, int category, SDL_LogPriority priority,
                       const char *message) {
  (void)category;
  (void)priority;
  if (data == &heard && strcmp(message, "after the beep") == 0) heard = 1;
}

/* The library opens the device on a thread of its own; it has done with
 * SDL once the device plays (device 2: the first one opened). */
static int wait_for_device(void) {
  for (int i = 0; i < 300; ++i) {
    if (SDL_GetAudioDeviceStatus(2) == SDL_AUDIO_PLAYING) return 1;
    SDL_Delay(10);
  }
  return 0;
}

int main(int argc, char **argv) {
  const int own = argc > 1 && strcmp(argv[1], "own") == 0;
  alsa_handler *alsa = NULL;
  void *asound = dlopen("libasound.so.2", RTLD_NOW);
  if (asound != NULL) alsa = (alsa_handler *)dlsym(asound, "snd_lib_error");
  const alsa_handler alsa_before = alsa != NULL ? *alsa : NULL;

  SDL_LogOutputFunction before = NULL;
  void *before_data = NULL;
  if (own) SDL_LogSetOutputFunction(own_output, &heard);
  SDL_LogGetOutputFunction(&before, &before_data);

  beep();
  if (!wait_for_device()) {
    fprintf(stderr, "sdl_host: the library opened no audio device\n");
    return 1;
  }

  SDL_LogOutputFunction after = NULL;
  void *after_data = NULL;
  SDL_LogGetOutputFunction(&after, &after_data);
  int status = 0;
  if (after != before || after_data != before_data) {
    fprintf(stderr, "sdl_host: SDL's log output is not the program's\n");
    status = 1;
  }
  if (alsa != NULL && *alsa != alsa_before) {
    fprintf(stderr, "sdl_host: ALSA's error handler is not the program's\n");
    status = 1;
  }
  SDL_Log("after the beep");
  if (own && !heard) {
    fprintf(stderr, "sdl_host: SDL_Log did not reach the program's output\n");
    status = 1;
  }
  return status;
}
