// The overview page's script: sortable tables, zoom, and the topology's
// folding and finding. Folding lays the tree out again by the rules of
// layout.cpp (KV_LAYOUT holds its measures), so the two must stay in step;
// on every load the script lays out the tree as the page came and counts
// the nodes it would put elsewhere (data-layout-mismatch, 0 when in step).
//
// With "#selftest" in the address the script also folds and unfolds a
// router, finds a node, checks the label size at "fit" and sorts the health
// table by battery both ways, and writes what
// it saw into data-selftest ("ok" or what went wrong): the browser test
// reads it from the page's DOM.
#ifndef KV_OVERVIEW_PAGESCRIPT_H
#define KV_OVERVIEW_PAGESCRIPT_H

namespace kv::overview {

// Runs once, as a function called on the spot, when the tables and the drawing already stand in
// the page. It reads the SVG's nodes into arrays indexed by data-i (el, par, hop, sev, fold,
// gone). The fold circles, "unfold all" and "only what needs attention" change fold or gone and
// call draw(), which lays the tree out, keeps the result in L and writes it back to the SVG.
// zoom() scales that drawing without a new layout, so the scale survives folding. find() depends
// on the order: it opens the path, draws, and then reads positions from L.
inline constexpr const char* kPageScript = R"JS((function () {
  'use strict';
  var K = KV_LAYOUT;
  // Sorting: empty cells (data-v="" or no text) go last either way.
  function key(row, i, num) {
    var c = row.cells[i], v = c.getAttribute('data-v');
    if (v === null) v = c.textContent;
    if (v === '') return null;
    if (num) { var f = parseFloat(v); return isNaN(f) ? null : f; }
    return v.toLowerCase();
  }
  Array.prototype.forEach.call(document.querySelectorAll('table.sortable'), function (table) {
    var heads = table.tHead.rows[0].cells;
    Array.prototype.forEach.call(heads, function (th, i) {
      th.addEventListener('click', function () {
        var num = th.getAttribute('data-type') === 'num';
        var desc = !th.classList.contains('desc');
        Array.prototype.forEach.call(heads, function (h) { h.classList.remove('asc', 'desc'); });
        th.classList.add(desc ? 'desc' : 'asc');
        var body = table.tBodies[0];
        var rows = Array.prototype.slice.call(body.rows);
        rows.forEach(function (r, k) { r.__k = k; });
        rows.sort(function (a, b) {
          var x = key(a, i, num), y = key(b, i, num);
          if (x === null || y === null)
            return (x === null ? 1 : 0) - (y === null ? 1 : 0) || a.__k - b.__k;
          var d = x < y ? -1 : x > y ? 1 : 0;
          return (desc ? -d : d) || a.__k - b.__k;
        });
        rows.forEach(function (r) { body.appendChild(r); });
      });
    });
  });

  var svg = document.getElementById('topo');
  var wrap = document.getElementById('topo-wrap');
  var label = document.getElementById('zoom-level');
  var w = +svg.getAttribute('data-w'), h = +svg.getAttribute('data-h'), z = 1;
  function zoom(nz) {
    z = Math.max(0.1, Math.min(4, nz));
    svg.setAttribute('width', Math.round(w * z));
    svg.setAttribute('height', Math.round(h * z));
    label.textContent = Math.round(z * 100) + '%';
  }
  function fit() { zoom(Math.min(1, (wrap.clientWidth - 2) / w)); }
  function on(id, f) { document.getElementById(id).addEventListener('click', f); }
  on('zoom-in', function () { zoom(z * 1.25); });
  on('zoom-out', function () { zoom(z / 1.25); });
  on('zoom-fit', fit);
  on('zoom-one', function () { zoom(1); });
  wrap.addEventListener('wheel', function (e) {
    if (!e.ctrlKey) return;
    e.preventDefault();
    zoom(e.deltaY < 0 ? z * 1.15 : z / 1.15);
  }, { passive: false });

