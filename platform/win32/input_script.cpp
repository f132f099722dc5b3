// Scripted input for runs without a person at the keyboard: BRINETIDE_INPUT_SCRIPT lists steps
// that become SDL events on the program's top-level window, so they travel the same path as real
// keys, pointer moves, clicks and focus changes (translation, queue, accelerators, procedure).
//
// Steps, separated by ';': "wait N" (N turns of the message pump), "key NAME" (press and release;
// NAME is an SDL key name, optionally after "alt+", "ctrl+" or "shift+"; "alt" alone is the Alt
// key), "move DX DY" (the pointer moves by that many pixels from where it is), "click left" or
// "click right", "focus lost". One step is played per pump turn.
#include <windows.h>

#include <SDL.h>

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "win32_state.h"

namespace btplat {
namespace {

struct InputStep {
    enum class Kind { Wait, Key, Move, Click, FocusLost } kind = Kind::Wait;
    int count = 0;  // Wait: pump turns
    SDL_Keycode key = SDLK_UNKNOWN;
    uint16_t mods = KMOD_NONE;
    int dx = 0, dy = 0;
    Uint8 button = SDL_BUTTON_LEFT;
};

// Process state of the script; re-read whenever the variable's text changes.
struct ScriptState {
    std::string source;
    std::vector<InputStep> steps;
    size_t next = 0;
    int waiting = 0;
    bool pointerKnown = false;
    POINT pointer{};  // screen position the script last moved the pointer to
};
ScriptState& Script() {
    static ScriptState s;
    return s;
}

void ScriptProblem(const std::string& step) {
    ReportProblem(("input script: unknown step \"" + step + "\"\n").c_str());
}

bool ParseKey(std::string name, InputStep* step) {
    static constexpr struct {
        const char* prefix;
        uint16_t mod;
    } kModifiers[] = {{"alt+", KMOD_LALT}, {"ctrl+", KMOD_LCTRL}, {"shift+", KMOD_LSHIFT}};
    for (bool found = true; found;) {
        found = false;
        for (const auto& m : kModifiers)
            if (name.rfind(m.prefix, 0) == 0) {
                step->mods |= m.mod;
                name.erase(0, std::char_traits<char>::length(m.prefix));
                found = true;
            }
    }
    if (name == "alt") {
        step->key = SDLK_LALT;
        step->mods |= KMOD_LALT;
        return true;
    }
    if (name.size() == 1) name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    step->key = SDL_GetKeyFromName(name.c_str());
    return step->key != SDLK_UNKNOWN;
}

std::vector<InputStep> ParseInputScript(const std::string& text) {
    std::vector<InputStep> steps;
    std::stringstream all(text);
    std::string part;
    while (std::getline(all, part, ';')) {
        std::stringstream words(part);
        std::string verb;
        if (!(words >> verb)) continue;
        InputStep s;
        bool ok = true;
        if (verb == "wait") {
            s.kind = InputStep::Kind::Wait;
            ok = static_cast<bool>(words >> s.count) && s.count >= 0;
        } else if (verb == "key") {
            s.kind = InputStep::Kind::Key;
            std::string name;
            ok = static_cast<bool>(words >> name) && ParseKey(name, &s);
        } else if (verb == "move") {
            s.kind = InputStep::Kind::Move;
            ok = static_cast<bool>(words >> s.dx >> s.dy);
        } else if (verb == "click") {
            s.kind = InputStep::Kind::Click;
            std::string which;
            ok = static_cast<bool>(words >> which) && (which == "left" || which == "right");
            s.button = which == "right" ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT;
        } else if (verb == "focus") {
            s.kind = InputStep::Kind::FocusLost;
            std::string what;
            ok = static_cast<bool>(words >> what) && what == "lost";
        } else {
            ok = false;
        }
        if (ok)
            steps.push_back(s);
        else
            ScriptProblem(part);
    }
    return steps;
}

// The window the steps go to: the first visible top-level window of ours with an SDL window.
Window* ScriptTarget() {
    for (Window* w : AllWindows())
        if (w->sdl && !w->parent && !w->foreignParent && (w->style & WS_VISIBLE)) return w;
    return nullptr;
}

void PushKey(Uint32 windowId, const InputStep& s, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = windowId;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = s.key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(s.key);
    e.key.keysym.mod = s.mods;
    SDL_PushEvent(&e);
}

void Play(Window& w, const InputStep& s, ScriptState& state) {
    const Uint32 id = SDL_GetWindowID(w.sdl.get());
    switch (s.kind) {
        case InputStep::Kind::Wait:
            break;
        case InputStep::Kind::Key:
            PushKey(id, s, true);
            PushKey(id, s, false);
            break;
        case InputStep::Kind::Move: {
            if (!state.pointerKnown) GetCursorPos(&state.pointer);
            state.pointerKnown = true;
            state.pointer.x += s.dx;
            state.pointer.y += s.dy;
            const POINT origin = ClientOrigin(w);
            SDL_Event e{};
            e.type = SDL_MOUSEMOTION;
            e.motion.windowID = id;
            e.motion.x = static_cast<Sint32>(state.pointer.x - origin.x);
            e.motion.y = static_cast<Sint32>(state.pointer.y - origin.y);
            e.motion.xrel = s.dx;
            e.motion.yrel = s.dy;
            SDL_PushEvent(&e);
            break;
        }
        case InputStep::Kind::Click: {
            // Where the script's last move put the pointer, which may not have been taken yet.
            POINT at = state.pointer;
            if (!state.pointerKnown) GetCursorPos(&at);
            const POINT origin = ClientOrigin(w);
            for (Uint32 type : {Uint32{SDL_MOUSEBUTTONDOWN}, Uint32{SDL_MOUSEBUTTONUP}}) {
                SDL_Event e{};
                e.type = type;
                e.button.windowID = id;
                e.button.button = s.button;
                e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
                e.button.clicks = 1;
                e.button.x = static_cast<Sint32>(at.x - origin.x);
                e.button.y = static_cast<Sint32>(at.y - origin.y);
                SDL_PushEvent(&e);
            }
            break;
        }
        case InputStep::Kind::FocusLost: {
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = id;
            e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
            SDL_PushEvent(&e);
            break;
        }
    }
}

}  // namespace

void PlayInputScript() {
    const char* text = std::getenv("BRINETIDE_INPUT_SCRIPT");
    ScriptState& state = Script();
    const std::string source = text ? text : "";
    if (source != state.source) {
        state = ScriptState{};
        state.source = source;
        state.steps = ParseInputScript(source);
    }
    if (state.next >= state.steps.size()) return;
    Window* target = ScriptTarget();
    if (!target) return;  // nothing to type into yet
    const InputStep& step = state.steps[state.next];
    if (step.kind == InputStep::Kind::Wait) {
        if (state.waiting++ < step.count) return;
        state.waiting = 0;
        ++state.next;
        return;
    }
    Play(*target, step, state);
    ++state.next;
}

}  // namespace btplat
