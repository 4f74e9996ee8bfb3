// Plays the web build in headless Chromium on a phone-sized landscape screen
// (844x390 CSS pixels at 3x, touch), by taps as a player does: the logo, the
// main menu, the new-game panel (the girl), the shop, the run (jump, fire,
// the distance grows, the run ends), Retry; the phone held upright and turned
// back, on another phone's shape too, every control 9 mm on the glass; then a
// value the game saved survives a reload, hiding the page saves the store, and
// the screenshot shows the game. A first visit of its own counts the bytes the
// server sends (each file once), and a run at CPU throttling 1 and 4 gives the
// frame rate the pace keeper holds. The game's connectivity check asks an address off this
// machine; the test answers it itself.
//
//   node browser_test.mjs SITE_DIR [OUT_DIR]
//
// Serves SITE_DIR on 127.0.0.1 only. Writes OUT_DIR/phone.png (default: SITE_DIR/..).
import { createServer } from "node:http";
import { readFile, stat, readdir, writeFile, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { execFileSync, spawn } from "node:child_process";
import { gzipSync, deflateRawSync } from "node:zlib";
import path from "node:path";
import { chromium } from "playwright-core";

const site = path.resolve(process.argv[2] || "../../build-web/site");
const outDir = path.resolve(process.argv[3] || path.join(site, ".."));
const viewport = { width: 844, height: 390 };
const scale = 3;
// A notched phone held sideways: the game's controls must keep clear of these (CSS pixels).
const notch = { left: 47, right: 47, top: 0, bottom: 21 };

const results = [];
function check(name, ok, detail = "") {
  results.push({ name, ok });
  console.log(`${ok ? "PASS" : "FAIL"} ${name}${detail ? ": " + detail : ""}`);
  return ok;
}

const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm",
                ".data": "application/octet-stream", ".png": "image/png",
                ".webmanifest": "application/manifest+json" };