  // The tree as the page holds it.
  var el = [], par = [], hop = [], sev = [], fold = [], gone = [];
  Array.prototype.forEach.call(svg.querySelectorAll('g.node'), function (g) {
    var i = +g.getAttribute('data-i');
    el[i] = g;
    par[i] = +g.getAttribute('data-p');
    hop[i] = +g.getAttribute('data-h');
    sev[i] = g.classList.contains('crit') ? 2 : g.classList.contains('warn') ? 1 : 0;
    fold[i] = g.classList.contains('folded');
    gone[i] = false;
  });
  var N = el.length;

  function leafCols(n) {
    if (n <= 0) return 1;
    return Math.min(n, Math.floor((K.maxBlock - 2 * K.pad) / K.cw),
                    Math.max(K.minCols, Math.ceil(Math.sqrt(2 * n))));
  }
  // The tidy layout of layout.cpp, over the nodes not gone, with the
  // subtrees of fold folded.
  function layout() {
    var kids = [], i;
    for (i = 0; i <= N; i++) kids.push([]);
    for (i = 0; i < N; i++) if (par[i] !== -2 && !gone[i]) kids[par[i] + 1].push(i);
    var size = [], pos = [], lines = [], blocks = [], inBlock = [], base = null;
    function shows(v) { return kids[v + 1].length > 0 && (v < 0 || !fold[v]); }
    function items(v, members) {
      var sub = [];
      kids[v + 1].forEach(function (c) { (shows(c) ? sub : members).push(c); });
      var half = Math.floor(sub.length / 2), it = sub.slice(0, half);
      if (members.length) it.push(-1);
      return it.concat(sub.slice(half));
    }
    function blockSize(n) {
      var c = leafCols(n);
      return { w: c * K.cw + 2 * K.pad, h: Math.ceil(n / c) * K.ch };
    }
    function measure(v) {
      var s = { w: v < 0 ? K.bw + 2 * K.pad : K.cw, h: K.ch };
      if (shows(v)) {
        var m = [], n = 0, sum = 0, tall = 0;
        items(v, m).forEach(function (it) {
          var is;
          if (it < 0) is = blockSize(m.length); else { measure(it); is = size[it + 1]; }
          sum += is.w + (n++ > 0 ? K.gap : 0);
          tall = Math.max(tall, is.h);
        });
        s.w = Math.max(s.w, sum);
        s.h += tall;
      }
      size[v + 1] = s;
    }
    function set(v, p) { if (v < 0) base = p; else pos[v] = p; }
    function get(v) { return v < 0 ? base : pos[v]; }
    function place(v, l, t) {
      var s = size[v + 1], y = t + K.pad + K.nh / 2;
      if (!shows(v)) { set(v, { x: l + Math.floor(s.w / 2), y: y }); return; }
      var m = [], it = items(v, m), iw = 0;
      it.forEach(function (x, k) {
        iw += (x < 0 ? blockSize(m.length).w : size[x + 1].w) + (k ? K.gap : 0);
      });
      var rt = t + K.ch, x = l + Math.floor((s.w - iw) / 2), mn = 0, mx = 0, ends = [];
      it.forEach(function (item, k) {
        var f, la, wd;
        if (item < 0) {
          var bs = blockSize(m.length), c = leafCols(m.length);
          blocks.push({ l: x, t: rt, w: bs.w, h: bs.h - K.ch + K.nh + 2 * K.pad, first: m[0] });
          m.forEach(function (v2, j) {
            set(v2, { x: x + K.pad + (j % c) * K.cw + K.cw / 2,
                      y: rt + Math.floor(j / c) * K.ch + K.pad + K.nh / 2 });
            inBlock[v2] = true;
          });
          f = x + K.pad + K.cw / 2;
          la = x + K.pad + (Math.min(c, m.length) - 1) * K.cw + K.cw / 2;
          ends.push(Math.floor((f + la) / 2));
          wd = bs.w;
        } else {
          place(item, x, rt);
          f = la = get(item).x;
          ends.push(f);
          wd = size[item + 1].w;
        }
        mn = k === 0 ? f : Math.min(mn, f);
        mx = k === 0 ? la : Math.max(mx, la);
        x += wd + K.gap;
      });
      var p = { x: Math.floor((mn + mx) / 2), y: y };
      set(v, p);
      it.forEach(function (item, k) {
        lines.push([p.x, p.y + K.nh / 2, ends[k], rt]);
        if (item >= 0) lines.push([ends[k], rt, ends[k], rt + K.pad]);
      });
    }
    measure(-1);
    place(-1, K.margin, K.margin);
    var W = size[0].w, bottom = K.margin + size[0].h, dTop = 0, det = [];
    for (i = 0; i < N; i++) if (par[i] === -2) det.push(i);
    if (det.length) {
      var n = det.length;
      var cols = Math.min(n, Math.floor(K.maxBlock / K.cw),
                          Math.max(leafCols(n), Math.floor(W / K.cw)));
      dTop = bottom + K.ch / 2;
      var gt = dTop + K.ch / 2;
      det.forEach(function (v, k) {
        pos[v] = { x: K.margin + (k % cols) * K.cw + K.cw / 2,
                   y: gt + Math.floor(k / cols) * K.ch + K.pad + K.nh / 2 };
      });
      W = Math.max(W, cols * K.cw);
      bottom = gt + Math.ceil(n / cols) * K.ch;
    }
    return { w: W + 2 * K.margin, h: bottom + K.margin, pos: pos, base: base, lines: lines,
             blocks: blocks, inBlock: inBlock, dTop: dTop };
  }

