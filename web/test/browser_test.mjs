// Plays the web build in headless Chromium on a phone-sized landscape screen
// (844x390 CSS pixels at 3x, touch): the page loads and draws, a tap on the
// jump control makes the character jump, the distance grows, a value the game
// saved survives a reload, and the screenshot shows the game.
//
//   node browser_test.mjs SITE_DIR [OUT_DIR]
//
// Serves SITE_DIR on 127.0.0.1 only. Writes OUT_DIR/phone.png (default: SITE_DIR/..).
import { createServer } from "node:http";
import { readFile, stat, readdir, writeFile } from "node:fs/promises";
import { execFileSync } from "node:child_process";
import { gzipSync } from "node:zlib";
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
                ".data": "application/octet-stream", ".png": "image/png" };
function serve(root) {
  const server = createServer(async (req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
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
      res.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream",
                           "Cache-Control": "no-store" });
      res.end(body);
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

// Canvas pixels (from the bottom-left) to the page's CSS pixels (from the top-left).
async function toPage(page, r) {
  return page.evaluate((r) => {
    const c = document.getElementById("canvas");
    const k = c.width / c.clientWidth;
    return { x: (r.x + r.w / 2) / k, y: (c.height - (r.y + r.h / 2)) / k,
             left: r.x / k, right: (r.x + r.w) / k, top: (c.height - r.y - r.h) / k, bottom: (c.height - r.y) / k };
  }, r);
}

async function loadGame(page, url) {
  await page.goto(url);
  await page.waitForFunction(() => window.rundownFirstFrameMs !== undefined && window.rundown, null, { timeout: 30000 });
  return page.evaluate(() => window.rundownFirstFrameMs);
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

async function main() {
  await stat(path.join(site, "index.html"));
  const sizes = await downloadSizes();
  const server = await serve(site);
  const url = `http://127.0.0.1:${server.address().port}/index.html`;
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
    const context = await browser.newContext({ viewport, deviceScaleFactor: scale, hasTouch: true, isMobile: true });
    await context.addInitScript((n) => {
      document.addEventListener("DOMContentLoaded", () => {
        const s = document.createElement("style");
        s.textContent = `#rd-safe { padding: ${n.top}px ${n.right}px ${n.bottom}px ${n.left}px !important; }`;
        document.head.appendChild(s);
      });
    }, notch);
    const page = await context.newPage();
    const problems = [];
    page.on("pageerror", (e) => problems.push(String(e)));
    let probing = false;  // the HTTP probes below fail on purpose, and the console says so
    page.on("console", (m) => {
      if (m.type() === "error" && !(probing && m.text().startsWith("Failed to load resource"))) problems.push(m.text());
    });

    const firstFrameMs = await loadGame(page, url);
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

    // Let the character land and the run begin.
    await waitFrames(page, 90);
    const screen = await page.evaluate(() => window.rundown.screen());
    check("the screen's safe area comes from the page",
          screen.safe.left === notch.left * scale && screen.safe.right === notch.right * scale &&
          screen.safe.bottom === notch.bottom * scale, JSON.stringify(screen));

    const jump = await page.evaluate(() => window.rundown.rect("HUD/Jump"));
    let jumpOnPage = null;
    if (check("the jump control is on screen", !!jump, JSON.stringify(jump))) {
      jumpOnPage = await toPage(page, jump);
      check("the jump control lies inside the safe area",
            jumpOnPage.left >= notch.left - 0.5 && jumpOnPage.right <= viewport.width - notch.right + 0.5 &&
            jumpOnPage.top >= notch.top - 0.5 && jumpOnPage.bottom <= viewport.height - notch.bottom + 0.5,
            JSON.stringify(jumpOnPage));
    }

    const before = await page.evaluate(() => ({ y: window.rundown.position("Player")?.y,
                                                distance: window.rundown.text("HUD/Distance/Value"),
                                                tut: window.rundown.setting("jumpTut") }));
    const audioBefore = await page.evaluate(() => Module.SDL2?.audioContext?.state ?? "none");
    let peak = -Infinity;
    if (jumpOnPage && typeof before.y === "number") {
      await page.touchscreen.tap(jumpOnPage.x, jumpOnPage.y);
      for (let i = 0; i < 40; ++i) {
        await sleep(25);
        const p = await page.evaluate(() => window.rundown.position("Player"));
        if (p) peak = Math.max(peak, p.y);
      }
    }
    check("a tap on the jump control makes the character jump", peak > before.y + 0.5,
          `y ${before.y?.toFixed(2)} -> peak ${peak.toFixed(2)}`);
    const audioAfter = await page.evaluate(() => Module.SDL2?.audioContext?.state ?? "none");
    const fullscreen = await page.evaluate(() => !!document.fullscreenElement);
    console.log(`info: full screen after the first touch: ${fullscreen ? "yes" : "no (the browser refused)"}`);
    check("sound plays after the first touch", audioAfter === "running", `${audioBefore} -> ${audioAfter}`);

    await sleep(1000);
    const after = await page.evaluate(() => ({ distance: window.rundown.text("HUD/Distance/Value"),
                                               tut: window.rundown.setting("jumpTut") }));
    const d0 = parseInt(before.distance, 10), d1 = parseInt(after.distance, 10);
    check("the distance grows", Number.isFinite(d0) && Number.isFinite(d1) && d1 > d0, `${before.distance} -> ${after.distance}`);

    // The connectivity check's transport: the browser's fetch, reporting an error or none.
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

    const shot = await page.screenshot({ path: path.join(outDir, "phone.png") });
    const pic = await pictureStats(browser, shot);
    check("the screenshot shows the game, not a blank page",
          pic.width === viewport.width * scale && pic.height === viewport.height * scale && pic.colours > 50 &&
          pic.otherShare > 0.2, JSON.stringify(pic));

    // The jump dismissed the jump hint, which the game remembers; it must survive a reload.
    const saved = after.tut;
    await page.reload();
    await page.waitForFunction(() => window.rundownFirstFrameMs !== undefined && window.rundown, null, { timeout: 30000 });
    await waitFrames(page, 5);
    const reloaded = await page.evaluate(() => ({ tut: window.rundown.setting("jumpTut"),
      stored: Object.keys(localStorage).filter((k) => k.startsWith("rundown:")) }));
    check("a value the game saved survives a reload", before.tut === 0 && saved === 1 && reloaded.tut === 1,
          `before ${before.tut}, saved ${saved}, after reload ${reloaded.tut}; stored ${reloaded.stored.join(", ")}`);

    check("no errors on the page", problems.length === 0, problems.slice(0, 5).join(" | "));
    const total = Object.values(sizes).reduce((a, s) => a + s.gzip, 0);
    console.log("download (gzip): " + Object.entries(sizes).map(([f, s]) =>
      `${f} ${(s.gzip / 1048576).toFixed(2)} MB (${(s.raw / 1048576).toFixed(2)} raw)`).join(", ") +
      `; total ${(total / 1048576).toFixed(2)} MB`);
    console.log(`first frame: ${firstFrameMs.toFixed(0)} ms from the start of the page load (loopback)`);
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