// Bodies served instead of the site's files, by path (a new build's service worker).
const replaced = new Map();
// The site's files served, by path: { times, bytes }.
const served = new Map();
function serve(root) {
  const server = createServer(async (req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    if (replaced.has(url.pathname)) {
      res.writeHead(200, { "Content-Type": "text/javascript", "Cache-Control": "no-store" }).end(replaced.get(url.pathname));
      return;
    }
    if (url.pathname === "/connectivity") {
      res.writeHead(200, { "Content-Type": "text/plain", "Cache-Control": "no-store" }).end("reachable\n");
      return;
    }
    let rel = decodeURIComponent(url.pathname);
    if (rel.endsWith("/")) rel += "index.html";
    const file = path.join(root, path.normalize(rel));
    if (!file.startsWith(root + path.sep)) { res.writeHead(403).end(); return; }
    try {
      const body = await readFile(file);
      // As a plain static server has it: kept by the browser, asked again before use.
      res.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream",
                           "Content-Length": body.length, "Cache-Control": "no-cache" });
      res.end(body);
      const was = served.get(rel) || { times: 0, bytes: 0 };
      served.set(rel, { times: was.times + 1, bytes: was.bytes + body.length });
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

function findChromium() {
  for (const name of ["chromium", "chromium-browser"]) {
    try { return execFileSync("which", [name], { encoding: "utf8" }).trim(); } catch {}
  }
  throw new Error("no chromium on PATH (scripts/install-web-deps installs it)");
}

async function downloadSizes() {
  const out = {};
  for (const f of await readdir(site)) {
    if (!/\.(wasm|js|data|html)$/.test(f)) continue;
    const body = await readFile(path.join(site, f));
    out[f] = { raw: body.length, gzip: gzipSync(body, { level: 9 }).length };
  }
  return out;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function waitFrames(page, n) {
  const start = await page.evaluate(() => window.rundown.frames());
  await page.waitForFunction((target) => window.rundown.frames() >= target, start + n, { timeout: 20000 });
}

// Waits until the game's query says so; false when it has not within the time.
async function waitFor(page, fn, arg, ms) {
  try {
    await page.waitForFunction(fn, arg, { timeout: ms });
    return true;
  } catch {
    return false;
  }
}

// Canvas pixels (from the bottom-left) to the page's CSS pixels (from the top-left).
async function toPage(page, r) {
  return page.evaluate((r) => {
    const c = document.getElementById("canvas");
    const k = c.width / c.clientWidth;
    return { x: (r.x + r.w / 2) / k, y: (c.height - (r.y + r.h / 2)) / k,
             left: r.x / k, right: (r.x + r.w) / k, top: (c.height - r.y - r.h) / k, bottom: (c.height - r.y) / k };
  }, r);
}

// The control at a path, in CSS pixels, or null when it is not shown.
async function control(page, name) {
  const r = await page.evaluate((n) => window.rundown.rect(n), name);
  return r ? toPage(page, r) : null;
}

// A finger's tap on the middle of a control; false when the control is not shown.
// When the results show (an unseeded run may end early: a pit, or a hazard on
// the last life), another go, as a player would, so the next check has a run.
async function keepRunning(page) {
  // A dying runner (its controls gone, or the world standing still) shows the
  // results a moment later; a gun's reveal also stands the world still, and
  // after it the run goes on.
  if (!(await page.evaluate(inPlay)) && !(await page.evaluate(() => !!window.rundown.rect("HUD/Pause/Board/Resume"))))
    await waitFor(page, (inPlay) => window.rundown.rect("HUD/Results/Board/Retry") || new Function("return (" + inPlay + ")();")(),
                  inPlay.toString(), 15000);
  if (!(await page.evaluate(() => !!window.rundown.rect("HUD/Results/Board/Retry")))) return;
  console.log(`info: the run ended at distance ${await distanceOf(page)}; another go`);
  await waitFrames(page, 30);
  await tap(page, "HUD/Results/Board/Retry");
  // The runner drops in and lands within the first ten metres.
  await waitFor(page, (inPlay) => new Function("return (" + inPlay + ")();")() &&
                parseInt(window.rundown.text("HUD/Distance/Value"), 10) >= 10, inPlay.toString(), 10000);
}

// A run in play: its controls shown, the world going, no results. Runs in the page.
function inPlay() {
  return !!window.rundown.rect("HUD/Jump") && window.rundown.timeScale() > 0 &&
         !window.rundown.rect("HUD/Results/Board/Retry");
}

// The distance at the start and the end of a stretch of frames of a run that
// stayed alive throughout: a run without jumps meets its first pit a few
// seconds in, so one that ends meanwhile is retried, up to three times.
async function distanceWhileAlive(page, frames) {
  let d = [NaN, NaN];
  for (let attempt = 0; attempt < 3; ++attempt) {
    await keepRunning(page);
    d = [await distanceOf(page), NaN];
    await waitFrames(page, frames);
    d[1] = await distanceOf(page);
    if (await page.evaluate(inPlay)) break;
  }
  return d;
}

async function tap(page, name) {
  const c = await control(page, name);
  if (!c) return false;
  await page.touchscreen.tap(c.x, c.y);
  return true;
}

// Samples values of the game on every animation frame for `ms`, while
// `action` runs, and returns the largest of each. `what` holds, by name, the
// body of a function of window.rundown returning a number or null.
async function peakWhile(page, what, ms, action) {
  const sampled = page.evaluate(([what, ms]) => new Promise((resolve) => {
    const reads = Object.entries(what).map(([name, body]) => [name, new Function("rd", body)]);
    const peak = Object.fromEntries(reads.map(([name]) => [name, -Infinity]));
    const end = performance.now() + ms;
    (function sample() {
      for (const [name, read] of reads) {
        const v = read(window.rundown);
        if (typeof v === "number") peak[name] = Math.max(peak[name], v);
      }
      if (performance.now() < end) requestAnimationFrame(sample);
      else resolve(peak);
    })();
  }), [what, ms]);
  await action();
  return sampled;
}

const distanceOf = (page) => page.evaluate(() => parseInt(window.rundown.text("HUD/Distance/Value"), 10));

async function loadGame(page, url) {
  await page.goto(url);
  await page.waitForFunction(() => window.rundownFirstFrameMs !== undefined && window.rundown, null, { timeout: 30000 });
  return page.evaluate(() => ({ ms: window.rundownFirstFrameMs, scene: window.rundown.scene() }));
}

// Share of pixels that differ from the most common colour, and the number of distinct colours.
async function pictureStats(browser, png) {
  const page = await browser.newPage();
  const stats = await page.evaluate(async (b64) => {
    const img = new Image();
    img.src = "data:image/png;base64," + b64;
    await img.decode();
    const c = new OffscreenCanvas(img.width, img.height);
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, img.width, img.height).data;
    const counts = new Map();
    for (let i = 0; i < d.length; i += 16) {
      const key = (d[i] >> 3) << 10 | (d[i + 1] >> 3) << 5 | (d[i + 2] >> 3);
      counts.set(key, (counts.get(key) || 0) + 1);
    }
    let top = 0, total = 0;
    for (const v of counts.values()) { top = Math.max(top, v); total += v; }
    return { width: img.width, height: img.height, colours: counts.size, otherShare: 1 - top / total };
  }, png.toString("base64"));
  await page.close();
  return stats;
}

// The store's integers as the page's storage holds them (the main file), by key.
function storedInts() {
  const text = localStorage.getItem("rundown:/libsdl/rundown/settings.txt");
  if (text === null) return null;
  const ints = {};
  for (const line of text.split("\n")) {
    const m = /^i (\S+) (-?\d+)$/.exec(line);
    if (m) ints[m[1]] = +m[2];
  }
  return ints;
}

// ---- The installable web app: manifest, download bar, offline play, a new version's cache ----
// After the game has been played once: the manifest parses with the fields an
// install needs; the download bar reached its end and went at the first
// frame; the service worker keeps this build's files; with the network cut a
// reload starts the game and a run plays; a new build's worker replaces the
// cache. `quiet(on)` tells the page's error watch that failed loads are expected.
async function checkInstallableApp(context, page, url, quiet) {
  const manifest = await page.evaluate(async () => {
    const link = document.querySelector('link[rel="manifest"]');
    if (!link) return null;
    const r = await fetch(link.href);
    return { status: r.status, type: r.headers.get("Content-Type"), text: await r.text(), base: link.href };
  });
  let app = null;
  try { app = JSON.parse(manifest.text); } catch {}
  const icons = [];
  for (const icon of app?.icons || []) {
    icons.push(await page.evaluate(async ([src, base]) => {
      const img = new Image();
      img.src = new URL(src, base).href;
      try { await img.decode(); } catch { return { src, size: "broken" }; }
      return { src, size: `${img.naturalWidth}x${img.naturalHeight}` };
    }, [icon.src, manifest.base]));
  }
  const sized = (s) => icons.some((i, k) => i.size === s && app.icons[k].sizes === s && app.icons[k].type === "image/png");
  check("the manifest is served and names the app, its icons, landscape and full screen",
        !!app && manifest.status === 200 && /manifest\+json/.test(manifest.type) && app.name === "Rundown" &&
        app.display === "fullscreen" && app.orientation === "landscape" && !!app.start_url &&
        sized("192x192") && sized("512x512") && icons.every((i, k) => i.size === app.icons[k].sizes),
        JSON.stringify({ status: manifest?.status, type: manifest?.type, display: app?.display,
                         orientation: app?.orientation, icons }));

  const bar = await page.evaluate(() => ({ downloaded: window.rundownDownloaded,
    shown: getComputedStyle(document.getElementById("rd-progress")).display !== "none" }));
  check("the download bar fills and is gone once the game draws", bar.downloaded === 1 && !bar.shown, JSON.stringify(bar));

  // The worker registers at the first frame and fills its cache at once.
  const version = (await readFile(path.join(site, "sw.js"), "utf8")).match(/const VERSION = "(\w+)"/)?.[1];
  const stored = async () => page.evaluate(async () => {
    const names = (await caches.keys()).filter((n) => n.startsWith("rundown-"));
    const files = {};
    for (const n of names) {
      for (const req of await (await caches.open(n)).keys()) {
        files[new URL(req.url).pathname.slice(1)] = (await (await caches.match(req)).arrayBuffer()).byteLength;
      }
    }
    return { names, files };
  });
  const ready = await waitFor(page, () => navigator.serviceWorker.controller !== null, null, 20000);
  const kept = await stored();
  const onDisk = {};
  for (const f of ["index.html", "index.js", "index.wasm", "index.data", "manifest.webmanifest"]) {
    onDisk[f] = (await stat(path.join(site, f))).size;
  }
  check("the service worker keeps this build's files in a cache named for its content",
        ready && !!version && kept.names.length === 1 && kept.names[0] === `rundown-${version}` &&
        Object.entries(onDisk).every(([f, size]) => kept.files[f] === size),
        `worker ${ready ? "controls the page" : "never took control"}; ${JSON.stringify(kept)}`);

  // No network at all: every request the browser would send fails.
  let refused = 0;
  const cut = (route) => { ++refused; route.abort("internetdisconnected"); };
  quiet(true);
  await context.setOffline(true);
  await context.route("**/*", cut);
  let offline = null;
  try {
    await page.reload();
    await page.waitForFunction(() => window.rundownFirstFrameMs !== undefined && window.rundown, null, { timeout: 30000 });
    offline = { started: true, menu: false, shop: false, run: false, distance: [NaN, NaN] };
    offline.menu = await waitFor(page, () => window.rundown.scene() === "NewGame" && window.rundown.rect("Menu/Main/NewGame"),
                                 null, 30000);
    await waitFrames(page, 20);
    await tap(page, "Menu/Main/NewGame");
    await waitFor(page, () => window.rundown.rect("Menu/NewGamePanel/Board/Play"), null, 5000);
    await tap(page, "Menu/NewGamePanel/Board/Play");
    offline.shop = await waitFor(page, () => window.rundown.scene() === "Shop" && window.rundown.rect("Shop Canvas/Shop/Board/Play"),
                                 null, 15000);
    await waitFrames(page, 20);
    await tap(page, "Shop Canvas/Shop/Board/Play");
    offline.run = await waitFor(page, () => window.rundown.scene() === "GamePlay" && window.rundown.rect("HUD/Jump"), null, 30000);
    await waitFrames(page, 10);
    offline.distance = await distanceWhileAlive(page, 15);
  } catch (e) {
    offline = { ...offline, error: String(e) };
  }
  await context.unroute("**/*", cut);
  await context.setOffline(false);
  check("with the network cut, a reload starts the game and a run plays",
        !!offline?.started && offline.menu && offline.shop && offline.run && offline.distance[1] > offline.distance[0],
        `${JSON.stringify(offline)}; ${refused} requests refused`);
  // Back online, with the game started again should it not have started offline.
  if (!offline?.run) await loadGame(page, url).catch(() => {});
  await sleep(200);
  quiet(false);

  // A new build: the browser finds its worker changed, which fills a cache of
  // its own, takes over and deletes the old one.
  const next = `${version}next`;
  replaced.set("/sw.js", (await readFile(path.join(site, "sw.js"), "utf8")).replace(`const VERSION = "${version}"`,
                                                                                   `const VERSION = "${next}"`));
  const before = await page.evaluate(() => navigator.serviceWorker.controller?.scriptURL);
  await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
  const swapped = await page.evaluate(async (name) => {
    for (const end = performance.now() + 20000; performance.now() < end;) {
      const names = (await caches.keys()).filter((n) => n.startsWith("rundown-"));
      if (names.length === 1 && names[0] === name && navigator.serviceWorker.controller?.state === "activated") return true;
      await new Promise((r) => setTimeout(r, 50));
    }
    return false;
  }, `rundown-${next}`);
  replaced.clear();
  const after = await stored();
  check("a new version's worker replaces the cache and deletes the old one",
        !!before && swapped && after.names.length === 1 && after.names[0] === `rundown-${next}` &&
        Object.entries(onDisk).every(([f, size]) => after.files[f] === size), JSON.stringify(after.names));
}

// ---- The first visit: every file is downloaded once ----
// A visitor of its own (a fresh browser profile, no routes, so the HTTP cache
// works as a player's does) loads the page and stays until the service worker
// keeps the site; every file the server sent is counted.
async function firstVisit(browser, url) {
  served.clear();
  const context = await browser.newContext({ viewport, deviceScaleFactor: scale, hasTouch: true, isMobile: true });
  try {
    const page = await context.newPage();
    await loadGame(page, url);
    const kept = await page.evaluate(async () => {
      for (const end = performance.now() + 30000; performance.now() < end;) {
        const names = (await caches.keys()).filter((n) => n.startsWith("rundown-"));
        if (navigator.serviceWorker.controller?.state === "activated" && names.length === 1 &&
            (await (await caches.open(names[0])).keys()).length > 0) return true;
        await new Promise((r) => setTimeout(r, 50));
      }
      return false;
    });
    // The tab's icon comes a moment after the first frame; let it.
    await sleep(500);
    const onDisk = new Map();
    for (const rel of served.keys()) onDisk.set(rel, (await stat(path.join(site, rel))).size);
    const twice = [...served].filter(([, s]) => s.times > 1).map(([rel, s]) => `${rel} ${s.times} times`);
    const bytes = [...served.values()].reduce((a, s) => a + s.bytes, 0);
    const files = [...onDisk.values()].reduce((a, n) => a + n, 0);
    const mb = (n) => (n / 1048576).toFixed(2);
    console.log(`first visit: ${mb(bytes)} MB served for ${mb(files)} MB of files (${served.size} files; before: 13.4 MB for 6.7 MB)`);
    check("a first visit downloads every file once, the offline copy included",
          kept && twice.length === 0 && bytes === files, `${twice.join(", ") || "each file once"}; worker ${kept ? "keeps the site" : "never kept it"}`);
  } finally {
    await context.close();
  }
}

// ---- Controls on the glass ----
// A phone's browser lays pages out at about 160 CSS pixels to the inch: every
// control of a run is at least 9 mm (57 CSS px) on its smaller side and 8 dp
// (8 CSS px) from every other, inside the safe area, at this shape.
const cssPerMm = 160 / 25.4;
async function controlsOnTheGlass(page, vp, n) {
  const names = ["HUD/Jump", "HUD/Fire", "HUD/PauseButton", ["HUD/SoundOn", "HUD/SoundOff"], ["HUD/MusicOn", "HUD/MusicOff"]];
  const cs = [];
  for (const name of names) {
    let c = null;
    for (const one of [].concat(name)) c = c || { name: one, ...(await control(page, one)) };
    cs.push(c && c.left !== undefined ? c : { name: [].concat(name)[0], missing: true });
  }
  const small = cs.filter((c) => c.missing || Math.min(c.right - c.left, c.bottom - c.top) < 9 * cssPerMm - 0.5);
  const close = [];
  for (let i = 0; i < cs.length; ++i)
    for (let j = i + 1; j < cs.length; ++j) {
      const a = cs[i], b = cs[j];
      if (a.missing || b.missing) continue;
      const gap = Math.max(a.left - b.right, b.left - a.right, a.top - b.bottom, b.top - a.bottom);
      if (gap < 8 - 0.5) close.push(`${a.name} and ${b.name} ${gap.toFixed(1)} px apart`);
    }
  const outside = cs.filter((c) => !c.missing && !(c.left >= n.left - 0.5 && c.right <= vp.width - n.right + 0.5 &&
                                                   c.top >= n.top - 0.5 && c.bottom <= vp.height - n.bottom + 0.5));
  const sizes = cs.map((c) => c.missing ? `${c.name} missing` :
                      `${c.name} ${((c.right - c.left) / cssPerMm).toFixed(1)}x${((c.bottom - c.top) / cssPerMm).toFixed(1)} mm`);
  check(`at ${vp.width}x${vp.height}, every control of a run is 9 mm on the glass, 8 dp apart, inside the safe area`,
        !small.length && !close.length && !outside.length,
        `${sizes.join(", ")}${close.length ? "; " + close.join(", ") : ""}${outside.length ? "; outside: " + outside.map((c) => c.name).join(", ") : ""}`);
}

// ---- Even frames on a slow phone ----
// The phone's full screen (844x390 CSS px at 3x) drawn by the browser's
// software WebGL, for a stretch of play at each CPU throttling: the frame
// rate, the frames over 33 ms and the canvas's backing resolution the pace
// keeper settled on. Only what holds on a busy machine is checked: the
// resolution never goes below one device pixel per CSS pixel and the picture
// keeps its place on the page; the rates are printed.
async function paceOnASlowPhone(context, page, url) {
  const cdp = await context.newCDPSession(page);
  await page.evaluate(() => { window.rundownFullResolution = false; });
  const figures = [];
  try {
    for (const rate of [1, 4]) {
      await cdp.send("Emulation.setCPUThrottlingRate", { rate });
      await keepRunning(page);
      const f = await page.evaluate((ms) => new Promise((resolve) => {
        const c = document.getElementById("canvas");
        const gaps = [];
        let last = performance.now(), least = Infinity, most = 0, placed = true;
        const end = last + ms;
        (function sample() {
          const now = performance.now();
          gaps.push(now - last);
          last = now;
          const k = c.width / c.clientWidth;
          least = Math.min(least, k);
          most = Math.max(most, k);
          placed = placed && c.clientWidth === window.innerWidth && c.clientHeight === window.innerHeight;
          if (now < end) requestAnimationFrame(sample);
          else resolve({ fps: gaps.length / (ms / 1000), over33: gaps.filter((g) => g > 33.4).length,
                         longest: Math.max(...gaps), least, most, placed });
        })();
      }), 20000);
      figures.push({ rate, ...f });
      console.log(`pace at CPU throttling ${rate}: ${f.fps.toFixed(1)} fps, ${f.over33} frames over 33 ms ` +
                  `(longest ${f.longest.toFixed(0)} ms), canvas at ${f.least.toFixed(2)}-${f.most.toFixed(2)} device px per CSS px ` +
                  `(before: 43 fps and 28 fps, a frame over 50 ms about once a second at 4x)`);
    }
  } finally {
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });
    await page.evaluate(() => { window.rundownFullResolution = true; });
  }
  check("on a slow phone the canvas's resolution stays at one device pixel per CSS pixel or more, the picture in its place",
        figures.every((f) => f.least >= 1 - 1e-6 && f.most <= scale + 1e-6 && f.placed && f.fps > 2), JSON.stringify(figures));
}

