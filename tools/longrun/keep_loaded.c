/* Preloaded into the sanitizer's long run: libraries are never unloaded. LeakSanitizer checks at
 * exit, after the system's libraries (the GL driver, EGL) may have been unloaded; what they still
 * held then shows as a leak from an unknown module that no suppression can name. Kept loaded,
 * that memory stays reachable from their globals and is not reported. */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
