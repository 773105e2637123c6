// Headless Firefox for the page's player cases (firefox_desktop.py), driven by puppeteer-core over WebDriver BiDi:
// a long-running node process that reads one request a line on stdin, {"id", "op", ...}, and answers each with
// one line, {"id", "value"} or {"id", "error"}, in the order they came, on the descriptor named on the command
// line (its stdout and stderr carry Firefox's own output). puppeteer-core comes from the node_modules folder
// named there too (npm ci of package.json and package-lock.json beside this file,
// into the build tree); it downloads no browser: it starts the one the launch names.
// Usage: node firefox_driver.js NODE_MODULES_FOLDER ANSWER_DESCRIPTOR
'use strict';
const fs = require('fs');
const path = require('path');
const readline = require('readline');

const puppeteer = require(require.resolve('puppeteer-core', {paths: [path.resolve(process.argv[2])]}));

const state = {browser: null, page: null, behind: null, viewport: null, preload: null, console: []};

// What the page says on its console and its uncaught errors, kept for a failure's report.
function listen(page) {
    page.on('console', message => state.console.push(`${Date.now()} ${message.type()} ${message.text()}`));
    page.on('pageerror', error => state.console.push(`${Date.now()} error ${error.message}`));
}

async function usePage(page) {
    state.page = page;
    listen(page);
    await page.setViewport(state.viewport);
    if (state.preload) await page.evaluateOnNewDocument(state.preload);
}

// One pointer's actions through input.performActions, at CSS pixels of the page that need not be whole:
// puppeteer's own mouse rounds them, which would move a click at a game pixel's middle to the next one.
function pointer(id, type, actions) {
    return state.page.mainFrame().browsingContext.performActions([
        {type: 'pointer', id, parameters: {pointerType: type}, actions}]);
}

const operations = {
    // Firefox with a profile folder of the case's own, its viewport in CSS pixels at a device pixel ratio, the
    // script put in every page before its own (or none), the preferences given added to puppeteer's.
    async launch({executable, profile, width, height, ratio, preload, prefs, bound}) {
        state.preload = preload || null;
        state.viewport = {width, height, deviceScaleFactor: ratio || 1};
        state.browser = await puppeteer.launch({
            browser: 'firefox', protocol: 'webDriverBiDi', headless: true, executablePath: executable,
            userDataDir: profile, extraPrefsFirefox: prefs || {}, timeout: bound || 30000,
            defaultViewport: state.viewport, dumpio: true});
        const pages = await state.browser.pages();
        await usePage(pages[0] || await state.browser.newPage());
        return state.browser.version();
    },
    async open({url}) {
        await state.page.goto(url, {waitUntil: 'load'});
        return null;
    },
    // A new tab in front, opening url; the tab before it stays behind it until switched back to.
    async new_tab({url}) {
        const before = state.page;
        await usePage(await state.browser.newPage());
        await state.page.bringToFront();
        await state.page.goto(url, {waitUntil: 'load'});
        state.behind = before;
        return null;
    },
    // The tab in front closed, and the one behind it brought to the front again.
    async close_tab() {
        await state.page.close();
        state.page = state.behind;
        await state.page.bringToFront();
        return null;
    },
    // The body of a function called with `arguments`, as WebDriver's execute script: its value (a promise's
    // once settled). Put together here rather than with the page's Function, which its policy refuses.
    async js({script, args}) {
        return state.page.evaluate(`(function() {\n${script}\n}).apply(null, ${JSON.stringify(args || [])})`);
    },
    // A pointer move, press or release of the mouse (its left button) at CSS pixel (x, y).
    async mouse({kind, x, y}) {
        const actions = [{type: 'pointerMove', x, y, duration: 0}];
        if (kind === 'down') actions.push({type: 'pointerDown', button: 0});
        if (kind === 'up') actions.push({type: 'pointerUp', button: 0});
        await pointer('mouse', 'mouse', actions);
        return null;
    },
    // A finger's tap at CSS pixel (x, y), held for `hold` ms.
    async tap({x, y, hold}) {
        await pointer('finger', 'touch', [{type: 'pointerMove', x, y, duration: 0}, {type: 'pointerDown', button: 0},
                                          {type: 'pause', duration: hold || 100}, {type: 'pointerUp', button: 0}]);
        return null;
    },
    async screenshot() {
        return state.page.screenshot({encoding: 'base64'});
    },
    async console() {
        return state.console.join('\n');
    },
    async quit() {
        if (state.browser) await state.browser.close();
        state.browser = null;
        return null;
    },
};

const input = readline.createInterface({input: process.stdin});
let queue = Promise.resolve();
const answers = Number(process.argv[3]);
const answer = reply => fs.writeSync(answers, JSON.stringify(reply) + '\n');
input.on('line', line => {
    queue = queue.then(async () => {
        const request = JSON.parse(line);
        try {
            const value = await operations[request.op](request);
            answer({id: request.id, value: value === undefined ? null : value});
        } catch (error) {
            answer({id: request.id, error: String(error && error.stack || error)});
        }
        if (request.op === 'quit') process.exit(0);
    });
});
// Its caller gone, the browser goes with it.
input.on('close', () => queue.then(() => operations.quit()).finally(() => process.exit(0)));
