// ProcessMessage on a page: the scene stands still while the tab is hidden (another tab in front, the window
// minimised) or the window has lost the focus, waiting without spinning for the page to be shown and focused
// again; sound already playing goes on, as the audio output runs without the program. Closing the tab ends
// everything with it, so ProcessMessage never reports a close. Depends on the Page Visibility API and the
// window's focus and blur events.
#include "web/page_events.h"

#include <emscripten.h>

#include "core/draw_buffers.h"
#include "web/canvas_present.h"
#include "window.h"

EM_JS(void, ListenToPage, (), {
    // Focused until the browser says otherwise: the program starts on a press on the page.
    const events = {hidden: document.hidden, focused: true, wake: null};
    const wake = () => {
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
EM_JS(int, IsPageInactive, (), {
    const events = Module.webEvents;
    return events && (events.hidden || !events.focused) ? 1 : 0;
});
EM_ASYNC_JS(void, WaitForPageChange, (), {
    await new Promise(resolve => { Module.webEvents.wake = resolve; });
});

static struct {
    bool running = false;
} events;

void StartPageEvents() {
    ListenToPage();
    events.running = true;
}

void EndPageEvents() {
    StopListeningToPage();
    events.running = false;
}

int ProcessMessage() {
    if (!events.running) return -1;
    if (TakeFrontChanged()) ShowFrontBuffer();
    while (IsPageInactive()) WaitForPageChange();
    return 0;
}
