// The page around the game's canvas: the canvas shown at the largest whole-number scale that fits the visible
// viewport in device pixels, the play button whose press starts the program (and the sound, which browsers
// start only on a press), the game's files fetched while it waits, the status line, the log kept and saved as
// Log.txt, and the Module object the program's JavaScript (orukademu.js) reads its page from.
'use strict';
(() => {
    const canvas = document.getElementById('screen');
    const play = document.getElementById('play');
    const status = document.getElementById('status');
    const bar = document.getElementById('bar');
    const saveLog = document.getElementById('save-log');
    const query = new URLSearchParams(location.search);
    const [width, height] = [600, 400];

    let showingProgress = false;  // the status line shows the loading progress (from the press to the first frame)

    const page = {
        scale: 1,          // device pixels per game pixel, across and down
        shrink: [1, 1],    // game pixels per device pixel across and down, more than 1 where even 1 does not fit
        lines: [],         // the log's lines, each ending in CR LF
        audioContext: null,
        audioError: '',
        lastPointer: null,  // where the press that started the program was
        exitCode: null,
        // A line of the program's for the player: after what the status line says already, in place of the
        // loading progress.
        showLine(text) {
            const said = showingProgress ? '' : status.textContent;
            showingProgress = false;
            status.textContent = (said ? said + ' ' : '') + text;
        },
        startLog() {
            page.lines = [];
            saveLog.hidden = false;
        },
        addLogLine(line) {
            page.lines.push(line);
            console.log(line.replace(/\r\n$/, ''));
        },
        ended(code) {
            page.exitCode = code;
            const said = showingProgress ? '' : status.textContent;
            showingProgress = false;
            status.textContent = code === -1 && !said ? 'The game could not start (exit code -1); Log.txt says why.'
                                                      : (said ? said + ' ' : '') + `Exit code ${code}.`;
        },
        readyAt: null,
        // An audio context at 44.1 kHz, asked to start (allowed in the player's press, and after it: the page
        // has had the gesture), or null with audioError saying why. The press makes the first; the audio output
        // makes another when a sound starts after it closed its own in a long silence.
        openAudioContext() {
            try {
                const Context = window.AudioContext || window.webkitAudioContext;
                if (!Context) {
                    page.audioError = 'the browser gives the page no audio output (no Web Audio)';
                    return null;
                }
                const context = new Context({sampleRate: 44100, latencyHint: 'interactive'});
                context.resume();
                return context;
            } catch (error) {
                page.audioError = `the page's audio output could not be opened (${error.message})`;
                return null;
            }
        },
    };

    // A file fetched as fetch fetches it, but given up once nothing has come for stallSeconds: no answer, or
    // no byte of the body since the last. A slow transfer that keeps coming is never cut, however long it
    // takes; one that stops (a server or a network that hangs with the connection open) would otherwise leave
    // its reader waiting for ever. Resolves to {response, readBody(maxBytes), cancel()}: readBody resolves to
    // {bytes, size}, bytes null once more than maxBytes came (the rest cancelled); a caller that reads no body
    // cancels it. Either rejects with an Error whose message is the log's reason.
    const stallSeconds = 10;
    // onBytes, if given, is called with the bytes of the body come so far.
    const fetchUnlessStalled = async (url, options, onBytes) => {
        const controller = new AbortController();
        let heard = performance.now(), timer = 0, stalled = false;
        const watch = () => {
            const quiet = performance.now() - heard;
            if (quiet < stallSeconds * 1000) {
                timer = setTimeout(watch, stallSeconds * 1000 - quiet);
            } else {
                stalled = true;
                controller.abort();
            }
        };
        timer = setTimeout(watch, stallSeconds * 1000);
        let response;
        try {
            response = await fetch(url, Object.assign({}, options, {signal: controller.signal}));
        } catch (error) {
            clearTimeout(timer);
            throw new Error(stalled ? `the server did not answer for ${stallSeconds} s`
                                    : `it could not be fetched (${error.message})`);
        }
        heard = performance.now();
        const declared = response.headers.get('Content-Encoding') ? '' : response.headers.get('Content-Length');
        const cancel = () => {
            clearTimeout(timer);
            if (response.body && !response.bodyUsed) response.body.cancel().catch(() => {});
        };
        const readBody = async (maxBytes = Infinity) => {
            const chunks = [];
            let size = 0;
            try {
                const reader = response.body.getReader();
                for (;;) {
                    const {done, value} = await reader.read();
                    if (done) break;
                    heard = performance.now();
                    chunks.push(value);
                    size += value.length;
                    if (onBytes) onBytes(size);
                    if (size > maxBytes) {
                        reader.cancel().catch(() => {});
                        return {bytes: null, size};
                    }
                }
            } catch (error) {
                throw new Error(stalled ? `the server sent no byte for ${stallSeconds} s, after ${size}` +
                                          (declared ? ` of ${declared} bytes` : ' bytes')
                                        : `it could not be read whole (${error.message})`);
            } finally {
                clearTimeout(timer);
            }
            const bytes = new Uint8Array(size);
            let at = 0;
            for (const chunk of chunks) {
                bytes.set(chunk, at);
                at += chunk.length;
            }
            return {bytes, size};
        };
        return {response, readBody, cancel};
    };
    // A file fetched early (below) is handed to the first fetch of it, however far it has come.
    page.fetchUnlessStalled = (url, options) => takeEarlyFetch(url) || fetchUnlessStalled(url, options);
    // A file fetched whole as fetchUnlessStalled fetches it: resolves to {bytes, size}, or rejects with the log's
    // reason, an answer other than OK among them.
    page.fetchWholeUnlessStalled = async (url, options) => {
        const transfer = await page.fetchUnlessStalled(url, options);
        const response = transfer.response;
        if (response.ok) return transfer.readBody();
        transfer.cancel();
        throw new Error(`the server answered ${response.status} ${response.statusText}`.trim());
    };

    // The files the game loads before its first frame, and the glyph sheet for its first text, fetched while ▶
    // waits (from the moment it can be pressed: the program's own code comes first), so that a slow network is
    // waited for before the press rather than after it on a black canvas. The picture and the music come side by
    // side, the glyph sheet once they are done with (on a slow link it would only hold them up). Each transfer
    // is read on as it comes, under the stall rule of fetchUnlessStalled, and handed to the first fetch of its
    // address, which takes what has come and waits for the rest (or for the reason it failed); its size is
    // bounded by the program's own limit for a file, as the game's loads bound theirs. From the press to the
    // first frame, the status line shows how far the game's files have come. Which files they are the package
    // says (the body's data-asset-files, space-separated paths; none where it names none).
    const gameFiles = document.body.dataset.assetFiles.split(' ').filter(Boolean);
    const addressOf = path => new URL(path.split('/').map(encodeURIComponent).join('/'), document.baseURI).href;
    // address: {transfer (a promise like fetchUnlessStalled's), got and size (null until known) of its body,
    // taken once a fetch has had it, failed once it could not be had (not for an answer other than OK)}
    const earlyFetches = new Map();
    // Fetched once `after` has settled: a fetch that takes it before then waits for it to be made.
    const fetchEarly = (path, maxBytes, after = Promise.resolve()) => {
        const early = {got: 0, size: null, taken: false, failed: false};
        const options = {credentials: 'same-origin', redirect: 'follow'};
        const onBytes = got => { early.got = got; showProgress(); };
        const start = () => fetchUnlessStalled(addressOf(path), options, onBytes)
            .then(transfer => {
                const response = transfer.response;
                if (response.redirected || !response.ok) {
                    early.size = 0;
                    transfer.cancel();
                    return {response, readBody: () => Promise.reject(new Error('it was not read')), cancel() {}};
                }
                const headers = response.headers;
                const declared = headers.get('Content-Encoding') ? null : headers.get('Content-Length');
                early.size = declared === null ? null : Number(declared);
                showProgress();
                const body = transfer.readBody(maxBytes);
                body.catch(() => {});
                const readBody = (limit = Infinity) =>
                    body.then(read => (read.size > limit ? {bytes: null, size: read.size} : read));
                return {response, readBody, cancel() {}};
            });
        early.transfer = after.then(start);
        early.again = () => {
            early.got = 0;
            early.size = null;
            return (early.transfer = start());
        };
        earlyFetches.set(addressOf(path), early);
        // Settles once it has come or failed; what failed counts as what came of it.
        const read = transfer => (transfer.response.ok && !transfer.response.redirected ? transfer.readBody() : null);
        return early.transfer.then(read).catch(() => {
            early.failed = true;
            if (early.size === null) early.size = early.got;
            showProgress();
        });
    };
    // A transfer that failed before it was asked for (a network that dropped while the player read the page) is
    // made again: the game's fetch is then the one it would have made itself.
    const takeEarlyFetch = url => {
        const early = earlyFetches.get(url);
        if (!early || early.taken) return null;
        early.taken = true;  // a later fetch of it is a fetch of its own
        return early.failed ? early.again() : early.transfer;
    };
    const startEarlyFetches = maxBytes => {
        const files = gameFiles.map(path => fetchEarly(path, maxBytes));
        fetchEarly('glyphs.bin', Infinity, Promise.all(files));
    };
    // How much of the files the first frame waits for has come: the status line from the press to that frame.
    const showProgress = () => {
        if (!showingProgress) return;
        let got = 0, size = 0, known = true;
        for (const path of gameFiles) {
            const early = earlyFetches.get(addressOf(path));
            if (!early) continue;
            got += early.got;
            if (early.size === null) known = false;
            else size += early.size;
        }
        const kilobytes = bytes => Math.round(bytes / 1024);
        status.textContent = known && size ? `Loading the game's files: ${kilobytes(got)} of ${kilobytes(size)} KB…`
                                           : "Loading the game's files…";
    };
    const watchUntilFirstFrame = () => {
        const presented = window.Module.webCanvas && window.Module.webCanvas.frames > 0;
        if (presented && showingProgress) {
            showingProgress = false;
            status.textContent = '';
        }
        if (showingProgress) requestAnimationFrame(watchUntilFirstFrame);
    };

    // For tests (?record-sound): every sample the page hands to its audio output, kept.
    if (query.has('record-sound')) {
        const chunks = [];
        page.recordedFrames = 0;
        page.recordSound = samples => {
            chunks.push(samples.slice());
            page.recordedFrames += samples.length / 2;
        };
        // The recorded samples from frame `from` on, as base64 of their little-endian bytes.
        page.readRecordedSound = from => {
            const all = new Int16Array(page.recordedFrames * 2);
            let at = 0;
            for (const chunk of chunks) {
                all.set(chunk, at);
                at += chunk.length;
            }
            const bytes = new Uint8Array(all.buffer, Math.min(from, page.recordedFrames) * 4);
            let text = '';
            for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
            return btoa(text);
        };
    }

    // The largest whole-number scale at which the canvas fits above the bar, in device pixels, placed on whole
    // device pixels so that every game pixel is an even block. The room is the visible viewport (visualViewport,
    // where there is one: on a phone the part of the page on the screen, without an on-screen keyboard) at the
    // page's own zoom, so that a pinch zoom magnifies the page rather than lays it out anew. Where not even one
    // device pixel a game pixel fits (a phone of device pixel ratio 1), the canvas is shrunk to the room and
    // smoothed: the whole game seen comes before even blocks; page.shrink then says how many game pixels a
    // device pixel of the canvas spans, across and down, for the mouse.
    function layOut() {
        const ratio = window.devicePixelRatio || 1;
        const view = window.visualViewport;
        const [viewWidth, viewHeight] = view ? [view.width * view.scale, view.height * view.scale]
                                             : [window.innerWidth, window.innerHeight];
        const roomWidth = Math.floor(viewWidth * ratio);
        const roomHeight = Math.floor((viewHeight - bar.offsetHeight) * ratio);
        const fit = Math.min(roomWidth / width, roomHeight / height);
        const scale = Math.max(1, Math.floor(fit));
        const [shownWidth, shownHeight] = fit >= 1 ? [width * scale, height * scale]
            : [Math.max(1, Math.floor(width * fit)), Math.max(1, Math.floor(height * fit))];
        const left = Math.max(0, Math.floor((roomWidth - shownWidth) / 2));
        const top = Math.max(0, Math.floor((roomHeight - shownHeight) / 2));
        page.scale = scale;
        page.shrink = fit >= 1 ? [1, 1] : [width / shownWidth, height / shownHeight];
        canvas.style.imageRendering = fit >= 1 ? '' : 'auto';
        canvas.style.left = `${left / ratio}px`;
        canvas.style.top = `${top / ratio}px`;
        canvas.style.width = `${shownWidth / ratio}px`;
        canvas.style.height = `${shownHeight / ratio}px`;
        play.style.left = `${(left + shownWidth / 2) / ratio - play.offsetWidth / 2}px`;
        play.style.top = `${(top + shownHeight / 2) / ratio - play.offsetHeight / 2}px`;
        // A new device pixel ratio (the browser's zoom, another screen) lays out anew: watched once for each.
        if (ratio !== watchedRatio) {
            watchedRatio = ratio;
            matchMedia(`(resolution: ${ratio}dppx)`).addEventListener('change', layOut, {once: true});
        }
    }
    let watchedRatio = 0;
    // A turn of the phone resizes the viewport too; the bar grows when its line wraps on a narrow screen.
    window.addEventListener('resize', layOut);
    if (window.visualViewport) window.visualViewport.addEventListener('resize', layOut);
    if (window.ResizeObserver) new ResizeObserver(layOut).observe(bar);
    layOut();

    saveLog.addEventListener('click', () => {
        if (saveLog.href.startsWith('blob:')) URL.revokeObjectURL(saveLog.href);
        saveLog.href = URL.createObjectURL(new Blob(page.lines, {type: 'text/plain'}));
    });

    // The press that starts the program: not a click of the game's, which sees the pointer only from then on.
    play.addEventListener('click', event => {
        page.lastPointer = {x: event.clientX, y: event.clientY};
        play.hidden = true;
        showingProgress = true;
        showProgress();
        requestAnimationFrame(watchUntilFirstFrame);
        page.audioContext = page.openAudioContext();
        page.startedAt = performance.now();
        window.Module.callMain([]);
    });

    // The program's code, fetched at once beside orukademu.js, and given up as the game's files are when it
    // stalls: the start fails then, saying why.
    const program = page.fetchWholeUnlessStalled('orukademu.wasm', {credentials: 'same-origin'});
    program.catch(() => {});  // said by instantiateWasm, which may come after the failure
    // Opened from a file (index.html double-clicked in the unzipped folder), Chromium refuses the page's every
    // fetch (its tags' script and style load); Firefox fetches the files of the page's folder, and plays.
    const failStart = what => {
        page.exitCode = -1;
        play.disabled = true;
        status.textContent = `Start failed: the game's code (orukademu.wasm) could not be loaded (${what}).` +
            (location.protocol === 'file:' ? ' This browser fetches no file for a page opened from a file: serve ' +
                                             'the folder (tools/serve-web.sh, or any static web server) and open ' +
                                             'its http:// address.' : '');
    };

    window.Module = {
        canvas: canvas,
        page: page,
        noInitialRun: true,
        print: text => console.log(text),
        printErr: text => console.error(text),
        onRuntimeInitialized() {
            page.readyAt = performance.now();
            play.disabled = false;
            status.textContent = 'Press ▶ to play.';
            startEarlyFetches(window.Module._GetAssetFileLimit());
        },
        // orukademu.js asks for the code here instead of fetching it itself.
        instantiateWasm(imports, receive) {
            program.then(body => WebAssembly.instantiate(body.bytes, imports))
                .then(made => receive(made.instance, made.module), error => failStart(error.message));
            return {};
        },
        onAbort(what) {
            if (page.readyAt === null) return failStart(what);
            showingProgress = false;
            page.exitCode = -1;
            play.disabled = true;
            status.textContent = `The game stopped: ${what}`;
        },
    };
    const script = document.createElement('script');
    script.src = 'orukademu.js';
    script.onerror = () => { status.textContent = 'Start failed: orukademu.js could not be loaded.'; };
    document.head.appendChild(script);
})();