  var L = null;
  function translateOf(p) { return 'translate(' + p.x + ' ' + p.y + ')'; }
  function draw() {
    L = layout();
    w = L.w; h = L.h;
    svg.setAttribute('viewBox', '0 0 ' + w + ' ' + h);
    var d = '';
    L.lines.forEach(function (s) { d += 'M' + s[0] + ' ' + s[1] + 'L' + s[2] + ' ' + s[3]; });
    document.getElementById('topo-links').setAttribute('d', d);
    var b = '', hp = '';
    function hopText(x, y, n) {
      if (n > 0) hp += '<text class="hop" x="' + x + '" y="' + y + '">' + n + '</text>';
    }
    L.blocks.forEach(function (k) {
      b += '<rect class="block" x="' + k.l + '" y="' + k.t + '" width="' + k.w +
           '" height="' + k.h + '"/>';
      hopText(k.l + Math.floor(k.w / 2) + 4, k.t - 2, hop[k.first]);
    });
    for (var i = 0; i < N; i++) {
      var p = L.pos[i];
      if (p) {
        el[i].setAttribute('transform', translateOf(p));
        el[i].removeAttribute('display');
        if (par[i] !== -2 && !L.inBlock[i]) hopText(p.x + 4, p.y - K.nh / 2 - K.pad - 2, hop[i]);
      } else {
        el[i].setAttribute('display', 'none');
      }
      el[i].classList.toggle('folded', !!fold[i]);
      var t = el[i].querySelector('.fold text');
      if (t) t.textContent = fold[i] ? '+' : '\u2212';
    }
    document.getElementById('topo-blocks').innerHTML = b;
    document.getElementById('topo-hops').innerHTML = hp;
    document.getElementById('topo-base').setAttribute('transform', translateOf(L.base));
    var dl = document.getElementById('topo-detached');
    dl.setAttribute('y', L.dTop);
    if (L.dTop > 0) dl.removeAttribute('display'); else dl.setAttribute('display', 'none');
    zoom(z);
  }

  // Laid out as the page came: where would the script put each node?
  var mismatch = 0;
  (function () {
    var first = layout();
    function at(g) {
      var m = /translate\((-?\d+) (-?\d+)\)/.exec(g.getAttribute('transform') || '');
      return m ? { x: +m[1], y: +m[2] } : null;
    }
    for (var i = 0; i < N; i++) {
      if (el[i].getAttribute('display') === 'none') continue;
      var p = first.pos[i], q = at(el[i]);
      if (!p || !q || p.x !== q.x || p.y !== q.y) mismatch++;
    }
    if (first.w !== w || first.h !== h) mismatch++;
    L = first;
  })();

