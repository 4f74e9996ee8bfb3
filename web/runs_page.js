// Kept runs and the page: a link whose fragment holds a run (#run=..., the
// recording deflated and in URL-safe base64), or names where a scoreboard
// keeps one (#watch=ADDRESS), is watched once the menu shows;
// the game's LINK puts such a link on the clipboard when it fits in 2,000
// characters, its SAVE downloads the run as a file, and OPEN A RUN FILE picks
// one. Whatever comes in goes to the game, which reads it as warily as any
// file from a stranger. Also, for the page's tests: window.rundown.watch()
// and window.rundown.stateHash().
(function () {
  var MAX_LINK = 2000;               // characters in a whole link
  var MAX_TEXT = 16 * 1024 * 1024;   // bytes a run may inflate to, or a file hold

  function notice(text) {
    if (Module._rd_runs_notice) ccall("rd_runs_notice", null, ["string"], [text]);
  }
  function openText(text) {
    return !!Module._rd_runs_open_text && ccall("rd_runs_open_text", "number", ["string"], [text]) === 1;
  }

  function toBase64Url(bytes) {
    var s = "";
    for (var i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
  }
  function fromBase64Url(s) {
    var b = atob(s.replace(/-/g, "+").replace(/_/g, "/") + "===".slice((s.length + 3) % 4));
    var out = new Uint8Array(b.length);
    for (var i = 0; i < b.length; ++i) out[i] = b.charCodeAt(i);
    return out;
  }

  // Bytes through a compression stream, stopping past MAX_TEXT (a small link
  // that would inflate without end is no run).
  function through(bytes, stream) {
    var writer = stream.writable.getWriter();
    writer.write(bytes).catch(function () {});
    writer.close().catch(function () {});
    var reader = stream.readable.getReader(), parts = [], total = 0;
    return (function next() {
      return reader.read().then(function (r) {
        if (r.done) {
          var out = new Uint8Array(total), at = 0;
          parts.forEach(function (p) { out.set(p, at); at += p.length; });
          return out;
        }
        total += r.value.length;
        if (total > MAX_TEXT) {
          reader.cancel().catch(function () {});
          throw new Error("it holds more than a run may");
        }
        parts.push(r.value);
        return next();
      });
    })();
  }
  var canLink = typeof CompressionStream !== "undefined" && typeof DecompressionStream !== "undefined";

  function linkOf(text) {
    var bytes = new TextEncoder().encode(text);
    return through(bytes, new CompressionStream("deflate-raw")).then(function (packed) {
      return location.href.split("#")[0] + "#run=" + toBase64Url(packed);
    });
  }

  function runOfLink(fragment) {
    return through(fromBase64Url(fragment), new DecompressionStream("deflate-raw")).then(function (bytes) {
      return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
    });
  }

  // Once the game shows its menu (a run is only opened from there).
  function whenMenu(fn) {
    (function poll() {
      // The game's functions answer once it has drawn its first frame.
      var ready = window.rundownFirstFrameMs !== undefined && UTF8ToString(_rd_query_scene()) === "NewGame";
      if (ready) fn(); else setTimeout(poll, 100);
    })();
  }

  window.rundownRuns = {
    // The game's LINK: the run's link on the clipboard, when it fits.
    share: function (text) {
      if (!canLink) return notice("This browser cannot make links to runs; SAVE keeps the run as a file");
      linkOf(text).then(function (link) {
        window.rundownRuns.lastLink = link;
        if (link.length > MAX_LINK) {
          notice("This run is too long for a link (" + link.length + " characters); SAVE keeps it as a file");
          return;
        }
        var copied = navigator.clipboard && navigator.clipboard.writeText ? navigator.clipboard.writeText(link)
                                                                         : Promise.reject(new Error("no clipboard"));
        copied.then(function () { notice("The link to the run is on the clipboard"); },
                    function () { notice("The link could not go on the clipboard: " + link); });
      }, function (e) { notice("No link could be made: " + e.message); });
    },
    // The game's OPEN A RUN FILE.
    pick: function () {
      var input = document.createElement("input");
      input.type = "file";
      input.accept = ".run,text/plain";
      input.onchange = function () {
        var file = input.files && input.files[0];
        if (!file) return;
        if (file.size > MAX_TEXT) return notice("That file is larger than a run may be");
        file.text().then(openText, function () { notice("That file could not be read"); });
      };
      input.click();
    },
    linkOf: linkOf,
    runOfLink: runOfLink
  };

  // A link to a run: the fragment is taken off the address (a reload plays
  // the game, not the run again), and the run plays once the menu shows.
  var m = /^#run=([A-Za-z0-9_-]+)$/.exec(location.hash);
  if (location.hash.indexOf("#run=") === 0) {
    history.replaceState(null, "", location.pathname + location.search);
    if (!m || m[1].length > MAX_LINK) {
      whenMenu(function () { notice("That link holds no run this game can play"); });
    } else if (!canLink) {
      whenMenu(function () { notice("This browser cannot open links to runs"); });
    } else {
      runOfLink(m[1]).then(function (text) { whenMenu(function () { openText(text); }); },
                           function () { whenMenu(function () { notice("That link holds no run this game can play"); }); });
    }
  }

  // A link from a scoreboard's page: #watch= and the address of a ranked
  // run's recording there, fetched (http or https only, no larger than a run
  // may be) and played once the menu shows, as warily as any run.
  var w = /^#watch=(.+)$/.exec(location.hash);
  if (w) {
    history.replaceState(null, "", location.pathname + location.search);
    var from = null;
    try { from = new URL(decodeURIComponent(w[1])); } catch (e) { from = null; }
    var refuse = function () { whenMenu(function () { notice("That link holds no run this game can play"); }); };
    if (!from || (from.protocol !== "http:" && from.protocol !== "https:")) refuse();
    else {
      fetch(from.href, { cache: "no-store", credentials: "omit" }).then(function (resp) {
        if (!resp.ok) throw new Error("status " + resp.status);
        return resp.arrayBuffer();
      }).then(function (buf) {
        if (buf.byteLength > MAX_TEXT) throw new Error("too large");
        var text = new TextDecoder("utf-8", { fatal: true }).decode(new Uint8Array(buf));
        whenMenu(function () { openText(text); });
      }).catch(refuse);
    }
  }

  if (window.rundown) {
    // "live", or the watch: { frame, last, paused, speed, over, pause, speedButton, leave } with the
    // bar's buttons as { x, y, w, h } in pixels from the bottom-left.
    window.rundown.watch = function () {
      var t = UTF8ToString(_rd_query_watch());
      if (t === "live") return null;
      var w = t.split(" ").slice(1).map(Number);
      var rect = function (i) { return { x: w[i], y: w[i + 1], w: w[i + 2], h: w[i + 3] }; };
      return { frame: w[0], last: w[1], paused: w[2] === 1, speed: w[3], over: w[4] === 1,
               pause: rect(5), speedButton: rect(9), leave: rect(13) };
    };
    window.rundown.stateHash = function () { return UTF8ToString(_rd_query_state_hash()); };
  }
})();