// ---- Every screen shape ----
// Upright, the game covers itself with the turn-your-phone picture and the run
// waits; sideways again (here another phone, its notch on the other side) it
// plays on, and a pause of the player's own outlasts the turn. The controls
// keep to the safe area at both shapes.
const otherPhone = { viewport: { width: 800, height: 360 }, notch: { left: 0, right: 44, top: 0, bottom: 20 } };

// The controls at these paths, all read from one run in play (a run can end
// between two reads, and its thumb controls go with it).
async function controlsOfRunInPlay(page, names) {
  let cs = [];
  for (let attempt = 0; attempt < 3 && !(cs.length && cs.every(Boolean)); ++attempt) {
    await keepRunning(page);
    cs = [];
    for (const name of names) cs.push(await control(page, name));
  }
  return cs;
}

async function controlsInSafeArea(page, vp, n) {
  const names = ["HUD/Jump", "HUD/Fire", "HUD/PauseButton"];
  const cs = await controlsOfRunInPlay(page, names);
  for (const [i, name] of names.entries()) {
    const c = cs[i];
    check(`at ${vp.width}x${vp.height}, ${name} lies inside the safe area`,
          !!c && c.left >= n.left - 0.5 && c.right <= vp.width - n.right + 0.5 &&
          c.top >= n.top - 0.5 && c.bottom <= vp.height - n.bottom + 0.5, JSON.stringify(c));
  }
}