  function clearHit() {
    el.forEach(function (g) { g.classList.remove('hit', 'found'); });
    document.getElementById('topo-hit').setAttribute('d', '');
  }
  Array.prototype.forEach.call(svg.querySelectorAll('g.fold'), function (f) {
    f.addEventListener('click', function (e) {
      e.preventDefault();
      var i = +f.parentNode.getAttribute('data-i');
      fold[i] = !fold[i];
      draw();
    });
  });
  on('unfold-all', function () {
    for (var i = 0; i < N; i++) { fold[i] = false; gone[i] = false; }
    draw();
  });
  on('attention', function () {
    // A node stays when it or a node below it is not ok.
    var need = [];
    for (var i = 0; i < N; i++) {
      fold[i] = false;
      if (sev[i] === 0 || par[i] === -2) continue;
      for (var v = i, s = 0; v >= 0 && !need[v] && s <= N; v = par[v], s++) need[v] = true;
    }
    for (i = 0; i < N; i++) gone[i] = par[i] !== -2 && !need[i];
    clearHit();
    draw();
  });

  var findState = { q: null, k: 0 };
  var result = document.getElementById('find-result');
  function find() {
    var q = document.getElementById('find').value.replace(/\D/g, '');
    clearHit();
    if (!q) { result.textContent = 'type digits of an SN'; return -1; }
    var hits = [];
    for (var i = 0; i < N; i++) if (el[i].getAttribute('data-sn').indexOf(q) >= 0) hits.push(i);
    if (!hits.length) { result.textContent = 'no node has ' + q + ' in its SN'; return -1; }
    findState.k = findState.q === q ? (findState.k + 1) % hits.length : 0;
    findState.q = q;
    var t = hits[findState.k], v, s;
    // Unfold the path to it, and bring back what "only what needs
    // attention" hid.
    if (gone[t]) for (i = 0; i < N; i++) gone[i] = false;
    for (v = par[t], s = 0; v >= 0 && s <= N; v = par[v], s++) fold[v] = false;
    draw();
    var d = 'M' + L.pos[t].x + ' ' + L.pos[t].y;
    for (v = t, s = 0; v >= 0 && s <= N; v = par[v], s++) {
      el[v].classList.add('hit');
      var p = par[v] >= 0 ? L.pos[par[v]] : par[v] === -1 ? L.base : null;
      if (p) d += 'L' + p.x + ' ' + p.y;
    }
    el[t].classList.add('found');
    document.getElementById('topo-hit').setAttribute('d', par[t] === -2 ? '' : d);
    if (z < 1.25) zoom(1.25);
    wrap.scrollIntoView({ block: 'start' });
    wrap.scrollLeft = L.pos[t].x * z - wrap.clientWidth / 2;
    wrap.scrollTop = L.pos[t].y * z - wrap.clientHeight / 2;
    result.textContent = (hits.length > 1 ? (findState.k + 1) + ' of ' + hits.length +
                          ' (find again for the next): ' : '') + el[t].getAttribute('data-sn');
    return t;
  }
  on('find-go', find);
  document.getElementById('find').addEventListener('keydown', function (e) {
    if (e.key === 'Enter') find();
  });

  fit();
  // Milliseconds from the start of loading until the whole page is laid out
  // (reading its height makes the browser lay it out now): the tests hold
  // the page to a second.
  void document.body.offsetHeight;
  document.body.setAttribute('data-ready-ms', String(Math.round(performance.now())));
  document.body.setAttribute('data-layout-mismatch', String(mismatch));

