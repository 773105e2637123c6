// ProcessMessage on a page: the scene stands still while the tab is hidden (another tab in front, the window
// minimised) or the window has lost the focus, waiting without spinning for the page to be shown and focused
// again; sound already playing goes on, as the audio output runs without the program. Closing the tab ends
// everything with it, so ProcessMessage never reports a close. Depends on the Page Visibility API and the
// window's focus and blur events.
#include "web/page_events.h"

#include <emscripten.h>

#include "core/draw_buffers.h"
#include "web/audio_output.h"
#include "web/canvas_present.h"
#include "window.h"

// The handlers keep whether the page is inactive in `inactive`, so that the frame asks no call out for it.
EM_JS(void, ListenToPage, (int* inactive), {
    // Focused until the browser says otherwise: the program starts on a press on the page.
    const events = {hidden: document.hidden, focused: true, wake: null};
    const note = () => { HEAP32[inactive >> 2] = events.hidden || !events.focused ? 1 : 0; };
    note();
    const wake = () => {
        note();
        const resolve = events.wake;
        events.wake = null;
        if (resolve) resolve();
    };
    events.onVisibility = () => { events.hidden = document.hidden; wake(); };
    events.onFocus = () => { events.focused = true; wake(); };
    events.onBlur = () => { events.focused = false; wake(); };
    document.addEventListener("visibilitychange", events.onVisibility);
    window.addEventListener("focus", events.onFocus);
    window.addEventListener("blur", events.onBlur);
    Module.webEvents = events;
});
EM_JS(void, StopListeningToPage, (), {
    const events = Module.webEvents;
    if (!events) return;
    document.removeEventListener("visibilitychange", events.onVisibility);
    window.removeEventListener("focus", events.onFocus);
    window.removeEventListener("blur", events.onBlur);
    Module.webEvents = null;
});
EM_ASYNC_JS(void, WaitForPageChange, (), {
    await new Promise(resolve => { Module.webEvents.wake = resolve; });
});

static struct {
    bool running = false;
    int inactive = 0;  // the tab hidden or the window without the focus: the handlers write it
} events;

void StartEvents() {
    ListenToPage(&events.inactive);
    events.running = true;
}

void EndEvents() {
    StopListeningToPage();
    events.running = false;
}

int ProcessMessage() {
    if (!events.running) return -1;
    if (TakeFrontChanged()) ShowFrontBuffer();
    // Whether the output has started playing (logged), or not in time (the player told).
    CheckSoundDevice();
    while (events.inactive) WaitForPageChange();
    return 0;
}
