// The page's title and status line, through the functions page.js hands the program (Module.page).
// Depends on the browser's DOM through page.js.
#include "web/page.h"

#include <emscripten.h>

EM_JS(void, SetPageTitleInBrowser, (const char* caption), { document.title = UTF8ToString(caption); });
EM_JS(void, ShowPageLineInBrowser, (const char* text), {
    if (Module.page) Module.page.showLine(UTF8ToString(text));
});

void SetPageTitle(const char* utf8Caption) {
    SetPageTitleInBrowser(utf8Caption);
}

void ShowPageLine(const char* utf8Text) {
    ShowPageLineInBrowser(utf8Text);
}