  if (location.hash !== '#selftest') return;
  var problems = [];
  function shown(i) { return el[i].getAttribute('display') !== 'none'; }
  // At "fit", the labels at least 10 pixels high.
  var lbl = el.length ? el[0].querySelector('text') : null;
  if (lbl && parseFloat(getComputedStyle(lbl).fontSize) * z < 10)
    problems.push('labels ' + (parseFloat(getComputedStyle(lbl).fontSize) * z).toFixed(1) +
                  ' px high at fit');
  // Fold and unfold the router with the most nodes below it.
  var best = -1, most = 0;
  for (var i = 0; i < N; i++) {
    var below = 0;
    for (var j = 0; j < N; j++)
      for (var v = par[j], s = 0; v >= 0 && s <= N; v = par[v], s++) if (v === i) below++;
    if (+el[i].getAttribute('data-t') === 1 && below > most) { most = below; best = i; }
  }
  function under(j, i) {
    for (var v = par[j], s = 0; v >= 0 && s <= N; v = par[v], s++) if (v === i) return true;
    return false;
  }
  if (best < 0) problems.push('no router with nodes below it');
  else {
    var toggle = el[best].querySelector('g.fold');
    if (!fold[best]) toggle.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    for (j = 0; j < N; j++) if (under(j, best) && shown(j)) { problems.push('folded, yet ' + j + ' shown'); break; }
    var count = el[best].querySelector('.hidden-count').textContent;
    if (count.indexOf('+' + most + ' ') !== 0) problems.push('folded box says ' + count + ', not ' + most);
    toggle.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    for (j = 0; j < N; j++) {
      if (!under(j, best) || shown(j)) continue;
      var folded = false;
      for (v = par[j]; v !== best; v = par[v]) folded = folded || fold[v];
      if (!folded) { problems.push('unfolded, yet ' + j + ' hidden'); break; }
    }
    if (!shown(best)) problems.push('the router itself is hidden');
  }
  // Find the deepest node by the last four digits of its SN.
  var deep = -1, depth = -1;
  for (i = 0; i < N; i++) {
    var dd = 0;
    for (v = par[i], s = 0; v >= 0 && s <= N; v = par[v], s++) dd++;
    if (par[i] !== -2 && dd > depth) { depth = dd; deep = i; }
  }
  if (deep >= 0) {
    for (i = 0; i < N; i++) fold[i] = true;
    draw();
    var sn = el[deep].getAttribute('data-sn');
    document.getElementById('find').value = sn;
    var got = find();
    if (got !== deep) problems.push('find ' + sn + ' gave ' + got);
    else {
      if (!shown(deep) || !el[deep].classList.contains('found')) problems.push('found node not shown');
      for (v = par[deep]; v >= 0; v = par[v]) if (!el[v].classList.contains('hit') || !shown(v)) problems.push('path node ' + v + ' not marked');
      var r = el[deep].getBoundingClientRect(), wr = wrap.getBoundingClientRect();
      if (r.left < wr.left || r.right > wr.right || r.top < wr.top || r.bottom > wr.bottom)
        problems.push('found node outside the view');
      document.body.setAttribute('data-found-href', el[deep].querySelector('a').getAttribute('href'));
    }
  }
  // Sorting by battery, both ways: the empty cells stay last.
  var ht = document.getElementById('health-table');
  if (ht) {
    var col = -1;
    Array.prototype.forEach.call(ht.tHead.rows[0].cells, function (th, k) {
      if (th.textContent === 'Battery') col = k;
    });
    for (var round = 0; round < 2 && col >= 0; round++) {
      ht.tHead.rows[0].cells[col].dispatchEvent(new MouseEvent('click', { bubbles: true }));
      var seenEmpty = false;
      Array.prototype.forEach.call(ht.tBodies[0].rows, function (r) {
        var empty = r.cells[col].textContent === '';
        if (!empty && seenEmpty) problems.push('an empty battery cell sorts before a full one');
        seenEmpty = seenEmpty || empty;
      });
    }
  }
  if (mismatch) problems.push(mismatch + ' nodes laid out elsewhere by the script');
  document.body.setAttribute('data-selftest', problems.length ? problems.join('; ') : 'ok');
})();
)JS";

} // namespace kv::overview

#endif
