/* Preloaded into the desktop program (LD_PRELOAD) to time its start: when the first frame has been swapped onto the
 * window, appends the milliseconds since LUDO_T0_NS (CLOCK_REALTIME nanoseconds taken just before the program was
 * started) to the file LUDO_FIRST_FRAME_OUT, then ends the process at once when LUDO_FIRST_FRAME_EXIT=1. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef struct SDL_Window SDL_Window;
typedef void (*SwapFunction)(SDL_Window*);

static void reportFirstFrame(void) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const char* start = getenv("LUDO_T0_NS");
    const char* out = getenv("LUDO_FIRST_FRAME_OUT");
    if (start != NULL && out != NULL) {
        const long long t0 = strtoll(start, NULL, 10);
        const long long t1 = (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
        FILE* f = fopen(out, "a");
        if (f != NULL) {
            fprintf(f, "%.1f\n", (double)(t1 - t0) / 1e6);
            fclose(f);
        }
    }
    const char* quit = getenv("LUDO_FIRST_FRAME_EXIT");
    if (quit != NULL && strcmp(quit, "1") == 0) _exit(0);
}

void SDL_GL_SwapWindow(SDL_Window* window) {
    static SwapFunction real = NULL;
    static int swapped = 0;
    if (real == NULL) real = (SwapFunction)dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    if (real != NULL) real(window);
    if (!swapped) {
        swapped = 1;
        reportFirstFrame();
    }
}
