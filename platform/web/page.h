// What the page (index.html, page.js) shows besides the canvas, told by the platform: the title, a line about
// what the program is doing, and the log's lines.
#pragma once

// StartPlatform calls this with the caption as UTF-8: the page's title.
void SetPageTitle(const char* utf8Caption);
// Whoever has something to tell the player calls this: the page's status line.
void ShowPageLine(const char* utf8Text);
