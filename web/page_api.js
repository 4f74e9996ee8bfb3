// A read-only view of the running game for the page and its tests:
// window.rundown.position("Player"), .text("HUD/Distance/Value"), .rect("HUD/Jump"),
// .scene(), .count("Bullet"), .sounds(), .screen(), .setting("jumpTut"), .frames(), .request(url),
// .timeScale(), .upright(), .touchFirst(); and one write, .setText(key, value), which stores a
// text setting (the daily board's server: .setText("scoreServer", "https://...")).
// Objects are named by path or tag.
(function () {
  function withBuffer(words, fn) {
    var p = _malloc(words * 4);
    try { return fn(p); } finally { _free(p); }
  }
  window.rundown = {
    frames: function () { return _rd_query_frames(); },
    position: function (name) {
      return withBuffer(3, function (p) {
        if (!ccall("rd_query_position", "number", ["string", "number"], [name, p])) return null;
        return { x: HEAPF32[p >> 2], y: HEAPF32[(p >> 2) + 1], z: HEAPF32[(p >> 2) + 2] };
      });
    },
    text: function (name) {
      var s = ccall("rd_query_text", "number", ["string"], [name]);
      return s ? UTF8ToString(s) : null;
    },
    // The loaded scene's name.
    scene: function () { return UTF8ToString(_rd_query_scene()); },
    // Active objects with a tag.
    count: function (tag) { return ccall("rd_query_count", "number", ["string"], [tag]); },
    // The names of the clips playing now.
    sounds: function () { return UTF8ToString(_rd_query_sounds()).split("\n").filter(Boolean); },
    // Pixels from the bottom-left of the canvas.
    rect: function (name) {
      return withBuffer(4, function (p) {
        if (!ccall("rd_query_rect", "number", ["string", "number"], [name, p])) return null;
        var f = p >> 2;
        return { x: HEAPF32[f], y: HEAPF32[f + 1], w: HEAPF32[f + 2], h: HEAPF32[f + 3] };
      });
    },
    screen: function () {
      return withBuffer(6, function (p) {
        _rd_query_screen(p);
        var i = p >> 2;
        return { width: HEAP32[i], height: HEAP32[i + 1],
                 safe: { left: HEAP32[i + 2], right: HEAP32[i + 3], top: HEAP32[i + 4], bottom: HEAP32[i + 5] } };
      });
    },
    setting: function (key) { return ccall("rd_query_setting", "number", ["string"], [key]); },
    setText: function (key, value) {
      return ccall("rd_page_set_text", "number", ["string", "string"], [key, value]) === 1;
    },
    // A GET through the game's own HTTP part; resolves to { ok, status, bytes } or { ok: false, status, error }.
    request: function (url) {
      var id = ccall("rd_query_request_start", "number", ["string"], [url]);
      return new Promise(function (resolve) {
        (function poll() {
          var r = UTF8ToString(_rd_query_request(id));
          if (!r) return setTimeout(poll, 16);
          var m = /^(ok|error) (\d+) (.*)$/.exec(r);
          if (m[1] === "ok") resolve({ ok: true, status: +m[2], bytes: +m[3] });
          else resolve({ ok: false, status: +m[2], error: m[3] });
        })();
      });
    }
  };
  // The screen's shape: the world's time scale (0 while paused or held upright),
  // and whether the turn-your-phone picture covers an upright screen.
  window.rundown.timeScale = function () { return _rd_query_time_scale(); };
  window.rundown.upright = function () { return _rd_query_upright() === 1; };
  // Whether the page was taken for a touch screen, whose hints show fingers before any press.
  window.rundown.touchFirst = function () { return _rd_query_touch_first() === 1; };
})();
