// The atlas pages of the browser build, drawn by the browser from the
// sprites' SVG art at the density the screen needs, or decoded by it from a
// page file; page_work_web.cpp asks for them through Module.rdMakePage.
(function () {
  "use strict";

  function newCanvas(w, h) {
    var c = typeof OffscreenCanvas !== "undefined" ? new OffscreenCanvas(w, h) : document.createElement("canvas");
    c.width = w;
    c.height = h;
    return c;
  }

  // Makes the page at `path` of the file system ("atlas/atlas_<n>@<d>x.vector":
  // drawn from the art, else a picture file the browser decodes) and calls
  // done({ ptr, w, h }) with its straight-alpha RGBA pixels in the game's
  // memory (the game frees them), or done({ error }).
  Module.rdMakePage = function (path, done) {
    function take(canvas, w, h) {
      var data = canvas.getContext("2d", { willReadFrequently: true }).getImageData(0, 0, w, h).data;
      var ptr = _malloc(data.length);
      HEAPU8.set(data, ptr);
      done({ ptr: ptr, w: w, h: h });
    }
    function fail(e) { done({ error: String(e) }); }
    try {
      var vector = /(^|\/)atlas_(\d+)@(\d)x\.vector$/.exec(path);
      if (vector) return drawPage(path.slice(0, path.length - vector[0].length) || ".", +vector[2], +vector[3], take, fail);
      createImageBitmap(new Blob([FS.readFile(path)]), { premultiplyAlpha: "none", colorSpaceConversion: "none" })
        .then(function (bitmap) {
          var canvas = newCanvas(bitmap.width, bitmap.height);
          canvas.getContext("2d", { willReadFrequently: true }).drawImage(bitmap, 0, 0);
          if (bitmap.close) bitmap.close();
          take(canvas, canvas.width, canvas.height);
        })
        .catch(fail);
    } catch (e) {
      fail(e);
    }
  };

  // Draws page `page` at density `density` from the art under `dir`
  // (dir/index.json and dir/svg/<sprite>.svg) into a canvas made by
  // a new canvas, then hands it to take(canvas, w, h); fail(error) otherwise.
  // Each sprite is drawn at its rectangle in the index, its edge pixels
  // repeated one pixel per density outwards as the desktop's pages have them
  // (filtering at a sprite's edge reads its own colour, not its neighbour's);
  // a page of one sprite at its corner is the bare sprite, drawn wrapping. The
  // pictures are decoded in the background, then drawn.
  function drawPage(dir, page, density, take, fail) {
    var index = Module.rdAtlasIndex;
    if (!index || Module.rdAtlasDir !== dir) {
      index = Module.rdAtlasIndex = JSON.parse(FS.readFile(dir + "/index.json", { encoding: "utf8" }));
      Module.rdAtlasDir = dir;
    }
    var key = String(density), list = [];
    for (var n in index.sprites) {
      var s = index.sprites[n];
      if (s.page === page && s.rect && s.rect[key]) list.push({ name: n, r: s.rect[key] });
    }
    if (!list.length) return fail("no sprites on page " + page + " at " + density + "x");
    var own = list.length === 1 && list[0].r[0] === 0 && list[0].r[1] === 0;
    var e = own ? 0 : density, w = 1, h = 1;
    list.forEach(function (it) {
      w = Math.max(w, it.r[0] + it.r[2] + e);
      h = Math.max(h, it.r[1] + it.r[3] + e);
    });
    var canvas = newCanvas(w, h);
    var g = canvas.getContext("2d", { willReadFrequently: true });
    g.imageSmoothingEnabled = false;

    // Each picture is made the size of its rectangle, stretched to it as the
    // desktop's rasteriser does: the art's own size and aspect give way.
    function load(it) {
      var text = FS.readFile(dir + "/svg/" + it.name + ".svg", { encoding: "utf8" });
      text = text.replace(/<svg\b[^>]*>/, function (tag) {
        return tag.replace(/\s(width|height|preserveAspectRatio)\s*=\s*("[^"]*"|'[^']*')/g, "")
                  .replace(/^<svg/, '<svg width="' + it.r[2] + '" height="' + it.r[3] + '" preserveAspectRatio="none"');
      });
      var url = URL.createObjectURL(new Blob([text], { type: "image/svg+xml" }));
      var img = new Image();
      img.src = url;
      var loaded = img.decode ? img.decode()
                              : new Promise(function (ok, bad) { img.onload = ok; img.onerror = bad; });
      // Drawn once into a bitmap of its own, from which its edges are copied.
      return loaded.then(function () { return createImageBitmap(img); },
                         function () { throw new Error("cannot draw " + it.name + ".svg"); })
                   .finally(function () { URL.revokeObjectURL(url); });
    }
    function draw(it, bmp) {
      var x = it.r[0], y = it.r[1], sw = it.r[2], sh = it.r[3];
      g.drawImage(bmp, x, y, sw, sh);
      if (e) {
        // Sides, then corners: [from x, from y, width, height, to x, to y, width, height].
        [[0, 0, 1, sh, x - e, y, e, sh], [sw - 1, 0, 1, sh, x + sw, y, e, sh],
         [0, 0, sw, 1, x, y - e, sw, e], [0, sh - 1, sw, 1, x, y + sh, sw, e],
         [0, 0, 1, 1, x - e, y - e, e, e], [sw - 1, 0, 1, 1, x + sw, y - e, e, e],
         [0, sh - 1, 1, 1, x - e, y + sh, e, e], [sw - 1, sh - 1, 1, 1, x + sw, y + sh, e, e]].forEach(function (a) {
          g.drawImage(bmp, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
        });
      }
      if (bmp.close) bmp.close();
    }

    var pictures;
    try {
      pictures = list.map(load);
    } catch (err) {
      return fail(err);
    }
    // Drawn in one go once all are decoded: the drawing itself takes a few
    // milliseconds, and the frame loop's turns between slices would stretch
    // a page over seconds.
    Promise.all(pictures).then(function (imgs) {
      list.forEach(function (it, i) { draw(it, imgs[i]); });
      take(canvas, w, h);
    }).catch(fail);
  }
})();