async function turnTo(page, vp) {
  await page.setViewportSize(vp);
  const upright = vp.height > vp.width;
  return waitFor(page, ([w, h, up]) => window.rundown.screen().width === w && window.rundown.screen().height === h &&
                 window.rundown.upright() === up, [vp.width * scale, vp.height * scale, upright], 5000);
}

async function screenShapes(page, browser) {
  await controlsInSafeArea(page, viewport, notch);
  await controlsOfRunInPlay(page, ["HUD/Jump"]);
  await controlsOnTheGlass(page, viewport, notch);

  const upright = await turnTo(page, { width: viewport.height, height: viewport.width });
  await controlsOnTheGlass(page, { width: viewport.height, height: viewport.width }, notch);
  const held = await page.evaluate(() => window.rundown.timeScale());
  const d0 = await distanceOf(page);
  await waitFrames(page, 30);
  const d1 = await distanceOf(page);
  const pic = await pictureStats(browser, await page.screenshot({ path: path.join(outDir, "phone-upright.png") }));
  check("held upright, the turn picture covers the game and the run waits",
        upright && held === 0 && d1 === d0 && pic.otherShare > 0.02 && pic.otherShare < 0.5,
        `upright ${upright}, time scale ${held}, distance ${d0} -> ${d1}, ${JSON.stringify(pic)}`);

  await page.evaluate((n) => {
    const s = document.createElement("style");
    s.id = "rd-test-other-phone";
    s.textContent = `#rd-safe { padding: ${n.top}px ${n.right}px ${n.bottom}px ${n.left}px !important; }`;
    document.head.appendChild(s);
  }, otherPhone.notch);
  const sideways = await turnTo(page, otherPhone.viewport);
  await waitFrames(page, 5);
  const [e0, e1] = await distanceWhileAlive(page, 20);
  const screen = await page.evaluate(() => ({ ...window.rundown.screen(), timeScale: window.rundown.timeScale() }));
  check("turned sideways again, the run plays on", sideways && e1 > e0,
        `distance ${e0} -> ${e1}, ${JSON.stringify(screen)}`);
  check("the other phone's notch reaches the game", screen.safe.right === otherPhone.notch.right * scale &&
        screen.safe.left === 0 && screen.safe.bottom === otherPhone.notch.bottom * scale, JSON.stringify(screen.safe));
  await controlsInSafeArea(page, otherPhone.viewport, otherPhone.notch);

  let paused = false, still = {}, resumed = false;
  for (let attempt = 0; attempt < 3 && !(paused && still.timeScale === 0 && still.panel && resumed); ++attempt) {
    await keepRunning(page);
    await tap(page, "HUD/PauseButton");
    paused = await waitFor(page, () => window.rundown.rect("HUD/Pause/Board/Resume") && window.rundown.timeScale() === 0,
                           null, 5000);
    await turnTo(page, { width: otherPhone.viewport.height, height: otherPhone.viewport.width });
    await turnTo(page, otherPhone.viewport);
    await waitFrames(page, 10);
    still = await page.evaluate(() => ({ timeScale: window.rundown.timeScale(),
                                         panel: !!window.rundown.rect("HUD/Pause/Board/Resume") }));
    await tap(page, "HUD/Pause/Board/Resume");
    resumed = await waitFor(page, () => window.rundown.timeScale() === 1 && !window.rundown.rect("HUD/Pause"), null, 5000);
  }
  check("a pause of the player's own outlasts a turn upright and back", paused && still.timeScale === 0 && still.panel &&
        resumed, `paused ${paused}, after the turn ${JSON.stringify(still)}, resumed ${resumed}`);

  await page.evaluate(() => document.getElementById("rd-test-other-phone").remove());
  await turnTo(page, viewport);
}

// ---- Kept runs: a shared link watched to its end, a run downloaded, a run file opened ----
// A daily run recorded by the desktop build, sent as a link whose fragment
// holds it deflated, plays in the browser on the screen it was recorded on
// (a desktop's, inside the phone's) to its last frame and to the desktop's
// state hash there; the bar's Leave goes back to the menu. The run the
// browser kept earlier in this test downloads as a file and comes back through
// the file picker; a link that holds no run is refused with a notice.
const nativeGame = process.env.RUNDOWN_GAME_BIN || path.resolve(site, "../../build/rundown");

function desktopDailyRun(dir) {
  const rec = path.join(dir, "daily.rec");
  const args = ["--headless", "--daily", "2031-03-14", "--frames", "420", "--record", rec, "--data-dir",
                path.join(dir, "store"), "--set", "jumpTut=1", "--set", "fireTut=1", "--do", "90:press:X", "--do",
                "93:release:X", "--do", "200:press:Space", "--do", "206:release:Space"];
  execFileSync(nativeGame, args, { env: { ...process.env, SDL_AUDIODRIVER: "dummy" }, stdio: "ignore" });
  const replayed = execFileSync(nativeGame, ["--headless", "--replay", rec, "--print-state-hash", "420"],
                                { env: { ...process.env, SDL_AUDIODRIVER: "dummy" }, encoding: "utf8" });
  const m = /frame 420 hash ([0-9a-f]{16})/.exec(replayed);
  return { rec, text: execFileSync("cat", [rec], { encoding: "utf8" }), hash: m ? m[1] : null };
}

// A button of the watch's bar (pixels of the recorded screen, from the
// bottom-left) in the page's CSS pixels: the recorded screen is fitted into
// the canvas with bars beside it.
async function toPageHeld(page, r) {
  return page.evaluate((r) => {
    const c = document.getElementById("canvas");
    const s = window.rundown.screen();
    const k = Math.min(c.width / s.width, c.height / s.height);
    const ox = (c.width - s.width * k) / 2, oy = (c.height - s.height * k) / 2, css = c.width / c.clientWidth;
    return { x: (ox + (r.x + r.w / 2) * k) / css, y: (oy + (s.height - (r.y + r.h / 2)) * k) / css };
  }, r);
}

async function checkKeptRuns(context, page, url, tmp) {
  const desk = desktopDailyRun(tmp);
  const fragment = deflateRawSync(Buffer.from(desk.text, "utf8"), { level: 9 }).toString("base64url");
  const link = `${url}#run=${fragment}`;
  check("a desktop's daily run fits in a link of 2,000 characters", link.length <= 2000 && !!desk.hash,
        `${link.length} characters; desktop hash ${desk.hash}`);

  const watching = await context.newPage();
  const problems = [];
  watching.on("pageerror", (e) => problems.push(String(e)));
  await watching.goto(link);
  await watching.waitForFunction(() => window.rundown && window.rundownFirstFrameMs !== undefined, null, { timeout: 30000 });
  const started = await waitFor(watching, () => window.rundown.watch() !== null && window.rundown.scene() === "GamePlay",
                                null, 30000);
  const shape = await watching.evaluate(() => ({ screen: window.rundown.screen(), hash: location.hash }));
  check("a shared link plays its run in the game's scene, on the screen it was recorded on",
        started && shape.screen.width === 1280 && shape.screen.height === 720 && shape.hash === "",
        JSON.stringify(shape));
  const ended = await waitFor(watching, () => window.rundown.watch()?.over === true, null, 60000);
  const end = await watching.evaluate(() => ({ watch: window.rundown.watch(), hash: window.rundown.stateHash() }));
  check("the shared run is watched to its end, to the desktop's state hash there",
        ended && end.watch?.frame === 420 && end.watch?.last === 420 && end.hash === desk.hash,
        `${JSON.stringify(end)} against the desktop's ${desk.hash}`);
  await watching.screenshot({ path: path.join(outDir, "phone-watch.png") });
  const leave = end.watch ? await toPageHeld(watching, end.watch.leave) : null;
  if (leave) await watching.touchscreen.tap(leave.x, leave.y);
  const back = await waitFor(watching, () => window.rundown.watch() === null && window.rundown.scene() === "NewGame" &&
                             window.rundown.rect("Menu/Main/NewGame"), null, 15000);
  check("the bar's Leave goes back to the menu, with the phone's own screen", back &&
        (await watching.evaluate(() => window.rundown.screen().width)) === viewport.width * scale);

  // The run kept earlier in this test (the runs that ended), downloaded, then opened again by the file picker.
  await waitFrames(watching, 10);
  await tap(watching, "Menu/Main/Runs");
  const shown = await waitFor(watching, () => window.rundown.rect("Menu/Runs/Board/SaveBest"), null, 5000);
  let saved = null;
  if (shown) {
    const [download] = await Promise.all([watching.waitForEvent("download", { timeout: 10000 }),
                                          tap(watching, "Menu/Runs/Board/SaveBest")]);
    const file = path.join(tmp, download.suggestedFilename());
    await download.saveAs(file);
    saved = { name: download.suggestedFilename(), text: await readFile(file, "utf8"), file };
  }
  check("a kept run downloads as a file", !!saved && saved.name === "rundown-best-normal.run" &&
        saved.text.startsWith("rundown-recording 2\n") && /\nrun normal - \d+\n/.test(saved.text),
        saved ? `${saved.name}, ${saved.text.length} bytes` : "the runs panel shows no best run");
  await tap(watching, "Menu/Runs/Board/LinkBest");
  const linked = await waitFor(watching, () => !!window.rundownRuns.lastLink, null, 10000);
  const linkLength = await watching.evaluate(() => (window.rundownRuns.lastLink || "").length);
  const linkNotice = await watching.evaluate(() => window.rundown.text("Menu/Runs/Board/Notice"));
  check("LINK makes the run's link, on the clipboard when it fits and said so when it does not", linked &&
        (linkLength <= 2000 ? /clipboard/.test(linkNotice) : /too long for a link/.test(linkNotice)),
        `${linkLength} characters: "${linkNotice}"`);
  let picked = false;
  if (saved) {
    const [chooser] = await Promise.all([watching.waitForEvent("filechooser", { timeout: 10000 }),
                                         tap(watching, "Menu/Runs/Board/Open")]);
    await chooser.setFiles(saved.file);
    picked = await waitFor(watching, () => window.rundown.watch() !== null, null, 15000);
  }
  check("a run file opened by the file picker plays", picked);
  await watching.close();

  // A link that holds no run: refused with a notice, and the game goes on.
  const junk = await context.newPage();
  junk.on("pageerror", (e) => problems.push(String(e)));
  await junk.goto(`${url}#run=bm90IGEgcnVu`);
  await junk.waitForFunction(() => window.rundown && window.rundownFirstFrameMs !== undefined, null, { timeout: 30000 });
  const refused = await waitFor(junk, () => /no run/.test(window.rundown.text("Menu/Runs/Board/Notice") || ""), null, 30000);
  check("a link that holds no run is refused with a notice", refused && (await junk.evaluate(() => window.rundown.watch())) === null,
        await junk.evaluate(() => window.rundown.text("Menu/Runs/Board/Notice")));
  await junk.close();
  check("no errors on the pages that watched runs", problems.length === 0, problems.slice(0, 5).join(" | "));
}

// The daily board: a rundown-server on loopback (the desktop build's), named
// to the page as its server; a daily run played on the phone ends, SEND asks
// for a name spelt by taps, and the run is ranked by the server's replay at
// the distance the phone reached, shown on the board in the game and on the
// server's page.
const serverBin = process.env.RUNDOWN_SERVER_BIN || path.resolve(site, "../../build/rundown-server");

function startScoreServer(dir, gameUrl) {
  const proc = spawn(serverBin, ["--port", "0", "--data-dir", dir, "--submit-limit", "0", "--rate-limit", "0",
                                 "--game-url", gameUrl], { stdio: ["ignore", "pipe", "pipe"] });
  let log = "";
  proc.stderr.on("data", (d) => { log += d; });
  const port = new Promise((resolve) => {
    let out = "";
    proc.stdout.on("data", (d) => {
      out += d;
      const m = /listening on http:\/\/127\.0\.0\.1:(\d+)/.exec(out);
      if (m) resolve(+m[1]);
    });
    proc.on("exit", () => resolve(0));
    setTimeout(() => resolve(0), 30000);
  });
  return { proc, port, log: () => log };
}

async function checkScoreboard(context, url, tmp) {
  const server = startScoreServer(path.join(tmp, "scores"), url);
  try {
    const port = await server.port;
    check("the scoreboard server starts on loopback", port > 0, server.log());
    if (!port) return;
    const address = `http://127.0.0.1:${port}`;
    const page = await context.newPage();
    const problems = [];
    page.on("pageerror", (e) => problems.push(String(e)));
    await loadGame(page, url);
    await waitFor(page, () => window.rundown.rect("Menu/Main/NewGame"), null, 30000);
    await page.evaluate((a) => { window.rundown.setText("scoreServer", a); window.rundown.setText("playerName", ""); },
                        address);
    const offered = await waitFor(page, () => !!window.rundown.rect("Menu/Main/DailyBoard/Opener"), null, 5000);
    check("with a server named, the menu offers today's board", offered);

    await tap(page, "Menu/Main/NewGame");
    await waitFor(page, () => window.rundown.rect("Menu/NewGamePanel/Board/Daily"), null, 5000);
    await tap(page, "Menu/NewGamePanel/Board/Daily");
    await waitFrames(page, 5);
    await tap(page, "Menu/NewGamePanel/Board/Play");
    await waitFor(page, () => window.rundown.rect("Shop Canvas/Shop/Board/Play"), null, 15000);
    await waitFrames(page, 20);
    await tap(page, "Shop Canvas/Shop/Board/Play");
    await waitFor(page, () => window.rundown.scene() === "GamePlay", null, 30000);
    // The runner does nothing and meets what it meets; the results offer the board.
    const ended = await waitFor(page, () => !!window.rundown.rect("HUD/Results/DailyBoard/Opener"), null, 90000);
    const reached = await distanceOf(page);
    check("a daily run's results offer today's board", ended, `distance ${reached}`);
    await tap(page, "HUD/Results/DailyBoard/Opener");
    await waitFor(page, () => window.rundown.rect("HUD/Results/DailyBoard/Panel/Plate/Send"), null, 5000);
    await tap(page, "HUD/Results/DailyBoard/Panel/Plate/Send");
    const asked = await waitFor(page, () => window.rundown.rect("HUD/Results/DailyBoard/Panel/Name/Plate/Ok"), null, 5000);
    for (const b of ["Up", "Next", "Up", "Next", "Up"]) {
      await tap(page, `HUD/Results/DailyBoard/Panel/Name/Plate/${b}`);
      await waitFrames(page, 4);
    }
    const spelt = await page.evaluate(() => window.rundown.text("HUD/Results/DailyBoard/Panel/Name/Plate/NameText"));
    await tap(page, "HUD/Results/DailyBoard/Panel/Name/Plate/Ok");
    check("SEND asks for a name the first time, spelt by taps", asked && spelt === "AA[A]", spelt);
    const ranked = await waitFor(page, () => /^RANKED/.test(window.rundown.text("HUD/Results/DailyBoard/Panel/Plate/Status") || "") &&
                                 /^YOU: 1ST/.test(window.rundown.text("HUD/Results/DailyBoard/Panel/Plate/You") || ""), null, 60000);
    const shown = await page.evaluate(() => ({
      row: window.rundown.text("HUD/Results/DailyBoard/Panel/Plate/Row0"),
      you: window.rundown.text("HUD/Results/DailyBoard/Panel/Plate/You"),
      status: window.rundown.text("HUD/Results/DailyBoard/Panel/Plate/Status") }));
    check("the run is sent, ranked and shown on the board with the player's place",
          ranked && shown.row === `1. AAA  ${reached}` && shown.you === `YOU: 1ST, ${reached}`, JSON.stringify(shown));
    await page.screenshot({ path: path.join(outDir, "phone-board.png") });

    const board = await (await fetch(`${address}/api/v1/board/today`)).json();
    check("the server ranks the distance its replay reached, the phone's", board.top?.[0]?.name === "AAA" &&
          board.top?.[0]?.distance === reached, JSON.stringify(board));
    const html = await (await fetch(`${address}/`)).text();
    const link = /href="([^"]+#watch=[^"]+)"/.exec(html);
    check("the server's page shows the board with a link to watch the run",
          html.includes("<td>AAA</td>") && !!link, html.slice(0, 400));
    if (link) {
      // The link opens the ranked run in the browser build, from the server.
      const watching = await context.newPage();
      await watching.goto(link[1].replace(/&amp;/g, "&"));
      // The page's query can throw while the game is still starting: that is "not yet".
      const watched = await waitFor(watching, () => {
        try {
          return window.rundown.watch() !== null && window.rundown.scene() === "GamePlay";
        } catch {
          return false;
        }
      }, null, 30000);
      check("the page's link plays the ranked run in the browser build", watched);
      await watching.close();
    }
    check("no errors on the page that sent its run", problems.length === 0, problems.slice(0, 5).join(" | "));
    await page.evaluate(() => window.rundown.setText("scoreServer", ""));
    await page.close();
  } finally {
    server.proc.kill("SIGTERM");
  }
}

async function main() {
  await stat(path.join(site, "index.html"));
  const sizes = await downloadSizes();
  const server = await serve(site);
  const url = `http://127.0.0.1:${server.address().port}/index.html`;
  // The address the game's connectivity check asks, from the project's settings.
  const project = JSON.parse(await readFile(new URL("../../assets/project.json", import.meta.url), "utf8"));
  const outside = project.settings?.connectivityUrl;
  const isRoot = typeof process.getuid === "function" && process.getuid() === 0;
  const browser = await chromium.launch({
    executablePath: findChromium(),
    headless: true,
    // Playwright adds --no-sandbox when the sandbox is off; only root needs it off.
    chromiumSandbox: !isRoot,
    args: ["--disable-background-networking", "--disable-component-update", "--disable-sync",
           "--no-first-run", "--disable-quic", "--autoplay-policy=user-gesture-required",
           "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist"],
  });
  let failed = false;
  try {
    await firstVisit(browser, url);
    const context = await browser.newContext({ viewport, deviceScaleFactor: scale, hasTouch: true, isMobile: true });
    // The checks below measure in canvas pixels at the phone's full density; the pace keeper's
    // own measure (paceOnASlowPhone) lets it go.
    await context.addInitScript(() => { window.rundownFullResolution = true; });
    await context.addInitScript((n) => {
      document.addEventListener("DOMContentLoaded", () => {
        const s = document.createElement("style");
        s.textContent = `#rd-safe { padding: ${n.top}px ${n.right}px ${n.bottom}px ${n.left}px !important; }`;
        document.head.appendChild(s);
      });
    }, notch);
    // The machine has no way out: the connectivity check's address is answered here, as a server that is up would.
    let asked = 0;
    if (outside) {
      await context.route((u) => u.href === new URL(outside).href, (route) => {
        ++asked;
        route.fulfill({ status: 200, contentType: "text/html", headers: { "Access-Control-Allow-Origin": "*" },
                        body: "<!doctype html><title>up</title>\n" });
      });
    }
    const page = await context.newPage();
    const problems = [];
    page.on("pageerror", (e) => problems.push(String(e)));
    let probing = false;  // the HTTP probes below fail on purpose, and the console says so
    page.on("console", (m) => {
      if (m.type() === "error" && !(probing && m.text().startsWith("Failed to load resource"))) problems.push(m.text());
    });

    // ---- The page ----
    const first = await loadGame(page, url);
    const firstFrameMs = first.ms;
    check("the page loads and draws a frame", firstFrameMs > 0, `first frame ${firstFrameMs.toFixed(0)} ms after the page load began`);

    const canvas = await page.evaluate(() => {
      const c = document.getElementById("canvas");
      return { w: c.width, h: c.height, cw: c.clientWidth, ch: c.clientHeight,
               scrollW: document.documentElement.scrollWidth, scrollH: document.documentElement.scrollHeight,
               touchAction: getComputedStyle(document.body).touchAction };
    });
    check("the canvas fills the window at the screen's density",
          canvas.w === viewport.width * scale && canvas.h === viewport.height * scale &&
          canvas.cw === viewport.width && canvas.ch === viewport.height, JSON.stringify(canvas));
    check("the page neither scrolls nor zooms on touch",
          canvas.scrollW <= viewport.width && canvas.scrollH <= viewport.height && canvas.touchAction === "none");

    const screen = await page.evaluate(() => window.rundown.screen());
    check("the screen's safe area comes from the page",
          screen.safe.left === notch.left * scale && screen.safe.right === notch.right * scale &&
          screen.safe.bottom === notch.bottom * scale, JSON.stringify(screen));

    // ---- Logo, menu, new-game panel, shop ----
    const toMenu = await waitFor(page, () => window.rundown.scene() === "NewGame" &&
                                 window.rundown.rect("Menu/Main/NewGame"), null, 30000);
    check("the game opens on the logo and goes on to the main menu by itself",
          first.scene === "Start" && toMenu, `first frame on "${first.scene}", then "${await page.evaluate(() => window.rundown.scene())}"`);
    await waitFrames(page, 20);

    const audioBefore = await page.evaluate(() => Module.SDL2?.audioContext?.state ?? "none");
    await tap(page, "Menu/Main/NewGame");
    const panel = await waitFor(page, () => window.rundown.rect("Menu/NewGamePanel/Board/Play") &&
                                !window.rundown.rect("Menu/Main/NewGame"), null, 5000);
    check("a tap on NEW GAME opens the new-game panel", panel);
    const audioAfter = await page.evaluate(() => ({ state: Module.SDL2?.audioContext?.state ?? "none",
                                                    sounds: window.rundown.sounds() }));
    check("sound plays after the first touch, the music with it",
          audioAfter.state === "running" && audioAfter.sounds.some((s) => s.startsWith("music/")),
          `${audioBefore} -> ${audioAfter.state}; playing ${audioAfter.sounds.join(", ")}`);
    const fullscreen = await page.evaluate(() => !!document.fullscreenElement);
    console.log(`info: full screen after the first touch: ${fullscreen ? "yes" : "no (the browser refused)"}`);

    const whoBefore = await page.evaluate(() => window.rundown.setting("SelectedPlayer"));
    await tap(page, "Menu/NewGamePanel/Board/Girl");
    const girl = await waitFor(page, () => window.rundown.setting("SelectedPlayer") === 1, null, 5000);
    check("a tap on the girl chooses her", whoBefore === 0 && girl, `SelectedPlayer ${whoBefore} -> ${await page.evaluate(() => window.rundown.setting("SelectedPlayer"))}`);

    await tap(page, "Menu/NewGamePanel/Board/Play");
    const shop = await waitFor(page, () => window.rundown.scene() === "Shop" &&
                               window.rundown.rect("Shop Canvas/Shop/Board/Play"), null, 15000);
    check("the panel's play button opens the shop", shop, `scene "${await page.evaluate(() => window.rundown.scene())}"`);
    await waitFrames(page, 20);

    await tap(page, "Shop Canvas/Shop/Board/Play");
    const run = await waitFor(page, () => window.rundown.scene() === "GamePlay" && window.rundown.position("Player") &&
                              window.rundown.rect("HUD/Jump"), null, 30000);
    check("the shop's play button starts the run", run, `scene "${await page.evaluate(() => window.rundown.scene())}"`);
    // A phone's hints show the on-screen buttons, not a keyboard's keys.
    const hints = await page.evaluate(() => ({
      touchFirst: window.rundown.touchFirst(),
      faces: ["JumpHint", "FireHint"].map((h) => ["Touch", "Keys", "Pad"].filter((f) => window.rundown.rect(`HUD/${h}/${f}`)))
    }));
    check("the phone is taken for a touch screen and its hints show the touch controls",
          hints.touchFirst && hints.faces.every((f) => f.length === 1 && f[0] === "Touch"), JSON.stringify(hints));

    // ---- The run ----
    // Let the character land and the run begin.
    await waitFrames(page, 90);
    const thumbs = ["HUD/Jump", "HUD/Fire"];
    const placed = await controlsOfRunInPlay(page, thumbs);
    for (const [i, name] of thumbs.entries()) {
      const c = placed[i];
      check(`${name} lies on screen inside the safe area`,
            !!c && c.left >= notch.left - 0.5 && c.right <= viewport.width - notch.right + 0.5 &&
            c.top >= notch.top - 0.5 && c.bottom <= viewport.height - notch.bottom + 0.5, JSON.stringify(c));
    }

    let before = { y: NaN }, jumped = { y: -Infinity, sound: 0 };
    for (let attempt = 0; attempt < 3 && !(jumped.y > before.y + 0.5 && jumped.sound === 1); ++attempt) {
      await keepRunning(page);
      before = await page.evaluate(() => ({ y: window.rundown.position("Player")?.y }));
      jumped = await peakWhile(page, { y: 'const p = rd.position("Player"); return p ? p.y : null;',
                                       sound: 'return rd.sounds().includes("sfx/jump") ? 1 : 0;' }, 1000,
                               () => tap(page, "HUD/Jump"));
    }
    check("a tap on the jump control makes the character jump, with its sound", jumped.y > before.y + 0.5 && jumped.sound === 1,
          `y ${before.y?.toFixed(2)} -> peak ${jumped.y.toFixed(2)}; the jump's sound ${jumped.sound === 1 ? "played" : "did not play"}`);

    const shotsBefore = await page.evaluate(() => window.rundown.count("Bullet"));
    // The run is not seeded: the jump may have ended it already (a pit, or a
    // hazard on the last life). Then fire in the next run.
    let fired = { shots: 0 };
    for (let attempt = 0; attempt < 3 && fired.shots < 1; ++attempt) {
      await keepRunning(page);
      fired = await peakWhile(page, { shots: 'return rd.count("Bullet");' }, 1000, () => tap(page, "HUD/Fire"));
    }
    check("a tap on the fire control shows a shot", shotsBefore === 0 && fired.shots >= 1, `shots ${shotsBefore} -> ${fired.shots}`);

    const [startDistance, distance] = await distanceWhileAlive(page, 15);
    check("the distance grows", Number.isFinite(startDistance) && distance > startDistance,
          `${startDistance} -> ${distance}`);

    const shot = await page.screenshot({ path: path.join(outDir, "phone.png") });
    const pic = await pictureStats(browser, shot);
    check("the screenshot shows the game, not a blank page",
          pic.width === viewport.width * scale && pic.height === viewport.height * scale && pic.colours > 50 &&
          pic.otherShare > 0.2, JSON.stringify(pic));

    // Hiding the page saves the store: with the page's copy taken away, the
    // hide alone (no frame runs in between) writes it again as the game holds it.
    // A run may end at a pit before the page is hidden: then hide it again in the next.
    let hidden = null, pausedByHide = false;
    for (let attempt = 0; attempt < 3 && !pausedByHide; ++attempt) {
      await keepRunning(page);
      hidden = await page.evaluate((readStored) => {
        const stored = new Function("return (" + readStored + ")();");
        for (const k of Object.keys(localStorage)) if (k.startsWith("rundown:")) localStorage.removeItem(k);
        const gone = stored();
        Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
        document.dispatchEvent(new Event("visibilitychange"));
        const kept = stored();
        delete document.visibilityState;
        document.dispatchEvent(new Event("visibilitychange"));
        const live = {};
        for (const k of ["SelectedPlayer", "jumpTut", "fireTut", "coinAchived"]) live[k] = window.rundown.setting(k);
        return { gone, kept, live };
      }, storedInts.toString());
      // Going to the background pauses the run, as it does on a phone.
      pausedByHide = await waitFor(page, () => window.rundown.rect("HUD/Pause/Board/Resume"), null, 5000);
    }
    check("hiding the page saves the store", hidden.gone === null && hidden.kept !== null &&
          Object.entries(hidden.live).every(([k, v]) => (hidden.kept[k] ?? 0) === v) && hidden.live.jumpTut === 1,
          `stored ${JSON.stringify(hidden.kept)}, game ${JSON.stringify(hidden.live)}`);

    check("hiding the page pauses the run", pausedByHide);
    if (pausedByHide) await tap(page, "HUD/Pause/Board/Resume");

    // No more jumps: the runner falls into a pit or loses its lives, and the results show.
    const ended = await waitFor(page, () => window.rundown.rect("HUD/Results/Board/Retry"), null, 120000);
    const endDistance = await distanceOf(page);
    check("the run ends with the results panel", ended, `at distance ${endDistance}`);

    if (ended) await waitFrames(page, 30);
    await tap(page, "HUD/Results/Board/Retry");
    const fresh = await waitFor(page, (end) => window.rundown.scene() === "GamePlay" && !window.rundown.rect("HUD/Results") &&
                                window.rundown.position("Player") &&
                                parseInt(window.rundown.text("HUD/Distance/Value"), 10) < end, endDistance, 15000);
    const freshDistance = fresh ? await distanceOf(page) : NaN;
    await waitFrames(page, 60);
    const again = await page.evaluate(() => ({ scene: window.rundown.scene(), results: !!window.rundown.rect("HUD/Results"),
                                               distance: window.rundown.text("HUD/Distance/Value") }));
    // Sixty frames on a busy machine can be seconds of play, and the new run
    // (nobody jumps) may already have met its first pit: results shown again
    // then count only if that run went further than where it was seen starting.
    const playedOn = !again.results || parseInt(again.distance, 10) > freshDistance;
    check("a tap on Retry starts a fresh run", ended && fresh && again.scene === "GamePlay" && playedOn,
          JSON.stringify({ ...again, endDistance, freshDistance }));

    await screenShapes(page, browser);

    // ---- The connectivity check's transport: the browser's fetch, reporting an error or none ----
    const closed = await new Promise((resolve) => {
      const s = createServer();
      s.listen(0, "127.0.0.1", () => { const p = s.address().port; s.close(() => resolve(p)); });
    });
    probing = true;
    const http = await page.evaluate(async (closedUrl) => ({
      reachable: await window.rundown.request(location.origin + "/connectivity"),
      missing: await window.rundown.request(location.origin + "/no-such-file"),
      refused: await window.rundown.request(closedUrl),
      notHttp: await window.rundown.request("ftp://127.0.0.1/"),
    }), `http://127.0.0.1:${closed}/`);
    await sleep(100);
    probing = false;
    check("a reachable address answers without an error", http.reachable.ok && http.reachable.status === 200 &&
          http.reachable.bytes === 10, JSON.stringify(http.reachable));
    check("a missing page, a refused connection and a non-web address report errors",
          !http.missing.ok && http.missing.status === 404 && !http.refused.ok && http.refused.status === 0 &&
          http.refused.error.length > 0 && !http.notHttp.ok, JSON.stringify([http.missing, http.refused, http.notHttp]));
    check("the game's connectivity check asks the project's address", !!outside && asked > 0,
          `${outside}: asked ${asked} times`);

    // ---- A reload: the girl chosen on the panel is still chosen ----
    await page.reload();
    await page.waitForFunction(() => window.rundownFirstFrameMs !== undefined && window.rundown, null, { timeout: 30000 });
    await waitFrames(page, 5);
    const reloaded = await page.evaluate(() => ({ who: window.rundown.setting("SelectedPlayer"),
      stored: Object.keys(localStorage).filter((k) => k.startsWith("rundown:")) }));
    check("a value the game saved survives a reload", reloaded.who === 1,
          `SelectedPlayer ${reloaded.who} after the reload; stored ${reloaded.stored.join(", ")}`);

    const runsDir = await mkdtemp(path.join(tmpdir(), "rundown-runs-"));
    try {
      await checkKeptRuns(context, page, url, runsDir);
      await checkScoreboard(context, url, runsDir);
    } finally {
      await rm(runsDir, { recursive: true, force: true });
    }

    await checkInstallableApp(context, page, url, (on) => { probing = on; });

    // Back to a run for the pace on a slow phone.
    await loadGame(page, url);
    await waitFor(page, () => window.rundown.scene() === "NewGame" && window.rundown.rect("Menu/Main/NewGame"), null, 30000);
    await waitFrames(page, 20);
    await tap(page, "Menu/Main/NewGame");
    await waitFor(page, () => window.rundown.rect("Menu/NewGamePanel/Board/Play"), null, 5000);
    await tap(page, "Menu/NewGamePanel/Board/Play");
    await waitFor(page, () => window.rundown.scene() === "Shop" && window.rundown.rect("Shop Canvas/Shop/Board/Play"), null, 15000);
    await waitFrames(page, 20);
    await tap(page, "Shop Canvas/Shop/Board/Play");
    await waitFor(page, () => window.rundown.scene() === "GamePlay" && window.rundown.rect("HUD/Jump"), null, 30000);
    await paceOnASlowPhone(context, page, url);

    check("no errors on the page", problems.length === 0, problems.slice(0, 5).join(" | "));
    const total = Object.values(sizes).reduce((a, s) => a + s.gzip, 0);
    console.log("download (gzip): " + Object.entries(sizes).map(([f, s]) =>
      `${f} ${(s.gzip / 1048576).toFixed(2)} MB (${(s.raw / 1048576).toFixed(2)} raw)`).join(", ") +
      `; total ${(total / 1048576).toFixed(2)} MB`);
    check("the download is at most 4 MB gzip", total <= 4 * 1048576, `${(total / 1048576).toFixed(2)} MB`);
    console.log(`first frame: ${firstFrameMs.toFixed(0)} ms from the start of the page load (loopback; goal 400 ms, ` +
                `printed only: it follows the machine's load)`);
    await writeFile(path.join(outDir, "browser-test.json"),
                    JSON.stringify({ firstFrameMs, sizes, totalGzip: total }, null, 2));
  } catch (e) {
    check("the browser test ran to the end", false, e && e.stack ? e.stack : String(e));
  } finally {
    await browser.close();
    server.close();
  }
  const passed = results.filter((r) => r.ok).length;
  failed = results.length - passed;
  console.log(`browser: ${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main();
